// The geometry of one contact sheet: for 1 to 16 pictures, the tile of each
// (its picture fitted inside with a label band above it) and the sheet's
// size, choosing the column count that gives the smallest sheet within the
// page size's limits. Sheet coordinates in pixels, origin at the top left, y
// growing downwards. Pure values and functions; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace selvarin {

struct SheetRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const SheetRect&, const SheetRect&) = default;
};

struct SheetSize {
    double width = 0;
    double height = 0;
};

// The page size's fixed sizes: how large each shot is decoded, its cell and
// the reference grid that bounds the sheet.
struct ComparisonSheetSizes {
    int decodeSize = 0;  // longer side, pixels
    int cellWidth = 0;
    int cellHeight = 0;
    int referenceColumns = 0;
    std::int64_t referenceWidth = 0;
    std::int64_t referenceHeight = 0;

    // For a page of `count` shots (1 to 16).
    static ComparisonSheetSizes forCount(std::size_t count);
};

struct ComparisonSheetLayout {
    struct Tile {
        SheetRect bounds;  // the tile's area
        SheetRect image;   // where the picture is drawn, inside bounds
        friend bool operator==(const Tile&, const Tile&) = default;
    };

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<Tile> tiles;  // in page order
    int columns = 0;          // the column count chosen

    // The layout for pictures of `sizes`, in page order. Throws
    // SelvarinAgentFailure::invalid for fewer than 1 or more than 16 sizes, a
    // side that is not finite or not above 0, or no layout within the limits.
    static ComparisonSheetLayout make(const std::vector<SheetSize>& sizes);
};

}  // namespace selvarin
