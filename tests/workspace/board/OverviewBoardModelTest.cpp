// What the overview board's screen says: titles and buttons by purpose, the
// reason photos cannot be opened (first match wins), the counts line, the
// size label, each tile's badge and AI line, and the lightbox's header and
// arrows at the ends.
#include "workspace/board/OverviewBoardModel.h"

#include "platform/PreferenceStore.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <string>

namespace selvarin {
namespace {

class BoardModel : public ::testing::Test {
protected:
    testing::StoreRig rig;
    OverviewBoardModel model{rig.store.board(), rig.store.navigation(), rig.store.core()};

    void open(int photos = 5) {
        rig.open(rig.makeProject("一覧", photos));
        rig.loop.runUntilIdle();
    }
    void build() {
        while (rig.overviewSnapshots->runNext()) {
        }
        rig.loop.runUntilIdle();
    }
};

TEST_F(BoardModel, theTwoBoardsHaveTheirTitlesAndCloseButtons) {
    open();
    rig.store.opening().setShowingStartBoard(true);
    rig.loop.runUntilIdle();
    EXPECT_EQ(model.title(), "一覧ボード");
    EXPECT_EQ(model.closeTitle(), "閉じる");
    EXPECT_FALSE(model.showsReviewControls());
    EXPECT_EQ(model.reasonText(), std::nullopt);
    rig.store.opening().setShowingStartBoard(false);
    rig.store.navigation().setShowingOverviewBoard(true);
    rig.loop.runUntilIdle();
    EXPECT_EQ(model.title(), "採否一覧");
    EXPECT_EQ(model.closeTitle(), "比較に戻る");
    EXPECT_TRUE(model.showsReviewControls());
    EXPECT_FALSE(model.aiFilterEnabled()) << "no cull session reaches the board yet";
}

TEST_F(BoardModel, theReasonLineTellsWhyPhotosCannotBeOpenedFirstMatchFirst) {
    open();
    rig.store.navigation().setShowingOverviewBoard(true);
    rig.loop.runUntilIdle();
    EXPECT_EQ(model.reasonText(), std::nullopt);
    rig.store.core().setStorageBusy(true);
    EXPECT_EQ(model.reasonText(), OverviewBoardModel::kPendingReason);
    rig.hooks.faceReviewBusy = true;
    EXPECT_EQ(model.reasonText(), OverviewBoardModel::kFaceBusyReason) << "face analysis wins";
    rig.hooks.faceReviewBusy = false;
    rig.store.core().setStorageBusy(false);
    rig.editWorkflow([](FocusWorkflowRecord& workflow) { workflow.singletonReview = true; });
    EXPECT_EQ(model.reasonText(), OverviewBoardModel::kInspectionReason);
}

TEST_F(BoardModel, theCountsCoverTheWholeProjectAndTheSizeLabelIsAWholeNumber) {
    EXPECT_EQ(model.countsText(), "全 0 ファイル · 採用 0 · 不採用 0 · 残り 0");
    open(5);
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    EXPECT_EQ(model.countsText(), "全 5 ファイル · 採用 1 · 不採用 0 · 残り 4");
    model.setThumbnailSize(163.6);
    EXPECT_EQ(model.thumbnailLabel(), "写真 164");
    model.resetThumbnailSize();
    EXPECT_EQ(model.thumbnailLabel(), "写真 150");
    model.chooseSortOrder(1);
    EXPECT_EQ(rig.store.navigation().state().overviewSortOrder, OverviewSortOrder::group);
    const auto stored = rig.persistence.defaults->value(kOverviewSortOrderKey);
    ASSERT_TRUE(stored && stored->ifString());
    EXPECT_EQ(*stored->ifString(), "候補グループ順");
}

struct TileCase {
    const char* name;
    ReviewState review;
    std::optional<DecisionOrigin> origin;
    std::optional<std::string> verdict;
    std::string status;
    OverviewReviewTone tone;
    std::optional<std::string> aiLine;
};
void PrintTo(const TileCase& c, std::ostream* os) { *os << c.name; }

class TileTexts : public BoardModel, public ::testing::WithParamInterface<TileCase> {};

TEST_P(TileTexts, showTheDecisionAndTheVerdict) {
    const TileCase& c = GetParam();
    OverviewBoardRow row;
    row.entry.assetID = platform::Uuid::random();
    row.entry.originalName = "DSC1.ARW";
    row.entry.groupTitle = "候補1";
    row.entry.review = c.review;
    row.entry.decisionOrigin = c.origin;
    if (c.verdict) row.choice = OverviewCullChoice{row.entry.shotID, *c.verdict, 2, "目が開いている"};
    const OverviewTileContent tile = model.tile(row);
    EXPECT_EQ(tile.status, c.status);
    EXPECT_EQ(tile.tone, c.tone);
    EXPECT_EQ(tile.aiLine, c.aiLine);
    EXPECT_EQ(tile.photoIdentifier, "overview.photo." + row.entry.assetID.text());
    EXPECT_EQ(tile.groupIdentifier, "overview.group." + row.entry.assetID.text());
    EXPECT_EQ(tile.thumbnailLabel, "DSC1.ARWを拡大");
    EXPECT_EQ(tile.backgroundLabel, "候補1を比較画面で開く");
}

INSTANTIATE_TEST_SUITE_P(
    OverviewTile, TileTexts,
    ::testing::Values(
        TileCase{"automaticKeep", ReviewState::keep, DecisionOrigin::singleton, std::nullopt, "自動採用",
                 OverviewReviewTone::keep, std::nullopt},
        TileCase{"manualKeep", ReviewState::keep, DecisionOrigin::manual, std::nullopt, "採用", OverviewReviewTone::keep,
                 std::nullopt},
        TileCase{"singletonReject", ReviewState::reject, DecisionOrigin::singleton, std::nullopt, "不採用",
                 OverviewReviewTone::reject, std::nullopt},
        TileCase{"hold", ReviewState::hold, std::nullopt, std::nullopt, "保留", OverviewReviewTone::hold, std::nullopt},
        TileCase{"unreviewed", ReviewState::unreviewed, std::nullopt, std::nullopt, "未判定",
                 OverviewReviewTone::unreviewed, std::nullopt},
        TileCase{"keepVerdict", ReviewState::unreviewed, std::nullopt, "keep", "未判定", OverviewReviewTone::unreviewed,
                 "AI #2・採用案：目が開いている"},
        TileCase{"rejectVerdict", ReviewState::unreviewed, std::nullopt, "reject", "未判定",
                 OverviewReviewTone::unreviewed, "AI #2・不採用案：目が開いている"},
        TileCase{"uncertainVerdict", ReviewState::unreviewed, std::nullopt, "uncertain", "未判定",
                 OverviewReviewTone::unreviewed, "AI #2・要確認：目が開いている"},
        TileCase{"preserveVerdict", ReviewState::unreviewed, std::nullopt, "preserve_existing", "未判定",
                 OverviewReviewTone::unreviewed, "AI #2・既存採否を保護：目が開いている"},
        TileCase{"anyOtherVerdict", ReviewState::unreviewed, std::nullopt, "maybe", "未判定",
                 OverviewReviewTone::unreviewed, "AI #2・既存採否を保護：目が開いている"}),
    [](const ::testing::TestParamInfo<TileCase>& info) { return std::string(info.param.name); });

TEST_F(BoardModel, intakeTilesAreNotButtonsAndReviewTilesOpenGroupsOnlyWhenAllowed) {
    open();
    rig.store.opening().setShowingStartBoard(true);
    rig.loop.runUntilIdle();
    build();
    const OverviewBoardRow row = rig.store.board().visibleRows().at(0);
    EXPECT_FALSE(model.tile(row).thumbnailButton);
    EXPECT_FALSE(model.tile(row).groupEnabled);
    model.inspect(row);
    EXPECT_FALSE(rig.store.board().state().lightbox) << "intake tiles do not react";

    rig.store.opening().setShowingStartBoard(false);
    rig.store.navigation().setShowingOverviewBoard(true);
    rig.loop.runUntilIdle();
    EXPECT_TRUE(model.tile(row).thumbnailButton);
    EXPECT_TRUE(model.tile(row).groupEnabled);
    rig.store.core().setStorageBusy(true);
    EXPECT_TRUE(model.tile(row).thumbnailButton) << "the lightbox still opens";
    EXPECT_FALSE(model.tile(row).groupEnabled);
}

TEST_F(BoardModel, theLightboxHeaderCountsAndItsArrowsStopAtTheEnds) {
    open(3);
    rig.store.navigation().setShowingOverviewBoard(true);
    rig.loop.runUntilIdle();
    build();
    const auto& rows = rig.store.board().visibleRows();
    model.inspect(rows[0]);
    OverviewLightboxContent content = model.lightbox();
    EXPECT_EQ(content.title, rows[0].entry.originalName);
    EXPECT_EQ(content.subtitle, rows[0].entry.groupTitle + " ・ 未判定 ・ 1 / 3");
    EXPECT_FALSE(content.previousEnabled);
    EXPECT_TRUE(content.nextEnabled);
    EXPECT_FALSE(content.request) << "no photo folder is open in this store";
    rig.store.board().moveLightbox(1);
    rig.store.board().moveLightbox(1);
    content = model.lightbox();
    EXPECT_EQ(content.subtitle, rows[2].entry.groupTitle + " ・ 未判定 ・ 3 / 3");
    EXPECT_TRUE(content.previousEnabled);
    EXPECT_FALSE(content.nextEnabled);

    // A selection no longer among the rows: "写真", position 1, both arrows off.
    rig.store.board().openLightbox(platform::Uuid::random());
    content = model.lightbox();
    EXPECT_EQ(content.title, "写真");
    EXPECT_EQ(content.subtitle, " ・  ・ 1 / 3");
    EXPECT_FALSE(content.previousEnabled);
    EXPECT_FALSE(content.nextEnabled);
}

TEST_F(BoardModel, theEmptyStateShowsOnlyOnceTheBuildIsDone) {
    open(8);  // two groups of four: no single photo
    rig.store.navigation().setShowingOverviewBoard(true);
    rig.loop.runUntilIdle();
    model.chooseCategory("1枚選別");
    EXPECT_FALSE(model.showsEmptyState()) << "not while loading";
    build();
    EXPECT_TRUE(model.showsEmptyState());
    rig.store.board().resetFilters();
    build();
    EXPECT_FALSE(model.showsEmptyState());
    EXPECT_EQ(model.category(), "すべて");
}

}  // namespace
}  // namespace selvarin
