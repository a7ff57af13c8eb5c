// The overview board's slice over a store: it comes up with the review
// screen's or the opening's flag, builds its snapshot off the main thread and
// adopts only the newest build, keeps its lightbox on a photo that stays,
// closes it on one that goes, and keeps the tile size within its range.
#include "store/board/OverviewBoard.h"

#include "platform/PreferenceStore.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace selvarin {
namespace {

// Snapshot builds wait in rig.overviewSnapshots until a test runs them, and main-thread work waits
// until the loop is run. A test can thus stop between a request, its build and its adoption, and
// look at the state in each gap.
class Board : public ::testing::Test {
protected:
    testing::StoreRig rig;
    // Refers into the store owned by rig, so it has to be declared after rig to be initialised
    // from a living object.
    OverviewBoard& board = rig.store.board();

    void SetUp() override {
        rig.open(rig.makeProject("一覧", 8));
        rig.loop.runUntilIdle();
    }
    // Runs every waiting snapshot build, then the main loop that adopts it.
    void build() {
        while (rig.overviewSnapshots->runNext()) {
        }
        // Runs after the builds, since a finished build only takes effect on the main loop. A
        // build that is requested during this run stays queued until the next call.
        rig.loop.runUntilIdle();
    }
    // Sets only the navigation flag; the board picks it up while the loop runs. The snapshot build
    // is then queued but not yet run.
    void showSession() {
        rig.store.navigation().setShowingOverviewBoard(true);
        rig.loop.runUntilIdle();
    }
};

// Follows one opening through its stages: the flag sets the purpose and queues one build, the rows
// stay empty while it loads, and adoption fills in all eight photos.
TEST_F(Board, comesUpWithItsFlagAndBuildsOffTheMainThread) {
    EXPECT_FALSE(board.state().purpose);
    showSession();
    EXPECT_EQ(board.state().purpose, OverviewBoardPurpose::session);
    EXPECT_TRUE(board.state().snapshotLoading);
    EXPECT_TRUE(board.visibleRows().empty()) << "nothing until the build is adopted";
    EXPECT_EQ(rig.overviewSnapshots->pending(), 1u);
    build();
    EXPECT_FALSE(board.state().snapshotLoading);
    EXPECT_EQ(board.visibleRows().size(), 8u);
    EXPECT_EQ(board.subtitle(), "すべて ・ 8ファイル　写真で拡大・写真以外の部分で候補へ戻ります");

    // Closing works back through the navigation flag, and the purpose is checked after the loop
    // has run.
    board.close();
    rig.loop.runUntilIdle();
    EXPECT_FALSE(rig.store.navigation().state().showingOverviewBoard);
    EXPECT_FALSE(board.state().purpose);
}

TEST_F(Board, onlyTheNewestBuildIsAdopted) {
    showSession();
    // The first build is under way when the scope changes.
    BrowsePresetValue singles = board.state().browse;
    singles.category = "1枚選別";
    board.setBrowse(singles);
    // The queue still holds one build, not two: the request for the new category has taken the
    // place of the waiting one.
    EXPECT_EQ(rig.overviewSnapshots->pending(), 1u) << "the build of the older key never starts";
    build();
    // Empty rows alone could also mean that the build is still pending, so the loading flag is
    // checked as well.
    EXPECT_TRUE(board.visibleRows().empty()) << "groups of four photos hold no single photo";
    EXPECT_FALSE(board.state().snapshotLoading);
    EXPECT_EQ(rig.store.browse().state().overviewBrowse.category, "1枚選別") << "the next review board starts with it";
}

// Unlike the test before, the older build has already run here. Its result waits for the main
// loop, so it can only be turned away when it arrives.
TEST_F(Board, aResultForAnOlderKeyThatArrivesLateIsDropped) {
    showSession();
    // The build runs, but its result has not reached the main thread when the order changes.
    ASSERT_TRUE(rig.overviewSnapshots->runNext());
    rig.store.navigation().setOverviewSortOrder(OverviewSortOrder::filename);
    // Gives the board its new key before the loop delivers the waiting result. If the loop ran
    // first, the result would still match the current key and be adopted.
    board.follow();
    rig.loop.runUntilIdle();
    EXPECT_TRUE(board.state().snapshotLoading) << "the older result is not adopted";
    build();
    EXPECT_FALSE(board.state().snapshotLoading);
    EXPECT_EQ(board.visibleRows().size(), 8u);
}

TEST_F(Board, aCommittedDecisionRebuildsAndTheLightboxFollowsItsPhoto) {
    showSession();
    build();
    // Copied by value, because the rows are replaced by the rebuilds that follow.
    const platform::Uuid first = board.visibleRows()[0].entry.assetID;
    board.openLightbox(first);
    EXPECT_TRUE(board.showsLightbox());
    // Filtered to undecided photos, then the open photo is kept: it leaves the rows.
    board.chooseReview(BrowseReview::unreviewed);
    build();
    EXPECT_TRUE(board.state().lightbox) << "still undecided";
    // The commit below decides the project's first photo, so the lightbox has to be on that photo
    // for the test to see it close.
    const platform::Uuid kept = rig.store.core().project()->assets[0].id;
    board.openLightbox(kept);
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    rig.loop.runUntilIdle();
    EXPECT_EQ(rig.overviewSnapshots->pending(), 1u) << "a commit renews the project generation";
    build();
    EXPECT_FALSE(board.state().lightbox) << "the kept photo no longer passes the filter";
    // All eight photos were undecided; keeping one leaves 8 - 1 = 7 under the filter.
    EXPECT_EQ(board.visibleRows().size(), 7u);
}

// A step past either end leaves the lightbox open on the same photo; it neither closes nor wraps
// round.
TEST_F(Board, theLightboxStepsOverTheVisibleRowsAndStopsAtTheEnds) {
    showSession();
    build();
    // Holding a reference is fine here, as nothing in this test asks for a new snapshot. Where a
    // rebuild follows, copy the id instead.
    const auto& rows = board.visibleRows();
    board.openLightbox(rows[0].entry.assetID);
    board.moveLightbox(-1);
    EXPECT_EQ(board.state().lightbox->assetID, rows[0].entry.assetID);
    board.moveLightbox(1);
    EXPECT_EQ(board.state().lightbox->assetID, rows[1].entry.assetID);
    board.openLightbox(rows.back().entry.assetID);
    board.moveLightbox(1);
    EXPECT_EQ(board.state().lightbox->assetID, rows.back().entry.assetID);
    board.closeLightbox();
    EXPECT_FALSE(board.state().lightbox);
}

// Between opening the second project and adopting its snapshot, the eight old rows must not show
// under the new project, and the lightbox must not stay on a photo the project does not have.
TEST_F(Board, anotherProjectShowsNoRowsUntilItsOwnSnapshotAndClosesTheLightbox) {
    showSession();
    build();
    board.openLightbox(board.visibleRows()[0].entry.assetID);
    rig.open(rig.makeProject("別の撮影", 3));
    rig.store.navigation().setShowingOverviewBoard(true);
    rig.loop.runUntilIdle();
    board.follow();
    EXPECT_TRUE(board.visibleRows().empty()) << "the old snapshot belongs to the other project";
    EXPECT_FALSE(board.state().lightbox);
    build();
    EXPECT_EQ(board.visibleRows().size(), 3u);
}

// Setting a filter on an intake board reaches neither its rows nor the setting kept for the review
// board. The counterpart is onlyTheNewestBuildIsAdopted, where a session board does pass its
// category on.
TEST_F(Board, theIntakeBoardShowsEverythingAndNeverWritesTheReviewBoardsSetting) {
    rig.store.opening().setShowingStartBoard(true);
    rig.loop.runUntilIdle();
    EXPECT_EQ(board.state().purpose, OverviewBoardPurpose::intake);
    EXPECT_EQ(board.state().browse, BrowsePresetValue{});
    build();
    EXPECT_EQ(board.subtitle(), "全 8 ファイルを読み込みました。下のボタンで選別を始めてください。");
    BrowsePresetValue value;
    value.metadata.review = BrowseReview::keep;
    board.setBrowse(value);
    build();
    // None of the eight photos is kept, so an applied keep filter would have left no rows.
    EXPECT_EQ(board.visibleRows().size(), 8u) << "an intake board is not narrowed";
    EXPECT_EQ(rig.store.browse().state().overviewBrowse, BrowsePresetValue{});
}

// Covers a session that starts and one that is refused. In both, the start board's flag and the
// board's purpose must be gone once the loop has run.
TEST_F(Board, theIntakeButtonsStartTheirSessionAndCloseTheBoardEvenWhenRefused) {
    // No reopening at launch is pending, which would hold both sessions back.
    AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
    rig.store.opening().setShowingStartBoard(true);
    rig.loop.runUntilIdle();
    board.startSingleShotSession();
    rig.loop.runUntilIdle();
    EXPECT_TRUE(rig.store.core().workflow().singletonReview) << "the single-shot session started";
    EXPECT_FALSE(rig.store.opening().state().showingStartBoard);
    EXPECT_FALSE(board.state().purpose);

    // While a reopening at launch is pending the duplicate session refuses; the board closes all the same.
    AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::restoring);
    // Clears whatever text the first session left, so that any text found at the end could only
    // come from the duplicate session.
    rig.store.core().setActivity("");
    rig.store.opening().setShowingStartBoard(true);
    rig.loop.runUntilIdle();
    board.startDuplicateSession();
    rig.loop.runUntilIdle();
    EXPECT_EQ(rig.store.core().save().activity, "") << "refused without a session";
    EXPECT_FALSE(rig.store.opening().state().showingStartBoard);
    EXPECT_FALSE(board.state().purpose);
}

