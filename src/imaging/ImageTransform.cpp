#include "imaging/ImageTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace selvarin::imaging {
namespace {

// Each output sample's source span: its first index and 12-bit weights
// summing to 4096, flat.
ResizeTaps spans(int source, int target) {
    ResizeTaps taps;
    const auto n = static_cast<std::size_t>(target);
    taps.first.reserve(n);
    taps.count.reserve(n);
    taps.offset.reserve(n);
    const double scale = static_cast<double>(source) / target;
    taps.weights.reserve(n * static_cast<std::size_t>(std::ceil(scale) + 1));
    for (int i = 0; i < target; ++i) {
        taps.offset.push_back(static_cast<int>(taps.weights.size()));
        if (scale <= 1.0) {
            taps.first.push_back(std::min(source - 1, static_cast<int>((i + 0.5) * scale)));
            taps.count.push_back(1);
            taps.weights.push_back(4096);
            continue;
        }
        const double lo = i * scale;
        const double hi = std::min<double>(source, (i + 1) * scale);
        const int first = static_cast<int>(lo);
        const int last = std::min(source - 1, static_cast<int>(std::ceil(hi)) - 1);
        const std::size_t begin = taps.weights.size();
        int sum = 0;
        for (int k = first; k <= last; ++k) {
            const double cover = std::min<double>(k + 1, hi) - std::max<double>(k, lo);
            const int w = static_cast<int>(std::lround(cover / scale * 4096));
            taps.weights.push_back(static_cast<std::uint16_t>(std::max(0, w)));
            sum += w;
        }
        // Put the rounding error on the largest weight so a flat area stays flat.
        auto largest = std::max_element(taps.weights.begin() + static_cast<std::ptrdiff_t>(begin), taps.weights.end());
        *largest = static_cast<std::uint16_t>(*largest + (4096 - sum));
        taps.first.push_back(first);
        taps.count.push_back(last - first + 1);
    }
    return taps;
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

// The horizontal pass reads every output pixel's source pixels two at a
// time (weights of 0 fill a span of odd length): each pair's two 12-bit
// weights in one word, low first.
PairTaps pairTaps(const ResizeTaps& spans) {
    PairTaps taps;
    const std::size_t n = spans.first.size();
    int longest = 1;
    for (const int count : spans.count) longest = std::max(longest, count);
    taps.pairs = (longest + 1) / 2;
    taps.first = spans.first;
    taps.words.reserve(n * static_cast<std::size_t>(taps.pairs));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t* w = spans.weights.data() + spans.offset[i];
        const int count = spans.count[i];
        for (int k = 0; k < taps.pairs * 2; k += 2) {
            const std::uint32_t low = k < count ? w[k] : 0;
            const std::uint32_t high = k + 1 < count ? w[k + 1] : 0;
            taps.words.push_back(low | high << 16);
        }
    }
    return taps;
}

inline std::uint8_t finish(std::uint32_t sum) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sum + (1u << 18)) >> 19));
}

// a[i] (+)= the high half of row[i] × 256 × `weight`: the vertical pass's
// product of a sample and a 12-bit weight (× 8) as its value × 128.
template <bool Add>
void weighRow(std::uint16_t* a, const std::uint8_t* row, std::size_t samples, std::uint16_t weight) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= samples; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, bytes), w);
        __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, bytes), w);
        auto* out = reinterpret_cast<__m128i*>(a + i);
        if constexpr (Add) {
            low = _mm_add_epi16(low, _mm_loadu_si128(out));
            high = _mm_add_epi16(high, _mm_loadu_si128(out + 1));
        }
        _mm_storeu_si128(out, low);
        _mm_storeu_si128(out + 1, high);
    }
#endif
    for (; i < samples; ++i) {
        const auto product = static_cast<std::uint16_t>((std::uint32_t{row[i]} << 8) * weight >> 16);
        a[i] = Add ? static_cast<std::uint16_t>(a[i] + product) : product;
    }
}

// One output pixel from the vertically weighted row `column`: four samples a
// pixel, each its value × 128, so that a weighted pair of them fits the
// signed 16-bit products of one multiply-add. Its four bytes, low first.
template <int Pairs>
inline std::uint32_t horizontalPixel(const std::uint16_t* p, const std::uint32_t* w, int pairs) {
    if constexpr (Pairs > 0) pairs = Pairs;
#if defined(__SSE2__)
    __m128i sum = _mm_setzero_si128();
    for (int j = 0; j < pairs; ++j, p += 8) {
        // Two pixels (r0 g0 b0 x0 r1 g1 b1 x1) as (r0 r1 g0 g1 b0 b1 x0 x1).
        const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i paired = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(paired, _mm_set1_epi32(static_cast<int>(w[j]))));
    }
    sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 18)), 19);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(sum, sum), sum)));
#else
    std::uint32_t sum[4] = {};
    for (int j = 0; j < pairs; ++j, p += 8)
        for (int ch = 0; ch < 4; ++ch) sum[ch] += (w[j] & 0xffff) * p[ch] + (w[j] >> 16) * p[4 + ch];
    std::uint32_t pixel = 0;
    for (int ch = 0; ch < 4; ++ch) pixel |= std::uint32_t{finish(sum[ch])} << (8 * ch);
    return pixel;
#endif
}

