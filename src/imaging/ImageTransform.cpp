#include "imaging/ImageTransform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SELVARIN_AVX2_PATHS 1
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
    taps.words.resize(taps.words.size() + 8, 0);
    if (taps.pairs == 2) {
        taps.spread.reserve(n * 8);
        for (std::size_t i = 0; i < n; ++i)
            for (int k = 0; k < 8; ++k) taps.spread.push_back(taps.words[2 * i + static_cast<std::size_t>(k / 4)]);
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

#if defined(SELVARIN_AVX2_PATHS)
// The same passes on processors with AVX2, which this build does not assume:
// the same products and sums, sixteen samples or two output pixels a step.
std::atomic<bool> avx2Allowed{true};

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has && avx2Allowed.load(std::memory_order_relaxed);
}

template <bool Add>
__attribute__((target("avx2"))) void weighRowAvx2(std::uint16_t* a, const std::uint8_t* row, std::size_t samples,
                                                  std::uint16_t weight) {
    std::size_t i = 0;
    const __m256i w = _mm256_set1_epi16(static_cast<short>(weight));
    for (; i + 16 <= samples; i += 16) {
        const __m256i high = _mm256_slli_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i))), 8);
        __m256i product = _mm256_mulhi_epu16(high, w);
        auto* out = reinterpret_cast<__m256i*>(a + i);
        if constexpr (Add) product = _mm256_add_epi16(product, _mm256_loadu_si256(out));
        _mm256_storeu_si256(out, product);
    }
    for (; i < samples; ++i) {
        const auto product = static_cast<std::uint16_t>((std::uint32_t{row[i]} << 8) * weight >> 16);
        a[i] = Add ? static_cast<std::uint16_t>(a[i] + product) : product;
    }
}

// Two output pixels at a time, one in each half of the register: each half
// reads its pixel's pairs as horizontalPixel does, with its own weights.
// Pairs 1 to 4 take both pixels' weights in one read (their 2 × Pairs
// words follow each other); 0 reads them pair by pair.
template <int C, int Pairs>
__attribute__((target("avx2"))) void horizontalRowAvx2(const std::uint16_t* column, const PairTaps& xs, int width,
                                                       std::uint8_t* dst) {
    const std::uint32_t* w = xs.words.data();
    const int* first = xs.first.data();
    const int pairs = Pairs > 0 ? Pairs : xs.pairs;
    // (r0 g0 b0 x0 r1 g1 b1 x1) as (r0 r1 g0 g1 b0 b1 x0 x1) in each half.
    const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3,
                                                10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i round = _mm256_set1_epi32(1 << 18);
    int x = 0;
    for (; x + 2 <= width; x += 2, w += 2 * pairs) {
        const std::uint16_t* p0 = column + static_cast<std::size_t>(first[x]) * 4;
        const std::uint16_t* p1 = column + static_cast<std::size_t>(first[x + 1]) * 4;
        __m256i sum = _mm256_setzero_si256();
        [[maybe_unused]] const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
        for (int j = 0; j < pairs; ++j) {
            __m256i two = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + 8 * j))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + 8 * j)), 1);
            two = _mm256_shuffle_epi8(two, interleave);
            __m256i weights;
            if constexpr (Pairs > 0) {
                weights = _mm256_permutevar8x32_epi32(words, _mm256_setr_epi32(j, j, j, j, Pairs + j, Pairs + j,
                                                                                Pairs + j, Pairs + j));
            } else {
                weights = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(static_cast<int>(w[j]))),
                                                  _mm_set1_epi32(static_cast<int>(w[pairs + j])), 1);
            }
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(two, weights));
        }
        sum = _mm256_srai_epi32(_mm256_add_epi32(sum, round), 19);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(sum, sum), sum);
        const auto a = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(bytes));
        const auto b = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
        std::uint8_t* out = dst + static_cast<std::size_t>(x) * C;
        std::memcpy(out, &a, 4);
        if (C == 4 || x + 2 < width) {
            std::memcpy(out + C, &b, 4);
        } else {
            std::memcpy(out + C, &b, 3);
        }
    }
    if (x < width) {  // the last pixel of an odd row
        const std::uint32_t pixel =
            horizontalPixel<Pairs>(column + static_cast<std::size_t>(first[x]) * 4, w, pairs);
        std::memcpy(dst + static_cast<std::size_t>(x) * C, &pixel, C);
    }
}

