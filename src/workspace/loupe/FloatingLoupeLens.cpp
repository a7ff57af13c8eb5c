#include "workspace/loupe/FloatingLoupeLens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace selvarin {
namespace {

// Below the lens: its controls' line 28 under it, their strip 3 lower, the panel 7 beyond that.
constexpr double kFootprintBelow = 28 + 3 + 7;
// The slider starts 50 in from the lens's left edge and is at least 20 wide.
constexpr double kControlsReach = 50 + 20;

}  // namespace

void FloatingLoupeLens::update(const FloatingLensInputs& in, const LiveLoupeState& live) {
    shape_ = in.shape;
    storedMagnification_ = in.magnification;
    magnification_ = live.magnification().value_or(in.magnification);
    enabled_ = in.loupeEnabled;
    locked_ = in.locked;
    loupeSize_ = in.loupeSize;
    point_ = in.displayPoint;
    anchor_ = in.anchor;
    anchorEditing_ = in.anchorEditing;
    storedSize_ = in.loupeSize;
    storedPhotoScale_ = in.photoScale;
    storedExposure_ = in.exposure;
    storedPlacement_ = in.placement;
    home_ = in.home;
    livePlacement_ = live.placement().has_value();
    photoScale_ = live.photoScale().value_or(in.photoScale);
    exposure_ = live.exposure().value_or(in.exposure);
    placement_ = live.placement().value_or(in.placement);
    slot_ = std::max<std::int64_t>(0, in.slot);
    slotCount_ = in.slotCount < 2 ? 1 : in.slotCount;
}

FloatingLoupeLens::LiveChange FloatingLoupeLens::liveChanged(const LiveLoupeState& live) {
    const auto point = point_;
    const auto placement = placement_;
    const double size = loupeSize_, scale = photoScale_, exposure = exposure_, magnification = magnification_;
    const bool wasHome = atHome();
    point_ = callbacks_.resolvePoint ? callbacks_.resolvePoint() : std::nullopt;
    const bool hadLivePlacement = livePlacement_;
    livePlacement_ = live.placement().has_value();
    if (hadLivePlacement && !livePlacement_ && callbacks_.resolvePlacement) {
        // The drag was committed (or reset): stand where the store has the lenses now, not where they were.
        std::tie(storedPlacement_, home_) = callbacks_.resolvePlacement();
    }
    loupeSize_ = live.size().value_or(storedSize_);
    photoScale_ = live.photoScale().value_or(storedPhotoScale_);
    exposure_ = live.exposure().value_or(storedExposure_);
    placement_ = live.placement().value_or(storedPlacement_);
    magnification_ = live.magnification().value_or(storedMagnification_);
    LiveChange change;
    change.controls = !(placement_ == placement) || wasHome != atHome() || loupeSize_ != size ||
                      magnification_ != magnification;
    change.photo = !(point_ == point) || loupeSize_ != size || photoScale_ != scale || exposure_ != exposure ||
                   magnification_ != magnification;
    return change;
}

void FloatingLoupeLens::setGeometry(const Size& view, std::optional<LensWindowPlace> place,
                                    std::optional<double> backingScale) {
    view_ = view;
    place_ = place;
    backingScale_ = backingScale;
}

void FloatingLoupeLens::setImages(std::optional<Size> preview, std::optional<Size> full,
                                  imaging::ImageQuality quality) {
    preview_ = preview;
    full_ = full;
    quality_ = quality;
}

double FloatingLoupeLens::photoReserve(const Size& view, double loupeSize) {
    const Rect inner = Rect{0, 0, view.width, view.height}.insetBy(6);
    const double reserve = std::min(0.52 * inner.width, std::max(loupeSize + 30, 0.4 * inner.width));
    return inner.width - reserve >= 110 ? reserve : 0;
}

Rect FloatingLoupeLens::imageRect(const Size& image) const {
    const Rect inner = Rect{0, 0, view_.width, view_.height}.insetBy(6);
    Rect region = inner;
    if (const double reserve = photoReserve(view_, loupeSize_); reserve > 0) region.width = inner.width - reserve;
    double fittedWidth = 0, fittedHeight = 0;
    if (image.width >= 1 && image.height >= 1) {
        const double s = std::min(region.width / image.width, region.height / image.height);
        fittedWidth = s * image.width;
        fittedHeight = s * image.height;
    }
    const double k = std::clamp(photoScale_, 0.5, 1.5);
    const double midY = region.y + region.height / 2;
    return Rect{inner.x, midY - k * fittedHeight / 2, k * fittedWidth, k * fittedHeight};
}

