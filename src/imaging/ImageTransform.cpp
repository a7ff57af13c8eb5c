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

namespace {

// The spans of one axis laid out flat: output i reads count[i] source samples
// from first[i] with the weights at offset[i].
struct Taps {
    std::vector<int> first, count, offset;
    std::vector<std::uint16_t> weights;
};

Taps flatten(const std::vector<Span>& spans) {
    Taps taps;
    taps.first.reserve(spans.size());
    taps.count.reserve(spans.size());
    taps.offset.reserve(spans.size());
    for (const Span& s : spans) {
        taps.first.push_back(s.first);
        taps.count.push_back(static_cast<int>(s.weights.size()));
        taps.offset.push_back(static_cast<int>(taps.weights.size()));
        taps.weights.insert(taps.weights.end(), s.weights.begin(), s.weights.end());
    }
    return taps;
}

inline std::uint8_t finish(std::uint32_t sum) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sum + (1u << 19)) >> 20));
}

// One output row from the vertically weighted source row `column` (value × 256).
template <int C>
void horizontal(const std::uint16_t* column, const Taps& xs, int width, std::uint8_t* dst) {
    for (int x = 0; x < width; ++x) {
        const std::uint16_t* w = xs.weights.data() + xs.offset[static_cast<std::size_t>(x)];
        const std::uint16_t* p = column + static_cast<std::size_t>(xs.first[static_cast<std::size_t>(x)]) * C;
        const int n = xs.count[static_cast<std::size_t>(x)];
        std::uint32_t sum[C] = {};
        for (int k = 0; k < n; ++k, p += C)
            for (int ch = 0; ch < C; ++ch) sum[ch] += static_cast<std::uint32_t>(w[k]) * p[ch];
        for (int ch = 0; ch < C; ++ch) dst[x * C + ch] = finish(sum[ch]);
    }
}

}  // namespace

Image resizeImage(const Image& image, int width, int height) {
    if (image.empty() || width <= 0 || height <= 0) return Image(width, height, image.format());
    if (width == image.width() && height == image.height()) return image;
    Image out = Image::uninitialized(width, height, image.format());
    const int c = image.channels();
    const Taps xs = flatten(spans(image.width(), width));
    const Taps ys = flatten(spans(image.height(), height));
    // Vertical pass into one row of 16-bit sums (value × 256), then horizontal.
    const std::size_t samples = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(c);
    std::vector<std::uint32_t> acc(samples);
    std::vector<std::uint16_t> column(samples);
    std::uint32_t* a = acc.data();
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* w = ys.weights.data() + ys.offset[static_cast<std::size_t>(y)];
        const int first = ys.first[static_cast<std::size_t>(y)];
        const int n = ys.count[static_cast<std::size_t>(y)];
        const std::uint8_t* src = image.row(first);
        const std::uint32_t w0 = w[0];
        for (std::size_t i = 0; i < samples; ++i) a[i] = w0 * src[i];
        for (int k = 1; k < n; ++k) {
            src = image.row(first + k);
            const std::uint32_t wk = w[k];
            for (std::size_t i = 0; i < samples; ++i) a[i] += wk * src[i];
        }
        std::uint16_t* col = column.data();
        for (std::size_t i = 0; i < samples; ++i) col[i] = static_cast<std::uint16_t>((a[i] + 8) >> 4);
        if (c == 3) {
            horizontal<3>(col, xs, width, out.row(y));
        } else {
            horizontal<4>(col, xs, width, out.row(y));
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
