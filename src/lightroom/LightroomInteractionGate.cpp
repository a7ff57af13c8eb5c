/*
 * Decides whether reflection to Lightroom has to wait, from the time of the last recorded input
 * and the conditions the caller passes in. noteInput stores that time, recentInput measures its
 * age, and holdReason looks at the age only once no condition has settled the answer. noteInput is
 * not told the kind of event, so its caller has to filter with countsAsInteraction first.
 */
#include "lightroom/LightroomInteractionGate.h"

#include <cmath>

namespace selvarin::lightroom {

bool countsAsInteraction(LightroomInputEvent event) noexcept {
    switch (event) {
        case LightroomInputEvent::mouseDown:
        case LightroomInputEvent::mouseDrag:
        case LightroomInputEvent::keyDown:
        case LightroomInputEvent::wheel:
            return true;
        case LightroomInputEvent::modifierKeyDown:
        case LightroomInputEvent::mouseMove:
        case LightroomInputEvent::mouseUp:
        case LightroomInputEvent::keyUp:
        case LightroomInputEvent::gesture:
            return false;
    }
    return false;
}

std::optional<std::string> LightroomInteractionGate::holdReason(const LightroomGateConditions& conditions,
                                                                double uptime) const {
    // Tested before the hold reasons, so that not even a running analysis holds an explicit
    // hand-over.
    if (conditions.explicitPassThrough) return std::nullopt;
    if (!conditions.onlyWhileInteracting) return std::nullopt;
    if (conditions.analysisRunning) return LightroomHoldReason::kAnalysis;
    if (conditions.preparing) return LightroomHoldReason::kPreparing;
    if (!conditions.applicationActive) return LightroomHoldReason::kInactive;
    if (recentInput(uptime)) return std::nullopt;
    return LightroomHoldReason::kNoInput;
}

bool LightroomInteractionGate::noteInput(const LightroomGateConditions& conditions, double uptime) {
    if (!conditions.applicationActive) return false;
    if (conditions.analysisRunning || conditions.preparing) return false;
    lastInputUptime_ = uptime;
    ++recordedInputs_;
    return true;
}

bool LightroomInteractionGate::recentInput(double uptime) const noexcept {
    if (!lastInputUptime_) return false;
    const double last = *lastInputUptime_;
    // Input at 100 counts at 107.9 but not at 108. An uptime before the input is refused, as its
    // negative age would otherwise pass the window test.
    return std::isfinite(last) && std::isfinite(uptime) && last <= uptime && uptime - last < kInputWindowSeconds;
}

}  // namespace selvarin::lightroom
