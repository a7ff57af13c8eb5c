// An explicit hand-over: a short-lived permission to reflect the saved result
// of one project revision into Lightroom Classic now, even while the user is
// not working in the application, optionally adding photos the catalog lacks.
// Also the key of a state already offered for automatic completion, the
// reason of such an offer, and the retry back-off of the automatic link.
// Plain values compared field by field; safe on any thread.
#pragma once

#include "lightroom/LightroomLinkSettings.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"

#include <cstdint>

namespace selvarin::lightroom {

struct LightroomExplicitLease {
    // How long a lease lasts from its start, in seconds of system uptime.
    static constexpr double kRegisteredSeconds = 300;
    static constexpr double kUnregisteredSeconds = 2700;

    platform::Uuid operationID;  // the agent's operation, or a fresh one
    platform::Uuid projectID;
    std::int64_t revision = 0;
    double deadline = 0;  // seconds of system uptime
    LightroomLinkSettings settings;  // in force when the lease began
    bool includesUnregistered = false;
    bool automaticCompletion = false;

    // 2,700 seconds when unregistered photos are added, else 300.
    static double lengthSeconds(bool includesUnregistered) noexcept {
        return includesUnregistered ? kUnregisteredSeconds : kRegisteredSeconds;
    }
    // True for a record of this lease's project and revision.
    bool matches(const ProjectRecord* record) const noexcept {
        return record != nullptr && record->projectID == projectID && record->revision == revision;
    }
    // True while `uptime` and the deadline are finite and `uptime` is before it.
    bool runningAt(double uptime) const noexcept;

    friend bool operator==(const LightroomExplicitLease&, const LightroomExplicitLease&) = default;
};

// One state an automatic completion was offered for.
struct LightroomAutomaticCompletionKey {
    platform::Uuid projectID;
    std::int64_t revision = 0;
    platform::Uuid contextGeneration;  // of the open folder's context
    LightroomLinkSettings settings;

    friend bool operator==(const LightroomAutomaticCompletionKey&, const LightroomAutomaticCompletionKey&) = default;
};

// Why an automatic completion is offered: a committed decision change, or a
// project opened, restored at launch, or the link switched on.
enum class LightroomAutomaticCompletionOrigin { edit, opening };

namespace LightroomRetry {

inline constexpr int kMaximumAttempt = 4;
inline constexpr double kMaximumDelaySeconds = 15;

// The attempt count after one more transient failure: one more, at most 4.
int nextAttempt(int attempt) noexcept;
// The wait before the retry of `attempt` (1 to 4): 2 raised to it, at most
// 15 seconds (2, 4, 8, 15).
double delaySeconds(int attempt) noexcept;

}  // namespace LightroomRetry

}  // namespace selvarin::lightroom
