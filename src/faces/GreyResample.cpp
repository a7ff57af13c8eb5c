#include "faces/GreyResample.h"

#include <algorithm>
#include <cmath>

namespace selvarin {
namespace {

// For each output index along one axis: the source samples and their weights.
struct Taps {
    std::vector<int> first;  // index into `indices` / `weights` of each output's first tap
    std::vector<int> count;
    std::vector<int> indices;
    std::vector<double> weights;
};

Taps taps(int sourceSize, int outputSize) {
    Taps out;
    out.first.resize(static_cast<std::size_t>(outputSize));
    out.count.resize(static_cast<std::size_t>(outputSize));
    const double step = static_cast<double>(sourceSize) / outputSize;
    for (int o = 0; o < outputSize; ++o) {
        out.first[static_cast<std::size_t>(o)] = static_cast<int>(out.indices.size());
        if (step >= 1) {
            // Shrinking: the mean of the source span [o × step, (o + 1) × step).
            const double begin = o * step;
            const double end = begin + step;
            for (int s = static_cast<int>(std::floor(begin)); s < static_cast<int>(std::ceil(end)) && s < sourceSize;
                 ++s) {
                const double covered = std::min<double>(s + 1, end) - std::max<double>(s, begin);
                if (covered <= 0) continue;
                out.indices.push_back(s);
                out.weights.push_back(covered / step);
            }
        } else {
            // Growing: linear between the two source centres around the output centre.
            const double centre = (o + 0.5) * step - 0.5;
            const int low = std::clamp(static_cast<int>(std::floor(centre)), 0, sourceSize - 1);
            const int high = std::min(low + 1, sourceSize - 1);
            const double t = std::clamp(centre - low, 0.0, 1.0);
            out.indices.push_back(low);
            out.weights.push_back(1 - t);
            out.indices.push_back(high);
            out.weights.push_back(t);
        }
        out.count[static_cast<std::size_t>(o)] =
            static_cast<int>(out.indices.size()) - out.first[static_cast<std::size_t>(o)];
    }
    return out;
}

}  // namespace

GreyPixels greyResample(const imaging::Image& picture, PixelRect region, int width, int height) {
    const int left = std::max(region.x, 0);
    const int top = std::max(region.y, 0);
    const int right = std::min(region.x + region.width, picture.width());
    const int bottom = std::min(region.y + region.height, picture.height());
    if (right <= left || bottom <= top || width <= 0 || height <= 0) return {};
    const int sourceWidth = right - left;
    const int sourceHeight = bottom - top;

    // Luma of the region, then the two axes one after the other.
    std::vector<double> luma(static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>(sourceHeight));
    const auto channels = static_cast<std::size_t>(picture.channels());
    for (int y = 0; y < sourceHeight; ++y) {
        const std::uint8_t* row = picture.row(top + y);
        for (int x = 0; x < sourceWidth; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(left + x) * channels;
            luma[static_cast<std::size_t>(y) * sourceWidth + x] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        }
    }
    const Taps across = taps(sourceWidth, width);
    std::vector<double> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(sourceHeight));
    for (int y = 0; y < sourceHeight; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            const int first = across.first[static_cast<std::size_t>(x)];
            for (int t = first; t < first + across.count[static_cast<std::size_t>(x)]; ++t)
                sum += across.weights[static_cast<std::size_t>(t)] *
                       luma[static_cast<std::size_t>(y) * sourceWidth + across.indices[static_cast<std::size_t>(t)]];
            rows[static_cast<std::size_t>(y) * width + x] = sum;
        }
    const Taps down = taps(sourceHeight, height);
    GreyPixels out;
    out.width = width;
    out.height = height;
    out.values.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const int first = down.first[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int t = first; t < first + down.count[static_cast<std::size_t>(y)]; ++t)
                sum += down.weights[static_cast<std::size_t>(t)] *
                       rows[static_cast<std::size_t>(down.indices[static_cast<std::size_t>(t)]) * width + x];
            out.values[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
    return out;
}

}  // namespace selvarin
