#pragma once

// Reading a decoded picture's colour at a place, for tests that check what a
// decode or a turn put where.

#include "imaging/Image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace selvarin::imaging::test {

using Rgb = std::array<int, 3>;

inline constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// The pixel at fractions (fx, fy) of the picture's width and height, kept inside it.
inline Rgb pixelAt(const Image& image, double fx, double fy) {
    const int x = std::min(image.width() - 1, static_cast<int>(fx * image.width()));
    const int y = std::min(image.height() - 1, static_cast<int>(fy * image.height()));
    const std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * image.channels();
    return {p[0], p[1], p[2]};
}

// Whether every channel of `a` lies within `tolerance` of `b`'s.
inline bool near(const Rgb& a, const Rgb& b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

}  // namespace selvarin::imaging::test
