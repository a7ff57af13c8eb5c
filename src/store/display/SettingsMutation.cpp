/*
 * Holds the pure steps that a settings change passes through: normalizeSettingsChange adjusts the
 * changed copy, then withProjectFields picks out the part that belongs in the project record.
 */
#include "store/display/SettingsMutation.h"

#include <cmath>

namespace selvarin {

namespace {

constexpr double kLongestTimeWindow = 30.0;

}  // namespace

double normalizedTimeWindow(double seconds, double stored) {
    // This test must come first: NaN fails both comparisons below and would be returned as it is.
    if (!std::isfinite(seconds)) return stored;
    if (seconds < 0) return 0;
    if (seconds >= kLongestTimeWindow) return kLongestTimeWindow;
    return seconds;
}

void normalizeSettingsChange(const ProjectSettings& old, ProjectSettings& changed, double storedTimeWindow) {
    changed.timeWindowSeconds = normalizedTimeWindow(changed.timeWindowSeconds, storedTimeWindow);
    // A new zoom level overrides a magnification set in the same change; with the zoom unchanged,
    // the magnification is kept.
    if (changed.zoom != old.zoom) changed.magnification = changed.zoom == ZoomLevel::two ? 2.0 : 1.0;
}

ProjectSettings withProjectFields(const ProjectSettings& stored, const ProjectSettings& from) {
    // A field left off this list keeps its stored value, so a change to it never reaches the
    // project record by this path.
    ProjectSettings out = stored;
    out.displayRotationSteps = from.displayRotationSteps;
    out.groupDisplayExposures = from.groupDisplayExposures;
    out.timeWindowSeconds = from.timeWindowSeconds;
    out.visualGrouping = from.visualGrouping;
    out.separateOrientationGroups = from.separateOrientationGroups;
    out.outputMode = from.outputMode;
    out.renameEnabled = from.renameEnabled;
    out.renameTemplate = from.renameTemplate;
    out.outputNaming = from.outputNaming;
    return out;
}

}  // namespace selvarin
