// JPEG and PNG encoding round-trips through our own decoders.
#include "imaging/ImageError.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace selvarin::imaging {
namespace {

// Channel 0 ramps with x and channel 1 with y, each reaching 255 at the far edge; at width 160, x
// = 80 gives 80 * 255 / 159 = 128. Both sizes must be at least 2, or the division is by zero.
Image gradient(int w, int h, PixelFormat format) {
    Image image(w, h, format);
    const int c = image.channels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image.row(y) + x * c;
            p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
            p[2] = 90;
            if (c == 4) p[3] = static_cast<std::uint8_t>((x + y) % 256);
        }
    return image;
}

// Averages the difference over the first three channels, leaving alpha out because JPEG does not
// carry it. Each image is stepped by its own channel count, so an rgba8 source can be compared
// with a three-channel decode. b must be at least as large as a, which the caller's size
// assertions ensure.
double meanError(const Image& a, const Image& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int ch = 0; ch < 3; ++ch)
                sum += std::abs(a.row(y)[x * a.channels() + ch] - b.row(y)[x * b.channels() + ch]);
    return sum / (a.width() * a.height() * 3.0);
}

TEST(JpegEncodeTest, RoundTripsAndQualityTradesSize) {
    for (PixelFormat format : {PixelFormat::rgb8, PixelFormat::rgba8}) {
        const Image image = gradient(160, 120, format);
        const auto high = JpegCodec::encode(image, 0.95);
        const auto low = JpegCodec::encode(image, 0.3);
        EXPECT_LT(low.size(), high.size());
        const Image decoded = JpegCodec::decode(high.data(), high.size());
        ASSERT_EQ(decoded.width(), 160);
        ASSERT_EQ(decoded.height(), 120);
        EXPECT_LT(meanError(image, decoded), 2.0);
    }
}

TEST(PngEncodeTest, RoundTripsExactlyWithAlpha) {
    for (PixelFormat format : {PixelFormat::rgb8, PixelFormat::rgba8}) {
        const Image image = gradient(70, 30, format);
        const auto bytes = PngCodec::encode(image, 9);
        // PNG is lossless, so no tolerance is needed; at 70 by 30 the rgba8 alpha runs from 0 to
        // 98.
        EXPECT_EQ(PngCodec::decode(bytes.data(), bytes.size()), image);
    }
}

TEST(ImageEncodeTest, EmptyImagesAreRefused) {
    const Image empty;
    // Caught by hand because EXPECT_THROW checks only the type, not the kind.
    try {
        JpegCodec::encode(empty, 0.8);
        ADD_FAILURE();
    } catch (const ImageError& e) {
        EXPECT_EQ(e.kind(), ImageError::Kind::encodeFailed);
    }
    EXPECT_THROW(PngCodec::encode(empty), ImageError);
}

}  // namespace
}  // namespace selvarin::imaging
