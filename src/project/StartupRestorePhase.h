// Where the reopening of the last project at launch stands. A plain
// enumeration; the raw values are the names the agent link's status reports.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace selvarin {

enum class StartupRestorePhase { idle, scheduled, restoring, restored, none, blocked, superseded };

// "idle", "scheduled", "restoring", "restored", "none", "blocked", "superseded".
constexpr std::string_view rawValue(StartupRestorePhase phase) {
    switch (phase) {
        case StartupRestorePhase::idle: return "idle";
        case StartupRestorePhase::scheduled: return "scheduled";
        case StartupRestorePhase::restoring: return "restoring";
        case StartupRestorePhase::restored: return "restored";
        case StartupRestorePhase::none: return "none";
        case StartupRestorePhase::blocked: return "blocked";
        case StartupRestorePhase::superseded: return "superseded";
    }
    return "idle";
}

// The phase of a raw value; none for any other text (letter case included).
constexpr std::optional<StartupRestorePhase> startupRestorePhaseFromRawValue(std::string_view raw) {
    constexpr std::array phases{StartupRestorePhase::idle,     StartupRestorePhase::scheduled,
                                StartupRestorePhase::restoring, StartupRestorePhase::restored,
                                StartupRestorePhase::none,     StartupRestorePhase::blocked,
                                StartupRestorePhase::superseded};
    for (const StartupRestorePhase phase : phases)
        if (rawValue(phase) == raw) return phase;
    return std::nullopt;
}

}  // namespace selvarin
