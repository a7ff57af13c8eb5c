/*
 * Checks how wheel, pinch, drag and double-click on the docked loupe become a magnification and a
 * centre point. The first half feeds numbers to pure functions, which return nothing for input
 * they refuse. The second half drives a controller over a real store: zoom steps and drags change
 * the shared live values first, and a zoom reaches the store through a delayed commit on the
 * test's event loop. The controller must be configured with a slot and the presentation's
 * generation before any gesture, and it refuses gestures once that generation has passed.
 */
#include "workspace/loupe/LoupeGestures.h"

#include "workspace/loupe/LoupeStoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using namespace std::chrono_literals;

struct WheelCase {
    const char* name;
    friend void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }
    double dx, dy;
    bool precise;
    // Empty means that the loupe does not take the scroll and lets it pass on.
    std::optional<double> factor;
};

class WheelZoom : public ::testing::TestWithParam<WheelCase> {};

TEST_P(WheelZoom, VerticalScrollsZoomHorizontalOnesPassOn) {
    const WheelCase& k = GetParam();
    const auto f = LoupeGestureMath::wheelFactor(k.dx, k.dy, k.precise);
    // Asserted first, so that neither optional is read while empty.
    ASSERT_EQ(f.has_value(), k.factor.has_value());
    if (f) EXPECT_DOUBLE_EQ(*f, *k.factor);
}

