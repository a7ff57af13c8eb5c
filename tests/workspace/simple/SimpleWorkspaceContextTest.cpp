// Continuing the remaining review and opening the review overview and help,
// through a real store: where each situation lands, what the activity line
// says, and when nothing moves.
#include "workspace/simple/SimpleWorkspaceContext.h"

#include "store/ComparisonWorkflowRig.h"
#include "store/inspection/InspectionRig.h"
#include "store/inspection/InspectionReview.h"
#include "workspace/simple/SimpleWorkspaceRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using testing::SimpleWorkspaceRig;

// The page of the store's comparison pages that holds `assetID`.
std::optional<WorkflowQueue::Page> pageHolding(AppStore& store, const platform::Uuid& assetID) {
    // The page is returned as a copy, so a caller can go on using it after the store has rebuilt
    // its pages. nullopt means that no comparison page holds the photo, as for one that belongs to
    // no group.
    for (const auto& page : store.paging().comparisonPages())
        if (std::find(page.assetIDs.begin(), page.assetIDs.end(), assetID) != page.assetIDs.end()) return page;
    return std::nullopt;
}

// One situation for continuing the review: how to reach it, what the activity line must say
// afterwards and what else must have moved or stayed.
struct ContinueCase {
    std::string name;
    friend void PrintTo(const ContinueCase& c, std::ostream* os) { *os << c.name; }
    // The setup opens the project itself, with the size it needs. The shared test body opens none,
    // because one case is about having no project.
    std::function<void(SimpleWorkspaceRig&)> setup;
    std::string activity;
    // What the view shows afterwards, checked against the rig.
    std::function<void(SimpleWorkspaceRig&)> check;
};

// The check was opened over the pending single shots on the fifth photo's shot.
void checkStartedOnThePendingSingle(SimpleWorkspaceRig& r) {
    const FocusWorkflowRecord workflow = r.rig.store.core().workflow();
    EXPECT_TRUE(workflow.singletonReview);
    // The next line dereferences the session, so this must be a fatal check. It returns from this
    // helper only; the calling test goes on.
    ASSERT_TRUE(workflow.inspectionSession);
    // Photo indexes start at zero, so asset(4) is the fifth photo, the single shot of a project
    // opened with five.
    EXPECT_EQ(workflow.inspectionSession->selectedShotID, r.asset(4).shotID);
}

class ContinueRemainingReview : public ::testing::TestWithParam<ContinueCase> {};

// The setup brings the rig into the situation, the call continues from there, and the loop then
// runs until idle so that work posted to it is finished before the activity line and the view are
// read.
TEST_P(ContinueRemainingReview, landsWhereTheRemainingPhotosAre) {
    SimpleWorkspaceRig r;
    GetParam().setup(r);
    r.context.continueRemainingReview();
    r.rig.loop.runUntilIdle();
    EXPECT_EQ(r.activity(), GetParam().activity);
    GetParam().check(r);
}

void boardOpenWith(SimpleWorkspaceRig& r, BrowseReview review) {
    // The board must be up and also carry the right filter. The filter can be left over from
    // earlier, so checking it alone would not show that the board opened.
    EXPECT_TRUE(r.rig.store.navigation().state().showingOverviewBoard);
    EXPECT_EQ(r.rig.store.browse().state().overviewBrowse.metadata.review, review);
}

