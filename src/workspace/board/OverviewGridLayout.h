// Where the overview grid places its tiles: equal columns of the tile size
// plus 10 points, 12 points between columns and 16 between rows, 18 points of
// padding, the grid centred; every row of one height, so the tiles in view
// come from the scroll position alone, whatever the number of photos. Within a
// tile: the thumbnail (0.72 of its width), the label lines and the inspection
// marks. Plain values; any thread.
#pragma once

#include "workspace/canvas/Geometry.h"

#include <cstddef>
#include <utility>

namespace selvarin {

struct OverviewGridLayout {
    static constexpr double kPadding = 18;
    static constexpr double kColumnSpacing = 12;
    static constexpr double kRowSpacing = 16;
    static constexpr double kTileInset = 5;
    static constexpr double kLabelLines = 36;  // group title and file name
    static constexpr double kAILine = 33;      // the AI line's box and its spacing
    static constexpr double kMarks = 16;

    double thumbnailSize = 150;
    std::size_t count = 0;
    std::size_t columns = 1;
    double originX = kPadding;  // left edge of the first column
    double cellWidth = 160;
    double cellHeight = 0;
    double contentHeight = 0;

    // The layout of `count` tiles `thumbnailSize` points wide in a view
    // `width` points wide; `withAILine` leaves room for the AI line on every tile.
    static OverviewGridLayout make(double width, double thumbnailSize, std::size_t count, bool withAILine);

    Rect tile(std::size_t index) const;       // the padded tile
    Rect thumbnail(std::size_t index) const;  // its photo area
    Rect labels(std::size_t index) const;     // its label lines
    // The tiles that meet the band `top` ... `top + height`, as [first, last).
    std::pair<std::size_t, std::size_t> visible(double top, double height) const;
    // The tile under `point` in content coordinates; `count` when none.
    std::size_t tileAt(double x, double y) const;
};

}  // namespace selvarin
