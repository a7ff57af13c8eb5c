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

ResizeTaps flatten(const std::vector<Span>& spans) {
    ResizeTaps taps;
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
void horizontal(const std::uint16_t* column, const ResizeTaps& xs, int width, std::uint8_t* dst) {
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
    RowResizer resizer(image.width(), image.height(), image.format(), width, height);
    for (int y = 0; y < image.height(); ++y) resizer.addRow(image.row(y));
    return resizer.take();
}

RowResizer::RowResizer(int sourceWidth, int sourceHeight, PixelFormat format, int width, int height)
    : sourceHeight_(sourceHeight),
      channels_(format == PixelFormat::rgba8 ? 4 : 3),
      out_(Image::uninitialized(width, height, format)) {
    if (width == sourceWidth && height == sourceHeight) return;  // rows are copied as they come
    xs_ = flatten(spans(sourceWidth, width));
    ys_ = flatten(spans(sourceHeight, height));
    const std::size_t samples = static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>(channels_);
    sums_[0].resize(samples);
    sums_[1].resize(samples);
    column_.resize(samples);
}

RowResizer RowResizer::fitting(int sourceWidth, int sourceHeight, PixelFormat format, int maxPixel) {
    const PixelSize size = fitWithin(sourceWidth, sourceHeight, maxPixel);
    return RowResizer(sourceWidth, sourceHeight, format, size.width, size.height);
}

void RowResizer::addRow(const std::uint8_t* row) {
    if (next_ >= sourceHeight_) return;
    const int y = next_++;
    if (column_.empty()) {
        std::memcpy(out_.row(y), row, out_.stride());
        return;
    }
    // Vertical pass into the open target rows' sums; a target row whose last
    // source row this is becomes 16-bit sums (value × 256), then its pixels.
    const std::size_t samples = column_.size();
    const int targets = out_.height();
    for (int t = nextTarget_; t < targets && ys_.first[static_cast<std::size_t>(t)] <= y; ++t) {
        const auto at = static_cast<std::size_t>(t);
        const int k = y - ys_.first[at];
        if (k >= ys_.count[at]) continue;
        std::uint32_t* a = sums_[t & 1].data();
        const std::uint32_t w = ys_.weights[static_cast<std::size_t>(ys_.offset[at] + k)];
        if (k == 0) {
            for (std::size_t i = 0; i < samples; ++i) a[i] = w * row[i];
        } else {
            for (std::size_t i = 0; i < samples; ++i) a[i] += w * row[i];
        }
        if (k + 1 < ys_.count[at]) continue;
        std::uint16_t* col = column_.data();
        for (std::size_t i = 0; i < samples; ++i) col[i] = static_cast<std::uint16_t>((a[i] + 8) >> 4);
        if (channels_ == 3) {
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