// Together the cases show the order of choices. Staged decisions stop everything; with nothing
// left the overview opens; otherwise a comparison page with undecided photos comes first, then the
// pending single shots, and the unreviewed list is the last resort. In the check the single shots
// go before the pages.
INSTANTIATE_TEST_SUITE_P(
    SimpleWorkspace, ContinueRemainingReview,
    ::testing::Values(
        ContinueCase{"stagedChoicesStay",
                     [](SimpleWorkspaceRig& r) {
                         r.openProject();
                         // Photo 0 is staged as a keep and photo 1 as a reject. Neither is saved,
                         // and moving elsewhere could lose them, so continuing must leave them as
                         // they are.
                         r.stage({0}, {1});
                     },
                     SimpleWorkspaceContext::kStagedChoices,
                     [](SimpleWorkspaceRig& r) {
                         EXPECT_FALSE(r.rig.store.navigation().state().showingOverviewBoard);
                         EXPECT_EQ(r.rig.store.core().view().viewPendingKeepIDs, r.ids({0}));  // nothing discarded
                     }},
        ContinueCase{"stagedChoicesWithUnconfirmedSave",
                     [](SimpleWorkspaceRig& r) {
                         r.openProject();
                         r.stage({0}, {});
                         // Adds an unconfirmed save to a staged choice. The result is the same,
                         // nothing moves, but the activity line has a text of its own for this.
                         r.unconfirmedSave();
                     },
                     SimpleWorkspaceContext::kStagedChoicesUnconfirmed,
                     [](SimpleWorkspaceRig& r) { EXPECT_FALSE(r.rig.store.navigation().state().showingOverviewBoard); }},
        ContinueCase{"everythingDecidedOpensTheUnfilteredOverview",
                     [](SimpleWorkspaceRig& r) {
                         r.openProject();
                         // The default project has six photos, so this decides all of them and
                         // leaves nothing to continue with.
                         r.decideAll(6, ReviewState::keep);
                         // An earlier camera filter of the board goes.
                         BrowsePresetValue filtered;
                         filtered.metadata.camera = "ILCE-7M3";
                         filtered.metadata.review = BrowseReview::reject;
                         r.rig.store.browse().setOverviewBrowse(filtered);
                     },
                     SimpleWorkspaceContext::kAllDecided,
                     [](SimpleWorkspaceRig& r) {
                         boardOpenWith(r, BrowseReview::all);
                         EXPECT_EQ(r.rig.store.browse().state().overviewBrowse.metadata.camera, std::nullopt);
                     }},
        ContinueCase{"thePageOnScreenStillPending",
                     [](SimpleWorkspaceRig& r) { r.openProject(); },
                     SimpleWorkspaceContext::kResumedComparison,
                     [](SimpleWorkspaceRig& r) {
                         // The page is looked up from photo 0 and not assumed by number, so the
                         // check does not depend on how the store cuts its pages.
                         const auto page = pageHolding(r.rig.store, r.id(0));
                         ASSERT_TRUE(page);
                         EXPECT_EQ(r.rig.store.core().view().selectedGroupID, page->groupID);
                         EXPECT_FALSE(r.rig.store.navigation().state().showingAutoKeptSingletonGroups);
                     }},
        ContinueCase{"anEarlierPageWhenTheOneOnScreenIsDone",
                     [](SimpleWorkspaceRig& r) {
                         r.openProject();
                         std::map<int, ReviewState> decided;
                         // Photos 1 to 5 are rejected and photo 0 stays undecided, so exactly one
                         // photo is left to find.
                         for (int i = 1; i < 6; ++i) decided[i] = ReviewState::reject;
                         r.decide(decided);
                         const auto last = pageHolding(r.rig.store, r.id(5));
                         ASSERT_TRUE(last);
                         // Puts the page of photo 5, which is already decided, on screen.
                         // Continuing then has to go back to photo 0 and cannot just stay where it
                         // is.
                         ASSERT_TRUE(r.rig.store.comparison().showComparisonPage(*last));
                     },
                     SimpleWorkspaceContext::kResumedComparison,
                     [](SimpleWorkspaceRig& r) {
                         const auto& shown = r.rig.store.core().view().selectedAssetIDs;
                         EXPECT_NE(std::find(shown.begin(), shown.end(), r.id(0)), shown.end());
                     }},
        ContinueCase{"heldPhotosCountAsUndecided",
                     [](SimpleWorkspaceRig& r) {
                         r.openProject();
                         r.decideAll(6, ReviewState::keep);
                         // Everything is kept first and photo 4 is then changed to hold. It is the
                         // only reason for anything to be left, so landing on it proves that a
                         // hold counts as undecided.
                         r.decide({{4, ReviewState::hold}});
                     },
                     SimpleWorkspaceContext::kResumedComparison,
                     [](SimpleWorkspaceRig& r) {
                         const auto& shown = r.rig.store.core().view().selectedAssetIDs;
                         EXPECT_NE(std::find(shown.begin(), shown.end(), r.id(4)), shown.end());
                     }},
        ContinueCase{"pagesDoneSinglesLeftStartsTheCheck",
                     [](SimpleWorkspaceRig& r) {
                         r.openProject(5);  // a group of four and a single shot
                         // Decides photos 0 to 3, the whole group, and leaves photo 4. With no
                         // page left to compare, continuing has to start the check by itself.
                         r.decideAll(4, ReviewState::keep);
                     },
                     SimpleWorkspaceContext::kComparisonDone,
                     [](SimpleWorkspaceRig& r) {
                         checkStartedOnThePendingSingle(r);
                         EXPECT_TRUE(r.rig.store.navigation().state().showingAutoKeptSingletonGroups);
                     }},
        ContinueCase{"inTheCheckSinglesComeFirst",
                     [](SimpleWorkspaceRig& r) {
                         r.openProject(5);
                         // Nothing is decided here, so the group of four is pending as well. Since
                         // the check is already on, the single shot is still taken first, and the
                         // text is the one for resumed singles.
                         r.singleShot();
                     },
                     SimpleWorkspaceContext::kResumedSingles, checkStartedOnThePendingSingle},
        ContinueCase{"onlyPhotosOutsidePagesAndSinglesOpenTheUnreviewedList",
                     [](SimpleWorkspaceRig& r) {
                         r.openProject(5);
                         r.decideAll(4, ReviewState::keep);
                         // The fifth photo leaves its group: neither a comparison page nor the check holds it.
                         ProjectRecord changed = *r.rig.store.core().project();
                         // The ID is copied before the groups are edited. The photo itself stays
                         // in the project's assets and only loses its place in a group.
                         const platform::Uuid single = changed.assets[4].id;
                         for (GroupRecord& group : changed.groups) std::erase(group.assetIDs, single);
                         // The single shot was alone in its group, which is now empty and has to
                         // go too.
                         std::erase_if(changed.groups, [](const GroupRecord& g) { return g.assetIDs.empty(); });
                         // The edits so far were made on a copy of the project; only this call
                         // puts them into the store.
                         AppStoreTestAccess::setProject(r.rig.store, changed);
                         // Confirms the situation before continuing. If the shot were still
                         // pending in the check, the check would start and this case would test
                         // something else.
                         ASSERT_TRUE(r.rig.store.inspection().inspectionPendingShots().empty());
                     },
                     SimpleWorkspaceContext::kOnlyOthersLeft,
                     [](SimpleWorkspaceRig& r) { boardOpenWith(r, BrowseReview::unreviewed); }},
        ContinueCase{"silentWhileASheetTakesTheKeys",
                     [](SimpleWorkspaceRig& r) {
                         r.openProject();
                         r.rig.store.commands().setShowingSaveHealth(true);
                         // A known text is put on the activity line first. Finding it unchanged
                         // afterwards shows that continuing said nothing at all.
                         r.rig.store.core().setActivity("前の表示");
                     },
                     "前の表示",
                     [](SimpleWorkspaceRig& r) { EXPECT_FALSE(r.rig.store.navigation().state().showingOverviewBoard); }},
        ContinueCase{"silentDuringAFaceAnalysis",
                     [](SimpleWorkspaceRig& r) {
                         r.openProject();
                         // Only the busy hook is set and no sheet is open, so the running analysis
                         // alone has to keep continuing silent.
                         r.rig.hooks.faceReviewBusy = true;
                         r.rig.store.core().setActivity("前の表示");
                     },
                     "前の表示", [](SimpleWorkspaceRig&) {}},
        ContinueCase{"silentWithoutAProject", [](SimpleWorkspaceRig&) {}, "",
                     [](SimpleWorkspaceRig& r) { EXPECT_FALSE(r.rig.store.navigation().state().showingOverviewBoard); }}),
    [](const auto& info) { return info.param.name; });

