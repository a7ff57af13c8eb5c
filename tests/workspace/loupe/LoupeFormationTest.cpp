// The floating lenses' formation: its shape and diameter for every count,
// the clamp that keeps it inside the window content, and each lens's square.
#include "workspace/loupe/LoupeFormation.h"

#include "workspace/loupe/RectNear.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace selvarin {
namespace {

// A formation's input and the grid and diameter it should give. The count is signed because zero
// and negative counts are tried as well.
struct ShapeCase {
    std::int64_t count;
    Size canvas;
    double requested;
    std::int64_t columns;
    std::int64_t rows;
    double diameter;
    friend void PrintTo(const ShapeCase& c, std::ostream* os) {
        *os << c.count << " lenses on " << c.canvas.width << "x" << c.canvas.height;
    }
};

class FormationShape : public ::testing::TestWithParam<ShapeCase> {};

// Each slot is built as its own formation, as if by its own view, and all must agree on the grid
// and the diameter, or the lenses of one group would differ in size.
TEST_P(FormationShape, ColumnsRowsAndTheDiameterEveryLensGets) {
    const ShapeCase& c = GetParam();
    // At least one pass, so the cases with zero or a negative count are checked too instead of
    // passing with an empty loop.
    for (std::int64_t slot = 0; slot < std::max<std::int64_t>(c.count, 1); ++slot) {
        const LoupeFormation f(slot, c.count, c.requested, Rect{0, 0, c.canvas.width, c.canvas.height});
        EXPECT_EQ(f.columns, c.columns);
        EXPECT_EQ(f.rows, c.rows);
        EXPECT_NEAR(f.diameter, c.diameter, 1e-9) << "slot " << slot;
    }
}

// 1200 × 800 and 220 requested: up to two rows keep 220, three rows get
// (736 − 88) ÷ 3 = 216, four rows (736 − 132) ÷ 4 = 151. On 900 × 600 four
// rows give 101 while a column could be 277.3 wide.
INSTANTIATE_TEST_SUITE_P(
    EveryCount, FormationShape,
    ::testing::Values(ShapeCase{1, {1200, 800}, 220, 1, 1, 220}, ShapeCase{2, {1200, 800}, 220, 2, 1, 220},
                      ShapeCase{3, {1200, 800}, 220, 2, 2, 220}, ShapeCase{4, {1200, 800}, 220, 2, 2, 220},
                      ShapeCase{5, {1200, 800}, 220, 3, 2, 220}, ShapeCase{6, {1200, 800}, 220, 3, 2, 220},
                      ShapeCase{7, {1200, 800}, 220, 3, 3, 216}, ShapeCase{8, {1200, 800}, 220, 3, 3, 216},
                      ShapeCase{9, {1200, 800}, 220, 3, 3, 216}, ShapeCase{10, {1200, 800}, 220, 3, 4, 151},
                      ShapeCase{11, {1200, 800}, 220, 3, 4, 151}, ShapeCase{12, {1200, 800}, 220, 3, 4, 151},
                      ShapeCase{12, {900, 600}, 220, 3, 4, 101}, ShapeCase{1, {1200, 800}, 90, 1, 1, 90},
                      // Limits below the smallest lens still give 20.
                      ShapeCase{12, {60, 60}, 220, 3, 4, 20}, ShapeCase{1, {10, 10}, 220, 1, 1, 20},
                      // No lens or fewer behaves as one.
                      ShapeCase{0, {1200, 800}, 220, 1, 1, 220}, ShapeCase{-2, {1200, 800}, 220, 1, 1, 220}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) {
        // Googletest accepts only letters, digits and underscores in a case name, so the minus
        // sign is spelt out.
        std::string count = info.param.count < 0 ? "minus" + std::to_string(-info.param.count)
                                                 : std::to_string(info.param.count);
        // Count, canvas and requested size are all in the name because counts repeat: 12 is tried
        // on three canvases, and 1 with both 220 and 90 on the same one. Names must be unique
        // within the suite.
        return "count" + count + "_on" + std::to_string(static_cast<int>(info.param.canvas.width)) + "x" +
               std::to_string(static_cast<int>(info.param.canvas.height)) + "_asked" +
               std::to_string(static_cast<int>(info.param.requested));
    });

struct OffsetCase {
    const char* name;
    std::int64_t slot;
    std::int64_t count;
    double x;
    double y;
    friend void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }
};

class FormationOffset : public ::testing::TestWithParam<OffsetCase> {};

// Positive y is up, so the first row has the largest y offset and the last row the smallest.
TEST_P(FormationOffset, EachLensStandsAroundTheBaseRowZeroHighest) {
    const LoupeFormation f(GetParam().slot, GetParam().count, 220, Rect{0, 0, 1200, 800});
    EXPECT_NEAR(f.offsetX, GetParam().x, 1e-9);
    EXPECT_NEAR(f.offsetY, GetParam().y, 1e-9);
}

