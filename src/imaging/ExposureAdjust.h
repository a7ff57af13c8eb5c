// The exposure correction of the photo views: every colour value is taken to
// linear light, multiplied by 2^EV and taken back to sRGB, clipped at white.
// Alpha is kept. A pure function, safe from any thread.
#pragma once

#include "imaging/Image.h"

#include <array>
#include <cstdint>

namespace selvarin::imaging {

// The 256-entry table the adjustment applies to each of R, G and B.
std::array<std::uint8_t, 256> exposureTable(double ev);

// The adjusted copy; a non-finite EV leaves the pixels as they are.
Image adjustExposure(const Image& image, double ev);

}  // namespace selvarin::imaging