// One output row of C samples a pixel (3 or 4). Four bytes are written at
// once; with three samples a pixel the fourth is the next pixel's first,
// written again after it, and the last pixel's three bytes alone.
template <int C, int Pairs>
void horizontalRow(const std::uint16_t* column, const PairTaps& xs, int width, std::uint8_t* dst) {
    // Held here: the stores below may alias nothing the compiler can rule out.
    const std::uint32_t* w = xs.words.data();
    const int* first = xs.first.data();
    const int pairs = Pairs > 0 ? Pairs : xs.pairs;
    for (int x = 0; x < width; ++x, dst += C, w += pairs) {
        const std::uint16_t* p = column + static_cast<std::size_t>(first[x]) * 4;
        const std::uint32_t pixel = horizontalPixel<Pairs>(p, w, pairs);
        if (C == 4 || x + 1 < width) {
            std::memcpy(dst, &pixel, 4);
        } else {
            const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8),
                                           static_cast<std::uint8_t>(pixel >> 16)};
            std::memcpy(dst, bytes, 3);
        }
    }
}

template <int C>
void horizontal(const std::uint16_t* column, const PairTaps& xs, int width, std::uint8_t* dst) {
    switch (xs.pairs) {
    case 1: return horizontalRow<C, 1>(column, xs, width, dst);
    case 2: return horizontalRow<C, 2>(column, xs, width, dst);
    case 3: return horizontalRow<C, 3>(column, xs, width, dst);
    default: return horizontalRow<C, 0>(column, xs, width, dst);
    }
}

}  // namespace

Image resizeImage(const Image& image, int width, int height) {
    if (image.empty() || width <= 0 || height <= 0) return Image(width, height, image.format());
    if (width == image.width() && height == image.height()) return image;
    RowResizer resizer(image.width(), image.height(), image.format(), width, height);
    for (int y = 0; y < image.height(); ++y) resizer.addRow(image.row(y));
    return resizer.take();
}

RowResizer::RowResizer(int sourceWidth, int sourceHeight, PixelFormat format, int width, int height)
    : RowResizer(sourceWidth, sourceHeight, format == PixelFormat::rgba8 ? 4 : 3, format, width, height) {}

RowResizer::RowResizer(int sourceWidth, int sourceHeight, int sourceChannels, PixelFormat format, int width,
                       int height)
    : sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      sourceChannels_(sourceChannels),
      out_(Image::uninitialized(width, height, format)) {
    if (width == sourceWidth && height == sourceHeight) return;  // rows are copied as they come
    xs_ = pairTaps(spans(sourceWidth, width));
    ys_ = spans(sourceHeight, height);
    // Four samples a pixel for the horizontal pass, and the pixels a last pair
    // may read past the end (weighted 0): the sums themselves when the source
    // has four, else a copy.
    const std::size_t padded = (static_cast<std::size_t>(sourceWidth) + 2 * static_cast<std::size_t>(xs_.pairs)) * 4;
    sums_[0].assign(padded, 0);
    sums_[1].assign(padded, 0);
    if (sourceChannels_ == 3) column_.assign(padded, 0);
}

RowResizer RowResizer::padded(int sourceWidth, int sourceHeight, int width, int height) {
    return RowResizer(sourceWidth, sourceHeight, 4, PixelFormat::rgb8, width, height);
}

RowResizer RowResizer::fitting(int sourceWidth, int sourceHeight, PixelFormat format, int maxPixel) {
    const PixelSize size = fitWithin(sourceWidth, sourceHeight, maxPixel);
    return RowResizer(sourceWidth, sourceHeight, format, size.width, size.height);
}

void RowResizer::addRow(const std::uint8_t* row) {
    if (next_ >= sourceHeight_) return;
    const int y = next_++;
    if (sums_[0].empty()) {
        if (sourceChannels_ == out_.channels()) {
            std::memcpy(out_.row(y), row, out_.stride());
        } else {  // padded pixels, their fourth byte dropped
            std::uint8_t* dst = out_.row(y);
            for (int x = 0; x < sourceWidth_; ++x) std::memcpy(dst + 3 * x, row + 4 * x, 3);
        }
        return;
    }
    // Vertical pass into the open target rows' sums, each sample its value ×
    // 128 in 16 bits (each product its value × 256 times the 12-bit weight ×
    // 8, high half); a target row whose last source row this is becomes a row
    // of four samples a pixel, then its pixels.
    const std::size_t samples = static_cast<std::size_t>(sourceWidth_) * static_cast<std::size_t>(sourceChannels_);
    const int targets = out_.height();
    for (int t = nextTarget_; t < targets && ys_.first[static_cast<std::size_t>(t)] <= y; ++t) {
        const auto at = static_cast<std::size_t>(t);
        const int k = y - ys_.first[at];
        if (k >= ys_.count[at]) continue;
        std::uint16_t* a = sums_[t & 1].data();
        const auto w = static_cast<std::uint16_t>(ys_.weights[static_cast<std::size_t>(ys_.offset[at] + k)] << 3);
        if (k == 0) {
            weighRow<false>(a, row, samples, w);
        } else {
            weighRow<true>(a, row, samples, w);
        }
        if (k + 1 < ys_.count[at]) continue;
        const std::uint16_t* col = a;
        if (sourceChannels_ == 3) {
            std::uint16_t* four = column_.data();
            for (int x = 0; x < sourceWidth_; ++x)
                for (int c = 0; c < 3; ++c) four[4 * x + c] = a[3 * x + c];
            col = four;
        }
        if (out_.channels() == 3) {
            horizontal<3>(col, xs_, out_.width(), out_.row(t));
        } else {
            horizontal<4>(col, xs_, out_.width(), out_.row(t));
        }
        if (t == nextTarget_) ++nextTarget_;
    }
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
