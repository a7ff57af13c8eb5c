// Rectangles made of fractions of a window are equal up to the rounding of
// those fractions: a gtest assertion that says which two differed.
#pragma once

#include "workspace/canvas/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace selvarin::testing {

inline ::testing::AssertionResult near(const Rect& a, const Rect& b) {
    const auto close = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    if (close(a.x, b.x) && close(a.y, b.y) && close(a.width, b.width) && close(a.height, b.height))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.width << ", " << a.height
                                         << ") is not (" << b.x << ", " << b.y << ", " << b.width << ", " << b.height
                                         << ")";
}

}  // namespace selvarin::testing