// A precise device needs 160 units for the doubling that a wheel reaches with 12, and the opposite
// direction gives the inverse factor. The vertical part must be strictly larger than the
// horizontal one, so 5 against −5 is not a zoom.
INSTANTIATE_TEST_SUITE_P(Cases, WheelZoom,
                         ::testing::Values(WheelCase{"mouseWheelTwelveDoubles", 0, 12, false, 2.0},
                                           WheelCase{"preciseOneSixtyDoubles", 0, 160, true, 2.0},
                                           WheelCase{"downHalves", 1, -12, false, 0.5},
                                           WheelCase{"horizontalPassesOn", 20, 5, false, std::nullopt},
                                           WheelCase{"equalPassesOn", 5, -5, true, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PanCase {
    const char* name;
    friend void PrintTo(const PanCase& c, std::ostream* os) { *os << c.name; }
    // Holds the pointer's start, the centre at that moment, the photo's pixel size, the
    // magnification and the backing scale.
    LoupeGestureMath::Pan pan;
    Point to;
    std::optional<NormalizedPoint> centre;
};

class PanCentre : public ::testing::TestWithParam<PanCase> {};

TEST_P(PanCentre, ThePhotoFollowsThePointer) {
    const PanCase& k = GetParam();
    const auto c = LoupeGestureMath::pannedCentre(k.pan, k.to);
    ASSERT_EQ(c.has_value(), k.centre.has_value());
    if (!c) return;
    EXPECT_NEAR(c->x, k.centre->x, 1e-12);
    EXPECT_NEAR(c->y, k.centre->y, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanCentre,
    ::testing::Values(
        // 100 / (4000 · 0.5) = 0.05 to the left.
        PanCase{"hundredRightAtBackingTwo", {{10, 10}, {0.5, 0.5}, {4000, 3000}, 1, 2}, {110, 10}, NormalizedPoint{0.45, 0.5}},
        PanCase{"upwardMovesDown", {{0, 0}, {0.5, 0.5}, {4000, 3000}, 1, 1}, {0, 300}, NormalizedPoint{0.5, 0.4}},
        PanCase{"neverLeavesThePhoto", {{0, 0}, {0.1, 0.9}, {1000, 1000}, 1, 1}, {5000, -5000}, NormalizedPoint{0, 1}},
        PanCase{"backingBelowOneCountsAsOne", {{0, 0}, {0.5, 0.5}, {1000, 1000}, 2, 0.5}, {100, 0}, NormalizedPoint{0.45, 0.5}},
        PanCase{"zeroMagnificationRefused", {{0, 0}, {0.5, 0.5}, {1000, 1000}, 0, 1}, {1, 1}, std::nullopt},
        PanCase{"nonFinitePointRefused", {{0, 0}, {0.5, 0.5}, {1000, 1000}, 1, 1}, {NAN, 1}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoupeGestureMath, PinchDoubleClickAndTilePoints) {
    EXPECT_DOUBLE_EQ(LoupeGestureMath::pinchFactor(0.1), 1.1);
    EXPECT_FALSE(DockLoupeMath::zoomed(1, LoupeGestureMath::pinchFactor(-1)));  // factor 0 zooms nothing
    // 3 × 2 would be 6, so the result is held at the maximum of 4.
    EXPECT_DOUBLE_EQ(*DockLoupeMath::zoomed(3, 2), 4.0);
    // Double-clicking toggles between 1 and 2, and 1.5 itself already counts as enlarged.
    EXPECT_DOUBLE_EQ(LoupeGestureMath::doubleClickMagnification(1.49), 2.0);
    EXPECT_DOUBLE_EQ(LoupeGestureMath::doubleClickMagnification(1.5), 1.0);

    const Rect photo{10, 20, 200, 100};
    // The tile position becomes a fraction of the photo: (60 − 10) ÷ 200 and (45 − 20) ÷ 100 are
    // both 0.25.
    const auto p = LoupeGestureMath::tilePoint(photo, {60, 45});
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->x, 0.25);
    EXPECT_DOUBLE_EQ(p->y, 0.25);
    EXPECT_FALSE(LoupeGestureMath::tilePoint(photo, {5, 45}));  // the tile's margin
    EXPECT_FALSE(LoupeGestureMath::tilePoint(Rect{}, {0, 0}));
}

TEST(LoupeGestureMath, PanSizeComesFromTheFullImageElseTheRecordedSize) {
    CanvasImageFacts f;
    EXPECT_FALSE(LoupeGestureMath::panPixels(f, 0));
    f.hasPreview = true;
    EXPECT_FALSE(LoupeGestureMath::panPixels(f, 0));  // no recorded size: 1 × 1 gives nothing
    f.recordedPixels = Size{6000, 4000};
    // An odd quarter turn needs the turned preview, because its size is the recorded one with the
    // sides swapped, as checked below.
    EXPECT_EQ(LoupeGestureMath::panPixels(f, 1), std::nullopt);  // the turned preview is not held
    f.rotatedPreviewHeld = true;
    EXPECT_EQ(LoupeGestureMath::panPixels(f, 1), (Size{4000, 6000}));
    f.hasFull = true;
    f.fullPixels = Size{6000, 4000};
    EXPECT_EQ(LoupeGestureMath::panPixels(f, 0), (Size{6000, 4000}));
}

class LoupeGestureControllerTest : public testing::LoupeStoreFixture {
public:
    void SetUp() override {
        // The base has to set up first, since the slots and the generation used for configuring
        // come from it.
        LoupeStoreFixture::SetUp();
        gestures.configure(slots().at(0), rig.store.core().presentation().presentation.generation);
        input.displayPoint = {0.5, 0.5};
        input.backingScale = 2;
        facts.hasFull = true;
        facts.fullPixels = Size{4000, 3000};
    }
    LoupeGestureController gestures{rig.store.core(), ops, controls, live, rig.loop};
    CanvasDrawInput input;
    CanvasImageFacts facts;
};

TEST_F(LoupeGestureControllerTest, ZoomStepsCommitOnceAQuarterSecondAfterTheLast) {
    const double before = storedMagnification();
    // Each step restarts the quarter second. The third commit wait begins 300 ms in, so a timer
    // running from the first step would have fired inside this loop.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(gestures.zoom(1.25));
        rig.loop.advance(100ms);
        EXPECT_EQ(storedMagnification(), before);
    }
    EXPECT_TRUE(live.magnification());
    // 100 ms have passed since the last step, so this makes 240 and the next advance 260, one on
    // each side of the limit.
    rig.loop.advance(140ms);
    EXPECT_EQ(storedMagnification(), before);
    rig.loop.advance(20ms);
    EXPECT_DOUBLE_EQ(storedMagnification(), std::min(before * 1.25 * 1.25 * 1.25, 4.0));
    EXPECT_FALSE(live.magnification());
    EXPECT_FALSE(gestures.zoomPending());
}

TEST_F(LoupeGestureControllerTest, DragMovesTheSharedPointFromTheDragStart) {
    // At a backing scale of 2, 100 points are 200 of the photo's 4000 pixels, which moves the
    // centre by 0.05.
    ASSERT_TRUE(gestures.beginPan({10, 10}, input, facts));
    ASSERT_TRUE(gestures.drag({110, 10}));
    ASSERT_TRUE(live.point());
    EXPECT_NEAR(live.point()->x, 0.45, 1e-12);
    // Measured from the start again, not from the last step.
    ASSERT_TRUE(gestures.drag({210, 10}));
    EXPECT_NEAR(live.point()->x, 0.40, 1e-12);
    // A zoom ends the drag.
    gestures.zoom(2);
    EXPECT_FALSE(gestures.dragging());
    EXPECT_FALSE(gestures.drag({310, 10}));
}

TEST_F(LoupeGestureControllerTest, LockedOrStaleCanvasesDoNotDragOrZoom) {
    editDisplay([](LocalDisplayPreferences& p) { p.loupeLocked = true; });
    EXPECT_FALSE(gestures.beginPan({0, 0}, input, facts));
    editDisplay([](LocalDisplayPreferences& p) { p.loupeLocked = false; });
    // A drag is under way before the generation changes, so the refusals below come from the stale
    // canvas and not from a missing start.
    EXPECT_TRUE(gestures.beginPan({0, 0}, input, facts));

    rig.store.core().presentationChanged(true);  // a new generation: this canvas is stale
    EXPECT_FALSE(gestures.drag({50, 0}));
    EXPECT_FALSE(gestures.zoom(2));
    EXPECT_FALSE(gestures.beginPan({0, 0}, input, facts));
    EXPECT_FALSE(gestures.doubleClick());
}

TEST_F(LoupeGestureControllerTest, DoubleClickCommitsAtOnceAndDropsThePendingZoom) {
    ASSERT_TRUE(gestures.zoom(1.2));  // live 1.2 of the stored 1.0
    EXPECT_TRUE(gestures.doubleClick());
    EXPECT_DOUBLE_EQ(storedMagnification(), 2.0);
    EXPECT_FALSE(live.magnification());
    // Far beyond the quarter second; a commit still waiting would replace 2.0 with the pending
    // 1.2.
    rig.loop.advance(1s);  // the cancelled commit never runs
    EXPECT_DOUBLE_EQ(storedMagnification(), 2.0);
    EXPECT_TRUE(gestures.doubleClick());
    EXPECT_DOUBLE_EQ(storedMagnification(), 1.0);
}

}  // namespace
}  // namespace selvarin
