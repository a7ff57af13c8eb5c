// A grey rendering of part of a picture at a chosen size, as the face
// measures take it: luma (Rec. 601 weights) of an 8-bit RGB or RGBA picture,
// each output pixel the mean of the source area it covers where the region
// shrinks and a linear interpolation of the four nearest source pixels where it
// grows, rounded to 8 bits. Pure; any thread.
#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <vector>

namespace selvarin {

// A rectangle of whole pixels, origin at the top-left corner of the picture.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const noexcept { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct GreyPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values;  // rows top to bottom, `width` bytes a row

    std::uint8_t at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
};

// `region` of `picture` (clipped to it) drawn into `width` × `height` grey
// pixels, stretched on each axis on its own. Empty when the clipped region or
// the size is empty.
GreyPixels greyResample(const imaging::Image& picture, PixelRect region, int width, int height);

}  // namespace selvarin
