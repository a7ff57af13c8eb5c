// Hover points reach the live loupe at most once per 1/60 s, the newest one,
// on the main loop's fake clock; direct hovers and resets drop what is pending.
#include "store/ComparisonWorkflowRig.h"

#include "store/core/InspectionCoordinator.h"

#include <gtest/gtest.h>

#include <chrono>

namespace selvarin::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::microseconds;

// The constructor subscribes to the live loupe, so told and at grow in step: told[i] is the point
// announced at the fake-clock time at[i]. A test can therefore count notifications as well as read
// the current point through live().
class LoupeHover : public ::testing::Test {
protected:
    LoupeHover() {
        rig.s().loupe().liveLoupe().subscribe([this](const LiveLoupeState& live) {
            told.push_back(live.point());
            at.push_back(rig.base.loop.clock().now());
        });
    }
    void advance(platform::Clock::Duration amount) { rig.base.loop.advance(amount); }
    const std::optional<NormalizedPoint>& live() { return rig.s().loupe().liveLoupe().point(); }

    WorkflowRig rig;
    std::vector<std::optional<NormalizedPoint>> told;
    std::vector<platform::Clock::TimePoint> at;
};

// The points arrive at 0, 5 and 10 ms. The wait runs from the first one and later points only
// replace what is pending.
TEST_F(LoupeHover, threePointsWithinOneFrameDeliverOnlyTheLastOneFrameAfterTheFirst) {
    rig.s().loupe().deliverHover({0.1, 0.1});
    advance(milliseconds(5));
    rig.s().loupe().deliverHover({0.2, 0.2});
    advance(milliseconds(5));
    rig.s().loupe().deliverHover({0.3, 0.3});
    EXPECT_FALSE(live());
    // 1/60 s after the first point: 16.67 ms.
    advance(LoupeDisplay::kHoverDeliveryInterval - milliseconds(10) - microseconds(1));
    EXPECT_FALSE(live());
    // This last microsecond completes 1/60 s counted from the first point. If each point restarted
    // the wait, delivery would come near 26.67 ms and the next check would fail.
    advance(microseconds(1));
    EXPECT_EQ(live(), (NormalizedPoint{0.3, 0.3}));
    EXPECT_EQ(told.size(), 1u);
    // A delivery clears both the scheduled work and the pending point, so the next hover starts a
    // new wait.
    EXPECT_FALSE(rig.s().loupe().loupeHover().hoverDeliveryWork);
    EXPECT_FALSE(rig.s().loupe().loupeHover().pendingHoverPoint);
}

TEST_F(LoupeHover, aSteadyStreamChangesTheLivePointOncePerFrame) {
    // One point a millisecond for 100 ms.
    for (int i = 0; i < 100; ++i) {
        rig.s().loupe().deliverHover({i / 100.0, 0.5});
        advance(milliseconds(1));
    }
    // The point of 99 ms is still pending here; 20 ms is longer than one interval and lets it
    // through.
    advance(milliseconds(20));
    // About one delivery per 1/60 s over 100 ms, never two closer than that, the last point last.
    EXPECT_GE(told.size(), 5u);
    // A wait starts at the first point after a delivery, at about 0, 17, 34, 51, 68 and 85 ms,
    // which gives six deliveries. The bounds allow one either way.
    EXPECT_LE(told.size(), 7u);
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], LoupeDisplay::kHoverDeliveryInterval);
    EXPECT_EQ(live(), (NormalizedPoint{0.99, 0.5}));
}

TEST_F(LoupeHover, theFirstPointAfterAPauseWaitsOneFrameToo) {
    rig.s().loupe().deliverHover({0.1, 0.1});
    advance(milliseconds(100));
    ASSERT_EQ(told.size(), 1u);
    rig.s().loupe().deliverHover({0.4, 0.4});
    advance(LoupeDisplay::kHoverDeliveryInterval - microseconds(1));
    // Until the new wait ends, the old point stays live.
    EXPECT_EQ(live(), (NormalizedPoint{0.1, 0.1}));
    advance(microseconds(1));
    EXPECT_EQ(live(), (NormalizedPoint{0.4, 0.4}));
}

