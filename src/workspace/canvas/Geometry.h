// Plain rectangles and sizes of the canvas and layout arithmetic, in doubles.
// Which way y grows is stated by each user. Plain values.
#pragma once

#include <algorithm>
#include <cmath>

namespace selvarin {

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    // Grown by `d` on every side.
    Rect insetBy(double d) const { return Rect{x + d, y + d, width - 2 * d, height - 2 * d}; }
    // The smallest rectangle with whole-number edges that contains this one.
    Rect integral() const {
        const double x0 = std::floor(x), y0 = std::floor(y);
        return Rect{x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
    }
    // The overlap; empty (0 × 0 at the origin) when there is none.
    Rect intersection(const Rect& o) const {
        const double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        if (!(x1 > x0) || !(y1 > y0)) return Rect{};
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }
    bool contains(const Rect& o) const {
        return o.x >= x && o.y >= y && o.maxX() <= maxX() && o.maxY() <= maxY();
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace selvarin
