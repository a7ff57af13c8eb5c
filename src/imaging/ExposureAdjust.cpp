/*
 * Brightens or darkens a picture by working out the 256 possible results once, then looking up
 * each colour byte in that table.
 */
#include "imaging/ExposureAdjust.h"

#include <algorithm>
#include <cmath>

namespace selvarin::imaging {
namespace {

double toLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double toSrgb(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

}  // namespace

std::array<std::uint8_t, 256> exposureTable(double ev) {
    std::array<std::uint8_t, 256> table{};
    // The clamp keeps the gain finite, so that black times the gain stays 0 and not NaN.
    const double gain = std::isfinite(ev) ? std::exp2(std::clamp(ev, -64.0, 64.0)) : 1.0;
    for (int i = 0; i < 256; ++i) {
        // At EV 1, value 128 is about 0.216 in linear light, doubles to 0.432 and comes back as
        // 176.
        const double linear = std::min(1.0, toLinear(i / 255.0) * gain);
        table[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::clamp(std::lround(toSrgb(linear) * 255.0), 0L, 255L));
    }
    return table;
}

Image adjustExposure(const Image& image, double ev) {
    const auto table = exposureTable(ev);
    Image out = image;
    const int c = out.channels();
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t* p = out.row(y);
        // Stepping by the channel count serves RGB and RGBA alike, and a fourth byte is never
        // written.
        for (int x = 0; x < out.width(); ++x, p += c) {
            p[0] = table[p[0]];
            p[1] = table[p[1]];
            p[2] = table[p[2]];
        }
    }
    return out;
}

}  // namespace selvarin::imaging
