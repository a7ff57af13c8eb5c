// The lightness of drawn pixels, for the screen tests that check by pixel
// that something stands out from what it is drawn on (a title from its
// button's face, a symbol from the tile behind it): CIE L*, 0 (black) to 100
// (white), of the sRGB pixels of an area of a picture.
#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace selvarin::testing {

inline double lightness(QRgb rgb) {
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double y = 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
    return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

// The L* of every pixel of `area` of `picture` (the part of it inside the picture), row by row.
inline std::vector<double> lightnesses(const QImage& picture, const QRect& area) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(image.rect());
    std::vector<double> values;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) values.push_back(lightness(image.pixel(x, y)));
    return values;
}

// The median of `values` (not empty): what most of an area is when a drawing covers the lesser part of it.
inline double medianOf(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The largest L* distance of any of `values` from `from`.
inline double widestFrom(const std::vector<double>& values, double from) {
    double widest = 0;
    for (double value : values) widest = std::max(widest, std::abs(value - from));
    return widest;
}

}  // namespace selvarin::testing
