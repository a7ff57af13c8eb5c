// The rules of the one path by which project settings change: which fields
// are project fields, how a changed copy is normalised, and what a call of the
// path came to. Pure functions of their arguments; any thread.
#pragma once

#include "model/ProjectSettings.h"

namespace selvarin {

// What one settings change came to, so that a caller reports only what happened.
enum class SettingsUpdate {
    noProject,  // nothing is open: the change did not run
    unchanged,  // the settings in effect stayed as they were
    applied,    // display or view fields changed; nothing was committed
    committed,  // the project fields were committed (and the rest applied)
    refused,    // the commit was refused: nothing of the call was applied
};

// True when the call left the settings in effect as the change asked.
constexpr bool tookEffect(SettingsUpdate update) {
    return update == SettingsUpdate::applied || update == SettingsUpdate::committed;
}

// The grouping time window of a change, in seconds: below 0 becomes 0, 30 or
// more becomes 30, and a value that is not finite gives `stored`.
double normalizedTimeWindow(double seconds, double stored);

// Normalises `changed`, a change of `old` (the settings in effect), in place:
// the grouping time window (against `storedTimeWindow`), and a new zoom level
// sets the magnification (2.0 for two, else 1.0).
void normalizeSettingsChange(const ProjectSettings& old, ProjectSettings& changed, double storedTimeWindow);

// `stored` with its nine project fields (rotation steps, group exposures, the
// grouping window and switches, output mode and naming) taken from `from`;
// every display and view field keeps its stored value.
ProjectSettings withProjectFields(const ProjectSettings& stored, const ProjectSettings& from);

}  // namespace selvarin