// Each obstacle is set, checked and cleared before the next one, so each is shown to block the
// overview without help from another.
TEST(SimpleWorkspaceOverview, opensOnlyWhenNothingIsInTheWay) {
    SimpleWorkspaceRig r;
    r.context.openReviewOverview(BrowseReview::all);
    EXPECT_FALSE(r.rig.store.navigation().state().showingOverviewBoard) << "no project";
    r.openProject();
    r.modalUp = true;
    EXPECT_FALSE(r.context.canShowReviewOverview());
    // Calls the action itself and not just the query, to show that openReviewOverview applies the
    // same rule and does not rely on its caller to ask first.
    r.context.openReviewOverview(BrowseReview::keep);
    EXPECT_FALSE(r.rig.store.navigation().state().showingOverviewBoard) << "a modal window";
    r.modalUp = false;
    r.session.setShowingSettings(true);
    EXPECT_FALSE(r.context.canShowReviewOverview());
    r.session.setShowingSettings(false);
    r.rig.store.navigation().setShowingFinishCheck(true);
    EXPECT_FALSE(r.context.canShowReviewOverview());
    r.rig.store.navigation().setShowingFinishCheck(false);
    // With every obstacle cleared the same request goes through, and the board takes the requested
    // filter.
    r.context.openReviewOverview(BrowseReview::keep);
    boardOpenWith(r, BrowseReview::keep);
    // The board being up does not keep it from opening again (the command toggles it).
    EXPECT_TRUE(r.context.canShowReviewOverview());
}

