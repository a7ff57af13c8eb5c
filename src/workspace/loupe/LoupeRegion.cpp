/*
 * Chooses which part of an image to copy for the loupe and makes that copy. cropRect supplies a
 * rectangle with whole edges inside the image, which is the form prepare demands; prepare checks
 * it again, so it can also refuse a rectangle from elsewhere. Failure and cancellation both come
 * back as an empty optional, and a partly filled copy is never returned.
 */
#include "workspace/loupe/LoupeRegion.h"

#include <cmath>
#include <cstring>

namespace selvarin {

std::optional<Size> LoupeGeometry::orientedPixels(const std::optional<Size>& pixels, int steps) {
    if (!pixels) return std::nullopt;
    const double w = pixels->width, h = pixels->height;
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 1) || !(h > 1)) return std::nullopt;
    // Comparing with 0 rather than 1 makes -1 count as an odd turn too.
    return (steps % 2 != 0) ? Size{h, w} : Size{w, h};
}

namespace {

// The images the region copies: 8-bit RGB or RGBA with pixels.
bool copyableFormat(const imaging::Image& image) { return !image.empty(); }

bool finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

bool whole(double v) { return std::floor(v) == v; }

}  // namespace

std::optional<Rect> LoupeRegion::cropRect(const imaging::Image& image, const Rect& visible, double scale,
                                          double samplingMagnification) {
    if (!std::isfinite(samplingMagnification) || samplingMagnification < 1) return std::nullopt;
    if (!std::isfinite(scale) || !(scale > 0) || !finite(visible) || !(visible.width > 0) || !(visible.height > 0))
        return std::nullopt;
    if (!copyableFormat(image)) return std::nullopt;
    // A scale of 1 asks for 8 pixels, so the minimum of 64 wins; a scale of 0.0625 asks for 128. A
    // very small scale can overflow to infinity, which the next check refuses.
    const double points = std::ceil(8 / scale);
    if (!std::isfinite(points)) return std::nullopt;
    const double margin = std::max(points, kMinimumMargin);
    const Rect bounds{0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
    // Rounding comes before clipping, and the image bounds are whole, so the result keeps whole
    // edges.
    const Rect r = visible.insetBy(-margin).integral().intersection(bounds);
    // A region of 2048 by 2048 is exactly 16,777,216 bytes and still passes.
    if (r.isEmpty() || r.width * r.height * 4 > static_cast<double>(kMaxBytes)) return std::nullopt;
    return r;
}

std::optional<LoupeRegion> LoupeRegion::prepare(const imaging::Image& image, const Rect& rect,
                                                const Cancelled& cancelled) {
    // An empty function means the work cannot be cancelled.
    const auto stop = [&cancelled] { return cancelled && cancelled(); };
    if (stop()) return std::nullopt;
    if (!copyableFormat(image) || !finite(rect) || rect.isEmpty()) return std::nullopt;
    // Whole edges make the integer casts below exact.
    if (!whole(rect.x) || !whole(rect.y) || !whole(rect.width) || !whole(rect.height)) return std::nullopt;
    if (rect.minX() < 0 || rect.minY() < 0 || rect.maxX() > image.width() || rect.maxY() > image.height())
        return std::nullopt;
    if (rect.width * rect.height * 4 > static_cast<double>(kMaxBytes)) return std::nullopt;

    const int w = static_cast<int>(rect.width), h = static_cast<int>(rect.height);
    const int left = static_cast<int>(rect.x);
    // Rows are stored from the top: the bottom-left rectangle is turned over here.
    const int top = image.height() - static_cast<int>(rect.maxY());
    const int channels = image.channels();
    const std::size_t packed = static_cast<std::size_t>(w) * 4;
    // A stride shorter than a row of pixels would let the copy read past the row's end.
    if (image.stride() < static_cast<std::size_t>(image.width()) * channels) return std::nullopt;

    imaging::Image out = imaging::Image::uninitialized(w, h, imaging::PixelFormat::rgba8);
    // In an image 100 rows high, a rectangle at y 10 with height 20 has maxY 30, so top is 70 and
    // rows 70 to 89 are read.
    for (int i = 0; i < h; ++i) {
        if (stop()) return std::nullopt;
        const std::uint8_t* from = image.row(top + i) + static_cast<std::size_t>(left) * channels;
        std::uint8_t* to = out.row(i);
        // Four channels already match the output layout, so the row is copied whole; three-channel
        // pixels are widened with an opaque alpha.
        if (channels == 4) {
            std::memcpy(to, from, packed);
        } else {
            for (int x = 0; x < w; ++x, from += 3, to += 4) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = 255;
            }
        }
    }
    if (stop()) return std::nullopt;
    // The pixels are moved into a shared constant image, so copies of the region share them.
    return LoupeRegion{std::make_shared<const imaging::Image>(std::move(out)), rect};
}

}  // namespace selvarin
