// Scaling, orientation, quarter turns and crops on small hand-made images
// whose every pixel is known.
#include "imaging/ImageTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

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

// Each resized pixel is the mean of the source area it covers, within one
// level, at the ratios the previews use (a 1616-pixel preview to 1400, 1500
// to 1400 after a DCT scale of 2/8, a tenth for a board tile) and for rows of
// three samples a pixel, four, and four of which the fourth is padding.
TEST(ResizeImageTest, EveryPixelIsTheMeanOfTheAreaItCovers) {
    struct Case { int w, h, tw, th; };
    const Case cases[] = {{323, 215, 280, 187}, {300, 200, 280, 187}, {997, 613, 96, 59}, {50, 40, 50, 13}, {7, 5, 3, 2}};
    for (const auto& c : cases)
        for (const int channels : {3, 4}) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.tw) + "x" +
                         std::to_string(c.th) + ", " + std::to_string(channels) + " samples");
            Image image(c.w, c.h, channels == 4 ? PixelFormat::rgba8 : PixelFormat::rgb8);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w * channels; ++x)
                    image.row(y)[x] = static_cast<std::uint8_t>((x * 37 + y * 91 + (x * y) % 13 * 17) % 256);
            const Image out = resizeImage(image, c.tw, c.th);
            // The same rows handed over padded to four bytes a pixel, fourth dropped.
            RowResizer padded = RowResizer::padded(c.w, c.h, c.tw, c.th);
            std::vector<std::uint8_t> row(static_cast<std::size_t>(c.w) * 4, 99);
            for (int y = 0; y < c.h; ++y) {
                for (int x = 0; x < c.w; ++x) std::memcpy(&row[static_cast<std::size_t>(x) * 4], image.row(y) + x * channels, 3);
                padded.addRow(row.data());
            }
            const Image fromPadded = padded.take();
            ASSERT_EQ(out.width(), c.tw);
            ASSERT_EQ(out.height(), c.th);
            ASSERT_EQ(fromPadded.format(), PixelFormat::rgb8);
            const double sx = static_cast<double>(c.w) / c.tw, sy = static_cast<double>(c.h) / c.th;
            int wrong = 0;
            for (int ty = 0; ty < c.th; ++ty)
                for (int tx = 0; tx < c.tw; ++tx)
                    for (int ch = 0; ch < channels; ++ch) {
                        double sum = 0;
                        for (int y = static_cast<int>(ty * sy); y < c.h && y < (ty + 1) * sy; ++y)
                            for (int x = static_cast<int>(tx * sx); x < c.w && x < (tx + 1) * sx; ++x) {
                                const double cover = (std::min<double>(x + 1, (tx + 1) * sx) - std::max<double>(x, tx * sx)) *
                                                     (std::min<double>(y + 1, (ty + 1) * sy) - std::max<double>(y, ty * sy));
                                sum += cover * image.row(y)[x * channels + ch];
                            }
                        const double mean = sum / (sx * sy);
                        if (std::abs(out.row(ty)[tx * channels + ch] - mean) > 1.0 && ++wrong <= 3)
                            ADD_FAILURE() << "at " << tx << "," << ty << " sample " << ch << ": "
                                          << int{out.row(ty)[tx * channels + ch]} << ", the mean is " << mean;
                        if (ch < 3 && fromPadded.row(ty)[tx * 3 + ch] != out.row(ty)[tx * channels + ch] && ++wrong <= 3)
                            ADD_FAILURE() << "padded rows differ at " << tx << "," << ty;
                    }
            EXPECT_EQ(wrong, 0);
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

// The upright view of `stored` for `orientation`, pixel by pixel from the
// EXIF definitions: upright (x, y) shows stored (sx, sy).
Image uprightByDefinition(const Image& stored, int orientation) {
    const int w = stored.width(), h = stored.height(), c = stored.channels();
    const bool turned = orientation >= 5;
    Image out(turned ? h : w, turned ? w : h, stored.format());
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: break;
            }
            std::memcpy(out.row(y) + x * c, stored.row(sy) + sx * c, static_cast<std::size_t>(c));
        }
    return out;
}

// A w × h picture of `channels` samples a pixel where every sample differs from its neighbours'.
Image busy(int w, int h, int channels) {
    Image image(w, h, channels == 4 ? PixelFormat::rgba8 : PixelFormat::rgb8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * channels; ++x)
            image.row(y)[x] = static_cast<std::uint8_t>((x * 37 + y * 91 + (x * y) % 13 * 17) % 256);
    return image;
}

// Sizes about the turns' blocks of rows and pixels (16 rows, four pixels):
// one short of them, one past them, odd and tiny ones.
TEST(OrientationTest, EveryOrientationOfEverySizeIsThePictureByDefinition) {
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {4, 4}, {5, 17}, {16, 16}, {17, 15}, {33, 7}, {61, 40}};
    for (const auto& [w, h] : sizes)
        for (const int channels : {3, 4})
            for (int orientation = 1; orientation <= 8; ++orientation) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", " + std::to_string(channels) +
                             " samples, orientation " + std::to_string(orientation));
                const Image stored = busy(w, h, channels);
                EXPECT_EQ(applyOrientation(stored, orientation), uprightByDefinition(stored, orientation));
            }
}

