// The loupe's small arithmetic and its prepared region. A loupe magnifies a
// small part of the full image; the region renderer copies that part, with a
// margin for small pans, into a tight standalone image of at most 16 MiB,
// which the loupe draws from when one is ready. Rectangles here are in source
// pixels with the origin at the image's bottom-left corner (y grows upward).
// Pure functions, safe from any thread.
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageTransform.h"
#include "store/display/LoupeMagnification.h"
#include "workspace/canvas/Geometry.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace selvarin {

struct LoupeGeometry {
    // The size as shown after `steps` quarter turns (sides exchanged for odd
    // turns); none without a size or when a side is not finite or not above 1.
    static std::optional<Size> orientedPixels(const std::optional<Size>& pixels, int steps);
};

struct LoupeRegion {
    static constexpr std::int64_t kMaxBytes = 16'777'216;
    static constexpr double kMinimumMargin = 64;

    std::shared_ptr<const imaging::Image> image;  // RGBA, rows packed, top row first
    Rect sourceRect;

    using Cancelled = std::function<bool()>;

    // The rectangle to prepare for what the loupe shows: `visible` grown by
    // max(ceil(8 / scale), 64) pixels, made whole and clipped to the image;
    // none for a magnification below 1, unusable numbers, an empty result or
    // one above 16 MiB at 4 bytes a pixel.
    static std::optional<Rect> cropRect(const imaging::Image& image, const Rect& visible, double scale,
                                        double samplingMagnification);
    // A packed RGBA copy of `rect` (whole-number edges, inside the image,
    // within 16 MiB), asking `cancelled` before the work and before every row;
    // none when cancelled or refused.
    static std::optional<LoupeRegion> prepare(const imaging::Image& image, const Rect& rect,
                                              const Cancelled& cancelled);
};

}  // namespace selvarin
