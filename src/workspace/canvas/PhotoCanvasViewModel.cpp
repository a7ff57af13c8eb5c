/*
 * Works out, as plain values, what a canvas widget shows and how it answers the pointer. configure
 * gives the steps for a newly set slot, paint turns a finished draw plan and the loading state
 * into labels, marks and areas, and outlineDamage narrows a repaint when only the outline moved.
 * The click and zoom functions sort out the tile and loupe cases before LoupeGestureMath does the
 * arithmetic. Results depend only on the arguments and constants, so the functions can be called
 * in any order.
 */
#include "workspace/canvas/PhotoCanvasViewModel.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

CanvasCursor PhotoCanvasViewModel::cursor(bool loupe, bool singleShotReview, bool dockLocked, bool panning) {
    if (!loupe) return singleShotReview ? CanvasCursor::pointingHand : CanvasCursor::standard;
    // A drag that began holds the closed hand even over a locked loupe (the drag releases the lock).
    if (panning) return CanvasCursor::closedHand;
    return dockLocked ? CanvasCursor::standard : CanvasCursor::openHand;
}

CanvasConfigureStep PhotoCanvasViewModel::configure(bool loupe, const std::optional<PresentationSlot>& current,
                                                    const PresentationSlot& next, const platform::Uuid& configuredFor,
                                                    const platform::Uuid& presented, bool singleShotReview,
                                                    bool dockLocked) {
    CanvasConfigureStep step;
    step.reload = !current || *current != next;
    // The same slot shown under a new presentation ends running gestures without a reload; a
    // changed slot does both.
    step.cancelGestures = step.reload || configuredFor != presented;
    // A tile never renders a region of the full image.
    step.cancelRegion = step.cancelGestures || !loupe;
    step.ensureFullResolution = loupe;
    if (loupe) step.toolTip = kLoupeToolTip;
    else if (singleShotReview) step.toolTip = kSingleShotTileToolTip;
    // Panning is passed as false, so this is the resting cursor even if a drag was under way.
    step.cursor = cursor(loupe, singleShotReview, dockLocked, false);
    return step;
}

std::optional<std::string> PhotoCanvasViewModel::placeholderLabel(bool loupe, bool hasSlot, bool hasResource) {
    if (!hasSlot || !hasResource) return std::nullopt;
    return std::string(loupe ? kLoupeLoading : kTileLoading);
}

// The label ends 5 before the middle in y and the spinner starts 2 after it, which leaves 7
// between them. In a canvas narrower than both insets the width stops at 0 instead of going
// negative.
Rect PhotoCanvasViewModel::loadingLabelRect(const Rect& bounds) {
    const double midY = bounds.y + bounds.height / 2;
    return Rect{bounds.x + kTextInset, midY - 5 - kLabelHeight, std::max(bounds.width - 2 * kTextInset, 0.0),
                kLabelHeight};
}

Rect PhotoCanvasViewModel::spinnerRect(const Rect& bounds) {
    return Rect{bounds.x + bounds.width / 2 - kSpinnerSide / 2, bounds.y + bounds.height / 2 + 2, kSpinnerSide,
                kSpinnerSide};
}

// A loupe is content with either image, and an unsupported photo ends its wait because no image
// will come. A tile waits for its preview alone, whatever the full image or the quality says.
bool PhotoCanvasViewModel::loading(bool loupe, bool hasResource, const CanvasLoadingFacts& facts) {
    if (!hasResource) return true;
    if (loupe) return !facts.hasFull && !facts.hasPreview && facts.quality != imaging::ImageQuality::unsupported;
    return !facts.hasPreview;
}