// Two pairs an output pixel (the previews' ratios): each pixel's four source
// pixels in one read, both pairs weighed at once and their halves added;
// four pixels packed and stored together.
struct TwoPairs {
    const std::uint16_t* column;
    const int* first;
    const std::uint32_t* spread;
    __m256i interleave, round;
};

// Pixel `at`'s two weighed pairs, one in each half.
__attribute__((target("avx2"))) inline __m256i weighedPairs(const TwoPairs& t, int at) {
    const __m256i four =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.column + static_cast<std::size_t>(t.first[at]) * 4));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.spread + static_cast<std::size_t>(at) * 8));
    return _mm256_madd_epi16(_mm256_shuffle_epi8(four, t.interleave), w);
}

// Pixel at's finished sums in the low half, at + 1's in the high.
__attribute__((target("avx2"))) inline __m256i twoPixels(const TwoPairs& t, int at) {
    const __m256i a = weighedPairs(t, at), b = weighedPairs(t, at + 1);
    const __m256i sum = _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, t.round), 19);
}

template <int C>
__attribute__((target("avx2"))) void horizontalRowTwoPairsAvx2(const std::uint16_t* column, const PairTaps& xs,
                                                               int width, std::uint8_t* dst) {
    const int* first = xs.first.data();
    const TwoPairs t{column, first, xs.spread.data(),
                     _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11, 4,
                                      5, 12, 13, 6, 7, 14, 15),
                     _mm256_set1_epi32(1 << 18)};
    // The packed pixels' order (x, x + 2, ..., x + 1, x + 3, ...) put right.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m128i rgb = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * C;
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m256i packed =
            _mm256_packus_epi16(_mm256_packs_epi32(twoPixels(t, x), twoPixels(t, x + 2)), _mm256_setzero_si256());
        __m128i pixels = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(packed, order));
        std::uint8_t* out = dst + static_cast<std::size_t>(x) * C;
        if constexpr (C == 3) pixels = _mm_shuffle_epi8(pixels, rgb);
        if (C == 4 || static_cast<std::size_t>(x) * C + 16 <= rowBytes) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
        } else {
            std::uint8_t bytes[16];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), pixels);
            std::memcpy(out, bytes, 4 * C);
        }
    }
    for (; x < width; ++x) {
        const std::uint32_t pixel =
            horizontalPixel<2>(column + static_cast<std::size_t>(first[x]) * 4, xs.words.data() + 2 * x, 2);
        std::memcpy(dst + static_cast<std::size_t>(x) * C, &pixel, C);
    }
}

// The band of a quarter turn into its upright rows (RowResizer::flushBand),
// four by four pixels turned in registers.
__attribute__((target("avx2"))) void turnBandAvx2(const std::uint32_t* band, std::size_t stride, int n, int width,
                                                  bool rowsAscend, bool columnsAscend, Image& out, int firstColumn) {
    const int c = out.channels();
    const __m128i rgb = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const std::size_t bandBytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(c);
    auto bandRow = [&](int j) { return band + static_cast<std::size_t>(columnsAscend ? j : n - 1 - j) * stride; };
    auto uprightRow = [&](int x) {
        return out.row(rowsAscend ? x : width - 1 - x) + static_cast<std::size_t>(firstColumn) * static_cast<std::size_t>(c);
    };
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        int j = 0;
        for (; j + 4 <= n; j += 4) {
            // Rows j..j+3 of the band, pixels x..x+3: turned, each register one upright row's four pixels.
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bandRow(j) + x));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bandRow(j + 1) + x));
            const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bandRow(j + 2) + x));
            const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bandRow(j + 3) + x));
            const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
            const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
            const __m128i columns[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                        _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
            const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(c);
            for (int k = 0; k < 4; ++k) {
                std::uint8_t* d = uprightRow(x + k) + at;
                if (c == 4) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), columns[k]);
                } else if (at + 16 <= bandBytes) {  // the four bytes past these pixels are written next
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(columns[k], rgb));
                } else {
                    std::uint8_t bytes[16];
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(columns[k], rgb));
                    std::memcpy(d, bytes, 12);
                }
            }
        }
        for (; j < n; ++j)
            for (int k = 0; k < 4; ++k)
                std::memcpy(uprightRow(x + k) + static_cast<std::size_t>(j) * static_cast<std::size_t>(c), bandRow(j) + x + k,
                            static_cast<std::size_t>(c));
    }
    for (; x < width; ++x)
        for (int j = 0; j < n; ++j)
            std::memcpy(uprightRow(x) + static_cast<std::size_t>(j) * static_cast<std::size_t>(c), bandRow(j) + x,
                        static_cast<std::size_t>(c));
}
#endif

