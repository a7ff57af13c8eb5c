/*
 * Feeds pointer positions to the live loupe at a limited rate. deliverHover keeps the newest point
 * and queues one delayed task, which passes that point to live_. The direct, reset and refresh
 * methods cancel the task and drop the kept point before they go on, so that an older hover cannot
 * land on top of their result.
 */
#include "store/display/LoupeDisplay.h"

#include "platform/MainQueue.h"
#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"

namespace selvarin {

namespace {

constexpr const char* kLoupeRedrawn = "虫眼鏡を再描画しました";

}  // namespace

LoupeDisplay::LoupeDisplay(StoreCore& core, ImageWork& images)
    : core_(core), images_(images), alive_(std::make_shared<LoupeDisplay*>(this)) {}

LoupeDisplay::~LoupeDisplay() = default;

void LoupeDisplay::deliverHover(const NormalizedPoint& point) {
    hover_.pendingHoverPoint = point;
    // While a task is queued, only the kept point changes: three moves within one interval give
    // one setPoint, with the third point.
    if (hover_.hoverDeliveryWork) return;
    // The task holds only a weak reference, so after the display is destroyed the lock fails and
    // the task ends without touching it.
    const std::weak_ptr<LoupeDisplay*> weak = alive_;
    hover_.hoverDeliveryWork = core_.environment().mainQueue->postAfter(kHoverDeliveryInterval, [weak] {
        const auto alive = weak.lock();
        if (!alive) return;
        LoupeDisplay& store = **alive;
        // Cleared before the pending point is checked, so that the next hover can always queue a
        // new task.
        store.hover_.hoverDeliveryWork.reset();
        if (!store.hover_.pendingHoverPoint) return;
        const NormalizedPoint delivered = *store.hover_.pendingHoverPoint;
        store.hover_.pendingHoverPoint.reset();
        store.live_.setPoint(delivered);
    });
}

void LoupeDisplay::setDirectLoupeHover(const NormalizedPoint& point) {
    if (hover_.hoverDeliveryWork) hover_.hoverDeliveryWork->cancel();
    hover_.hoverDeliveryWork.reset();
    hover_.pendingHoverPoint.reset();
    live_.setPoint(point);
    core_.inspectionCoordinator().clearDrawn();
}

void LoupeDisplay::resetLiveHover() {
    if (hover_.hoverDeliveryWork) hover_.hoverDeliveryWork->cancel();
    hover_.hoverDeliveryWork.reset();
    hover_.pendingHoverPoint.reset();
    live_.setPoint(std::nullopt);
}

void LoupeDisplay::clearLiveLoupePoint() { live_.setPoint(std::nullopt); }

void LoupeDisplay::refreshLoupe() {
    resetLiveHover();
    core_.inspectionCoordinator().clearDrawn();
    core_.presentationChanged(true);
    if (core_.workflowInForce().destination == LoupeDestination::secondaryDisplay) {
        core_.links().loupeScreen().reconnectLoupeDisplay();
        return;
    }
    core_.setActivity(kLoupeRedrawn);
}

}  // namespace selvarin