// No project is opened in this test: help does not need one, and only the modal window decides.
TEST(SimpleWorkspaceOverview, helpOpensOnItsTopicOnlyWhenItMay) {
    SimpleWorkspaceRig r;
    r.modalUp = true;
    r.context.openHelp(HelpTopic::grouping);
    EXPECT_FALSE(r.rig.store.commands().state().showingHelpCenter);
    r.modalUp = false;
    // Uses another topic than the refused request, so the final check also shows that the refused
    // topic was not kept for later.
    r.context.openHelp(HelpTopic::recovery);
    EXPECT_TRUE(r.rig.store.commands().state().showingHelpCenter);
    EXPECT_EQ(r.rig.store.commands().state().helpInitialTopic, HelpTopic::recovery);
}

// The check refuses to start when its resume position cannot be saved: the
// activity line keeps the check's own word and nothing else moves.
TEST(ContinueRemainingReviewRefused, aRefusedStartSaysOnlyItsOwnWord) {
    // The test keeps its own pointer to the preferences it hands to the store, so it can make
    // writes fail at a moment of its choosing.
    const auto preferences = std::make_shared<testing::FailingViewPreferences>();
    SimpleWorkspaceRig r([&](AppStore::Environment& environment) { environment.persistence.defaults = preferences; });
    r.openProject(5);
    r.decideAll(4, ReviewState::keep);
    // Makes sure there is a single shot to start the check on. Otherwise the check could be absent
    // for that reason and not because its start was refused.
    ASSERT_FALSE(r.rig.store.inspection().inspectionPendingShots().empty());
    // Switched on only now, so that opening the project and saving the decisions run with working
    // preferences and just the start of the check fails.
    preferences->failViewWrites = true;
    r.context.continueRemainingReview();
    r.rig.loop.runUntilIdle();
    EXPECT_EQ(r.activity(), InspectionReview::kResumeNotSavedText);
    EXPECT_FALSE(r.rig.store.core().workflow().singletonReview);
    EXPECT_FALSE(r.rig.store.navigation().state().showingAutoKeptSingletonGroups);
}

// Only a check under way takes a new page size; without one the workflow
// only remembers it.
TEST(SimpleWorkspaceCheckPages, onlyACheckUnderWayTakesTheSize) {
    testing::InspectionRig r;
    ShellSession session{r.store().core(), r.store().commands(), r.store().keepCopyControls(),
                         r.rig.persistence.defaults.get(), r.rig.loop};
    // The context is put together by hand because the inspection rig brings a store with several
    // single shots but no simple workspace context.
    SimpleWorkspaceContext context{SimpleWorkspaceContextSlices::of(WorkspaceSlices::of(r.store())), session,
                                   SimpleWorkspaceSeams{}};
    // Returns false before the check starts, which tells the caller that no page was changed.
    EXPECT_FALSE(context.resizeInspectionBatch(4));
    ASSERT_TRUE(r.inspection().startInspection(true, r.singleShots[7]));
    // During a check the new size takes effect at once: the current page is cut to two shots and
    // the workflow's stored size follows.
    ASSERT_TRUE(context.resizeInspectionBatch(2));
    EXPECT_EQ(r.currentBatch()->shotIDs.size(), 2u);
    EXPECT_EQ(r.workflow().singletonBatchSize, 2);
}

}  // namespace
}  // namespace selvarin