template <bool Add>
void weigh(std::uint16_t* a, const std::uint8_t* row, std::size_t samples, std::uint16_t weight) {
#if defined(SELVARIN_AVX2_PATHS)
    if (hasAvx2()) return weighRowAvx2<Add>(a, row, samples, weight);
#endif
    weighRow<Add>(a, row, samples, weight);
}

template <int C>
void horizontal(const std::uint16_t* column, const PairTaps& xs, int width, std::uint8_t* dst) {
#if defined(SELVARIN_AVX2_PATHS)
    if (hasAvx2()) {
        switch (xs.pairs) {
        case 1: return horizontalRowAvx2<C, 1>(column, xs, width, dst);
        case 2: return horizontalRowTwoPairsAvx2<C>(column, xs, width, dst);
        case 3: return horizontalRowAvx2<C, 3>(column, xs, width, dst);
        case 4: return horizontalRowAvx2<C, 4>(column, xs, width, dst);
        default: return horizontalRowAvx2<C, 0>(column, xs, width, dst);
        }
    }
#endif
    switch (xs.pairs) {
    case 1: return horizontalRow<C, 1>(column, xs, width, dst);
    case 2: return horizontalRow<C, 2>(column, xs, width, dst);
    case 3: return horizontalRow<C, 3>(column, xs, width, dst);
    default: return horizontalRow<C, 0>(column, xs, width, dst);
    }
}

// Rows kept at a time for a quarter turn, put into their columns together.
constexpr int kTurnBand = 16;

