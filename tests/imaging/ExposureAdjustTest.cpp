#include "imaging/ExposureAdjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace selvarin::imaging {
namespace {

TEST(ExposureAdjustTest, ZeroAndNonFiniteValuesLeaveValuesUnchanged) {
    for (double ev : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const auto table = exposureTable(ev);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(table[static_cast<std::size_t>(i)], i) << ev;
    }
}

TEST(ExposureAdjustTest, OneStopDoublesLinearLight) {
    const auto up = exposureTable(1.0);
    // sRGB 128 is 0.2158 linear; doubled, 0.4317 is sRGB 176.
    EXPECT_EQ(up[128], 176);
    EXPECT_EQ(up[0], 0);
    EXPECT_EQ(up[255], 255);
    const auto down = exposureTable(-1.0);
    EXPECT_NEAR(down[176], 128, 1);
    EXPECT_EQ(exposureTable(10.0)[40], 255);
    for (int i = 1; i < 256; ++i) ASSERT_GE(up[static_cast<std::size_t>(i)], up[static_cast<std::size_t>(i - 1)]);
}

TEST(ExposureAdjustTest, KeepsAlphaAndSize) {
    Image image(3, 2, PixelFormat::rgba8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = image.row(y) + x * 4;
            p[0] = p[1] = p[2] = 128;
            p[3] = 33;
        }
    const Image out = adjustExposure(image, 1.0);
    ASSERT_EQ(out.width(), 3);
    ASSERT_EQ(out.height(), 2);
    EXPECT_EQ(out.row(1)[2 * 4], 176);
    EXPECT_EQ(out.row(1)[2 * 4 + 3], 33);
}

}  // namespace
}  // namespace selvarin::imaging
