/*
 * Feeds pointer positions to the live loupe. Hover points are throttled through one delayed
 * delivery, while direct positions, resets and redraws take effect at once and drop anything still
 * waiting.
 */
#include "store/AppStore.h"

namespace selvarin {

namespace {

constexpr const char* kLoupeRedrawn = "虫眼鏡を再描画しました";

}  // namespace

void AppStore::deliverHover(const NormalizedPoint& point) {
    hover_.pendingHoverPoint = point;
    // A delivery already waiting will pick up the newest point: three moves within one interval
    // set the loupe once, to the third.
    if (hover_.hoverDeliveryWork) return;
    const std::weak_ptr<AppStore*> weak = alive_;
    hover_.hoverDeliveryWork = environment_.mainQueue->postAfter(kHoverDeliveryInterval, [weak] {
        const auto alive = weak.lock();
        if (!alive) return;
        AppStore& store = **alive;
        store.hover_.hoverDeliveryWork.reset();
        if (!store.hover_.pendingHoverPoint) return;
        const NormalizedPoint delivered = *store.hover_.pendingHoverPoint;
        store.hover_.pendingHoverPoint.reset();
        store.liveLoupe_.setPoint(delivered);
    });
}

void AppStore::setDirectLoupeHover(const NormalizedPoint& point) {
    // The pending delivery must go first, or an older hover point would overwrite this one later.
    if (hover_.hoverDeliveryWork) hover_.hoverDeliveryWork->cancel();
    hover_.hoverDeliveryWork.reset();
    hover_.pendingHoverPoint.reset();
    liveLoupe_.setPoint(point);
    forgetDrawnMarks();
}

void AppStore::resetLiveHover() {
    if (hover_.hoverDeliveryWork) hover_.hoverDeliveryWork->cancel();
    hover_.hoverDeliveryWork.reset();
    hover_.pendingHoverPoint.reset();
    liveLoupe_.setPoint(std::nullopt);
    // A loupe feature that keeps hover state of its own drops it too.
    loupe_.resetLiveHover();
}

void AppStore::clearLiveLoupePoint() {
    liveLoupe_.setPoint(std::nullopt);
    loupe_.clearLiveLoupePoint();
}

void AppStore::refreshLoupe() {
    resetLiveHover();
    inspection_.clearDrawn();
    presentationChanged(true);
    // On a secondary display the loupe is reconnected instead, and the redraw message is not set
    // here.
    if (workflow().destination == LoupeDestination::secondaryDisplay) {
        loupe_.reconnectLoupeDisplay();
        return;
    }
    setActivity(kLoupeRedrawn);
}

}  // namespace selvarin
