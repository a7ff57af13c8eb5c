// The overview grid's placement of tiles.
#include "workspace/board/OverviewGridLayout.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

// Works out an even grid once and then answers by arithmetic where a tile lies and which tiles a
// scroll band meets. The other methods read only the stored values, so a new width, tile size,
// count or AI line setting needs a new layout. tile() is the base: thumbnail() and labels() are
// cut from it, and tileAt() tests it for the few tiles visible() returns.
OverviewGridLayout OverviewGridLayout::make(double width, double thumbnailSize, std::size_t count, bool withAILine) {
    OverviewGridLayout layout;
    layout.thumbnailSize = std::isfinite(thumbnailSize) && thumbnailSize > 1 ? thumbnailSize : 1;
    layout.count = count;
    layout.cellWidth = layout.thumbnailSize + 2 * kTileInset;
    const double usable = std::max(0.0, width - 2 * kPadding);
    // One spacing is added because n columns have n - 1 gaps. Width 700 with 150-point tiles: 676
    // / 172 gives 3 columns. The minimum of 1 keeps the later divisions by columns valid.
    layout.columns = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::floor((usable + kColumnSpacing) / (layout.cellWidth + kColumnSpacing))));
    const double used = static_cast<double>(layout.columns) * layout.cellWidth +
                        static_cast<double>(layout.columns - 1) * kColumnSpacing;
    layout.originX = kPadding + std::max(0.0, (usable - used) / 2);
    layout.cellHeight = kTileInset + layout.thumbnailSize * 0.72 + kTileInset + kLabelLines +
                        (withAILine ? kAILine : 0) + kTileInset + kMarks + kTileInset;
    // Rounds up: 10 tiles in 3 columns take 4 rows, and 0 tiles take none.
    const std::size_t rows = (count + layout.columns - 1) / layout.columns;
    layout.contentHeight = 2 * kPadding + static_cast<double>(rows) * layout.cellHeight +
                           static_cast<double>(rows > 0 ? rows - 1 : 0) * kRowSpacing;
    return layout;
}

Rect OverviewGridLayout::tile(std::size_t index) const {
    const std::size_t row = index / columns;
    const std::size_t column = index % columns;
    return Rect{originX + static_cast<double>(column) * (cellWidth + kColumnSpacing),
                kPadding + static_cast<double>(row) * (cellHeight + kRowSpacing), cellWidth, cellHeight};
}

Rect OverviewGridLayout::thumbnail(std::size_t index) const {
    const Rect cell = tile(index);
    return Rect{cell.x + kTileInset, cell.y + kTileInset, thumbnailSize, thumbnailSize * 0.72};
}

Rect OverviewGridLayout::labels(std::size_t index) const {
    const Rect photo = thumbnail(index);
    const Rect cell = tile(index);
    const double top = photo.maxY() + kTileInset;
    return Rect{photo.x, top, thumbnailSize, cell.maxY() - kTileInset - kMarks - kTileInset - top};
}

std::pair<std::size_t, std::size_t> OverviewGridLayout::visible(double top, double height) const {
    if (count == 0) return {0, 0};
    const double pitch = cellHeight + kRowSpacing;
    const double start = std::max(0.0, top - kPadding);
    const double end = std::max(0.0, top + height - kPadding);
    const std::size_t firstRow = static_cast<std::size_t>(std::floor(start / pitch));
    // The row at the band's lower edge is included, hence the + 1 below. A gap counts with the row
    // above it, and min() cuts a part-filled last row to count.
    const std::size_t lastRow = static_cast<std::size_t>(std::floor(end / pitch));
    const std::size_t first = std::min(count, firstRow * columns);
    const std::size_t last = std::min(count, (lastRow + 1) * columns);
    return {first, last};
}

std::size_t OverviewGridLayout::tileAt(double x, double y) const {
    // A band one point high leaves only a row or two to test. The half-open test then rejects gaps
    // and margins.
    const auto [first, last] = visible(y, 1);
    for (std::size_t i = first; i < last; ++i) {
        const Rect cell = tile(i);
        if (x >= cell.x && x < cell.maxX() && y >= cell.y && y < cell.maxY()) return i;
    }
    return count;
}

}  // namespace selvarin