CanvasPaint PhotoCanvasViewModel::paint(bool loupe, const Rect& bounds, const CanvasDrawPlan& plan,
                                        const CanvasLoadingFacts& loading, bool singleShotReview, bool hasOverlay,
                                        const std::optional<TileFaceMarks>& faceMarks) {
    CanvasPaint paint;
    paint.drawsImage = plan.image != CanvasImage::none;
    paint.clipToEllipse = loupe && plan.ellipse;
    paint.drawsOutline = !loupe && plan.outline.has_value() && !plan.photoRect.isEmpty();
    paint.status = plan.status;
    paint.statusAt = Point{bounds.x + kTextInset, bounds.y + kTextInset};
    // The photo's own pixels are not there yet: a loupe without any image of
    // a photo that will have one, a tile without its preview.
    if (PhotoCanvasViewModel::loading(loupe, true, loading)) {
        // A tile's stand-in that the quality names (a RAW file's embedded
        // preview) says what it is in place of the loading text; the wheel
        // still turns until the display preview lands.
        if (!loupe && loading.standIn && loading.quality == imaging::ImageQuality::embedded)
            paint.qualityLabel = CanvasDrawPlanner::qualityText(loading.quality);
        else
            paint.loadingLabel = std::string(loupe ? kLoupeLoading : kTileLoading);
    }
    paint.loadingLabelRect = loadingLabelRect(bounds);
    paint.qualityLabelAt = Point{bounds.x + kQualityLabelX, bounds.y + kQualityLabelY};
    // An original-size draw counts for the shot only in single-shot review; elsewhere the plan's
    // finalImage has no effect here.
    paint.markDrawn = plan.finalImage && singleShotReview;
    const Rect& photo = plan.photoRect;
    // Marks are fractions of the photo, so they need a photo rectangle with an area. With the
    // photo at x 10 and 200 wide, a face at 0.25 with width 0.1 starts at 60 and is 20 wide. Face
    // and eye are placed independently, so either may be absent.
    if (faceMarks && !loupe && !photo.isEmpty()) {
        CanvasFaceMarksPlan marks;
        if (faceMarks->face) {
            const NormalizedRect& f = *faceMarks->face;
            marks.face = Rect{photo.x + f.x * photo.width, photo.y + f.y * photo.height, f.width * photo.width,
                              f.height * photo.height};
        }
        if (faceMarks->eye)
            marks.eye = Point{photo.x + faceMarks->eye->x * photo.width, photo.y + faceMarks->eye->y * photo.height};
        marks.manual = faceMarks->manual;
        marks.caption = faceMarks->caption;
        marks.captionAt = Point{photo.x + kCaptionInset, photo.y + kCaptionInset};
        paint.faceMarks = marks;
    }
    // A tile's overlay covers the photo, or the aperture while the photo rectangle is still empty.
    if (hasOverlay) paint.overlayArea = loupe ? plan.aperture : (photo.isEmpty() ? plan.aperture : photo);
    return paint;
}

std::optional<CanvasOutlineDamage> PhotoCanvasViewModel::outlineDamage(bool loupe,
                                                                      const std::optional<CanvasDrawPlan>& drawn,
                                                                      const std::optional<CanvasDrawPlan>& next) {
    if (loupe || !drawn || !next) return std::nullopt;
    // Giving the copy the drawn outline leaves every other field to decide the comparison. Any
    // other difference returns nothing, because repainting the rings alone would then miss it.
    CanvasDrawPlan same = *next;
    same.outline = drawn->outline;
    if (!(same == *drawn)) return std::nullopt;
    CanvasOutlineDamage damage;
    damage.photo = drawn->photoRect.integral();
    // Both outlines are needed: the old ring has to be erased and the new one painted. A missing
    // outline adds no ring, so an outline that appears or vanishes gives just one.
    for (const std::optional<Rect>& outline : {drawn->outline, next->outline}) {
        if (!outline) continue;
        // Rounding outwards first covers partly touched pixels: from 10.4 with width 20 the edges
        // become 10 and 31. A negative inset then grows the outer edge. If the outline is too
        // small to leave a hole, the inner rectangle is empty and the ring is solid.
        const Rect r = outline->integral();
        const Rect inner = r.insetBy(kOutlineReach);
        damage.rings.push_back(
            CanvasOutlineRing{r.insetBy(-kOutlineReach), inner.isEmpty() ? Rect{} : inner});
    }
    return damage;
}

CanvasTileClick PhotoCanvasViewModel::tileClick(const Rect& photoRect, const Point& p, bool shift, bool control) {
    CanvasTileClick click;
    click.extend = shift;
    click.toggle = control;
    // With either modifier the click only changes the selection, so no photo point is given; both
    // flags may be set at once.
    if (!shift && !control) click.photoPoint = LoupeGestureMath::tilePoint(photoRect, p);
    return click;
}

std::optional<double> PhotoCanvasViewModel::wheelZoom(bool loupe, double dx, double dy, bool precise) {
    if (!loupe) return std::nullopt;
    return LoupeGestureMath::wheelFactor(dx, dy, precise);
}

std::optional<double> PhotoCanvasViewModel::pinchZoom(bool loupe, double step) {
    // A NaN or infinite step is dropped before it can reach the zoom arithmetic.
    if (!loupe || !std::isfinite(step)) return std::nullopt;
    return LoupeGestureMath::pinchFactor(step);
}

}  // namespace selvarin
