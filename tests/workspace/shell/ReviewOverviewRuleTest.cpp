// The one rule of every entrance to the overview board: each screen or run
// that holds the window refuses it, the board itself does not; the review
// overview opens with every earlier filter cleared but the review state, the
// plain board as it was left.
#include "workspace/shell/ReviewOverviewRule.h"

#include "model/BrowsePreset.h"
#include "store/StoreTestRig.h"
#include "store/browse/BrowseSettings.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

// One thing that can occupy the window. The name also becomes the last part of the generated test
// name, so it must be unique in the list and hold only letters, digits and underscores.
struct BlockingCase {
    const char* name;
    std::function<void(testing::StoreRig&)> arrange;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name,
// not as a dump of the bytes of the struct.
void PrintTo(const BlockingCase& c, std::ostream* out) { *out << c.name; }

class ReviewOverviewBlocked : public ::testing::TestWithParam<BlockingCase> {};

TEST_P(ReviewOverviewBlocked, NoEntranceOpensTheBoard) {
    testing::StoreRig rig;
    rig.open(rig.makeProject("一覧"));
    // The slices are made once, before the case is arranged, and asked again afterwards. The rule
    // therefore has to read the store's current state through them; a snapshot taken here would
    // still allow the board.
    const ReviewOverviewSlices store = ReviewOverviewSlices::of(WorkspaceSlices::of(rig.store));
    // With a project open and nothing else up the rule allows the board, so the refusals below can
    // only come from what the case arranges.
    ASSERT_TRUE(reviewOverviewAllowed(store, false));
    GetParam().arrange(rig);
    EXPECT_FALSE(reviewOverviewAllowed(store, false));
    EXPECT_FALSE(openReviewOverview(store, BrowseReview::all, false));
    EXPECT_FALSE(showOverviewBoard(store, false));
    // A false result is not enough: a refused entrance must also leave the board's flag untouched.
    EXPECT_FALSE(rig.store.navigation().state().showingOverviewBoard);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ReviewOverviewBlocked,
    ::testing::Values(
        BlockingCase{"settings", [](testing::StoreRig& r) { r.store.commands().setShowingSettings(true); }},
        BlockingCase{"helpCentre", [](testing::StoreRig& r) { r.store.commands().setShowingHelpCenter(true); }},
        BlockingCase{"lightroomSettings",
                     [](testing::StoreRig& r) { r.store.commands().setShowingLightroomSettings(true); }},
        BlockingCase{"finishCheck", [](testing::StoreRig& r) { r.store.navigation().setShowingFinishCheck(true); }},
        BlockingCase{"startBoard", [](testing::StoreRig& r) { r.store.opening().setShowingStartBoard(true); }},
        BlockingCase{"fileOperation", [](testing::StoreRig& r) { r.store.core().setFileOperationRunning(true); }}),
    [](const ::testing::TestParamInfo<BlockingCase>& info) { return std::string(info.param.name); });

TEST(ReviewOverviewRule, AModalWindowRefusesAndTheBoardItselfDoesNot) {
    testing::StoreRig rig;
    rig.open(rig.makeProject("一覧"));
    const ReviewOverviewSlices store = ReviewOverviewSlices::of(WorkspaceSlices::of(rig.store));
    // The second argument alone causes this refusal, since no screen is up and no run is going.
    EXPECT_FALSE(reviewOverviewAllowed(store, true));
    ASSERT_TRUE(showOverviewBoard(store, false));
    EXPECT_TRUE(reviewOverviewAllowed(store, false)) << "the board up still lets the command close it";
}

TEST(ReviewOverviewRule, TheReviewOverviewClearsEveryEarlierFilterButTheReviewState) {
    testing::StoreRig rig;
    rig.open(rig.makeProject("一覧"));
    const ReviewOverviewSlices store = ReviewOverviewSlices::of(WorkspaceSlices::of(rig.store));
    BrowsePresetValue filtered;
    // Two fields are set so that both effects show: the camera must be cleared, and the review
    // state must change from keep to unreviewed.
    filtered.metadata.camera = "ILCE-7M4";
    filtered.metadata.review = BrowseReview::keep;
    rig.store.browse().setOverviewBrowse(filtered);

    ASSERT_TRUE(openReviewOverview(store, BrowseReview::unreviewed, false));
    // Everything except the review state stays at its default, and the whole value is compared, so
    // any other filter that survived the opening would fail here.
    BrowsePresetValue expected;
    expected.metadata.review = BrowseReview::unreviewed;
    EXPECT_EQ(rig.store.browse().state().overviewBrowse, expected);
    EXPECT_TRUE(rig.store.navigation().state().showingOverviewBoard);

    // The plain board keeps what it was filtered by.
    rig.store.navigation().setShowingOverviewBoard(false);
    // Opening the review overview replaced this filter, so it is set again, with the board down,
    // before the plain entrance is tried.
    rig.store.browse().setOverviewBrowse(filtered);
    ASSERT_TRUE(showOverviewBoard(store, false));
    EXPECT_EQ(rig.store.browse().state().overviewBrowse, filtered);
}

}  // namespace
}  // namespace selvarin
