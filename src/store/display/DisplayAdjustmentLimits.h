// The ranges of the continuous display controls. A value above the range
// becomes its upper bound, one below it the lower bound; a value that is not
// a number becomes the lower bound, except for the loupe placement, whose
// axes then become 10. Magnification and exposure are refused by their
// operations when not finite, before any clamp. Pure; any thread.
#pragma once

#include "model/NormalizedPoint.h"

#include <cmath>

namespace selvarin::display_limits {

inline constexpr double kMinLoupeSize = 80, kMaxLoupeSize = 2000;
inline constexpr double kMinPhotoScale = 0.5, kMaxPhotoScale = 1.5;
inline constexpr double kMinPlacement = -10, kMaxPlacement = 10;
inline constexpr double kMinMagnification = 0.1, kMaxMagnification = 4;
inline constexpr double kMinExposure = -3, kMaxExposure = 3;

inline double clamped(double value, double low, double high) {
    if (std::isnan(value)) return low;
    return value > high ? high : value < low ? low : value;
}

inline double loupeSize(double value) { return clamped(value, kMinLoupeSize, kMaxLoupeSize); }
inline double photoScale(double value) { return clamped(value, kMinPhotoScale, kMaxPhotoScale); }
inline double magnification(double value) { return clamped(value, kMinMagnification, kMaxMagnification); }
inline double exposure(double value) { return clamped(value, kMinExposure, kMaxExposure); }
inline NormalizedPoint placement(const NormalizedPoint& p) {
    const auto axis = [](double v) { return std::isnan(v) ? kMaxPlacement : clamped(v, kMinPlacement, kMaxPlacement); };
    return {axis(p.x), axis(p.y)};
}

}  // namespace selvarin::display_limits
