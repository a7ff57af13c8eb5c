/*
 * Turns up to sixteen picture sizes into tile positions and a sheet size. The picture count
 * selects fixed cell and reference sizes; each picture is scaled to fit a cell and gets a
 * whole-pixel tile around it. Column counts from one up to the number of pictures are then tried
 * in turn, with the tiles laid out row by row, and the smallest sheet that stays within the
 * reference limits is kept. Calls share no state, so the result depends on the sizes and their
 * order alone.
 */
#include "agent/visual/ComparisonSheetLayout.h"

#include "storage/failures/SelvarinAgentFailure.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace selvarin {
namespace {

constexpr double kSideMargin = 12;   // left and right of the picture, together
constexpr double kLabelMargin = 40;  // label band above and margin below, together
constexpr double kBottomMargin = 6;
constexpr double kMinimumTileWidth = 190;

struct Fitted {
    double width = 0;
    double height = 0;
    double tileWidth = 0;
    double tileHeight = 0;
};

// The smallest integer not below a × short / long, in integer arithmetic.
std::int64_t aspectFloor(std::int64_t a, std::int64_t shortLimit, std::int64_t longLimit) {
    // Adding longLimit - 1 before the division makes it round up, which holds for the positive
    // values passed here.
    return (a * shortLimit + longLimit - 1) / longLimit;
}

}  // namespace

ComparisonSheetSizes ComparisonSheetSizes::forCount(std::size_t count) {
    // The reference height grows by whole rows: 3 shots in 2 columns need 2 rows, 1080 high, and 5
    // shots in 4 columns need 2 rows, 720 high.
    const auto n = static_cast<std::int64_t>(count);
    if (count <= 1) return {2560, 1280, 960, 1, 1280, 960};
    if (count <= 4) return {1440, 720, 540, 2, 1440, 540 * ((n + 1) / 2)};
    return {960, 480, 360, 4, 1920, 360 * ((n + 3) / 4)};
}

ComparisonSheetLayout ComparisonSheetLayout::make(const std::vector<SheetSize>& sizes) {
    const std::size_t n = sizes.size();
    if (n < 1 || n > 16) throw SelvarinAgentFailure::invalid();
    for (const SheetSize& size : sizes) {
        if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0) {
            throw SelvarinAgentFailure::invalid();
        }
    }
    const ComparisonSheetSizes limits = ComparisonSheetSizes::forCount(n);
    // Limits go by longer and shorter side, not width and height, so an upright sheet may pass
    // under a wide reference.
    const std::int64_t longLimit = std::max(limits.referenceWidth, limits.referenceHeight);
    const std::int64_t shortLimit = std::min(limits.referenceWidth, limits.referenceHeight);
    const std::int64_t areaBudget = limits.referenceWidth * limits.referenceHeight;

    std::vector<Fitted> fitted;
    fitted.reserve(n);
    for (const SheetSize& size : sizes) {
        const double scale = std::min((limits.cellWidth - kSideMargin) / size.width,
                                      (limits.cellHeight - kLabelMargin) / size.height);
        Fitted f;
        f.width = size.width * scale;
        f.height = size.height * scale;
        f.tileWidth = std::ceil(f.width) + kSideMargin;
        // The cap absorbs rounding: a width a hair above 708 is rounded up to 709, and with the
        // margin 721 would overrun a 720 cell.
        f.tileWidth = f.tileWidth < kMinimumTileWidth ? kMinimumTileWidth
                                                      : std::min(f.tileWidth, static_cast<double>(limits.cellWidth));
        f.tileHeight = std::min(std::ceil(f.height) + kLabelMargin, static_cast<double>(limits.cellHeight));
        fitted.push_back(f);
    }

    std::optional<ComparisonSheetLayout> best;
    for (std::size_t columns = 1; columns <= n; ++columns) {
        ComparisonSheetLayout candidate;
        candidate.columns = static_cast<int>(columns);
        double rowTop = 0;
        double widest = 0;
        for (std::size_t start = 0; start < n; start += columns) {
            double x = 0;
            double rowHeight = 0;
            for (std::size_t i = start; i < std::min(start + columns, n); ++i) {
                const Fitted& f = fitted[i];
                Tile tile;
                tile.bounds = {x, rowTop, f.tileWidth, f.tileHeight};
                // Centred across the tile and set 6 above its bottom edge, which leaves about 34
                // of the 40 for the label band.
                tile.image = {x + (f.tileWidth - f.width) * 0.5, rowTop + f.tileHeight - kBottomMargin - f.height,
                              f.width, f.height};
                candidate.tiles.push_back(tile);
                x += f.tileWidth;
                rowHeight = std::max(rowHeight, f.tileHeight);
            }
            widest = std::max(widest, x);
            rowTop += rowHeight;
        }
        // Tile sides are whole numbers, so are their sums.
        std::int64_t w = std::llround(widest);
        std::int64_t h = std::llround(rowTop);
        // Pads the shorter side so the sheet is never more elongated than the reference. Two
        // 1416×944 pictures get 720×512 tiles: two columns make 1440×512, padded to 1440×540,
        // while one column makes 720×1024 and wins with the smaller area.
        if (h < w) {
            h = std::max(h, aspectFloor(w, shortLimit, longLimit));
        } else {
            w = std::max(w, aspectFloor(h, shortLimit, longLimit));
        }
        if (w > longLimit || h > longLimit || w * h > areaBudget) continue;
        candidate.width = w;
        candidate.height = h;
        if (!best) {
            best = std::move(candidate);
            continue;
        }
        const std::int64_t area = w * h;
        const std::int64_t bestArea = best->width * best->height;
        const std::int64_t side = std::max(w, h);
        const std::int64_t bestSide = std::max(best->width, best->height);
        // Fewer columns win a full tie: they were tried first.
        if (area < bestArea || (area == bestArea && side < bestSide)) best = std::move(candidate);
    }
    if (!best) throw SelvarinAgentFailure::invalid();
    return std::move(*best);
}

}  // namespace selvarin
