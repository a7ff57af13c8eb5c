// Scaling, orientation, quarter turns and crops on small hand-made images
// whose every pixel is known.
#include "imaging/ImageTransform.h"

#include <gtest/gtest.h>

#include <tuple>

namespace selvarin::imaging {
namespace {

// A w × h RGB image whose pixel (x, y) is (x, y, 7).
Image coordinates(int w, int h) {
    Image image(w, h, PixelFormat::rgb8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            image.row(y)[x * 3] = static_cast<std::uint8_t>(x);
            image.row(y)[x * 3 + 1] = static_cast<std::uint8_t>(y);
            image.row(y)[x * 3 + 2] = 7;
        }
    return image;
}

std::pair<int, int> sourceOf(const Image& image, int x, int y) {
    return {image.row(y)[x * 3], image.row(y)[x * 3 + 1]};
}

TEST(FitWithinTest, KeepsProportionsAndNeverEnlarges) {
    const std::tuple<int, int, int, PixelSize> cases[] = {
        {6000, 4000, 1400, {1400, 933}}, {4000, 6000, 1400, {933, 1400}}, {6000, 4000, 96, {96, 64}},
        {100, 50, 1400, {100, 50}},      {5000, 1, 96, {96, 1}},          {1400, 1400, 1400, {1400, 1400}},
    };
    for (const auto& [w, h, max, expected] : cases) EXPECT_EQ(fitWithin(w, h, max), expected) << w << "x" << h;
}

TEST(ResizeImageTest, AveragesTheCoveredArea) {
    Image image(4, 2, PixelFormat::rgb8);
    // Left half 0, right half 200, in every channel.
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            for (int c = 0; c < 3; ++c) image.row(y)[x * 3 + c] = 200;
    const Image half = resizeImage(image, 2, 1);
    EXPECT_EQ(half.row(0)[0], 0);
    EXPECT_EQ(half.row(0)[3], 200);
    const Image one = resizeImage(image, 1, 1);
    EXPECT_EQ(one.row(0)[0], 100);
}

TEST(ResizeImageTest, FlatColourStaysExactAtOddRatios) {
    Image image(997, 613, PixelFormat::rgba8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            std::uint8_t* p = image.row(y) + x * 4;
            p[0] = 255; p[1] = 1; p[2] = 128; p[3] = 77;
        }
    const Image out = resizeImage(image, 96, 59);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const std::uint8_t* p = out.row(y) + x * 4;
            ASSERT_EQ(p[0], 255);
            ASSERT_EQ(p[1], 1);
            ASSERT_EQ(p[2], 128);
            ASSERT_EQ(p[3], 77);
        }
}

TEST(OrientationTest, EachOrientationPutsTheStoredCornersInPlace) {
    // Stored 3 × 2; for each orientation the upright top-left and top-right
    // pixels name which stored pixels they came from.
    const Image stored = coordinates(3, 2);
    struct Case { int orientation; int w, h; std::pair<int, int> topLeft, topRight; };
    const Case cases[] = {
        {1, 3, 2, {0, 0}, {2, 0}}, {2, 3, 2, {2, 0}, {0, 0}}, {3, 3, 2, {2, 1}, {0, 1}}, {4, 3, 2, {0, 1}, {2, 1}},
        {5, 2, 3, {0, 0}, {0, 1}}, {6, 2, 3, {0, 1}, {0, 0}}, {7, 2, 3, {2, 1}, {2, 0}}, {8, 2, 3, {2, 0}, {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const Image upright = applyOrientation(stored, c.orientation);
        ASSERT_EQ(upright.width(), c.w);
        ASSERT_EQ(upright.height(), c.h);
        EXPECT_EQ(sourceOf(upright, 0, 0), c.topLeft);
        EXPECT_EQ(sourceOf(upright, c.w - 1, 0), c.topRight);
    }
    EXPECT_EQ(applyOrientation(stored, 0), stored);
    EXPECT_EQ(applyOrientation(stored, 9), stored);
}

TEST(RotateTest, QuarterTurnsAreClockwiseAndComposeToIdentity) {
    const Image image = coordinates(5, 3);
    const Image once = rotateQuarterTurns(image, 1);
    ASSERT_EQ(once.width(), 3);
    ASSERT_EQ(once.height(), 5);
    // Clockwise: the stored bottom-left pixel becomes the top-left.
    EXPECT_EQ(sourceOf(once, 0, 0), (std::pair<int, int>{0, 2}));
    EXPECT_EQ(rotateQuarterTurns(rotateQuarterTurns(once, 1), 2), image);
    EXPECT_EQ(rotateQuarterTurns(image, -1), rotateQuarterTurns(image, 3));
    EXPECT_EQ(rotateQuarterTurns(image, 4), image);
}

TEST(CropTest, ClipsToTheImage) {
    const Image image = coordinates(10, 8);
    const Image inside = cropImage(image, 2, 3, 4, 2);
    ASSERT_EQ(inside.width(), 4);
    ASSERT_EQ(inside.height(), 2);
    EXPECT_EQ(sourceOf(inside, 0, 0), (std::pair<int, int>{2, 3}));
    const Image edge = cropImage(image, 8, -2, 5, 5);
    EXPECT_EQ(edge.width(), 2);
    EXPECT_EQ(edge.height(), 3);
    EXPECT_EQ(sourceOf(edge, 0, 0), (std::pair<int, int>{8, 0}));
    EXPECT_TRUE(cropImage(image, 20, 0, 5, 5).empty());
    EXPECT_TRUE(cropImage(image, 0, 0, -3, 5).empty());
}

}  // namespace
}  // namespace selvarin::imaging
