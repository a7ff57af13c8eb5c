/*
 * Chooses a column count, a dock side and a share for the loupe strip by trying a small set of
 * candidates and keeping the best score. plan() scores photo grids for a given share, and
 * readablePlan() calls it for each side and share, then weighs the photos against the loupe cells
 * from LoupeGridLayout. No state is kept between calls. Replacing the best only on a strictly
 * better score makes the order of candidates settle ties.
 */
#include "workspace/comparison/LayoutEngine.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

namespace {

struct Fit {
    double area = 0;
    double smallestSide = 0;
};

// Sizes each photo to fit one cell of a c by r grid, after taking 8 points off the cell's width
// and 30 off its height. In an 800 by 600 frame with 2 by 2 cells, a cell is 392 by 270, and a 3
// by 2 photo becomes 392 by about 261.
Fit fitPhotos(std::int64_t n, std::int64_t c, std::int64_t r, const Rect& frame, const std::vector<Size>& dims) {
    const double cellW = std::max(frame.width / static_cast<double>(c) - 8, 1.0);
    const double cellH = std::max(frame.height / static_cast<double>(r) - 30, 1.0);
    Fit fit;
    bool first = true;
    for (std::int64_t i = 0; i < n; ++i) {
        const Size aspect = i < static_cast<std::int64_t>(dims.size()) ? dims[static_cast<std::size_t>(i)] : Size{3, 2};
        double w = 0, h = 0;
        // A photo with a zero or negative dimension counts as 0 by 0, which adds no area and pulls
        // smallestSide to 0.
        if (aspect.width > 0 && aspect.height > 0) {
            const double scale = std::min(cellH / aspect.height, cellW / aspect.width);
            w = aspect.width * scale;
            h = aspect.height * scale;
        }
        fit.area += w * h;
        const double side = std::min(w, h);
        fit.smallestSide = first ? side : std::min(fit.smallestSide, side);
        first = false;
    }
    return fit;
}

struct Split {
    Rect photo;
    Rect loupe;
};

Split split(const Rect& canvas, bool right, bool dock, double fraction) {
    double f = fraction;
    // NaN is tested by name because it fails every comparison and would pass through the clamp; it
    // becomes 0.6.
    if (std::isnan(f) || f >= 0.6) f = 0.6;
    else if (f < 0.2) f = 0.2;
    const double w = canvas.width, h = canvas.height;
    // Undocked, the strip has no depth, so the photos get the whole canvas and the fraction has no
    // effect.
    const double d = dock ? f * (right ? w : h) : 0;
    if (!right) {
        const Rect photo{0, 0, std::max(w, 1.0), std::max(h - d, 1.0)};
        return {photo, Rect{0, photo.height, w, d}};
    }
    const Rect photo{0, 0, std::max(w - d, 1.0), std::max(h, 1.0)};
    return {photo, Rect{photo.width, 0, d, h}};
}

// True means right. The list is never empty, and when both sides are allowed the bottom comes
// first and so wins ties.
std::vector<bool> candidateSides(DockSide side) {
    std::vector<bool> out;
    if (side != DockSide::right) out.push_back(false);
    if (side != DockSide::bottom) out.push_back(true);
    return out;
}

}  // namespace

LayoutPlan LayoutEngine::plan(std::int64_t count, const Rect& canvas, const std::vector<Size>& dimensions, bool dock,
                              DockSide side, double fraction) {
    const std::int64_t n = std::max<std::int64_t>(count, 1);
    std::optional<LayoutPlan> best;
    double bestScore = 0;
    for (const bool right : candidateSides(side)) {
        const Split frames = split(canvas, right, dock, fraction);
        for (std::int64_t c = 1; c <= std::min<std::int64_t>(n, 4); ++c) {
            // Rounds up: 5 photos in 3 columns need 7 / 3 = 2 rows.
            const std::int64_t r = (n + c - 1) / c;
            const Fit fit = fitPhotos(n, c, r, frames.photo, dimensions);
            // Each empty cell costs 800 and each point of the smallest side under 160 costs 500.
            // One empty cell and a smallest side of 150 take 800 + 5000 off the area.
            const double score = fit.area - (800.0 * static_cast<double>(r * c - n) +
                                             500.0 * std::max(0.0, 160 - fit.smallestSide));
            if (!best || score > bestScore) {
                best = LayoutPlan{c, r, right, frames.photo, frames.loupe};
                bestScore = score;
            }
        }
    }
    // Always set, since n is at least 1 and there is at least one side to try.
    return *best;
}