Rect FloatingLoupeLens::footprint(const Rect& lens) {
    const double right = std::max(lens.maxX() + kOverlayMargin, lens.minX() + kControlsReach);
    return Rect{lens.x - kOverlayMargin, lens.y - kFootprintBelow, right - (lens.x - kOverlayMargin),
                lens.height + kFootprintBelow + kOverlayMargin};
}

static_assert(20 * FloatingLensPlan::kHandleSide * FloatingLensPlan::kHandleSide <=
                  FloatingLoupeLens::kSmallestStartDiameter * FloatingLoupeLens::kSmallestStartDiameter &&
              20 * FloatingLensPlan::kHandleSide * FloatingLensPlan::kHandleSide >
                  (FloatingLoupeLens::kSmallestStartDiameter - 1) * (FloatingLoupeLens::kSmallestStartDiameter - 1),
              "the smallest lens whose two handles take at most a tenth of it");

double FloatingLoupeLens::homeViewHeight(double loupeSize) {
    // As homeLensRect measures the room below the badge's band.
    return smallestStartDiameter(loupeSize) + kBadgeRoom + kHomeInset + kFootprintBelow + kOverlayMargin;
}

Rect FloatingLoupeLens::homeLensRect(const Size& view, double loupeSize) {
    const double reserve = photoReserve(view, loupeSize);
    // The room from the photo's region (from the view's left edge where the photo leaves none) to the right edge.
    const double room = reserve > 0 ? reserve + 6 : view.width;
    const double across = room - 2 * kHomeInset - 2 * kOverlayMargin;
    const double down = view.height - kBadgeRoom - kHomeInset - kFootprintBelow - kOverlayMargin;
    const double side = std::max(std::min({loupeSize, across, down}), LoupeFormation::kMinimumDiameter);
    // The right edge of what it covers at the view's right inset (a small lens's slider reaches beyond the lens).
    const double x = std::min(view.width - kHomeInset - kOverlayMargin - side, view.width - kHomeInset - kControlsReach);
    // In a view too low for it the top stays in the view (over the badge, never above the view, where the
    // tile's header is) and the controls reach below it.
    const double y = std::min(kHomeInset + kFootprintBelow, view.height - kHomeInset - kOverlayMargin - side);
    return Rect{x, y, side, side};
}

bool FloatingLoupeLens::atHome() const { return home_ && !livePlacement_ && !dragged_; }

LoupeFormation FloatingLoupeLens::formation() const {
    // Sized by the whole content, as it always was (a status line coming or going does not resize the
    // lenses), and kept in the tiles' area: where that is too low for it, it keeps clear of the toolbar
    // and reaches below the tiles.
    LoupeFormation f(slot_, slotCount_, loupeSize_, Rect{0, 0, place_->canvas.width, place_->canvas.height});
    if (place_->keepIn) f.canvas = *place_->keepIn;
    return f;
}

Rect FloatingLoupeLens::lensRect() const {
    if (!place_) return unplacedLensRect(view_, loupeSize_);
    if (atHome()) return homeLensRect(view_, loupeSize_);
    // The placement is a fraction of the whole content; the formation is kept in its part for the tiles.
    const LoupeFormation f = formation();
    const LoupePoint base = f.clampedBase(LoupePoint{placement_.x * place_->canvas.width, placement_.y * place_->canvas.height});
    return Rect{base.x + f.offsetX - f.diameter / 2 - place_->frame.x, base.y + f.offsetY - f.diameter / 2 - place_->frame.y,
                f.diameter, f.diameter};
}

bool FloatingLoupeLens::lensShown() const {
    if (!enabled_) return false;
    if (!place_ || !place_->keepIn || !atHome()) return true;
    // At the first place a view scrolled out of the tiles' area shows no lens over what lies beyond it.
    Rect spot = footprint(lensRect());
    spot.x += place_->frame.x;
    spot.y += place_->frame.y;
    return place_->keepIn->insetBy(-1).contains(spot);
}

double FloatingLoupeLens::controlLine(const Rect& lens) const {
    // The room below the lens is counted from the window content's bottom (from the view's own without a
    // window): a lens of the formation standing below its own tile still has its controls below it.
    const double room = lens.minY() + (place_ ? place_->frame.y : 0);
    return room >= 34 ? lens.minY() - 28 : lens.maxY() + 4;
}

