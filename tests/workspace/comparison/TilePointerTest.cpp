// The pointer on a photo tile over a real store: the hovered spot of the
// photo reaches the live loupe one frame later, the margin and a locked
// loupe deliver nothing, and clicks make the photo active or pick it for
// display rotation.
#include "workspace/comparison/TilePointer.h"

#include "workspace/loupe/LoupeStoreFixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace selvarin {
namespace {

// Adds a drawn photo rectangle to the store fixture. Its offset from the origin and its unequal
// sides make a mapping that ignores the origin or swaps the axes give wrong numbers.
class TilePointerFixture : public testing::LoupeStoreFixture {
public:
    // A photo drawn at (10, 20) in a 200 × 100 rectangle, y upward.
    const Rect photo{10, 20, 200, 100};
    // A hovered point is delivered by the loop, so time has to pass before the live loupe is read.
    void nextFrame() { rig.loop.advance(std::chrono::milliseconds(20)); }
};

TEST_F(TilePointerFixture, HoverOverThePhotoMovesEveryLoupeToThatSpot) {
    // The point is taken relative to the rectangle: (60 - 10) / 200 is 0.25 and (95 - 20) / 100 is
    // 0.75. The y axis is not flipped.
    EXPECT_TRUE(TilePointer::hover(rig.store.core(), rig.store.loupe(), slots().at(0), photo, Point{60, 95}));
    nextFrame();
    ASSERT_TRUE(live.point().has_value());
    EXPECT_NEAR(live.point()->x, 0.25, 1e-9);
    EXPECT_NEAR(live.point()->y, 0.75, 1e-9);
}

TEST_F(TilePointerFixture, HoverOnATurnedPhotoGivesThePointOfThePhotoItself) {
    rig.store.display().rotateDisplay({slots().at(0).assetID}, true);
    ASSERT_EQ(rig.store.display().displayRotationSteps(slots().at(0).assetID), 1);
    EXPECT_TRUE(TilePointer::hover(rig.store.core(), rig.store.loupe(), slots().at(0), photo, Point{60, 95}));
    nextFrame();
    ASSERT_TRUE(live.point().has_value());
    // The pointer is over (0.25, 0.75) of the photo as drawn. The store's own conversion undoes
    // the turn and gives the point in the photo's own coordinates.
    const NormalizedPoint expected = rig.store.loupe().sourcePoint(NormalizedPoint{0.25, 0.75}, slots().at(0).assetID);
    EXPECT_NEAR(live.point()->x, expected.x, 1e-9);
    EXPECT_NEAR(live.point()->y, expected.y, 1e-9);
    // Guards the test itself: if the conversion returned the drawn point unchanged, the checks
    // above would pass without any turn being applied.
    EXPECT_FALSE(std::abs(expected.x - 0.25) < 1e-9 && std::abs(expected.y - 0.75) < 1e-9);
}

TEST_F(TilePointerFixture, TheMarginAndALockedLoupeDeliverNothing) {
    // An x of 5 lies left of the photo's edge at 10, although the y is within its height.
    EXPECT_FALSE(TilePointer::hover(rig.store.core(), rig.store.loupe(), slots().at(0), photo, Point{5, 50}));
    // An empty rectangle has no width or height to divide by, so it has to be refused before a
    // position is worked out.
    EXPECT_FALSE(TilePointer::hover(rig.store.core(), rig.store.loupe(), slots().at(0), Rect{}, Point{5, 50}));
    // The next hover uses the same point that is accepted in the first test, so the lock is the
    // reason it is refused.
    rig.store.display().updateSettings([](ProjectSettings& s) { s.loupeLocked = true; });
    EXPECT_FALSE(TilePointer::hover(rig.store.core(), rig.store.loupe(), slots().at(0), photo, Point{60, 95}));
    // A frame passes before the check, so a point that had been queued in spite of the refusal
    // would show up.
    nextFrame();
    EXPECT_FALSE(live.point().has_value());
}

TEST_F(TilePointerFixture, ClicksMakeThePhotoActiveOrPickItForRotation) {
    // A plain click does two things: it makes the photo active and sets the anchor for later range
    // picks.
    TilePointer::click(rig.store.core(), rig.store.navigation(), rig.store.display(), slots().at(1), false, false);
    EXPECT_EQ(rig.store.core().activeAssetID(), slots().at(1).assetID);
    EXPECT_EQ(rig.store.display().state().displayRotationSelectionAnchorAssetID, slots().at(1).assetID);

    // The last flag toggles one photo, so two equal clicks put slot 0 into the selection and take
    // it out again.
    TilePointer::click(rig.store.core(), rig.store.navigation(), rig.store.display(), slots().at(0), false, true);
    EXPECT_TRUE(rig.store.display().state().displayRotationSelection.count(slots().at(0).assetID));
    TilePointer::click(rig.store.core(), rig.store.navigation(), rig.store.display(), slots().at(0), false, true);
    EXPECT_FALSE(rig.store.display().state().displayRotationSelection.count(slots().at(0).assetID));
    // Shift picks the range from the anchor.
    ASSERT_GE(slots().size(), 3u);
    TilePointer::click(rig.store.core(), rig.store.navigation(), rig.store.display(), slots().at(2), true, false);
    for (std::size_t i = 1; i <= 2; ++i)
        EXPECT_TRUE(rig.store.display().state().displayRotationSelection.count(slots().at(i).assetID)) << i;
    EXPECT_EQ(rig.store.core().activeAssetID(), slots().at(1).assetID) << "a range pick leaves the active photo";
}

}  // namespace
}  // namespace selvarin