// A resizer told the orientation makes the upright view of the scale it makes
// unturned, pixel for pixel: scaled down at the previews' ratios, kept at
// its size, enlarged; rows of three samples, four, and four of which the
// fourth is padding; heights about the 16 rows a quarter turn gathers.
TEST(OrientationTest, AResizerTurnsTheScaleItMakes) {
    struct Case { int w, h, tw, th; };
    const Case cases[] = {{323, 215, 280, 187}, {160, 107, 96, 64}, {997, 613, 96, 59}, {37, 21, 37, 21},
                          {50, 40, 50, 13},     {7, 5, 3, 2},       {5, 3, 9, 7},       {40, 70, 33, 17},
                          {64, 64, 31, 32},     {1, 1, 1, 1}};
    for (const auto& c : cases)
        for (const int channels : {3, 4, 0})  // 0: four bytes a pixel, the fourth padding
            for (int orientation = 1; orientation <= 8; ++orientation) {
                SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.tw) + "x" +
                             std::to_string(c.th) + ", " + std::to_string(channels) + " samples, orientation " +
                             std::to_string(orientation));
                const Image source = busy(c.w, c.h, channels == 4 ? 4 : 3);
                auto resizer = [&](int o) {
                    return channels == 0 ? RowResizer::padded(c.w, c.h, c.tw, c.th, o)
                                         : RowResizer(c.w, c.h, source.format(), c.tw, c.th, o);
                };
                RowResizer plain = resizer(1), turned = resizer(orientation);
                std::vector<std::uint8_t> row(static_cast<std::size_t>(c.w) * 4, 99);
                for (int y = 0; y < c.h; ++y) {
                    const std::uint8_t* from = source.row(y);
                    if (channels == 0) {
                        for (int x = 0; x < c.w; ++x) std::memcpy(&row[static_cast<std::size_t>(x) * 4], source.row(y) + x * 3, 3);
                        from = row.data();
                    }
                    plain.addRow(from);
                    turned.addRow(from);
                }
                ASSERT_TRUE(turned.complete());
                EXPECT_EQ(turned.take(), uprightByDefinition(plain.take(), orientation));
            }
}

// The AVX2 passes (where the processor has them) make the very bytes of the
// others: every count of source pixel pairs an output pixel reads (one at
// small ratios, two at the previews', more far down), odd widths that leave
// a last pixel or three, rows of three samples, four and four padded, and
// every orientation of the turns they write.
TEST(RowResizerTest, TheAvx2PassesMakeTheOtherPassesBytes) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor has no AVX2";
    struct Case { int w, h, tw, th; };
    const Case cases[] = {{323, 215, 280, 187}, {1616, 1080, 1400, 935}, {3000, 2000, 1400, 933}, {1616, 1080, 96, 64}, {997, 613, 96, 59},
                          {160, 107, 97, 65},   {131, 77, 29, 18},       {41, 33, 5, 4},       {7, 5, 3, 2},
                          {5, 3, 9, 7},         {300, 301, 300, 301}};
    struct Restore {
        ~Restore() { allowAvx2Passes(true); }
    } restore;
    for (const auto& c : cases)
        for (const int channels : {3, 4, 0})  // 0: four bytes a pixel, the fourth padding
            for (const int orientation : {1, 2, 3, 4, 5, 6, 7, 8}) {
                SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.tw) + "x" +
                             std::to_string(c.th) + ", " + std::to_string(channels) + " samples, orientation " +
                             std::to_string(orientation));
                const int stride = channels == 0 ? 4 : channels;
                std::vector<std::uint8_t> rows(static_cast<std::size_t>(c.w) * c.h * stride);
                for (std::size_t i = 0; i < rows.size(); ++i)
                    rows[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 255 : i % 11 == 0 ? 0 : (i * 37 + i / 613 * 91) % 256);
                auto scale = [&](bool avx2) {
                    allowAvx2Passes(avx2);
                    RowResizer resizer =
                        channels == 0 ? RowResizer::padded(c.w, c.h, c.tw, c.th, orientation)
                                      : RowResizer(c.w, c.h, channels == 4 ? PixelFormat::rgba8 : PixelFormat::rgb8,
                                                   c.tw, c.th, orientation);
                    for (int y = 0; y < c.h; ++y)
                        resizer.addRow(rows.data() + static_cast<std::size_t>(y) * c.w * stride);
                    return resizer.take();
                };
                const Image withAvx2 = scale(true);
                const Image without = scale(false);
                ASSERT_EQ(withAvx2.width(), without.width());
                ASSERT_EQ(withAvx2.height(), without.height());
                ASSERT_TRUE(withAvx2 == without);
            }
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