// The second delivery does run, but it sets an equal point, and subscribers hear only of a change.
TEST_F(LoupeHover, theSamePointAgainTellsNobody) {
    rig.s().loupe().deliverHover({0.1, 0.1});
    advance(milliseconds(20));
    rig.s().loupe().deliverHover({0.1, 0.1});
    advance(milliseconds(20));
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(LoupeHover, aResetRightAfterAHoverDropsThePendingPoint) {
    rig.s().loupe().deliverHover({0.1, 0.1});
    rig.s().loupe().resetLiveHover();
    // Three intervals fit into 50 ms, so a delivery left scheduled would show up here.
    advance(milliseconds(50));
    EXPECT_FALSE(live());
    EXPECT_TRUE(told.empty());  // no live point was set, so nobody is told
}

TEST_F(LoupeHover, aDirectHoverCancelsTheScheduledDelivery) {
    rig.s().loupe().deliverHover({0.1, 0.1});
    rig.s().loupe().setDirectLoupeHover({0.7, 0.7});
    EXPECT_EQ(live(), (NormalizedPoint{0.7, 0.7}));
    advance(milliseconds(50));
    EXPECT_EQ(live(), (NormalizedPoint{0.7, 0.7}));
    // The one notification is the direct hover's, which took effect without the clock moving.
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(LoupeHover, showingOtherPhotosResetsTheHover) {
    // The direct hover gives a live point and the next line a pending one, so the page change has
    // both to clear.
    rig.s().loupe().setDirectLoupeHover({0.7, 0.7});
    rig.s().loupe().deliverHover({0.2, 0.2});
    rig.pageSize(2);
    // adjacentPage(1) is dereferenced unchecked, so the rig needs a further page at this page
    // size.
    ASSERT_TRUE(rig.s().comparison().showComparisonPage(*rig.s().comparison().adjacentPage(1)));
    advance(milliseconds(50));
    EXPECT_FALSE(live());
}

// An edit of the groups that keeps the photos on screen drops the store's
// own hover too: the pending point and its scheduled delivery.
TEST_F(LoupeHover, aGroupEditThatKeepsThePageDropsThePendingPoint) {
    rig.s().loupe().setDirectLoupeHover({0.7, 0.7});
    rig.s().loupe().deliverHover({0.2, 0.2});
    // A copy, taken before the edit, since the edit may replace the view it is compared with.
    const auto shown = rig.view().selectedAssetIDs;
    ASSERT_FALSE(shown.empty());
    ProjectRecord edited = *rig.s().core().project();
    edited.groups.back().title = "改名した候補";
    ASSERT_TRUE(rig.s().groups().commitGroupEdit(edited));
    ASSERT_EQ(rig.view().selectedAssetIDs, shown) << "the edit keeps the page";
    EXPECT_FALSE(rig.s().loupe().loupeHover().pendingHoverPoint);
    EXPECT_FALSE(rig.s().loupe().loupeHover().hoverDeliveryWork);
    advance(milliseconds(50));
    EXPECT_FALSE(live()) << "the point given before the edit arrived after it";
}

TEST_F(LoupeHover, refreshingForgetsWhatTheCoordinatorDrew) {
    rig.s().core().inspectionCoordinator().markDrawn(platform::Uuid::random(), platform::Uuid::random());
    rig.s().loupe().refreshLoupe();
    EXPECT_TRUE(rig.s().core().inspectionCoordinator().drawn.empty());
}

TEST_F(LoupeHover, refreshingRedrawsHereAndReconnectsTheSecondDisplay) {
    rig.s().loupe().setDirectLoupeHover({0.7, 0.7});
    rig.s().loupe().refreshLoupe();
    EXPECT_FALSE(live());
    EXPECT_EQ(rig.activity(), "虫眼鏡を再描画しました");

    FocusWorkflowRecord workflow = rig.s().core().workflow();
    workflow.destination = LoupeDestination::secondaryDisplay;
    rig.s().core().setLocalWorkflow(workflow);
    // A known text shows that refreshing for the second display leaves the status line alone.
    rig.s().core().setActivity("前の表示");
    rig.s().loupe().refreshLoupe();
    // The count spans both refreshes, so exactly one of them reconnected.
    EXPECT_EQ(rig.loupe.reconnects, 1);
    EXPECT_EQ(rig.activity(), "前の表示");
}

}  // namespace
}  // namespace selvarin::testing