// Neighbouring centres are a diameter plus a gap apart: 220 + 18 = 238 across and 220 + 44 = 264
// up. A pair therefore stands at ±119 and two rows at ±132. Twelve lenses have a diameter of 151,
// which gives steps of 169 and 195, and the fourth row lies one and a half steps below the base. A
// short last row is not centred: the third lens of three stands at the left.
INSTANTIATE_TEST_SUITE_P(
    Slots, FormationOffset,
    ::testing::Values(OffsetCase{"alone", 0, 1, 0, 0}, OffsetCase{"pairLeft", 0, 2, -119, 0},
                      OffsetCase{"pairRight", 1, 2, 119, 0}, OffsetCase{"fourFirst", 0, 4, -119, 132},
                      OffsetCase{"fourLast", 3, 4, 119, -132}, OffsetCase{"threeLastAloneInRowTwo", 2, 3, -119, -132},
                      OffsetCase{"sixMiddleTop", 1, 6, 0, 132}, OffsetCase{"nineCentre", 4, 9, 0, 0},
                      OffsetCase{"twelveLast", 11, 12, 169, -1.5 * 195},
                      OffsetCase{"slotBeyondTheCountTakesTheLastRow", 7, 4, 119, -132},
                      OffsetCase{"negativeSlotTakesTheFirstPlace", -3, 4, -119, 132}),
    [](const ::testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

struct ClampCase {
    const char* name;
    std::int64_t count;
    LoupePoint asked;
    LoupePoint expected;
    friend void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }
};

class FormationClamp : public ::testing::TestWithParam<ClampCase> {};

// On 1000 × 800 with 220: one lens keeps x in 126 … 874 and y in 150 … 674
// (40 from the minimum-y edge, 16 from the others); four lenses 245 … 755
// and 282 … 542.
TEST_P(FormationClamp, TheBaseStaysFarEnoughInsideForTheWholeFormation) {
    // The slot is 0 throughout because the bounds depend on the whole formation and not on the
    // single lens; otherwise lenses of one group would be clamped to different bases.
    const LoupeFormation f(0, GetParam().count, 220, Rect{0, 0, 1000, 800});
    const LoupePoint base = f.clampedBase(GetParam().asked);
    EXPECT_NEAR(base.x, GetParam().expected.x, 1e-9);
    EXPECT_NEAR(base.y, GetParam().expected.y, 1e-9);
}

// For one lens the lowest x is 16 + 110 = 126 and the lowest y 40 + 110 = 150. Four lenses add
// their offsets of 119 and 132, giving 245 and 282, and the upper bounds shrink by the same
// amounts. The default x of 820 is thus fine for one lens but moves to 874 − 119 = 755 for four.
INSTANTIATE_TEST_SUITE_P(
    Bounds, FormationClamp,
    ::testing::Values(ClampCase{"defaultPlacementAloneUnchanged", 1, {820, 496}, {820, 496}},
                      ClampCase{"defaultPlacementOfFourMovesIn", 4, {820, 496}, {755, 496}},
                      ClampCase{"lowerLeftCornerAlone", 1, {0, 0}, {126, 150}},
                      ClampCase{"upperRightCornerAlone", 1, {2000, 2000}, {874, 674}},
                      ClampCase{"lowerLeftCornerOfFour", 4, {-50, 10}, {245, 282}},
                      ClampCase{"upperRightCornerOfFour", 4, {990, 790}, {755, 542}}),
    [](const ::testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

// On 60 × 60 the lower x bound, 16 + 10 + 38 = 64, lies above the upper one, 60 − 64 = −4. The
// bounds cross, so the order in which they are applied decides; std::clamp would not allow such a
// pair.
TEST(FormationClampTooSmall, TheMaximumBoundWinsOnACanvasTooSmallForTheFormation) {
    const LoupeFormation f(0, 12, 220, Rect{0, 0, 60, 60});  // diameter 20, spans 57 and 96
    const LoupePoint base = f.clampedBase({30, 30});
    EXPECT_DOUBLE_EQ(base.x, 60 - 16 - 10 - 38);
    EXPECT_DOUBLE_EQ(base.y, 60 - 16 - 10 - 96);
}

TEST(FormationLens, TheLensSquareIsCentredOnTheClampedBasePlusItsOffset) {
    const LoupeFormation alone(0, 1, 220, Rect{0, 0, 1000, 800});
    EXPECT_TRUE(testing::near(alone.lensRect({0.82, 0.62}), Rect{710, 386, 220, 220}));
    const LoupeFormation fourth(3, 4, 220, Rect{0, 0, 1000, 800});
    // The base is clamped first and the lens's offset added after, so x starts from 755 and not
    // from the 820 that was asked for.
    EXPECT_TRUE(testing::near(fourth.lensRect({0.82, 0.62}), Rect{755 + 119 - 110, 496 - 132 - 110, 220, 220}));
    const LoupeFormation far(0, 1, 220, Rect{0, 0, 1000, 800});
    // The placement is a fraction of the canvas, so 10 asks for y = 8000 and is held at 674; minus
    // the radius of 110 that is 564, or 800 − 16 − 220.
    EXPECT_TRUE(testing::near(far.lensRect({-10, 10}), Rect{16, 800 - 16 - 220, 220, 220})) << "a far placement stays on screen";
}

// Without a window there is no formation, so the lens is centred in its own view and shrinks with
// it: 138 in a height of 200 leaves (300 − 138) ÷ 2 = 81 and (200 − 138) ÷ 2 = 31. The requested
// 220 is the upper limit and 20 the lower one.
TEST(FormationLens, AViewInNoWindowCentresItsOwnLens) {
    EXPECT_EQ(unplacedLensRect({300, 200}, 220), (Rect{81, 31, 138, 138}));
    EXPECT_EQ(unplacedLensRect({600, 600}, 220), (Rect{190, 190, 220, 220}));
    EXPECT_EQ(unplacedLensRect({30, 30}, 220), (Rect{5, 5, 20, 20}));
}

}  // namespace
}  // namespace selvarin
