// What one photo canvas draws, decided without drawing: for a photo tile the
// photo rectangle, which preview and the outline of the magnified area; for a
// loupe canvas the aperture, the scale and visible part of the full image,
// which image it is drawn from (falling back to previews while the full image,
// its exposure or its turn is still being prepared), the status text, and
// whether the region renderer is asked, cancelled or the shot counts as drawn
// at original size. The widget only executes a plan. Coordinates are the
// canvas's own, origin lower-left and y upward; source rectangles are in
// full-image pixels of the displayed orientation. Pure.
#pragma once

#include "imaging/ImageCache.h"
#include "imaging/ImageMemoryPressureLevel.h"
#include "model/LoupeEnums.h"
#include "model/NormalizedPoint.h"
#include "workspace/canvas/Geometry.h"

#include <optional>
#include <string>

namespace selvarin {

// What the photo's shared image resource holds, for the rotation drawn.
struct CanvasImageFacts {
    bool hasPreview = false;
    bool rotatedPreviewHeld = false;           // the preview turned by the steps (always true at 0 steps)
    std::optional<Size> previewPixels;         // of the turned preview
    bool hasFull = false;
    bool rotatedFullHeld = false;
    std::optional<Size> fullPixels;            // of the turned full image
    std::optional<Size> recordedPixels;        // the cache's record of the file, as stored (not turned)
    double exposure = 0;
    bool exposureIsInteractive = false;
    bool adjustedFullForExposure = false;      // an adjusted full made for exactly `exposure`
    bool rotatedAdjustedFullHeld = false;
    bool adjustedPreviewForExposure = false;   // adjustedPreviewImage(steps) gives an image
    bool interactivePreviewAvailable = false;  // interactivePreviewImage(steps) gives an image
    bool rotatedAdjustedPreviewHeld = false;
    imaging::ImageQuality quality = imaging::ImageQuality::loading;

    friend bool operator==(const CanvasImageFacts&, const CanvasImageFacts&) = default;
};

// Everything else a draw depends on.
struct CanvasDrawInput {
    bool loupe = false;
    Rect bounds;
    double backingScale = 1;        // backing pixels per point
    NormalizedPoint displayPoint{0.5, 0.5};  // the loupe centre in display form
    int rotation = 0;               // quarter turns, 0 … 3
    double magnification = 1;       // the effective one
    ViewportShape shape = ViewportShape::adaptiveRectangle;
    double photoScale = 1;          // 1 while whole photos are shown
    ImageMemoryPressureLevel pressure = ImageMemoryPressureLevel::normal;
    // Tile outline: whether the loupe is on, and the loupe viewport recorded for the photo.
    bool loupeEnabled = false;
    std::optional<Size> loupeViewport;
    double loupeViewportBacking = 1;

    friend bool operator==(const CanvasDrawInput&, const CanvasDrawInput&) = default;
};

// The image a plan draws.
enum class CanvasImage {
    none,                // only the status text
    preview,             // the turned preview
    interactivePreview,  // the exposure-adjusted (or interactive) preview
    adjustedPreview,     // the adjusted preview of the current exposure
    full,                // the turned full image
    adjustedFull,        // the turned full image with the exposure
};

struct CanvasDrawPlan {
    CanvasImage image = CanvasImage::none;
    Rect destination;          // where the whole image is drawn
    Rect aperture;             // the clip (an ellipse inside it for a circle)
    bool ellipse = false;
    bool nearest = false;      // no smoothing
    std::string status;        // drawn at (8, 8); empty: none

    // Tile: the photo rectangle and the outline of the magnified area.
    Rect photoRect;
    std::optional<Rect> outline;

    // Loupe: the visible part of the full image and the loupe scale (points per pixel).
    Rect visibleRect;
    double scale = 0;
    Size fullPixels;
    bool requestRegion = false;  // ask the region renderer with `visibleRect`
    bool cancelRegion = false;
    bool finalImage = false;     // an original-size draw: the shot may be marked drawn
    bool notFinalStatus = false; // draw "露出反映中" after the image
    Size viewport;               // the aperture's size, recorded per asset
    double viewportBacking = 0;

    friend bool operator==(const CanvasDrawPlan&, const CanvasDrawPlan&) = default;
};

struct CanvasDrawPlanner {
    static constexpr double kTileInset = 4;
    static constexpr double kNearestFrom = 2.0;

    // The whole photo of `pixels` fitted into the bounds inset by 4, then
    // scaled by `photoScale` around its centre; empty at the origin without a size.
    static Rect photoRect(const Rect& bounds, const std::optional<Size>& pixels, double photoScale);
    // The bounds for the full frame, the centred square of the shorter side otherwise.
    static Rect aperture(const Rect& bounds, ViewportShape shape);
    // The text of a quality when nothing can be drawn.
    static std::string qualityText(imaging::ImageQuality quality);

    static CanvasDrawPlan plan(const CanvasDrawInput& input, const CanvasImageFacts& facts);

    // The region renderer's answer to a plan that asked for it.
    enum class RegionAnswer { pending, ready, direct };
    // `regionSource` the ready region's source rectangle. Pending draws the
    // preview at full-image geometry with its text; ready draws the region
    // into its part of the destination; direct draws the whole image.
    static CanvasDrawPlan resolveRegion(const CanvasDrawInput& input, const CanvasDrawPlan& plan, RegionAnswer answer,
                                        const std::optional<Rect>& regionSource, const CanvasImageFacts& facts);
    // Where a region covering `source` pixels goes within the destination.
    static Rect regionDestination(const Rect& destination, const Size& fullPixels, const Rect& source);

private:
    static CanvasDrawPlan tile(const CanvasDrawInput& input, const CanvasImageFacts& facts);
    static CanvasDrawPlan loupe(const CanvasDrawInput& input, const CanvasImageFacts& facts);
};

}  // namespace selvarin
