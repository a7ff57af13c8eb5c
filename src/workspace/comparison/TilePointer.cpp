/*
 * Translates pointer events on a photo tile into store calls, with no state of its own. The review
 * mode decides which pair of functions acts: hover and click for comparisons, hoverShot and
 * clickShot for single-shot review. Each checks the mode itself, so for one event at most one of
 * the pairs responds.
 */
#include "workspace/comparison/TilePointer.h"

#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>

namespace selvarin {

bool TilePointer::hover(const StoreCore& core, LoupeDisplay& loupe, const PresentationSlot& slot, const Rect& photoRect,
                        const Point& p) {
    if (!core.project() || core.workflowInForce().singletonReview) return false;
    if (core.displaySettings().loupeLocked) return false;  // a locked loupe ignores hovering
    const std::optional<NormalizedPoint> display = LoupeGestureMath::tilePoint(photoRect, p);
    if (!display) return false;
    // The spot is taken back from the tile's display form to the photo's form, then converted to
    // the shared reference point; if that has no value, no hover is delivered.
    const NormalizedPoint photo = loupe.sourcePoint(*display, slot.assetID);
    const std::optional<NormalizedPoint> shared = loupe.loupeReferencePoint(photo, slot.assetID);
    if (!shared) return false;
    loupe.deliverHover(*shared);
    return true;
}

void TilePointer::click(const StoreCore& core, ReviewNavigation& navigation, DisplaySettings& display,
                        const PresentationSlot& slot, bool shift, bool command) {
    if (!core.project() || core.workflowInForce().singletonReview) return;
    // Shift is tested first, so Shift with Command still picks a range and Command only becomes
    // the range call's flag.
    if (shift) {
        display.selectDisplayRotationRange(slot.assetID, command);
    } else if (command) {
        display.toggleDisplayRotationSelection(slot.assetID);
    } else {
        navigation.setActiveAsset(slot.assetID);
        display.setDisplayRotationSelectionAnchor(slot.assetID);
    }
}

void TilePointer::hoverShot(const StoreCore& core, InspectionReview& inspection, const PresentationSlot& slot) {
    if (!core.project() || !core.workflowInForce().singletonReview) return;
    inspection.showInspectionLoupe(slot.shotID);
}

void TilePointer::clickShot(const StoreCore& core, InspectionReview& inspection, const PresentationSlot& slot,
                            TileClickKeys keys) {
    if (!core.project() || !core.workflowInForce().singletonReview) return;
    if (keys.shift) {
        inspection.selectInspectionRange(slot.shotID, keys.command);
    } else if (keys.command) {
        inspection.toggleInspectionSelection(slot.shotID);
    } else if (keys.control) {
        inspection.selectOnlyInspectionShot(slot.shotID);
    } else {
        const auto page = inspection.inspectionBatch();
        if (!page) return;
        // toggleReject takes the place on the current page, not the shot ID: the second of the
        // page's shots is 1. A shot that is not on the page is ignored.
        const auto found = std::find(page->shotIDs.begin(), page->shotIDs.end(), slot.shotID);
        if (found == page->shotIDs.end()) return;
        inspection.toggleReject(static_cast<std::int64_t>(found - page->shotIDs.begin()), false);
    }
}

}  // namespace selvarin