FloatingPhotoPlan FloatingLoupeLens::photoPlan() const {
    FloatingPhotoPlan plan;
    plan.qualityLabel = std::string(imaging::imageQualityLabel(quality_));
    plan.qualityIsFailure = quality_ == imaging::ImageQuality::unsupported;
    if (view_.width <= 20 || view_.height <= 20 || !preview_) return plan;
    const Rect r = imageRect(*preview_);
    plan.image = r;
    if (anchor_) {
        const double cx = r.minX() + anchor_->x * r.width, cy = r.minY() + anchor_->y * r.height;
        const double d = FloatingPhotoPlan::kAnchorDiameter;
        plan.anchorDot = Rect{cx - d / 2, cy - d / 2, d, d};
    }
    if (lensShown() && full_ && full_->width > 0 && full_->height > 0) {
        const double b = std::max(backingScale(), 1.0);
        const Rect lens = lensRect();
        const double sampledWidth = lens.width * b / magnification_, sampledHeight = lens.height * b / magnification_;
        const NormalizedPoint c = point_.value_or(NormalizedPoint{0.5, 0.5});
        const double cx = c.x * full_->width, cy = c.y * full_->height;
        const double sx = r.width / full_->width, sy = r.height / full_->height;
        plan.outline = Rect{r.minX() + (cx - sampledWidth / 2) * sx, r.minY() + (cy - sampledHeight / 2) * sy,
                            sampledWidth * sx, sampledHeight * sy};
    }
    return plan;
}

std::optional<FloatingLensPlan> FloatingLoupeLens::lensPlan() const {
    if (!lensShown()) return std::nullopt;
    FloatingLensPlan plan;
    const Rect lens = lensRect();
    plan.lens = lens;
    const double y0 = controlLine(lens);
    const Rect strip{lens.minX() - 5, y0 - 3, lens.width + 10, 30};
    const double x0 = std::min(lens.minX(), strip.minX()), x1 = std::max(lens.maxX(), strip.maxX());
    const double y0u = std::min(lens.minY(), strip.minY()), y1 = std::max(lens.maxY(), strip.maxY());
    plan.panel = Rect{x0 - 7, y0u - 7, x1 - x0 + 14, y1 - y0u + 14};
    if (full_) {
        const NormalizedPoint c = point_.value_or(NormalizedPoint{0.5, 0.5});
        const double f = magnification_ / std::max(backingScale(), 1.0);
        const double cx = lens.x + lens.width / 2, cy = lens.y + lens.height / 2;
        plan.lensImage = Rect{cx - c.x * full_->width * f, cy - c.y * full_->height * f, full_->width * f,
                              full_->height * f};
        plan.nearestNeighbour = magnification_ >= 2;
    } else {
        plan.text = quality_ == imaging::ImageQuality::unsupported ? kUnreadableText : kLoadingText;
        plan.textX = lens.x + lens.width / 2 - 60;
        plan.textY = lens.y + lens.height / 2 - 8;
    }
    const double h = FloatingLensPlan::kHandleSide / 2;
    plan.moveHandle = Rect{lens.minX() - h, lens.maxY() - h, 2 * h, 2 * h};
    plan.resizeHandle = Rect{lens.maxX() - h, lens.minY() - h, 2 * h, 2 * h};
    return plan;
}

FloatingLensControls FloatingLoupeLens::controls() const {
    FloatingLensControls controls;
    const Rect lens = lensRect();
    const double y0 = controlLine(lens);
    controls.label = Rect{lens.minX(), y0 + 2, 48, 20};
    controls.slider = Rect{lens.minX() + 50, y0, std::max(lens.width - 50, 20.0), 24};
    controls.value = magnification_;
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", magnification_ * 100);
    controls.text = text;
    controls.hidden = !lensShown();
    return controls;
}

bool FloatingLoupeLens::overlayTakes(const LoupePoint& p) const {
    if (!lensShown()) return false;
    return inside(lensRect().insetBy(-kOverlayMargin), p);
}

Rect FloatingLoupeLens::zone(const LoupePoint& centre, double growth) {
    const double h = FloatingLensPlan::kHandleSide / 2 + growth / 2;
    return Rect{centre.x - h, centre.y - h, 2 * h, 2 * h};
}

bool FloatingLoupeLens::publishHover(const LoupePoint& p) {
    if (!preview_) return false;
    const Rect r = imageRect(*preview_);
    if (r.isEmpty() || !inside(r, p)) return false;
    if (callbacks_.onHover) callbacks_.onHover(NormalizedPoint{(p.x - r.minX()) / r.width, (p.y - r.minY()) / r.height});
    return true;
}

