/*
 * Checks row layout with exact numbers. The table cases run children of fixed size through plan()
 * and compare the whole result, each child's frame plus the total size, with one written by hand.
 * The separate tests cover what the table leaves out: a child that can be measured again, a
 * missing width, and placement within bounds that don't start at the origin.
 */
#include "workspace/comparison/AdaptiveFlowLayout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvarin {
namespace {

// Has no measuring function, so its size is the one given here.
FlowChild child(double width, double height) { return FlowChild{Size{width, height}, nullptr}; }

struct FlowCase {
    const char* name;
    friend void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }
    AdaptiveFlowLayout layout;
    double width;
    std::vector<FlowChild> children;
    AdaptiveFlowPlan expected;
};

class FlowPlan : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowPlan, SetsChildrenInRows) {
    const FlowCase& k = GetParam();
    EXPECT_EQ(k.layout.plan(k.width, k.children), k.expected);
}

// In threeOfAHundred two children and one gap take 100 + 8 + 100 = 208. A third would need 316 of
// the 300, so it starts a row at 30 + 6 = 36, below the tallest child of the first row, and the
// total height is 36 + 10 = 46. A child of zero width takes no gap after it, so the next one also
// starts at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlowPlan,
    ::testing::Values(
        FlowCase{"noChildren", {8, 6}, 0, {}, {{}, {1, 0}}},
        FlowCase{"oneNarrowChild", {8, 6}, 300, {child(50, 20)}, {{{0, 0, 50, 20}}, {300, 20}}},
        FlowCase{"threeOfAHundred",
                 {8, 6},
                 300,
                 {child(100, 20), child(100, 30), child(100, 10)},
                 {{{0, 0, 100, 20}, {108, 0, 100, 30}, {0, 36, 100, 10}}, {300, 46}}},
        FlowCase{"exactFitStaysOnOneRow",
                 {8, 6},
                 208,
                 {child(100, 20), child(100, 20)},
                 {{{0, 0, 100, 20}, {108, 0, 100, 20}}, {208, 20}}},
        FlowCase{"zeroWidthChildThenAnother",
                 {8, 6},
                 300,
                 {child(0, 10), child(50, 20)},
                 {{{0, 0, 0, 10}, {0, 0, 50, 20}}, {300, 20}}},
        FlowCase{"negativeSpacingsCountAsZero",
                 {-5, -5},
                 200,
                 {child(100, 20), child(100, 20), child(100, 20)},
                 {{{0, 0, 100, 20}, {100, 0, 100, 20}, {0, 20, 100, 20}}, {200, 40}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdaptiveFlowLayout, AChildWiderThanTheRowIsMeasuredAgainAndClipped) {
    // No width offered can be -1, so a value of 300 afterwards proves the measuring function ran.
    double proposed = -1;
    const FlowChild wide{Size{500, 20}, [&proposed](double w) {
                             proposed = w;
                             return Size{w + 30, 40};  // wraps its text, still too wide
                         }};
    const AdaptiveFlowPlan p = AdaptiveFlowLayout{8, 6}.plan(300, {wide});
    EXPECT_EQ(proposed, 300);
    // The second measurement gives 330 by 40: the height is taken as it is and the width is cut to
    // the row's 300.
    EXPECT_EQ(p.frames.at(0), (Rect{0, 0, 300, 40}));
}

TEST(AdaptiveFlowLayout, WithoutAProposedWidthItAsksForOneRow) {
    const std::vector<FlowChild> children{child(100, 20), child(60, 25), child(40, 10)};
    // One row needs 100 + 60 + 40 and two gaps of 8, which is 216, and is as high as its tallest
    // child. With a gap of -10 the same sum gives 180.
    EXPECT_EQ(AdaptiveFlowLayout({8, 6}).sizeThatFits(std::nullopt, children), (Size{216, 25}));
    // A negative spacing lowers the width asked for, though the plan treats it as 0.
    EXPECT_EQ(AdaptiveFlowLayout({-10, 0}).sizeThatFits(std::nullopt, children).width, 180);
    // At 150 the second child no longer fits (168), so the rows are 20 and 25 high with a gap of 6
    // between them: 51.
    EXPECT_EQ(AdaptiveFlowLayout({8, 6}).sizeThatFits(150.0, children), (Size{150, 51}));
}

TEST(AdaptiveFlowLayout, PlacementOffsetsThePlanByTheBounds) {
    const auto frames = AdaptiveFlowLayout{8, 6}.place(Rect{10, 20, 300, 100}, {child(100, 20), child(100, 30)});
    EXPECT_EQ(frames, (std::vector<Rect>{{10, 20, 100, 20}, {118, 20, 100, 30}}));
}

}  // namespace
}  // namespace selvarin
