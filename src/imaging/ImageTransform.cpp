#include "imaging/ImageTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace selvarin::imaging {
namespace {

// One output sample's source span: first index and 12-bit weights summing to 4096.
struct Span {
    int first = 0;
    std::vector<std::uint16_t> weights;
};

std::vector<Span> spans(int source, int target) {
    std::vector<Span> out(static_cast<std::size_t>(target));
    const double scale = static_cast<double>(source) / target;
    for (int i = 0; i < target; ++i) {
        Span& s = out[static_cast<std::size_t>(i)];
        if (scale <= 1.0) {
            s.first = std::min(source - 1, static_cast<int>((i + 0.5) * scale));
            s.weights = {4096};
            continue;
        }
        const double lo = i * scale;
        const double hi = std::min<double>(source, (i + 1) * scale);
        s.first = static_cast<int>(lo);
        const int last = std::min(source - 1, static_cast<int>(std::ceil(hi)) - 1);
        int sum = 0;
        for (int k = s.first; k <= last; ++k) {
            const double cover = std::min<double>(k + 1, hi) - std::max<double>(k, lo);
            const int w = static_cast<int>(std::lround(cover / scale * 4096));
            s.weights.push_back(static_cast<std::uint16_t>(std::max(0, w)));
            sum += w;
        }
        // Put the rounding error on the largest weight so a flat area stays flat.
        auto largest = std::max_element(s.weights.begin(), s.weights.end());
        *largest = static_cast<std::uint16_t>(*largest + (4096 - sum));
    }
    return out;
}

// Source pixel for output (x, y) of the upright view of a w × h stored image.
inline void orientedSource(int orientation, int w, int h, int x, int y, int& sx, int& sy) {
    switch (orientation) {
    case 2: sx = w - 1 - x; sy = y; break;
    case 3: sx = w - 1 - x; sy = h - 1 - y; break;
    case 4: sx = x; sy = h - 1 - y; break;
    case 5: sx = y; sy = x; break;
    case 6: sx = y; sy = h - 1 - x; break;
    case 7: sx = w - 1 - y; sy = h - 1 - x; break;
    case 8: sx = w - 1 - y; sy = x; break;
    default: sx = x; sy = y; break;
    }
}

}  // namespace

PixelSize fitWithin(int width, int height, int maxPixel) {
    if (width <= 0 || height <= 0) return {0, 0};
    maxPixel = std::max(1, maxPixel);
    if (std::max(width, height) <= maxPixel) return {width, height};
    if (width >= height)
        return {maxPixel, std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * maxPixel / width)))};
    return {std::max(1, static_cast<int>(std::lround(static_cast<double>(width) * maxPixel / height))), maxPixel};
}

Image resizeImage(const Image& image, int width, int height) {
    if (image.empty() || width <= 0 || height <= 0) return Image(width, height, image.format());
    if (width == image.width() && height == image.height()) return image;
    Image out = Image::uninitialized(width, height, image.format());
    const int c = image.channels();
    const auto xs = spans(image.width(), width);
    const auto ys = spans(image.height(), height);
    // Vertical pass into one row of 16-bit sums (value × 256), then horizontal.
    std::vector<std::uint32_t> acc(static_cast<std::size_t>(image.width()) * c);
    std::vector<std::uint16_t> column(acc.size());
    for (int y = 0; y < height; ++y) {
        const Span& vy = ys[static_cast<std::size_t>(y)];
        std::fill(acc.begin(), acc.end(), 0);
        for (std::size_t k = 0; k < vy.weights.size(); ++k) {
            const std::uint8_t* src = image.row(vy.first + static_cast<int>(k));
            const std::uint32_t w = vy.weights[k];
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += w * src[i];
        }
        for (std::size_t i = 0; i < acc.size(); ++i) column[i] = static_cast<std::uint16_t>((acc[i] + 8) >> 4);
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < width; ++x) {
            const Span& hx = xs[static_cast<std::size_t>(x)];
            for (int ch = 0; ch < c; ++ch) {
                std::uint32_t sum = 0;
                const std::uint16_t* p = column.data() + static_cast<std::size_t>(hx.first) * c + ch;
                for (std::size_t k = 0; k < hx.weights.size(); ++k) sum += hx.weights[k] * p[k * c];
                dst[x * c + ch] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sum + (1u << 19)) >> 20));
            }
        }
    }
    return out;
}

Image fitImage(Image image, int maxPixel) {
    const PixelSize size = fitWithin(image.width(), image.height(), maxPixel);
    if (size.width == image.width() && size.height == image.height()) return image;
    return resizeImage(image, size.width, size.height);
}

Image applyOrientation(Image image, int orientation) {
    if (orientation < 2 || orientation > 8 || image.empty()) return image;
    const int w = image.width();
    const int h = image.height();
    const bool swap = orientation >= 5;
    Image out = Image::uninitialized(swap ? h : w, swap ? w : h, image.format());
    const int c = image.channels();
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < out.width(); ++x) {
            int sx, sy;
            orientedSource(orientation, w, h, x, y, sx, sy);
            std::memcpy(dst + static_cast<std::size_t>(x) * c, image.row(sy) + static_cast<std::size_t>(sx) * c,
                        static_cast<std::size_t>(c));
        }
    }
    return out;
}

Image rotateQuarterTurns(const Image& image, int steps) {
    switch (((steps % 4) + 4) % 4) {
    case 1: return applyOrientation(image, 6);
    case 2: return applyOrientation(image, 3);
    case 3: return applyOrientation(image, 8);
    default: return image;
    }
}

Image cropImage(const Image& image, int x, int y, int width, int height) {
    const long long left = std::max(0, x);
    const long long top = std::max(0, y);
    const long long right = std::min<long long>(image.width(), static_cast<long long>(x) + std::max(0, width));
    const long long bottom = std::min<long long>(image.height(), static_cast<long long>(y) + std::max(0, height));
    if (right <= left || bottom <= top) return Image(0, 0, image.format());
    Image out = Image::uninitialized(static_cast<int>(right - left), static_cast<int>(bottom - top), image.format());
    const std::size_t c = static_cast<std::size_t>(image.channels());
    for (int r = 0; r < out.height(); ++r)
        std::memcpy(out.row(r), image.row(static_cast<int>(top) + r) + static_cast<std::size_t>(left) * c, out.stride());
    return out;
}

}  // namespace selvarin::imaging
