// Pixel transforms on Image values: scaling, EXIF orientation, quarter turns
// and crops. Pure functions of their inputs, safe from any thread.
#pragma once

#include "imaging/Image.h"

namespace selvarin::imaging {

// The size that fits `width` × `height` into `maxPixel` on the longer side,
// keeping the proportions; the size itself when it already fits. Sides are at
// least 1.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};
PixelSize fitWithin(int width, int height, int maxPixel);

// Area-averaging scale to exactly `width` × `height` (each pixel the mean of
// the source area it covers); enlarging repeats pixels.
Image resizeImage(const Image& image, int width, int height);

// Scales down so the longer side is at most `maxPixel`; unchanged when it fits.
Image fitImage(Image image, int maxPixel);

// Turns and mirrors stored pixels into their upright view for an EXIF
// orientation 1-8; other values leave the image as it is.
Image applyOrientation(Image image, int orientation);

// Turns the image by `steps` quarter turns clockwise (any integer, taken modulo 4).
Image rotateQuarterTurns(const Image& image, int steps);

// The part of the image inside the rectangle, clipped to the image; empty when
// nothing of it lies inside.
Image cropImage(const Image& image, int x, int y, int width, int height);

}  // namespace selvarin::imaging
