/*
 * Checks LoupeGridModel in two settings: comparison, where the content has a cell for each
 * presented slot, and single-shot review during a check, where one loupe follows a chosen shot.
 * The fixtures supply an open project; a test then changes the store or the live loupe state and
 * reads the model afterwards. The placement cases need no store, because the layout comes from a
 * cell count and an area alone.
 */
#include "workspace/loupe/LoupeGridModel.h"

#include "store/decisions/ReviewDecisions.h"
#include "workspace/loupe/LoupeStoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using testing::LoupeStoreFixture;

class LoupeGrid : public LoupeStoreFixture {
protected:
    // Constructed before SetUp opens the project, so the tests also rely on the model reading the
    // store when asked, not at construction.
    LoupeGridModel model{rig.store.core(), rig.store.loupe(), rig.store.display(), ops};
};

TEST_F(LoupeGrid, ComparisonShowsOneLoupePerPresentedSlotAndNoSingleLoupe) {
    const LoupeGridContent content = model.content();
    EXPECT_FALSE(content.singleMode);
    EXPECT_EQ(content.cells, slots());
    EXPECT_FALSE(content.single);
}

TEST_F(LoupeGrid, TheHeadersShowTheLiveMagnificationElseTheSettings) {
    rig.store.display().commitMagnification(2.5);
    EXPECT_EQ(model.zoomText(), "250%");
    // No second commit is made here: while a live value exists it wins over the committed 2.5.
    live.setMagnification(4.0);
    EXPECT_EQ(model.zoomText(), "400%");
}

class LoupeGridInCheck : public testing::InspectionLoupeFixture {
protected:
    LoupeGridModel model{r.core(), r.store().loupe(), r.store().display(), ops};
};

TEST_F(LoupeGridInCheck, SingleShotReviewFollowsTheDockedLoupesShotWithItsNameAndDecision) {
    startCheck();
    r.decide(slots()[2].shotID, ReviewState::reject);
    // Slot 2 rather than slot 0, so a model that simply took the first presented slot would fail
    // the checks below.
    followSlot(2);
    const LoupeGridContent content = model.content();
    EXPECT_TRUE(content.singleMode);
    EXPECT_TRUE(content.cells.empty());
    ASSERT_TRUE(content.single);
    EXPECT_EQ(content.single->slot, slots()[2]);
    EXPECT_EQ(content.single->title, "虫眼鏡：" + std::to_string(slots()[2].number));
    const auto& assets = r.open().assets;
    const AssetRecord& asset = *std::find_if(assets.begin(), assets.end(),
                                             [&](const AssetRecord& a) { return a.id == slots()[2].assetID; });
    EXPECT_EQ(content.single->fileName, asset.originalName);
    EXPECT_EQ(content.single->decision, ReviewState::reject);
}

TEST_F(LoupeGridInCheck, ALoupeWhosePhotoLeftTheProjectShowsNoFileName) {
    startCheck();
    followSlot(1);
    ProjectRecord changed = r.open();
    changed.assets.clear();
    // Replaces the project record but leaves the presentation as it was. The slot therefore
    // survives while the lookup of its asset finds nothing, and only the file name may go missing.
    AppStoreTestAccess::setProject(r.store(), changed);
    const LoupeGridContent content = model.content();
    EXPECT_TRUE(content.singleMode);
    ASSERT_TRUE(content.single) << "the followed shot is still presented";
    EXPECT_FALSE(content.single->fileName) << "its photo is no longer in the project";
}

TEST_F(LoupeGrid, OnlyTheNumberModeOverlaysTheLoupes) {
    EXPECT_FALSE(model.overlay(slots()[1]));
    // The overlay starts off; one step gives number and the next gives exif. The mode is asserted
    // after each step so that a changed cycle order is not mistaken for an overlay error.
    rig.store.display().cyclePhotoInfoOverlay();
    ASSERT_EQ(rig.store.display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::number);
    const auto overlay = model.overlay(slots()[1]);
    ASSERT_TRUE(overlay);
    PresentationSlot stranger = slots()[1];
    // Everything but the asset ID matches a slot that has just produced an overlay, so the asset
    // alone decides the refusal.
    stranger.assetID = platform::Uuid::random();
    EXPECT_FALSE(model.overlay(stranger)) << "a photo outside the project has no overlay";
    rig.store.display().cyclePhotoInfoOverlay();
    ASSERT_EQ(rig.store.display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::exif);
    EXPECT_FALSE(model.overlay(slots()[1])) << "the shooting information is drawn on the tiles, not the loupes";
}

// --- Placement ---------------------------------------------------------------------------

struct PlacementCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
    // instead of its raw bytes.
    friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }
    std::size_t count;
    Size area;
    std::int64_t columns;
    Rect first;
    Rect last;
};

class LoupeGridPlacing : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(LoupeGridPlacing, TilesTheCellsCentredWithTheirSpacing) {
    const PlacementCase& c = GetParam();
    const LoupeGridPlacement placement = LoupeGridModel::place(c.count, c.area);
    EXPECT_EQ(placement.columns, c.columns);
    // Fatal on a mismatch, since front() and back() below need the cells to be there.
    ASSERT_EQ(placement.cells.size(), c.count);
    if (c.count == 0) return;
    EXPECT_EQ(placement.cells.front(), c.first);
    EXPECT_EQ(placement.cells.back(), c.last);
}

// The numbers fit a spacing of 4 between columns and 4 taken from the height for each row. Two
// cells in 808 × 300 get (808 - 4) / 2 = 402 by 300 - 4 = 296. In an area only 8 wide the cells
// keep a width of 10 and stack in one column, each (300 - 2 × 4) / 2 = 146 high, the second
// starting at 146 + 4 = 150.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoupeGridPlacing,
    ::testing::Values(PlacementCase{"none", 0, {400, 300}, 1, {}, {}},
                      PlacementCase{"oneFillsTheArea", 1, {400, 300}, 1, {0, 0, 400, 296}, {0, 0, 400, 296}},
                      PlacementCase{"twoSideBySide", 2, {808, 300}, 2, {0, 0, 402, 296}, {406, 0, 402, 296}},
                      PlacementCase{"fourInTwoRows", 4, {404, 408}, 2, {0, 0, 200, 200}, {204, 204, 200, 200}},
                      PlacementCase{"narrowCellsKeepTheirMinimumWidth", 2, {8, 300}, 1,
                                    {0, 0, 10, 146}, {0, 150, 10, 146}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