// A review chip does not edit the current filter but builds a new one from the defaults: the
// category and the search text set just before are lost, and only the hold state remains.
TEST_F(Board, theFilterResetAndTheReviewChipsStartFromTheDefaultValue) {
    showSession();
    BrowsePresetValue narrowed = board.state().browse;
    narrowed.category = "重複写真";
    narrowed.metadata.search = "DSC";
    board.setBrowse(narrowed);
    board.chooseReview(BrowseReview::hold);
    EXPECT_EQ(board.state().browse.category, "すべて");
    EXPECT_EQ(board.state().browse.metadata.search, "");
    EXPECT_EQ(board.state().browse.metadata.review, BrowseReview::hold);
    board.resetFilters();
    EXPECT_EQ(board.state().browse, BrowsePresetValue{});
    EXPECT_EQ(board.state().aiFilter, VisualCullFilter::all);
}

// A requested tile size and the size that should be both used and stored.
struct SizeCase {
    const char* name;
    double asked;
    double stored;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class TileSize : public ::testing::TestWithParam<SizeCase> {};

// The setter must put the corrected size into the preferences as well as the state: 300 asked for
// gives 280 in both. The stored value is read straight after the call, without running the loop.
TEST_P(TileSize, isClampedAndWrittenAtOnce) {
    testing::StoreRig rig;
    rig.store.navigation().setOverviewThumbnailSize(GetParam().asked);
    EXPECT_EQ(rig.store.navigation().state().overviewThumbnailSize, GetParam().stored);
    const auto written = rig.persistence.defaults->value(kOverviewThumbnailSizeKey);
    ASSERT_TRUE(written && written->ifDouble());
    EXPECT_EQ(*written->ifDouble(), GetParam().stored);
}

// The range runs from 90 to 280. NaN needs its own rule, since each ordered comparison with it is
// false and a plain clamp would let it through; it becomes the default of 150.
INSTANTIATE_TEST_SUITE_P(OverviewBoard, TileSize,
                         ::testing::Values(SizeCase{"inRange", 200, 200}, SizeCase{"belowTheRange", 40, 90},
                                           SizeCase{"aboveTheRange", 300, 280}, SizeCase{"theReset", 150, 150},
                                           SizeCase{"notFinite", std::numeric_limits<double>::quiet_NaN(), 150}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// The limits apply when a size is set, not when it is loaded. A stored 300 therefore comes back as
// 300, although the setter would have made it 280.
TEST(OverviewBoardSettings, aStoredSizeOutsideTheRangeIsUsedAsItIsUntilTheSliderWrites) {
    testing::StoreRig first;
    first.persistence.defaults->setValue(kOverviewThumbnailSizeKey, 300.0);
    first.persistence.defaults->setValue(kOverviewSortOrderKey, std::string("候補グループ順"));
    // A second store over the same environment reads the preferences written above, as a new
    // launch would.
    AppStore again(first.environment());
    EXPECT_EQ(again.navigation().state().overviewThumbnailSize, 300.0);
    EXPECT_EQ(again.navigation().state().overviewSortOrder, OverviewSortOrder::group);
}

}  // namespace
}  // namespace selvarin
