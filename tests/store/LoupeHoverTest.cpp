// Hover points reach the live loupe at most once per 1/60 s, the newest one,
// on the main loop's fake clock; direct hovers and resets drop what is pending.
#include "store/ComparisonWorkflowRig.h"

#include <gtest/gtest.h>

#include <chrono>

namespace selvarin::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::microseconds;

class LoupeHover : public ::testing::Test {
protected:
    LoupeHover() {
        rig.s().liveLoupe().subscribe([this](const LiveLoupeState& live) {
            told.push_back(live.point());
            at.push_back(rig.base.loop.clock().now());
        });
    }
    void advance(platform::Clock::Duration amount) { rig.base.loop.advance(amount); }
    const std::optional<NormalizedPoint>& live() { return rig.s().liveLoupe().point(); }

    WorkflowRig rig;
    std::vector<std::optional<NormalizedPoint>> told;
    std::vector<platform::Clock::TimePoint> at;
};

TEST_F(LoupeHover, threePointsWithinOneFrameDeliverOnlyTheLastOneFrameAfterTheFirst) {
    rig.s().deliverHover({0.1, 0.1});
    advance(milliseconds(5));
    rig.s().deliverHover({0.2, 0.2});
    advance(milliseconds(5));
    rig.s().deliverHover({0.3, 0.3});
    EXPECT_FALSE(live());
    // 1/60 s after the first point: 16.67 ms.
    advance(AppStore::kHoverDeliveryInterval - milliseconds(10) - microseconds(1));
    EXPECT_FALSE(live());
    advance(microseconds(1));
    EXPECT_EQ(live(), (NormalizedPoint{0.3, 0.3}));
    EXPECT_EQ(told.size(), 1u);
    EXPECT_FALSE(rig.s().loupeHover().hoverDeliveryWork);
    EXPECT_FALSE(rig.s().loupeHover().pendingHoverPoint);
}

TEST_F(LoupeHover, aSteadyStreamChangesTheLivePointOncePerFrame) {
    // One point a millisecond for 100 ms.
    for (int i = 0; i < 100; ++i) {
        rig.s().deliverHover({i / 100.0, 0.5});
        advance(milliseconds(1));
    }
    advance(milliseconds(20));
    // About one delivery per 1/60 s over 100 ms, never two closer than that, the last point last.
    EXPECT_GE(told.size(), 5u);
    EXPECT_LE(told.size(), 7u);
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], AppStore::kHoverDeliveryInterval);
    EXPECT_EQ(live(), (NormalizedPoint{0.99, 0.5}));
}

TEST_F(LoupeHover, theFirstPointAfterAPauseWaitsOneFrameToo) {
    rig.s().deliverHover({0.1, 0.1});
    advance(milliseconds(100));
    ASSERT_EQ(told.size(), 1u);
    rig.s().deliverHover({0.4, 0.4});
    advance(AppStore::kHoverDeliveryInterval - microseconds(1));
    EXPECT_EQ(live(), (NormalizedPoint{0.1, 0.1}));
    advance(microseconds(1));
    EXPECT_EQ(live(), (NormalizedPoint{0.4, 0.4}));
}

TEST_F(LoupeHover, theSamePointAgainTellsNobody) {
    rig.s().deliverHover({0.1, 0.1});
    advance(milliseconds(20));
    rig.s().deliverHover({0.1, 0.1});
    advance(milliseconds(20));
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(LoupeHover, aResetRightAfterAHoverDropsThePendingPoint) {
    rig.s().deliverHover({0.1, 0.1});
    rig.s().resetLiveHover();
    advance(milliseconds(50));
    EXPECT_FALSE(live());
    EXPECT_TRUE(told.empty());  // no live point was set, so nobody is told
}

TEST_F(LoupeHover, aDirectHoverCancelsTheScheduledDelivery) {
    rig.s().deliverHover({0.1, 0.1});
    rig.s().setDirectLoupeHover({0.7, 0.7});
    EXPECT_EQ(live(), (NormalizedPoint{0.7, 0.7}));
    advance(milliseconds(50));
    EXPECT_EQ(live(), (NormalizedPoint{0.7, 0.7}));
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(LoupeHover, showingOtherPhotosResetsTheHover) {
    rig.s().setDirectLoupeHover({0.7, 0.7});
    rig.s().deliverHover({0.2, 0.2});
    rig.pageSize(2);
    ASSERT_TRUE(rig.s().showComparisonPage(*rig.s().adjacentPage(1)));
    advance(milliseconds(50));
    EXPECT_FALSE(live());
}

TEST_F(LoupeHover, refreshingRedrawsHereAndReconnectsTheSecondDisplay) {
    rig.s().setDirectLoupeHover({0.7, 0.7});
    rig.s().refreshLoupe();
    EXPECT_FALSE(live());
    EXPECT_EQ(rig.activity(), "虫眼鏡を再描画しました");

    FocusWorkflowRecord workflow = rig.s().workflow();
    workflow.destination = LoupeDestination::secondaryDisplay;
    rig.s().setLocalWorkflow(workflow);
    rig.s().setActivity("前の表示");
    rig.s().refreshLoupe();
    EXPECT_EQ(rig.loupe.reconnects, 1);
    EXPECT_EQ(rig.activity(), "前の表示");
}

}  // namespace
}  // namespace selvarin::testing
