/*
 * Checks the photo grid's row geometry, the texts and menus on its tiles, and the layout model's
 * rows, divider and settled size. The grid and layout models work on a real store with faked
 * workspace seams, so a test changes the store and then asks the model again. Tiles and rows are
 * values made at the call and do not follow later changes. Timed behaviour runs on the rig's loop,
 * which moves when a test advances it.
 */
#include "store/core/InspectionCoordinator.h"
#include "workspace/comparison/PhotoGridModel.h"
#include "workspace/comparison/WorkspaceLayoutModel.h"

#include "workspace/loupe/LoupeStoreFixture.h"
#include "workspace/loupe/DockLoupeLayout.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using namespace std::chrono_literals;

// The expected geometry is written as columns, rows and tile height, in that order.
struct GeometryCase {
    const char* name;
    friend void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }
    std::size_t slots;
    std::int64_t columns;
    double height;
    PhotoGridGeometry expected;
};

class GridGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GridGeometry, RowsAndTileHeight) {
    const GeometryCase& k = GetParam();
    EXPECT_EQ(PhotoGridGeometry::of(k.slots, k.columns, k.height), k.expected);
}

// The tile height is the height divided by the rows, less 4: 808 in two rows is 404 − 4 = 400, and
// 504 in one row is 500. Rows are rounded up, so five slots in three columns need two. At 100 in
// three rows the sum gives about 29.3, and the floor lifts it to 30. An empty page still counts
// one row and zero columns count as one, so neither leads to a division by zero.
INSTANTIATE_TEST_SUITE_P(Cases, GridGeometry,
                         ::testing::Values(GeometryCase{"eightInFourColumns", 8, 4, 808, {4, 2, 400}},
                                           GeometryCase{"fiveInThreeColumns", 5, 3, 408, {3, 2, 200}},
                                           GeometryCase{"emptyPageIsOneRow", 0, 2, 504, {2, 1, 500}},
                                           GeometryCase{"thirtyPointFloor", 9, 3, 100, {3, 3, 30}},
                                           GeometryCase{"zeroColumnsCountAsOne", 2, 0, 208, {1, 2, 100}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Joins the grid to the store of the base fixture. The fakes are declared above the grid because
// the grid takes its seams from them.
class GridFixture : public testing::LoupeStoreFixture {
public:
    // Looks the asset up in the store's current project on each call, so it sees decisions made
    // since the tiles were built. The slot has to be on the page, as at() throws otherwise, and
    // its asset has to be in the project, because the search result is dereferenced directly. The
    // reference points into the project record, so use it before the next edit.
    const AssetRecord& assetOf(std::size_t slot) const {
        const auto& assets = rig.store.core().project()->assets;
        return *std::find_if(assets.begin(), assets.end(),
                             [&](const AssetRecord& a) { return a.id == slots().at(slot).assetID; });
    }
    testing::FakeWorkspaceSeams fakes;
    PhotoGridModel grid{rig.store.core(),    rig.store.navigation(), rig.store.staged(), rig.store.decisions(),
                        rig.store.display(), rig.store.commands(),   rig.store.inspection(), fakes.seams()};
};

// A case brings the store or the fakes into a state with setUp and then judges the first tile with
// check. Both are plain functions without captures, so setUp reaches everything through the
// fixture it is handed.
struct TileCase {
    const char* name;
    friend void PrintTo(const TileCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(GridFixture&)> setUp;
    std::function<void(const PhotoTile&)> check;
};

// The fixture already derives from the GoogleTest base class, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in that base a second time.
class TileTextsTest : public GridFixture, public ::testing::WithParamInterface<TileCase> {};

TEST_P(TileTextsTest, FirstTile) {
    GetParam().setUp(*this);
    // The tiles have to be made after setUp, since they hold the state of the moment they were
    // built.
    const std::vector<PhotoTile> tiles = grid.tiles();
    ASSERT_EQ(tiles.size(), slots().size());
    GetParam().check(tiles.front());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TileTextsTest,
    ::testing::Values(
        TileCase{"unreviewedGreyThinFrame", [](GridFixture&) {},
                 [](const PhotoTile& t) {
                     EXPECT_EQ(t.badgeWord, "未判定");
                     EXPECT_EQ(t.badgeSymbol, "circle");
                     EXPECT_TRUE(t.colour.systemGray);
                     // An undecided photo gets a frame of 1, against 2.5 for the rejected one in
                     // the next case.
                     EXPECT_EQ(t.frameWidth, 1);
                     EXPECT_EQ(t.number, "1");
                     EXPECT_FALSE(t.fileName.empty());
                     // The fast choice has three forms across these cases: this one outside batch
                     // mode, 選択 inside it, and ✓ once the photo is chosen.
                     EXPECT_EQ(t.fastChoiceTitle, std::optional<std::string>("即採用"));
                     EXPECT_TRUE(t.stateButtons);
                     EXPECT_FALSE(t.decisionMenuItems);
                 }},
        TileCase{"rejectWithOutputWarns",
                 [](GridFixture& f) {
                     // The id is copied before the edit, so the lambda compares against a value of
                     // its own and not against something inside the record being changed.
                     const platform::Uuid id = f.slots().at(0).assetID;
                     f.editProject([&](ProjectRecord& p) {
                         for (AssetRecord& a : p.assets)
                             if (a.id == id) {
                                 a.review = ReviewState::reject;
                                 // A default output record is enough: the warning depends on there
                                 // being one, together with the saved reject.
                                 a.outputRecords.push_back(OutputRecord{});
                             }
                     });
                 },
                 [](const PhotoTile& t) {
                     EXPECT_EQ(t.badgeWord, "不採用");
                     EXPECT_EQ(t.badgeSymbol, "xmark.circle.fill");
                     EXPECT_EQ(t.colour, (DecisionColour{233, 170, 143, false}));
                     EXPECT_EQ(t.frameWidth, 2.5);
                     EXPECT_TRUE(t.outputWarning);
                 }},
        TileCase{"pendingKeepOverSavedReject",
                 [](GridFixture& f) {
                     // The saved verdict and the draft are made to disagree on purpose. The badge
                     // and its colour must follow the draft, while the output warning follows what
                     // is saved.
                     const platform::Uuid id = f.slots().at(0).assetID;
                     f.editProject([&](ProjectRecord& p) {
                         for (AssetRecord& a : p.assets)
                             if (a.id == id) {
                                 a.review = ReviewState::reject;
                                 a.outputRecords.push_back(OutputRecord{});
                             }
                     });
                     AppStoreTestAccess::setViewExplicitBatchMode(f.rig.store.core(), true);
                     // The photo goes into the draft's first list, which the badge reads as a keep
                     // that is not yet confirmed. The second list stays empty.
                     f.rig.store.staged().setExplicitDraft(ExplicitDecisionDraft{{id}, {}});
                 },
                 [](const PhotoTile& t) {
                     EXPECT_EQ(t.badgeWord, "採用・未確定");
                     EXPECT_EQ(t.badgeSymbol, "checkmark.circle.fill");
                     EXPECT_EQ(t.colour, (DecisionColour{158, 211, 178, false}));
                     EXPECT_TRUE(t.outputWarning);  // the saved reject still has its outputs
                 }},
        TileCase{"batchModeChooses",
                 [](GridFixture& f) { AppStoreTestAccess::setViewBatchMode(f.rig.store.core(), true); },
                 [](const PhotoTile& t) {
                     EXPECT_EQ(t.fastChoiceTitle, std::optional<std::string>("選択"));
                     EXPECT_FALSE(t.marked);
                 }},
        TileCase{"batchChosenIsTickedAndMarked",
                 [](GridFixture& f) {
                     AppStoreTestAccess::setViewBatchMode(f.rig.store.core(), true);
                     // Batch mode alone offers the choice. The tick and the mark need the photo's
                     // id among the pending keeps as well.
                     AppStoreTestAccess::setViewPendingKeepIDs(f.rig.store.core(), {f.slots().at(0).assetID});
                 },
                 [](const PhotoTile& t) {
                     EXPECT_EQ(t.fastChoiceTitle, std::optional<std::string>("✓"));
                     EXPECT_TRUE(t.marked);
                 }},
        TileCase{"focusModeHidesOnlyTheName", [](GridFixture& f) { f.rig.store.commands().setFocusMode(true); },
                 [](const PhotoTile& t) {
                     // Focus mode blanks the file name, but the fast choice has to stay usable.
                     EXPECT_TRUE(t.fileName.empty());
                     EXPECT_TRUE(t.fastChoiceTitle);
                 }},
        TileCase{"simpleInterfaceMovesDecisionsToTheMenu", [](GridFixture& f) { f.fakes.simple = true; },
                 [](const PhotoTile& t) {
                     // The buttons on the tile and the entries in its menu change places: the
                     // simple interface drops the fast choice and the state buttons and turns the
                     // menu's decision items on.
                     EXPECT_FALSE(t.fastChoiceTitle);
                     EXPECT_FALSE(t.stateButtons);
                     EXPECT_TRUE(t.decisionMenuItems);
                 }},
        TileCase{"activePhotoIsShown",
                 [](GridFixture& f) { f.rig.store.navigation().setActiveAsset(f.slots().at(0).assetID); },
                 [](const PhotoTile& t) { EXPECT_TRUE(t.shown); }},
        TileCase{"selectionOfTwoOffersSelectedRotations",
                 [](GridFixture& f) {
                     // Two photos are selected so that the menu gains a group with their count in
                     // the titles. The list below fixes the order of the groups: this photo, the
                     // selected ones, all shown ones, then the reset.
                     f.rig.store.display().setDisplayRotationSelection(
                         {f.slots().at(0).assetID, f.slots().at(1).assetID});
                 },
                 [](const PhotoTile& t) {
                     EXPECT_TRUE(t.marked);
                     std::vector<std::string> titles;
                     for (const auto& item : t.rotationMenu) titles.push_back(item.title);
                     EXPECT_EQ(titles, (std::vector<std::string>{"この写真を左へ90°", "この写真を右へ90°", "",
                                                                 "選択中の2枚を左へ90°", "選択中の2枚を右へ90°", "",
                                                                 "表示中の写真をすべて左へ90°",
                                                                 "表示中の写真をすべて右へ90°", "",
                                                                 "この写真の表示回転を戻す"}));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridFixture, HoldButtonMakesThePhotoActiveThenHoldsIt) {
    // The page is kept in a local because the tile below is a reference into it. A reference into
    // a temporary list would dangle.
    const auto tiles = grid.tiles();
    const PhotoTile& second = tiles.at(1);
    grid.stateButton(second, ReviewState::hold);
    // The button works on the photo of the tile it was given, so that photo has to become active
    // as well as change its state.
    EXPECT_EQ(rig.store.core().activeAssetID(), second.slot.assetID);
    EXPECT_EQ(assetOf(1).review, ReviewState::hold);
    // Asks the grid for new tiles, as the list made above still carries the old badge.
    EXPECT_EQ(grid.tiles().at(1).badgeWord, "保留");
}

TEST_F(GridFixture, AllShownRotationReadsTheSlotsWhenChosen) {
    const auto tiles = grid.tiles();
    const auto& menu = tiles.front().rotationMenu;
    // The entry is found by its flags and not by its title, so a change of wording does not break
    // the test.
    const auto it = std::find_if(menu.begin(), menu.end(), [](const TileMenuItem& i) { return i.allShown && i.clockwise; });
    ASSERT_NE(it, menu.end());
    grid.rotate(*it);
    // The rotation is kept per asset. One step is a quarter turn clockwise, and each slot on the
    // page must have it, not just the first tile whose menu was used.
    for (const PresentationSlot& slot : slots())
        EXPECT_EQ(rig.store.display().displayRotationSteps(slot.assetID), 1) << "each shown photo turned right";
}

// The layout model takes the rig's loop, so its delays pass when a test advances the loop and need
// no real waiting.
class LayoutFixture : public testing::LoupeStoreFixture {
public:
    testing::FakeWorkspaceSeams fakes;
    WorkspaceLayoutModel layout{rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.display(),
                                rig.store.images(), fakes, rig.loop};
};

TEST_F(LayoutFixture, RowsFollowTheInterfaceAndTheDock) {
    WorkspaceRows rows = layout.rows();
    EXPECT_TRUE(rows.toolbar);
    EXPECT_TRUE(rows.header);
    // There must be one place for the brightness control. With the loupe docked the row is off,
    // and once the loupe is disabled below the row comes back.
    EXPECT_FALSE(rows.brightness);  // the docked loupe carries it
    EXPECT_FALSE(rows.simpleSelectionBar);
    // Two changes are made before the rows are read again. The simple interface swaps the toolbar
    // and header for the selection bar, and the disabled loupe brings the brightness row.
    fakes.simple = true;
    editDisplay([](LocalDisplayPreferences& p) { p.loupeEnabled = false; });
    rows = layout.rows();
    EXPECT_FALSE(rows.toolbar);
    EXPECT_FALSE(rows.header);
    EXPECT_TRUE(rows.simpleSelectionBar);
    EXPECT_TRUE(rows.brightness);
    EXPECT_FALSE(rows.endOfSession);
    // The end panel waits for the comparison to be marked finished, and the rows have to be asked
    // for again to show it.
    rig.store.navigation().setComparisonFinished(true);
    EXPECT_TRUE(layout.rows().endOfSession);
}

TEST_F(LayoutFixture, TheToolbarStandsOnlyInTheDetailedComparisonSession) {
    EXPECT_TRUE(layout.rows().toolbar);
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
    EXPECT_FALSE(layout.rows().toolbar) << "single-shot review has no comparison toolbar";
    EXPECT_TRUE(layout.rows().header);
    // The review flag is put back first, so that the simple interface alone accounts for the
    // toolbar being gone in the last check.
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = false; });
    fakes.simple = true;
    EXPECT_FALSE(layout.rows().toolbar) << "the simple interface has its own header";
}

TEST_F(LayoutFixture, DividerDragPreviewsClampsAndCommitsForItsOrientation) {
    // The arguments are the distance dragged, the length it is measured against, the fraction at
    // the start and the orientation. The preview is 0.4 − 100 / 1000 = 0.3, so dragging forward
    // makes the dock smaller.
    layout.dividerChanged(100, 1000, 0.4, true);
    ASSERT_TRUE(layout.dockFractionPreview());
    EXPECT_DOUBLE_EQ(*layout.dockFractionPreview(), 0.3);
    // 0.4 + 5000 / 1000 would be 5.4, which is clamped to 0.6. Each change is reckoned from the
    // starting fraction, so the large move leaves nothing behind for the next one.
    layout.dividerChanged(-5000, 1000, 0.4, true);
    EXPECT_DOUBLE_EQ(*layout.dockFractionPreview(), 0.6);
    // While dragging, the planner keeps the drag's side.
    const WorkspaceSplit split = layout.split({1400, 900});
    EXPECT_TRUE(split.vertical);
    // The last move gives 0.4 − 150 / 1000 = 0.25. Nothing more is passed when the drag ends, so
    // the value stored is the last preview, under the right side that this orientation stands for.
    layout.dividerChanged(150, 1000, 0.4, true);
    layout.dividerEnded();
    EXPECT_FALSE(layout.dockFractionPreview());
    const DockLoupeLayoutPreference stored = DockLoupeLayout::inForce(rig.store.core());
    EXPECT_EQ(stored.side, DockSide::right);
    ASSERT_TRUE(stored.fraction);
    EXPECT_DOUBLE_EQ(*stored.fraction, 0.25);
}

TEST_F(LayoutFixture, ADragAcrossANewPresentationIsRejectedAndStoresNothing) {
    layout.dividerChanged(100, 1000, 0.4, false);
    // The presentation changes while the drag is under way, so the fraction it began with no
    // longer belongs to what is on screen.
    rig.store.core().presentationChanged(true);
    layout.dividerChanged(120, 1000, 0.4, false);
    EXPECT_TRUE(layout.dividerRejected());
    EXPECT_FALSE(layout.dockFractionPreview());
    // A later move of the same drag must not revive the preview. The rejection lasts until the
    // drag ends, which clears it without storing a fraction, and the next drag can start afresh.
    layout.dividerChanged(130, 1000, 0.4, false);
    EXPECT_FALSE(layout.dockFractionPreview());
    layout.dividerEnded();
    EXPECT_FALSE(DockLoupeLayout::inForce(rig.store.core()).fraction);
    EXPECT_FALSE(layout.dividerRejected());
}

TEST_F(LayoutFixture, TheAreaSettlesAQuarterSecondAfterItsLastChange) {
    // The first size is taken at once, since there is no earlier one to keep. Later sizes have to
    // wait.
    layout.areaChanged({1000, 700});
    EXPECT_EQ(layout.layoutSize(), (Size{1000, 700}));
    layout.areaChanged({1200, 700});
    rig.loop.advance(200ms);
    // This change restarts the wait. After the next 200 ms, 400 ms have passed since 1200 × 700
    // arrived but 200 since this one, so the first size still holds. At 230 ms the latest size is
    // taken, and the one in between is skipped.
    layout.areaChanged({1300, 800});
    rig.loop.advance(200ms);
    EXPECT_EQ(layout.layoutSize(), (Size{1000, 700}));
    rig.loop.advance(30ms);
    EXPECT_EQ(layout.layoutSize(), (Size{1300, 800}));
    // The plan follows the settled size, the frame the live one.
    const WorkspaceSplit s = layout.split({2000, 1000});
    // The live width is 2000, but the photos may not reach past the settled 1300.
    EXPECT_LE(s.plan.photoFrame.maxX(), 1300);
}

TEST_F(LayoutFixture, ThePositionFlushWritesOnlyInSingleShotReview) {
    // The flag is set by hand to make the flush look due. It must still be set afterwards, because
    // clearing it would lose positions that were not written.
    rig.store.core().inspectionCoordinator().dirty = true;
    layout.flushPositions();
    EXPECT_TRUE(rig.store.core().inspectionCoordinator().dirty);  // comparison mode writes nothing
    FocusWorkflowRecord flow = rig.store.core().workflow();
    flow.singletonReview = true;
    // The workflow is copied, changed and put back whole, so its other fields keep their values.
    rig.store.core().setLocalWorkflow(flow);  // the page on screen stays as presented
    const platform::Uuid shot = slots().at(0).shotID;
    // The move gives the coordinator a position that differs from the stored one, filed under the
    // shot together with the fingerprint of its slot.
    rig.store.core().inspectionCoordinator().move({0.3, 0.4}, shot, slots().at(0).fingerprint);
    layout.startPositionFlush();
    // Two seconds on the loop are enough for the started flush to run without a direct call. It
    // then has to clear the flag and write the position to the workflow.
    rig.loop.advance(2s);
    EXPECT_FALSE(rig.store.core().inspectionCoordinator().dirty);
    // The entry is checked first because at() throws for a shot that has no position, which would
    // hide the real cause of a failure.
    ASSERT_TRUE(rig.store.core().workflow().positions.count(shot));
    EXPECT_EQ(rig.store.core().workflow().positions.at(shot).center, (NormalizedPoint{0.3, 0.4}));
}

}  // namespace
}  // namespace selvarin