bool turns(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace

void allowAvx2Passes([[maybe_unused]] bool allowed) {
#if defined(SELVARIN_AVX2_PATHS)
    avx2Allowed.store(allowed, std::memory_order_relaxed);
#endif
}

Image resizeImage(const Image& image, int width, int height) {
    if (image.empty() || width <= 0 || height <= 0) return Image(width, height, image.format());
    if (width == image.width() && height == image.height()) return image;
    RowResizer resizer(image.width(), image.height(), image.format(), width, height);
    for (int y = 0; y < image.height(); ++y) resizer.addRow(image.row(y));
    return resizer.take();
}

RowResizer::RowResizer(int sourceWidth, int sourceHeight, PixelFormat format, int width, int height, int orientation)
    : RowResizer(sourceWidth, sourceHeight, format == PixelFormat::rgba8 ? 4 : 3, format, width, height, orientation) {}

RowResizer::RowResizer(int sourceWidth, int sourceHeight, int sourceChannels, PixelFormat format, int width,
                       int height, int orientation)
    : sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      sourceChannels_(sourceChannels),
      width_(width),
      height_(height),
      orientation_(orientation >= 2 && orientation <= 8 ? orientation : 1),
      out_(Image::uninitialized(turns(orientation) ? height : width, turns(orientation) ? width : height, format)) {
    // Rows put in place later: a band of them for a quarter turn, one to be mirrored.
    if (turns(orientation_)) {
        turned_.resize(static_cast<std::size_t>(kTurnBand) * static_cast<std::size_t>(width));
    } else if (orientation_ == 2 || orientation_ == 3) {
        turned_.resize(static_cast<std::size_t>(width));
    }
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

RowResizer RowResizer::padded(int sourceWidth, int sourceHeight, int width, int height, int orientation) {
    return RowResizer(sourceWidth, sourceHeight, 4, PixelFormat::rgb8, width, height, orientation);
}

RowResizer RowResizer::fitting(int sourceWidth, int sourceHeight, PixelFormat format, int maxPixel) {
    const PixelSize size = fitWithin(sourceWidth, sourceHeight, maxPixel);
    return RowResizer(sourceWidth, sourceHeight, format, size.width, size.height);
}

void RowResizer::addRow(const std::uint8_t* row) {
    if (next_ >= sourceHeight_) return;
    const int y = next_++;
    // Stored target rows that keep their order and their pixels' order go straight to their upright row.
    const bool direct = orientation_ == 1 || orientation_ == 4;
    auto uprightRow = [this](int t) { return out_.row(orientation_ == 1 ? t : height_ - 1 - t); };
    auto waiting = [this] { return turned_.data() + static_cast<std::size_t>(bandRows_) * static_cast<std::size_t>(width_); };
    if (sums_[0].empty()) {
        if (direct && sourceChannels_ == out_.channels()) {
            std::memcpy(uprightRow(y), row, out_.stride());
        } else if (direct) {  // padded pixels, their fourth byte dropped
            std::uint8_t* dst = uprightRow(y);
            for (int x = 0; x < sourceWidth_; ++x) std::memcpy(dst + 3 * x, row + 4 * x, 3);
        } else {
            std::uint32_t* pixels = waiting();
            if (sourceChannels_ == 4) {
                std::memcpy(pixels, row, static_cast<std::size_t>(sourceWidth_) * 4);
            } else {
                for (int x = 0; x < sourceWidth_; ++x)
                    pixels[x] = std::uint32_t{row[3 * x]} | std::uint32_t{row[3 * x + 1]} << 8 |
                                std::uint32_t{row[3 * x + 2]} << 16;
            }
            place(y, pixels);
        }
        return;
    }
    // Vertical pass into the open target rows' sums, each sample its value ×
    // 128 in 16 bits (each product its value × 256 times the 12-bit weight ×
    // 8, high half); a target row whose last source row this is becomes a row
    // of four samples a pixel, then its pixels.
    const std::size_t samples = static_cast<std::size_t>(sourceWidth_) * static_cast<std::size_t>(sourceChannels_);
    for (int t = nextTarget_; t < height_ && ys_.first[static_cast<std::size_t>(t)] <= y; ++t) {
        const auto at = static_cast<std::size_t>(t);
        const int k = y - ys_.first[at];
        if (k >= ys_.count[at]) continue;
        std::uint16_t* a = sums_[t & 1].data();
        const auto w = static_cast<std::uint16_t>(ys_.weights[static_cast<std::size_t>(ys_.offset[at] + k)] << 3);
        if (k == 0) {
            weigh<false>(a, row, samples, w);
        } else {
            weigh<true>(a, row, samples, w);
        }
        if (k + 1 < ys_.count[at]) continue;
        const std::uint16_t* col = a;
        if (sourceChannels_ == 3) {
            std::uint16_t* four = column_.data();
            for (int x = 0; x < sourceWidth_; ++x)
                for (int c = 0; c < 3; ++c) four[4 * x + c] = a[3 * x + c];
            col = four;
        }
        if (direct && out_.channels() == 3) {
            horizontal<3>(col, xs_, width_, uprightRow(t));
        } else if (direct) {
            horizontal<4>(col, xs_, width_, uprightRow(t));
        } else {
            std::uint32_t* pixels = waiting();
            horizontal<4>(col, xs_, width_, reinterpret_cast<std::uint8_t*>(pixels));
            place(t, pixels);
        }
        if (t == nextTarget_) ++nextTarget_;
    }
}

void RowResizer::place(int t, const std::uint32_t* pixels) {
    if (turns(orientation_)) {
        if (bandRows_ == 0) bandFirst_ = t;
        if (++bandRows_ == kTurnBand || t == height_ - 1) flushBand();
        return;
    }
    // Mirrored (2, 3): written left to right, each pixel's four bytes at once,
    // the next pixel's first of them written again after it.
    const int c = out_.channels();
    std::uint8_t* dst = out_.row(orientation_ == 2 ? t : height_ - 1 - t);
    for (int x = 0; x < width_; ++x, dst += c) {
        const std::uint32_t pixel = pixels[width_ - 1 - x];
        std::memcpy(dst, &pixel, c == 4 || x + 1 < width_ ? 4 : 3);
    }
}

void RowResizer::flushBand() {
    // Stored pixel (x, t) of the scale goes to upright row x (5, 6) or
    // width - 1 - x (7, 8), column t (5, 8) or height - 1 - t (6, 7); the
    // band's rows are written into each upright row left to right.
    const int n = bandRows_;
    bandRows_ = 0;
    if (n == 0) return;
    const bool rowsAscend = orientation_ == 5 || orientation_ == 6;
    const bool columnsAscend = orientation_ == 5 || orientation_ == 8;
    const int firstColumn = columnsAscend ? bandFirst_ : height_ - bandFirst_ - n;
    const int c = out_.channels();
    const auto stride = static_cast<std::size_t>(width_);
#if defined(SELVARIN_AVX2_PATHS)
    if (hasAvx2()) return turnBandAvx2(turned_.data(), stride, n, width_, rowsAscend, columnsAscend, out_, firstColumn);
#endif
    for (int x = 0; x < width_; ++x) {
        std::uint8_t* dst = out_.row(rowsAscend ? x : width_ - 1 - x) + static_cast<std::size_t>(firstColumn) * c;
        const std::uint32_t* from = turned_.data() + x;
        for (int j = 0; j < n; ++j, dst += c) {
            const std::uint32_t pixel = from[static_cast<std::size_t>(columnsAscend ? j : n - 1 - j) * stride];
            std::memcpy(dst, &pixel, c == 4 || j + 1 < n ? 4 : 3);
        }
    }
}

Image RowResizer::take() {
    flushBand();
    return std::move(out_);
}

Image fitImage(Image image, int maxPixel) {
    const PixelSize size = fitWithin(image.width(), image.height(), maxPixel);
    if (size.width == image.width() && size.height == image.height()) return image;
    return resizeImage(image, size.width, size.height);
}

namespace {

// The upright view of `image` for orientation 2-8 into `out`, C bytes a
// pixel. Rows that keep their pixels' order are copied whole; a mirrored row
// is read backwards; a quarter turn reads kTurnBand source pixels of a row
// at a time, the next pixels of kTurnBand upright rows.
template <int C>
void orient(const Image& image, int orientation, Image& out) {
    const int w = image.width();
    const int h = image.height();
    if (!turns(orientation)) {
        const bool mirrored = orientation == 2 || orientation == 3;
        const bool flipped = orientation == 3 || orientation == 4;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = image.row(flipped ? h - 1 - y : y);
            std::uint8_t* dst = out.row(y);
            if (!mirrored) {
                std::memcpy(dst, src, out.stride());
                continue;
            }
            for (int x = 0; x < w; ++x) std::memcpy(dst + x * C, src + (w - 1 - x) * C, C);
        }
        return;
    }
    // Upright (x, y) is stored (y, x) for 5, and mirrored from it in x (source
    // row h - 1 - x) for 6 and 7, in y (source column w - 1 - y) for 7 and 8.
    const bool rowsMirrored = orientation == 6 || orientation == 7;
    const bool columnsMirrored = orientation == 7 || orientation == 8;
    const int uw = out.width(), uh = out.height();
    for (int y0 = 0; y0 < uh; y0 += kTurnBand) {
        const int n = std::min(kTurnBand, uh - y0);
        for (int x = 0; x < uw; ++x) {
            const std::uint8_t* src = image.row(rowsMirrored ? h - 1 - x : x);
            for (int k = 0; k < n; ++k) {
                const int sx = columnsMirrored ? w - 1 - (y0 + k) : y0 + k;
                std::memcpy(out.row(y0 + k) + x * C, src + sx * C, C);
            }
        }
    }
}

}  // namespace

Image applyOrientation(Image image, int orientation) {
    if (orientation < 2 || orientation > 8 || image.empty()) return image;
    const bool swap = turns(orientation);
    Image out = Image::uninitialized(swap ? image.height() : image.width(), swap ? image.width() : image.height(),
                                     image.format());
    if (image.channels() == 4) {
        orient<4>(image, orientation, out);
    } else {
        orient<3>(image, orientation, out);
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
