// Where the overview grid puts its tiles: whole columns of the tile size plus
// 10 points, the grid centred, one row height for all, and the tiles in view
// found from the scroll position.
#include "workspace/board/OverviewGridLayout.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

TEST(OverviewGridLayout, fitsWholeColumnsAndCentresThem) {
    // 160-point cells with 12 points between: four fit in 712 - 36 points.
    const auto layout = OverviewGridLayout::make(712, 150, 10, false);
    EXPECT_EQ(layout.columns, 4u);
    EXPECT_DOUBLE_EQ(layout.cellWidth, 160);
    EXPECT_DOUBLE_EQ(layout.originX, 18 + (676 - (4 * 160 + 3 * 12)) / 2.0);
    EXPECT_DOUBLE_EQ(layout.tile(5).x, layout.tile(1).x);
    EXPECT_DOUBLE_EQ(layout.tile(5).y, layout.tile(1).y + layout.cellHeight + 16);
    EXPECT_DOUBLE_EQ(layout.thumbnail(0).height, 150 * 0.72);
    EXPECT_DOUBLE_EQ(layout.contentHeight, 36 + 3 * layout.cellHeight + 2 * 16);
    EXPECT_GT(OverviewGridLayout::make(712, 150, 10, true).cellHeight, layout.cellHeight) << "room for the AI line";
}

TEST(OverviewGridLayout, aNarrowViewStillHasOneColumnAndNoPhotosNoHeightButPadding) {
    EXPECT_EQ(OverviewGridLayout::make(50, 280, 3, false).columns, 1u);
    const auto empty = OverviewGridLayout::make(800, 150, 0, false);
    EXPECT_DOUBLE_EQ(empty.contentHeight, 36);
    EXPECT_EQ(empty.visible(0, 500), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(OverviewGridLayout, theTilesInViewComeFromTheScrollPositionAlone) {
    const auto layout = OverviewGridLayout::make(712, 150, 10'000, false);
    const double pitch = layout.cellHeight + 16;
    EXPECT_EQ(layout.visible(0, pitch), (std::pair<std::size_t, std::size_t>{0, 4}));
    const auto [first, last] = layout.visible(18 + 100 * pitch + 1, 2 * pitch);
    EXPECT_EQ(first, 400u);
    EXPECT_EQ(last, 412u);
    const auto end = layout.visible(layout.contentHeight - 10, 500);
    EXPECT_EQ(end.second, 10'000u);
    const Rect tile = layout.tile(401);
    EXPECT_EQ(layout.tileAt(tile.x + 1, tile.y + 1), 401u);
    EXPECT_EQ(layout.tileAt(tile.maxX() + 4, tile.y + 1), 10'000u) << "the gap between columns is no tile";
}

}  // namespace
}  // namespace selvarin