LayoutPlan LayoutEngine::readablePlan(std::int64_t count, std::optional<std::int64_t> loupeCount, const Rect& canvas,
                                      const std::vector<Size>& dimensions, bool dock, DockSide side,
                                      std::optional<double> fraction, double controlsHeight) {
    if (!dock) return plan(count, canvas, dimensions, false, side, 0.5);
    const std::int64_t n = std::max<std::int64_t>(count, 1);
    const std::int64_t loupes = std::max<std::int64_t>(loupeCount.value_or(count), 1);
    std::vector<double> fractions;
    if (fraction) {
        // Infinity and NaN become 0.5 before the clamp; a finite 0.1 becomes 0.2.
        const double f = std::isfinite(*fraction) ? *fraction : 0.5;
        fractions.push_back(std::min(std::max(f, 0.2), 0.6));
    } else {
        // Counts in whole hundredths, so no rounding error builds up from step to step.
        for (int k = 30; k <= 60; ++k) fractions.push_back(k / 100.0);
    }
    std::optional<LayoutPlan> best;
    double bestScore = 0;
    for (const bool right : candidateSides(side)) {
        // A small head start for the bottom, enough to decide near ties only.
        const double bias = right ? 0 : 0.15;
        for (const double f : fractions) {
            const LayoutPlan p = plan(n, canvas, dimensions, true, right ? DockSide::right : DockSide::bottom, f);
            const Fit fit = fitPhotos(n, p.columns, p.rows, p.photoFrame, dimensions);
            const double photoSide = fit.smallestSide;
            // The strip loses 14 points along the split direction, and the control bar's height on
            // either side.
            const Size area{std::max(p.loupeFrame.width - (right ? 14 : 0), 1.0),
                            std::max(p.loupeFrame.height - (right ? 0 : 14) - controlsHeight, 1.0)};
            const std::int64_t lc = LoupeGridLayout::columns(loupes, area);
            const std::int64_t lr = (loupes + lc - 1) / lc;
            const double cellW = std::max(area.width / static_cast<double>(lc) - 4, 1.0);
            // May fall below zero in a shallow strip; the floor of 1 on loupeSide catches that.
            const double cellH = area.height / static_cast<double>(lr) - 26;
            const double loupeSide = std::max(std::min(cellW, cellH), 1.0);
            // The first term is a harmonic mean, which rewards balance: sides of 200 and 200 give
            // 200, but 300 and 100 give only 150. The smaller side and the mean photo area add a
            // little on top.
            const double score =
                bias + ((2 * photoSide * loupeSide / std::max(photoSide + loupeSide, 1.0) +
                         0.08 * std::min(photoSide, loupeSide)) +
                        0.01 * std::sqrt(fit.area / static_cast<double>(n)));
            if (!best || score > bestScore) {
                best = p;
                bestScore = score;
            }
        }
    }
    return *best;
}

std::int64_t LoupeGridLayout::columns(std::int64_t count, const Size& size) {
    if (count <= 1) return 1;
    std::int64_t best = 1;
    double bestScore = 0;
    for (std::int64_t c = 1; c <= std::min<std::int64_t>(count, 4); ++c) {
        const std::int64_t rows = (count + c - 1) / c;
        const double empty = static_cast<double>(rows * c - count);
        // The logarithm is 0 for a square cell and grows alike for wide and tall ones. Four views
        // in 400 by 400 score about 0.10 with 2 columns and 1.62 with 1.
        const double score =
            empty * 0.12 + std::abs(std::log(std::max(size.width / static_cast<double>(c) - 4, 1.0) /
                                             std::max(size.height / static_cast<double>(rows) - 22, 1.0)));
        if (c == 1 || score < bestScore) {
            best = c;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace selvarin