void FloatingLoupeLens::forwardPhotoClick(const LoupePoint& p) {
    if (callbacks_.onActivate) callbacks_.onActivate();
    if (!preview_) return;
    const Rect r = imageRect(*preview_);
    if (r.isEmpty() || !inside(r, p)) return;
    const NormalizedPoint point{(p.x - r.minX()) / r.width, (p.y - r.minY()) / r.height};
    const auto& target = anchorEditing_ ? callbacks_.onAnchor : callbacks_.onFeatureSelect;
    if (target) target(point);
}

void FloatingLoupeLens::mouseMoved(const LoupePoint& p) {
    if (locked_ || !preview_) return;
    const Rect lens = lensRect();
    const bool overHandle = inside(zone({lens.minX(), lens.maxY()}, 2 * kHoverGrowth), p) ||
                            inside(zone({lens.maxX(), lens.minY()}, 2 * kHoverGrowth), p);
    if (!overHandle) publishHover(p);
}

void FloatingLoupeLens::mouseDown(const LoupePoint& p) {
    if (!locked_ && preview_) {
        if (!publishHover(p) && !point_ && callbacks_.onHover) callbacks_.onHover(NormalizedPoint{0.5, 0.5});
    }
    if (!lensShown() || anchorEditing_) {
        forwardPhotoClick(p);
        return;
    }
    const Rect lens = lensRect();
    if (inside(zone({lens.maxX(), lens.minY()}, 2 * kPressGrowth), p)) {
        gesture_ = Gesture::resizing;
        resizeStartPoint_ = p;
        resizeStartSize_ = currentResizeSize_ = loupeSize_;
        return;
    }
    gesture_ = inside(zone({lens.minX(), lens.maxY()}, 2 * kPressGrowth), p) ? Gesture::moving : Gesture::pendingMove;
    moveStartPoint_ = p;
    // The move keeps the pointer's offset from the formation's base, so that
    // every lens of the formation, not only the first, stays under the pointer.
    moveStartBase_ = LoupePoint{lens.x + lens.width / 2, lens.y + lens.height / 2};
    // From the first place the lenses gather into the formation around the pressed one.
    if (place_) {
        const LoupeFormation f = formation();
        moveStartBase_.x -= f.offsetX;
        moveStartBase_.y -= f.offsetY;
    }
}

void FloatingLoupeLens::mouseDragged(const LoupePoint& p) {
    switch (gesture_) {
    case Gesture::pendingMove:
        if (std::hypot(p.x - moveStartPoint_.x, p.y - moveStartPoint_.y) < kMoveThreshold) return;
        gesture_ = Gesture::moving;
        [[fallthrough]];
    case Gesture::moving:
        dragged_ = true;
        placement_ = normalizedPlacement(
            LoupePoint{p.x + moveStartBase_.x - moveStartPoint_.x, p.y + moveStartBase_.y - moveStartPoint_.y});
        if (callbacks_.onLoupePlacementPreview) callbacks_.onLoupePlacementPreview(placement_);
        return;
    case Gesture::resizing: {
        // Dragging the lower-right handle outwards (right or down) enlarges the lens.
        const double grown = resizeStartSize_ + ((p.x - resizeStartPoint_.x) + (resizeStartPoint_.y - p.y)) * 0.5;
        currentResizeSize_ = std::clamp(grown, kMinimumSize, kMaximumSize);
        if (callbacks_.onLoupeSizePreview) callbacks_.onLoupeSizePreview(currentResizeSize_);
        return;
    }
    case Gesture::idle: mouseMoved(p); return;
    }
}

void FloatingLoupeLens::mouseUp(const LoupePoint& p) {
    switch (gesture_) {
    case Gesture::moving:
        gesture_ = Gesture::idle;
        // The lens stays where it was dragged to (a press without a move leaves the first place as it is).
        if (dragged_) home_ = false;
        dragged_ = false;
        if (callbacks_.onLoupePlacementCommit) callbacks_.onLoupePlacementCommit(placement_);
        return;
    case Gesture::pendingMove:
        gesture_ = Gesture::idle;
        forwardPhotoClick(p);
        return;
    case Gesture::resizing:
        gesture_ = Gesture::idle;
        if (callbacks_.onLoupeSizeCommit) callbacks_.onLoupeSizeCommit(currentResizeSize_);
        return;
    case Gesture::idle: return;
    }
}

NormalizedPoint FloatingLoupeLens::normalizedPlacement(const LoupePoint& p) const {
    if (place_)
        return NormalizedPoint{(p.x + place_->frame.x) / std::max(place_->canvas.width, 1.0),
                               (p.y + place_->frame.y) / std::max(place_->canvas.height, 1.0)};
    return NormalizedPoint{p.x / std::max(view_.width, 1.0), p.y / std::max(view_.height, 1.0)};
}

}  // namespace selvarin
