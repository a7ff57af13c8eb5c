/*
 * Decides whether a lease is still running and computes the bounded back-off between retries.
 */
#include "lightroom/LightroomExplicitLease.h"

#include <algorithm>
#include <cmath>

namespace selvarin::lightroom {

bool LightroomExplicitLease::runningAt(double uptime) const noexcept {
    return std::isfinite(uptime) && std::isfinite(deadline) && uptime < deadline;
}

namespace LightroomRetry {

int nextAttempt(int attempt) noexcept { return std::clamp(attempt + 1, 1, kMaximumAttempt); }

double delaySeconds(int attempt) noexcept {
    // Clamping keeps the exponent within 0 to 4: attempt 3 waits 8 seconds, and attempt 4 gives
    // 16, cut to 15.
    const int clamped = std::clamp(attempt, 0, kMaximumAttempt);
    return std::min(std::pow(2.0, clamped), kMaximumDelaySeconds);
}

}  // namespace LightroomRetry

}  // namespace selvarin::lightroom
