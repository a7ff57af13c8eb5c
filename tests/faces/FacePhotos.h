// The test portrait with one frontal face (tests/data/faces), and photos derived from it
// for the face tests, the benchmarks and the calibration tool: cropped,
// turned, mirrored, shrunk, blurred, noisy, squeezed, with eyes painted shut
// and put side by side, written as PNG or JPEG files.
#pragma once

#include "imaging/ExposureAdjust.h"
#include "imaging/Image.h"
#include "imaging/ImageTransform.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "support/PhotoFixtures.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "support/SourceTree.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace selvarin::testing {

// The portrait, 512 × 512 with one frontal face, eyes open; read once.
inline const imaging::Image& astronaut() {
    static const imaging::Image image = [] {
        const auto bytes = fixtures::readFileBytes(testData("faces/astronaut.png"));
        return imaging::toRgba(imaging::PngCodec::decode(bytes.data(), bytes.size()));
    }();
    return image;
}

// `left` and `right` side by side on one canvas as high as the taller.
inline imaging::Image sideBySide(const imaging::Image& left, const imaging::Image& right) {
    const imaging::Image a = imaging::toRgba(left);
    const imaging::Image b = imaging::toRgba(right);
    imaging::Image out(a.width() + b.width(), std::max(a.height(), b.height()), imaging::PixelFormat::rgba8);
    for (int y = 0; y < a.height(); ++y) std::memcpy(out.row(y), a.row(y), a.stride());
    for (int y = 0; y < b.height(); ++y) std::memcpy(out.row(y) + a.stride(), b.row(y), b.stride());
    return out;
}

inline imaging::Image mirrored(const imaging::Image& image) { return imaging::applyOrientation(image, 2); }

// A Gaussian blur of `sigma` pixels (separable, edges repeated), as an out-of-focus shot.
inline imaging::Image blurred(const imaging::Image& image, double sigma) {
    const imaging::Image source = imaging::toRgba(image);
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
    double total = 0;
    for (int k = -radius; k <= radius; ++k)
        total += kernel[static_cast<std::size_t>(k + radius)] = std::exp(-(k * k) / (2 * sigma * sigma));
    for (double& w : kernel) w /= total;
    const int w = source.width(), h = source.height();
    std::vector<double> across(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += kernel[static_cast<std::size_t>(k + radius)] *
                           source.row(y)[static_cast<std::size_t>(std::clamp(x + k, 0, w - 1)) * 4 + c];
                across[(static_cast<std::size_t>(y) * w + x) * 4 + c] = sum;
            }
    imaging::Image out(w, h, imaging::PixelFormat::rgba8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += kernel[static_cast<std::size_t>(k + radius)] *
                           across[(static_cast<std::size_t>(std::clamp(y + k, 0, h - 1)) * w + x) * 4 + c];
                out.row(y)[static_cast<std::size_t>(x) * 4 + c] = static_cast<std::uint8_t>(std::lround(sum));
            }
    return out;
}

// Grain of about `amount` grey levels on every channel, the same for the same seed.
inline imaging::Image noisy(const imaging::Image& image, int amount, std::uint32_t seed = 7) {
    imaging::Image out = imaging::toRgba(image);
    std::uint32_t state = seed;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width() * 4; ++x) {
            if (x % 4 == 3) continue;
            state = state * 1664525u + 1013904223u;
            const int offset = static_cast<int>(state >> 24) % (2 * amount + 1) - amount;
            std::uint8_t& v = out.row(y)[x];
            v = static_cast<std::uint8_t>(std::clamp(v + offset, 0, 255));
        }
    return out;
}

// `image` made darker or brighter by `ev` stops.
inline imaging::Image exposed(const imaging::Image& image, double ev) { return imaging::adjustExposure(image, ev); }

// `image` squeezed to `fraction` of its width (a shape no turned head makes).
inline imaging::Image squeezed(const imaging::Image& image, double fraction) {
    return imaging::resizeImage(image, std::max(1, static_cast<int>(image.width() * fraction)), image.height());
}

// An eye outline in pixels of the picture (y downwards): its six points in
// dlib's order, corner, two upper lid points, corner, two lower lid points.
struct EyeOutline {
    double x[6];
    double y[6];
};

// `image` with the eyes inside `eyes` painted shut: the opening (an ellipse
// around the outline, grown by a third of its height, its rim feathered) is
// covered with the lid skin the same distance above the eye, and a dark lash
// line runs from corner to corner along the lower lid. A stand-in for a
// blink made from the open eyes' own face, since the test photos have no
// closed eyes.
inline imaging::Image withEyesClosed(const imaging::Image& image, const std::vector<EyeOutline>& eyes) {
    imaging::Image out = imaging::toRgba(image);
    const imaging::Image source = out;
    for (const EyeOutline& eye : eyes) {
        double top = 1e9, bottom = -1e9, left = 1e9, right = -1e9;
        for (int i = 0; i < 6; ++i) {
            top = std::min(top, eye.y[i]);
            bottom = std::max(bottom, eye.y[i]);
            left = std::min(left, eye.x[i]);
            right = std::max(right, eye.x[i]);
        }
        const double height = std::max(2.0, bottom - top);
        const double grow = height / 3 + 1;
        const double cx = (left + right) / 2, cy = (top + bottom) / 2;
        const double rx = (right - left) / 2 + grow, ry = height / 2 + grow;
        const int shift = static_cast<int>(std::ceil(2 * ry));
        for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y)
            for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
                if (x < 0 || y - shift < 0 || x >= out.width() || y >= out.height()) continue;
                const double r = std::hypot((x - cx) / rx, (y - cy) / ry);
                const double cover = std::clamp((1.15 - r) / 0.3, 0.0, 1.0);
                if (cover <= 0) continue;
                std::uint8_t* p = out.row(y) + static_cast<std::size_t>(x) * 4;
                const std::uint8_t* skin = source.row(y - shift) + static_cast<std::size_t>(x) * 4;
                for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::lround(p[c] + cover * (skin[c] - p[c])));
            }
        // The lash line: from the outer to the inner corner through the lower lid.
        const double lidY = (eye.y[4] + eye.y[5]) / 2;
        const double thickness = std::max(1.0, height / 5);
        for (int x = static_cast<int>(left); x <= static_cast<int>(right); ++x) {
            const double t = (x - left) / std::max(1.0, right - left);
            const double cornerY = eye.y[0] + (eye.y[3] - eye.y[0]) * (eye.x[0] < eye.x[3] ? t : 1 - t);
            const double lineY = cornerY + (lidY - (eye.y[0] + eye.y[3]) / 2) * (1 - std::pow(2 * t - 1, 2));
            for (int y = static_cast<int>(lineY - thickness / 2); y <= static_cast<int>(lineY + thickness / 2); ++y) {
                if (y < 0 || y >= out.height() || x < 0 || x >= out.width()) continue;
                std::uint8_t* p = out.row(y) + static_cast<std::size_t>(x) * 4;
                for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * 0.35);
            }
        }
    }
    return out;
}

// Writes `image` to `file` as PNG, or as JPEG when the name ends in ".jpg".
inline void writePhoto(const std::filesystem::path& file, const imaging::Image& image) {
    std::filesystem::create_directories(file.parent_path());
    fixtures::writeFileBytes(file, file.extension() == ".jpg" ? imaging::JpegCodec::encode(image, 0.92)
                                                              : imaging::PngCodec::encode(image));
}

}  // namespace selvarin::testing
