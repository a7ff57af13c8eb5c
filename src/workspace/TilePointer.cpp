#include "workspace/TilePointer.h"

#include "store/AppStore.h"

namespace selvarin {

bool TilePointer::hover(AppStore& store, const PresentationSlot& slot, const Rect& photoRect, const Point& p) {
    if (!store.project() || store.workflow().singletonReview) return false;
    if (store.displaySettings().loupeLocked) return false;  // a locked loupe ignores hovering
    const std::optional<NormalizedPoint> display = LoupeGestureMath::tilePoint(photoRect, p);
    if (!display) return false;
    const NormalizedPoint photo = store.sourcePoint(*display, slot.assetID);
    const std::optional<NormalizedPoint> shared = store.loupeReferencePoint(photo, slot.assetID);
    if (!shared) return false;
    store.deliverHover(*shared);
    return true;
}

void TilePointer::click(AppStore& store, const PresentationSlot& slot, bool shift, bool command) {
    if (!store.project() || store.workflow().singletonReview) return;
    if (shift) {
        store.selectDisplayRotationRange(slot.assetID, command);
    } else if (command) {
        store.toggleDisplayRotationSelection(slot.assetID);
    } else {
        store.setActiveAsset(slot.assetID);
        store.setDisplayRotationSelectionAnchor(slot.assetID);
    }
}

}  // namespace selvarin
