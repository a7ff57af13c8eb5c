#include "workspace/loupe/FloatingLoupeLens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace selvarin {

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
    point_ = callbacks_.resolvePoint ? callbacks_.resolvePoint() : std::nullopt;
    loupeSize_ = live.size().value_or(storedSize_);
    photoScale_ = live.photoScale().value_or(storedPhotoScale_);
    exposure_ = live.exposure().value_or(storedExposure_);
    placement_ = live.placement().value_or(storedPlacement_);
    magnification_ = live.magnification().value_or(storedMagnification_);
    LiveChange change;
    change.controls = !(placement_ == placement) || loupeSize_ != size || magnification_ != magnification;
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

Rect FloatingLoupeLens::imageRect(const Size& image) const {
    const Rect inner = Rect{0, 0, view_.width, view_.height}.insetBy(6);
    const double reserve = std::min(0.52 * inner.width, std::max(loupeSize_ + 30, 0.4 * inner.width));
    Rect region = inner;
    if (inner.width - reserve >= 110) region.width = inner.width - reserve;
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

Rect FloatingLoupeLens::lensRect() const {
    if (!place_) return unplacedLensRect(view_, loupeSize_);
    const LoupeFormation formation(slot_, slotCount_, loupeSize_,
                                   Rect{0, 0, place_->canvas.width, place_->canvas.height});
    Rect lens = formation.lensRect(placement_);
    lens.x -= place_->frame.x;
    lens.y -= place_->frame.y;
    return lens;
}

double FloatingLoupeLens::controlLine(const Rect& lens) const {
    return lens.minY() >= 34 ? lens.minY() - 28 : lens.maxY() + 4;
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
    if (enabled_ && full_ && full_->width > 0 && full_->height > 0) {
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
    if (!enabled_) return std::nullopt;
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
    controls.hidden = !enabled_;
    return controls;
}

bool FloatingLoupeLens::overlayTakes(const LoupePoint& p) const {
    if (!enabled_) return false;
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
    if (!enabled_ || anchorEditing_) {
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
    if (place_) {
        const LoupeFormation formation(slot_, slotCount_, loupeSize_,
                                       Rect{0, 0, place_->canvas.width, place_->canvas.height});
        moveStartBase_.x -= formation.offsetX;
        moveStartBase_.y -= formation.offsetY;
    }
}

void FloatingLoupeLens::mouseDragged(const LoupePoint& p) {
    switch (gesture_) {
    case Gesture::pendingMove:
        if (std::hypot(p.x - moveStartPoint_.x, p.y - moveStartPoint_.y) < kMoveThreshold) return;
        gesture_ = Gesture::moving;
        [[fallthrough]];
    case Gesture::moving:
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
