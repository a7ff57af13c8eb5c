#include "workspace/comparison/TilePointer.h"

#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/navigation/ReviewNavigation.h"


namespace selvarin {

bool TilePointer::hover(const StoreCore& core, LoupeDisplay& loupe, const PresentationSlot& slot, const Rect& photoRect,
                        const Point& p) {
    if (!core.project() || core.workflow().singletonReview) return false;
    if (core.displaySettings().loupeLocked) return false;  // a locked loupe ignores hovering
    const std::optional<NormalizedPoint> display = LoupeGestureMath::tilePoint(photoRect, p);
    if (!display) return false;
    const NormalizedPoint photo = loupe.sourcePoint(*display, slot.assetID);
    const std::optional<NormalizedPoint> shared = loupe.loupeReferencePoint(photo, slot.assetID);
    if (!shared) return false;
    loupe.deliverHover(*shared);
    return true;
}

void TilePointer::click(const StoreCore& core, ReviewNavigation& navigation, DisplaySettings& display,
                        const PresentationSlot& slot, bool shift, bool command) {
    if (!core.project() || core.workflow().singletonReview) return;
    if (shift) {
        display.selectDisplayRotationRange(slot.assetID, command);
    } else if (command) {
        display.toggleDisplayRotationSelection(slot.assetID);
    } else {
        navigation.setActiveAsset(slot.assetID);
        display.setDisplayRotationSelectionAnchor(slot.assetID);
    }
}

}  // namespace selvarin
