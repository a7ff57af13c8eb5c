/*
 * Checks how a canvas is divided between the photos and the loupe dock, and how many columns the
 * loupe grid takes. The functions under test depend on their arguments alone, so the cases need no
 * store and no order. One planner searches for the best side and fraction when they are left open,
 * while the other works from a fraction it is given. Tables of named cases cover the ordinary
 * results, and the single tests cover limits such as zero photos, absent sizes and an empty
 * canvas.
 */
#include "workspace/comparison/LayoutEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace selvarin {
namespace {

// The expected frames are worked out from this size: a right dock of 0.43 is 0.43 × 1400 = 602
// wide and leaves 798 for the photos.
const Rect kCanvas{0, 0, 1400, 900};

std::vector<Size> photos(int n, Size size = {6000, 4000}) { return std::vector<Size>(static_cast<std::size_t>(n), size); }

// GoogleTest finds PrintTo through the argument's type and prints the name instead of raw bytes.
// The name also becomes part of the test's name, so it has to be unique in its table and made of
// letters, digits or underscores.
struct ReadableCase {
    const char* name;
    friend void PrintTo(const ReadableCase& c, std::ostream* os) { *os << c.name; }
    int count;
    LayoutPlan expected;
};

class ReadablePlan : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(ReadablePlan, TheWorkedExamples) {
    const ReadableCase& k = GetParam();
    // The side is automatic and the fraction is nullopt, so the planner is free to search both.
    EXPECT_EQ(LayoutEngine::readablePlan(k.count, std::nullopt, kCanvas, photos(k.count), true, DockSide::automatic,
                                         std::nullopt, 85),
              k.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadablePlan,
    ::testing::Values(
        // Right side at 0.43 wins (0.44 scores about 0.002 less).
        ReadableCase{"fourLandscapes", 4, LayoutPlan{2, 2, true, {0, 0, 798, 900}, {798, 0, 602, 900}}},
        // Right fractions 0.30 … 0.54 tie exactly: the first, 0.30, is kept.
        ReadableCase{"twoLandscapes", 2, LayoutPlan{1, 2, true, {0, 0, 980, 900}, {980, 0, 420, 900}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutEngine, AGivenSideOnlyTriesThatSideOverEveryFraction) {
    const LayoutPlan p =
        LayoutEngine::readablePlan(4, std::nullopt, kCanvas, photos(4), true, DockSide::bottom, std::nullopt, 85);
    EXPECT_FALSE(p.loupeOnRight);
    // With the dock at the bottom the fraction shows in the height, so the loupe's height is
    // divided by the canvas height of 900.
    const double share = p.loupeFrame.height / 900;
    EXPECT_GE(share, 0.30 - 1e-9);
    EXPECT_LE(share, 0.60 + 1e-9);
    // A share of 0.43 gives 43, a whole number. A value between two steps, such as 0.435, gives
    // 43.5 and fails.
    EXPECT_NEAR(std::round(share * 100), share * 100, 1e-6) << "one of the hundredths tried";
}

struct FractionCase {
    const char* name;
    friend void PrintTo(const FractionCase& c, std::ostream* os) { *os << c.name; }
    double given;
    bool readable;
    double planned;
};

class GivenFraction : public ::testing::TestWithParam<FractionCase> {};

// Both operations clamp an ordinary number to 0.2 through 0.6, but they part on NaN: plan ends at
// 0.6 and readablePlan at 0.5. The side is fixed to the right so that the fraction can be read
// from the width, for example 0.1 becomes 0.2 × 1400 = 280.
TEST_P(GivenFraction, IsClampedAsEachOperationSays) {
    const FractionCase& k = GetParam();
    const LayoutPlan p = k.readable ? LayoutEngine::readablePlan(2, std::nullopt, kCanvas, photos(2), true,
                                                                 DockSide::right, k.given, 85)
                                    : LayoutEngine::plan(2, kCanvas, photos(2), true, DockSide::right, k.given);
    EXPECT_DOUBLE_EQ(p.loupeFrame.width, 1400 * k.planned);
}

INSTANTIATE_TEST_SUITE_P(Cases, GivenFraction,
                         ::testing::Values(FractionCase{"lowInPlan", 0.1, false, 0.2},
                                           FractionCase{"highInPlan", 0.9, false, 0.6},
                                           FractionCase{"nanInPlan", NAN, false, 0.6},
                                           FractionCase{"lowReadable", 0.1, true, 0.2},
                                           FractionCase{"highReadable", 0.9, true, 0.6},
                                           FractionCase{"nanReadable", NAN, true, 0.5},
                                           FractionCase{"infiniteReadable", INFINITY, true, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutEngine, DockOffGivesTheWholeCanvasToThePhotos) {
    const LayoutPlan p = LayoutEngine::readablePlan(3, std::nullopt, kCanvas, photos(3), false, DockSide::automatic,
                                                    0.4, 85);
    EXPECT_FALSE(p.loupeOnRight);
    EXPECT_EQ(p.photoFrame, (Rect{0, 0, 1400, 900}));
    // The given 0.4 has no effect with the dock off. The loupe keeps the full width but has no
    // height, and sits on the canvas's bottom edge at 900.
    EXPECT_EQ(p.loupeFrame, (Rect{0, 900, 1400, 0}));
}

TEST(LayoutEngine, NoPhotosArePlannedAsOneAndMissingSizesAsLandscapes) {
    EXPECT_EQ(LayoutEngine::plan(0, kCanvas, {}, false, DockSide::automatic, 0.5),
              LayoutEngine::plan(1, kCanvas, {Size{3, 2}}, false, DockSide::automatic, 0.5));
    // One size is given for three photos. The other two are filled in as 3:2, and 6 × 4 plans like
    // 3 × 2 because the shape counts here and not the scale.
    EXPECT_EQ(LayoutEngine::plan(3, kCanvas, {Size{6, 4}}, true, DockSide::right, 0.3),
              LayoutEngine::plan(3, kCanvas, photos(3, {3, 2}), true, DockSide::right, 0.3));
}

TEST(LayoutEngine, FivePhotosNeverTakeMoreThanFourColumns) {
    // A strip this wide has room for five photos side by side, so the limit of four columns is
    // what forces the second row.
    const LayoutPlan p = LayoutEngine::plan(5, Rect{0, 0, 4000, 300}, photos(5), false, DockSide::automatic, 0.5);
    EXPECT_LE(p.columns, 4);
    EXPECT_GE(p.rows, 2);
}

TEST(LayoutEngine, AZeroSizedPhotoOrCanvasDividesByNothing) {
    // The canvas has no area, one photo has no size and the other a negative width. The plan must
    // still give the photos at least 1 × 1 and a finite loupe width.
    const LayoutPlan p = LayoutEngine::readablePlan(2, std::nullopt, Rect{0, 0, 0, 0}, {Size{0, 0}, Size{-1, 5}}, true,
                                                    DockSide::automatic, std::nullopt, 85);
    EXPECT_GE(p.photoFrame.width, 1);
    EXPECT_GE(p.photoFrame.height, 1);
    EXPECT_TRUE(std::isfinite(p.loupeFrame.width));
}

struct GridCase {
    const char* name;
    friend void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }
    std::int64_t count;
    Size size;
    std::int64_t columns;
};

class LoupeGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(LoupeGrid, ChoosesTheColumnsOfTheSquarestCells) {
    EXPECT_EQ(LoupeGridLayout::columns(GetParam().count, GetParam().size), GetParam().columns);
}

// Four in 1600 × 400 make four cells of 400 × 400, four in 800 × 800 make two columns of the same
// cell, and four in 300 × 1200 make one column of 300 × 300. A count of zero still gives one
// column, so a caller can divide by the result.
INSTANTIATE_TEST_SUITE_P(Cases, LoupeGrid,
                         ::testing::Values(GridCase{"one", 1, {1000, 100}, 1}, GridCase{"none", 0, {1000, 100}, 1},
                                           GridCase{"fourInAWideStrip", 4, {1600, 400}, 4},
                                           GridCase{"fourInASquare", 4, {800, 800}, 2},
                                           GridCase{"fourInATallStrip", 4, {300, 1200}, 1},
                                           GridCase{"sixInAWideStrip", 6, {1600, 400}, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
