/*
 * Turns pointer and wheel numbers into loupe centres and zoom factors, and runs the state of a
 * drag and a delayed zoom. A drag is captured once by beginPan, recomputed from its start by drag
 * and closed by endPan. A zoom step is previewed at once under this controller's owner id and
 * committed later by a timer, while a double click drops both and commits directly. configure has
 * to come first: until a slot is set, beginPan, zoom and doubleClick refuse.
 */
#include "workspace/loupe/LoupeGestures.h"

#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "workspace/canvas/CanvasModel.h"
#include "workspace/loupe/LoupeRegion.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

namespace {

bool finite(double v) { return std::isfinite(v); }
bool positive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

std::optional<NormalizedPoint> LoupeGestureMath::tilePoint(const Rect& r, const Point& p) {
    // The negated comparisons also refuse NaN sides, and they keep the divisions below away from
    // zero.
    if (!(r.width > 0) || !(r.height > 0)) return std::nullopt;
    if (p.x < r.minX() || p.x > r.maxX() || p.y < r.minY() || p.y > r.maxY()) return std::nullopt;
    return NormalizedPoint{(p.x - r.x) / r.width, (p.y - r.y) / r.height};
}

std::optional<double> LoupeGestureMath::wheelFactor(double dx, double dy, bool precise) {
    if (!(std::abs(dy) > std::abs(dx))) return std::nullopt;
    // A precise delta of 160 doubles the magnification; an ordinary delta of -12 halves it.
    return std::pow(2.0, dy / (precise ? kPreciseWheelDivisor : kWheelDivisor));
}

std::optional<Size> LoupeGestureMath::panPixels(const CanvasImageFacts& f, int rotation) {
    const bool turned = rotation % 4 != 0;
    // A turned photo whose turned full image is not held falls through to the preview case.
    if (f.hasFull && (!turned || f.rotatedFullHeld) && f.fullPixels) return f.fullPixels;
    if (f.hasPreview && (!turned || f.rotatedPreviewHeld))
        return LoupeGeometry::orientedPixels(f.recordedPixels.value_or(Size{1, 1}), rotation);
    return std::nullopt;
}

std::optional<NormalizedPoint> LoupeGestureMath::pannedCentre(const Pan& pan, const Point& p) {
    const double dx = p.x - pan.start.x, dy = p.y - pan.start.y;
    if (!finite(dx) || !finite(dy) || !finite(pan.center.x) || !finite(pan.center.y) ||
        !positive(pan.pixels.width) || !positive(pan.pixels.height) || !positive(pan.magnification) ||
        !positive(pan.backing))
        return std::nullopt;
    // View points covered by one image pixel. At magnification 2 and backing 2 that is 1, so
    // dragging 100 points to the right over a 4000-pixel width moves the centre by -0.025: the
    // centre goes left as the photo goes right.
    const double j = pan.magnification / std::max(pan.backing, 1.0);
    const auto clamp01 = [](double v) { return std::max(std::min(v, 1.0), 0.0); };
    return NormalizedPoint{clamp01(pan.center.x - dx / (pan.pixels.width * j)),
                           clamp01(pan.center.y - dy / (pan.pixels.height * j))};
}

LoupeGestureController::~LoupeGestureController() {
    if (zoomWork_) zoomWork_->cancel();
    dock_.cancelDockZoom(owner_);
}

void LoupeGestureController::configure(const PresentationSlot& slot, const platform::Uuid& generation) {
    // The same slot and generation leave a running drag and a pending commit untouched; any change
    // cancels both before the new values are stored.
    const bool same = slot_ && *slot_ == slot && generation_ == generation;
    if (!same) cancel();
    slot_ = slot;
    generation_ = generation;
}

bool LoupeGestureController::current() const {
    return slot_ && generation_ == core_.presentation().presentation.generation;
}

double LoupeGestureController::magnification() const {
    // The live value goes first, so a step or drag begun during a preview starts from what is
    // previewed.
    return live_.magnification().value_or(core_.displaySettings().magnification);
}

bool LoupeGestureController::beginPan(const Point& p, const CanvasDrawInput& input, const CanvasImageFacts& facts) {
    // Dropped before the checks, so a refused start leaves no earlier drag active.
    pan_.reset();
    if (!current()) return false;
    const DockLoupeContext context = DockLoupeContext::make(core_, *slot_);
    if (!dock_.matches(context)) return false;
    const auto pixels = LoupeGestureMath::panPixels(facts, static_cast<int>(context.rotation));
    if (!pixels) return false;
    if (core_.workflowInForce().singletonReview) {
        const auto& positions = core_.inspectionCoordinator().positions;
        // Single-shot review uses the shot's own lock, and a shot without a recorded position
        // counts as unlocked; otherwise the lock in the display settings applies.
        if (const auto it = positions.find(slot_->shotID); it != positions.end() && it->second.locked) return false;
    } else if (core_.displaySettings().loupeLocked) {
        return false;
    }
    pan_ = ActivePan{context, LoupeGestureMath::Pan{p, input.displayPoint, *pixels, magnification(),
                                                    input.backingScale}};
    return true;
}

bool LoupeGestureController::drag(const Point& p) {
    if (!pan_ || !dock_.matches(pan_->context)) return false;
    const auto centre = LoupeGestureMath::pannedCentre(pan_->pan, p);
    if (!centre) return false;
    // The pan is computed in display form, so the centre is turned back to source form with the
    // rotation captured at the start.
    return dock_.panDockLoupe(DisplayRotation::sourcePoint(*centre, pan_->context.rotation), pan_->context);
}

void LoupeGestureController::endPan() {
    if (pan_ && dock_.matches(pan_->context) && core_.workflowInForce().singletonReview)
        core_.scheduleInspectionDraft();
    pan_.reset();
}

bool LoupeGestureController::zoom(double factor) {
    if (!current()) return false;
    const auto next = DockLoupeMath::zoomed(magnification(), factor);
    if (!next) return false;
    const DockLoupeContext context = DockLoupeContext::make(core_, *slot_);
    if (!dock_.previewDockZoom(*next, owner_, context)) return false;
    // Reached only after the preview was accepted: a refused step leaves the drag and the earlier
    // commit as they were.
    pan_.reset();
    // Each accepted step restarts the delay, so steps at 0, 100 and 200 ms lead to one commit at
    // about 450 ms.
    if (zoomWork_) zoomWork_->cancel();
    const std::weak_ptr<LoupeGestureController*> weak = alive_;
    zoomWork_ = timer_.postAfter(std::chrono::duration_cast<platform::Clock::Duration>(kZoomCommitDelay),
                                 [weak, context] {
                                     // The weak pointer expires with the controller, so work that
                                     // still runs after its destruction returns without touching
                                     // it.
                                     const auto alive = weak.lock();
                                     if (!alive) return;
                                     LoupeGestureController& self = **alive;
                                     self.dock_.finishDockZoom(self.owner_, context);
                                     self.zoomWork_.reset();
                                 });
    return true;
}

bool LoupeGestureController::doubleClick() {
    if (!current()) return false;
    const DockLoupeContext context = DockLoupeContext::make(core_, *slot_);
    if (dock_.matches(context)) {
        pan_.reset();
        if (zoomWork_) zoomWork_->cancel();
        zoomWork_.reset();
        dock_.cancelDockZoom(owner_);
        controls_.commitMagnification(LoupeGestureMath::doubleClickMagnification(magnification()));
    }
    // True for a current slot even when the context did not match and nothing was committed.
    return true;
}

void LoupeGestureController::cancel() {
    pan_.reset();
    if (zoomWork_) zoomWork_->cancel();
    zoomWork_.reset();
    dock_.cancelDockZoom(owner_);
}

}  // namespace selvarin
