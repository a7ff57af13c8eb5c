/*
 * Decides what a canvas draws and where, as a plan, from the view's input and the facts about
 * which images are held; it draws nothing itself. A tile gets its fitted preview and, when a full
 * image is there, an outline of the loupe's view. A loupe prefers the full image, falls back to a
 * preview laid out at the full image's geometry so the picture keeps its place, and ends with a
 * text. When a loupe plan requests a region, resolveRegion() turns the answer into the plan to
 * draw.
 */
#include "workspace/canvas/CanvasDrawPlan.h"

#include "workspace/loupe/LoupeRegion.h"

#include <cmath>

namespace selvarin {

namespace {

constexpr const char* kTileLoading = "読み込み中";
constexpr const char* kInteractiveExposure = "明るさプレビュー・離すと原寸表示";
constexpr const char* kAdjustedPreview = "明るさ反映済みプレビュー・原寸準備中";
constexpr const char* kRegionPending = "プレビュー・原寸の表示準備中";
constexpr const char* kPreviewUnsupported = "プレビュー・原寸非対応";
constexpr const char* kPreviewPreparing = "プレビュー・原寸準備中";
constexpr const char* kRotationPreparing = "表示回転を準備中";
constexpr const char* kExposurePending = "露出反映中";

// NaN and infinity are refused too, so a division by a zero backing scale is caught here.
bool positive(double v) { return std::isfinite(v) && v > 0; }

// Whether a loupe geometry over `pixels` can be drawn at all.
bool drawable(const CanvasDrawInput& in, const Rect& aperture, const Size& pixels) {
    // A size of 1 × 1 is refused, which also covers the value loupe() uses when no recorded size
    // is known.
    return pixels.width > 1 && pixels.height > 1 && positive(aperture.width) && positive(aperture.height) &&
           std::isfinite(in.displayPoint.x) && std::isfinite(in.displayPoint.y) && positive(in.magnification) &&
           positive(in.backingScale);
}

// The whole image's destination and the visible source rectangle of a loupe over `pixels`.
void layOut(CanvasDrawPlan& plan, const CanvasDrawInput& in, const Size& pixels) {
    // Points per image pixel. Magnification 2 at backing scale 2 gives 1, so a 400 × 300 aperture
    // at the origin centred on 6000 × 4000 pixels sees 400 × 300 pixels from (2800, 1850), and the
    // whole image is placed at (-2800, -1850).
    const double s = in.magnification / in.backingScale;
    const double x = in.displayPoint.x, y = in.displayPoint.y;
    const Rect& a = plan.aperture;
    plan.scale = s;
    plan.fullPixels = pixels;
    const double vw = a.width / s, vh = a.height / s;
    // Not clipped to the image: near an edge the rectangle reaches past it, and its origin can be
    // negative.
    plan.visibleRect = Rect{x * pixels.width - vw / 2, y * pixels.height - vh / 2, vw, vh};
    plan.destination = Rect{a.x + a.width / 2 - s * x * pixels.width, a.y + a.height / 2 - s * y * pixels.height,
                            s * pixels.width, s * pixels.height};
}

bool turned(const CanvasDrawInput& in) { return in.rotation % 4 != 0; }

// The preview stretched to the full image's geometry, or nothing when it cannot be drawn.
void previewAtFullGeometry(CanvasDrawPlan& plan, const CanvasDrawInput& in, const CanvasImageFacts& f,
                           const Size& pixels) {
    // Cleared first because resolveRegion() passes a copy of a plan that already names a full
    // image; an early return must leave nothing to draw.
    plan.image = CanvasImage::none;
    plan.nearest = false;
    // A turned view needs the preview already held in its rotated form; without it nothing is
    // drawn rather than an unturned picture.
    if (!f.hasPreview || (turned(in) && !f.rotatedPreviewHeld) || !drawable(in, plan.aperture, pixels)) return;
    layOut(plan, in, pixels);
    plan.image = f.interactivePreviewAvailable && (!turned(in) || f.rotatedAdjustedPreviewHeld)
                     ? CanvasImage::interactivePreview
                     : CanvasImage::preview;
}

}  // namespace

Rect CanvasDrawPlanner::photoRect(const Rect& bounds, const std::optional<Size>& pixels, double photoScale) {
    const Rect inset = bounds.insetBy(kTileInset);
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    if (!pixels || !(pixels->width > 0) || !(pixels->height > 0)) return Rect{};
    // A 3000 × 4000 photo in a 300 × 200 inset fits at 0.05, giving 150 × 200. `photoScale` is
    // applied after the fit and about the centre, so 2 gives 300 × 400, which reaches beyond the
    // inset.
    const double fit = std::min(inset.height / pixels->height, inset.width / pixels->width);
    const double w = pixels->width * fit * photoScale, h = pixels->height * fit * photoScale;
    const double cx = inset.x + inset.width / 2, cy = inset.y + inset.height / 2;
    return Rect{cx - w / 2, cy - h / 2, w, h};
}

Rect CanvasDrawPlanner::aperture(const Rect& bounds, ViewportShape shape) {
    if (shape == ViewportShape::adaptiveRectangle) return bounds;
    // The other shapes get the largest centred square: bounds of 400 × 300 give a side of 300,
    // moved in by 50 on the left.
    const double side = std::min(bounds.width, bounds.height);
    return Rect{bounds.x + (bounds.width - side) / 2, bounds.y + (bounds.height - side) / 2, side, side};
}

std::string CanvasDrawPlanner::qualityText(imaging::ImageQuality quality) {
    using Q = imaging::ImageQuality;
    switch (quality) {
        case Q::jpegFull: return "JPEG原寸";
        case Q::generalFull: return "一般画像原寸";
        case Q::rawFull: return "RAW原寸";
        case Q::embedded: return "埋め込みプレビュー";
        case Q::loading: return "原寸読み込み中";
        case Q::unsupported: return "原寸非対応";
        case Q::authorization: return "フォルダの再許可が必要";
    }
    return {};
}

CanvasDrawPlan CanvasDrawPlanner::plan(const CanvasDrawInput& input, const CanvasImageFacts& facts) {
    return input.loupe ? loupe(input, facts) : tile(input, facts);
}

CanvasDrawPlan CanvasDrawPlanner::tile(const CanvasDrawInput& in, const CanvasImageFacts& f) {
    CanvasDrawPlan plan;
    plan.aperture = in.bounds;
    if (!f.hasPreview) {
        plan.status = kTileLoading;
        return plan;
    }
    plan.photoRect = photoRect(in.bounds, f.previewPixels, in.photoScale);
    plan.destination = plan.photoRect;
    plan.image = f.interactivePreviewAvailable && (!turned(in) || f.rotatedAdjustedPreviewHeld)
                     ? CanvasImage::interactivePreview
                     : CanvasImage::preview;
    // From here on only the outline is added, so each early return still leaves a complete plan
    // for the preview.
    if (!in.loupeEnabled || !f.hasFull || !in.loupeViewport || !f.fullPixels) return plan;
    const Size full = *f.fullPixels;
    // Uses the loupe's own backing scale, not this tile's, because the outline must match what the
    // loupe shows.
    const double s = in.magnification / in.loupeViewportBacking;
    const Rect& r = plan.photoRect;
    if (!positive(s) || !(full.width > 0) || !(full.height > 0) || r.isEmpty()) return plan;
    const double sw = in.loupeViewport->width / s, sh = in.loupeViewport->height / s;
    // The loupe's visible rectangle in full-image pixels, then mapped onto the photo. With a scale
    // of 1, a 400 × 300 viewport centred on 6000 × 4000 starts at (2800, 1850); on a 300 × 200
    // photo at the origin the outline is 20 × 15 at (140, 92.5).
    const double sx = in.displayPoint.x * full.width - sw / 2, sy = in.displayPoint.y * full.height - sh / 2;
    plan.outline = Rect{r.x + r.width / full.width * sx, r.y + r.height / full.height * sy, sw * r.width / full.width,
                        sh * r.height / full.height};
    plan.ellipse = in.shape == ViewportShape::circle;
    return plan;
}

CanvasDrawPlan CanvasDrawPlanner::loupe(const CanvasDrawInput& in, const CanvasImageFacts& f) {
    CanvasDrawPlan plan;
    plan.aperture = aperture(in.bounds, in.shape);
    plan.ellipse = in.shape == ViewportShape::circle;
    plan.viewport = Size{plan.aperture.width, plan.aperture.height};
    plan.viewportBacking = in.backingScale;

    // For a turned view a full image counts only once its rotated form is held; otherwise the
    // preview branch below takes over.
    const bool fullUsable = f.hasFull && (!turned(in) || f.rotatedFullHeld) && f.fullPixels;
    if (fullUsable) {
        const Size pixels = *f.fullPixels;
        // Tested before the exposure value, so the preview stays up during the interaction even
        // when the exposure passes through 0.
        if (f.exposureIsInteractive) {
            plan.cancelRegion = true;
            previewAtFullGeometry(plan, in, f, pixels);
            plan.status = kInteractiveExposure;
            return plan;
        }
        bool final = false;
        if (f.exposure == 0) {
            plan.image = CanvasImage::full;
            final = true;
        } else if (f.adjustedFullForExposure && (!turned(in) || f.rotatedAdjustedFullHeld)) {
            plan.image = CanvasImage::adjustedFull;
            final = true;
        } else if (f.adjustedPreviewForExposure) {
            plan.cancelRegion = true;
            previewAtFullGeometry(plan, in, f, pixels);
            plan.status = kAdjustedPreview;
            return plan;
        } else {
            // Neither adjusted image is ready, so the unadjusted full image is shown; `final`
            // stays false and the pending text goes with it.
            plan.image = CanvasImage::full;
        }
        if (!drawable(in, plan.aperture, pixels)) {
            plan.image = CanvasImage::none;
            if (!final) plan.status = kExposurePending;
            return plan;
        }
        layOut(plan, in, pixels);
        plan.nearest = in.magnification >= kNearestFrom;
        // A region is requested only at normal memory pressure. At other levels it is cancelled,
        // while the plan still names the full image.
        if (in.pressure == ImageMemoryPressureLevel::normal) plan.requestRegion = true;
        else plan.cancelRegion = true;
        plan.finalImage = final;
        plan.notFinalStatus = !final;
        if (!final) plan.status = kExposurePending;
        return plan;
    }

    // No usable full image: the preview at the recorded size, else a text.
    if (f.hasPreview && (!turned(in) || f.rotatedPreviewHeld)) {
        // With no recorded size the geometry falls back to 1 × 1, which drawable() refuses, so the
        // plan ends as a text.
        const auto oriented = LoupeGeometry::orientedPixels(f.recordedPixels.value_or(Size{1, 1}), in.rotation);
        if (oriented && drawable(in, plan.aperture, *oriented)) {
            layOut(plan, in, *oriented);
            plan.image = f.adjustedPreviewForExposure && (!turned(in) || f.rotatedAdjustedPreviewHeld)
                             ? CanvasImage::adjustedPreview
                             : CanvasImage::preview;
            plan.status = f.quality == imaging::ImageQuality::unsupported ? kPreviewUnsupported : kPreviewPreparing;
            return plan;
        }
    }
    // The rotation text is for a full image that is held but not yet turned; in other cases the
    // quality says why there is no picture.
    plan.status = f.hasFull && turned(in) && !f.rotatedFullHeld ? kRotationPreparing : qualityText(f.quality);
    return plan;
}

Rect CanvasDrawPlanner::regionDestination(const Rect& d, const Size& pixels, const Rect& r) {
    if (!(pixels.width > 0) || !(pixels.height > 0)) return Rect{};
    // Maps a region in image pixels through the whole image's destination. With 6000 × 4000 pixels
    // placed at (-2800, -1850) at scale 1, the region at (2800, 1850) of 400 × 300 lands at (0, 0)
    // with the same size.
    const double kx = d.width / pixels.width, ky = d.height / pixels.height;
    return Rect{d.x + kx * r.x, d.y + ky * r.y, kx * r.width, ky * r.height};
}

CanvasDrawPlan CanvasDrawPlanner::resolveRegion(const CanvasDrawInput& input, const CanvasDrawPlan& plan,
                                                RegionAnswer answer, const std::optional<Rect>& regionSource,
                                                const CanvasImageFacts& facts) {
    CanvasDrawPlan out = plan;
    // Cleared for each answer, so the resolved plan does not ask for the region again.
    out.requestRegion = false;
    switch (answer) {
        case RegionAnswer::pending:
            // The preview at full geometry with its own text; never counts as drawn.
            out.finalImage = false;
            out.notFinalStatus = false;
            // Takes the size from the original plan, so the preview covers the same place the full
            // image will.
            previewAtFullGeometry(out, input, facts, plan.fullPixels);
            out.status = kRegionPending;
            return out;
        case RegionAnswer::ready:
            // The image to draw is now only the region, so the destination shrinks to match;
            // without a source rectangle the whole image's destination stays.
            if (regionSource) out.destination = regionDestination(plan.destination, plan.fullPixels, *regionSource);
            return out;
        case RegionAnswer::direct:
            return out;
    }
    return out;
}

}  // namespace selvarin
