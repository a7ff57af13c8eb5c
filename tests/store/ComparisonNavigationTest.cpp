// Paging through the comparison pages: the adjacent page, the page status,
// the end of the pages, and a page change that puts everything back when the
// view position cannot be saved.
#include "store/ComparisonWorkflowRig.h"

#include "store/core/InspectionCoordinator.h"

#include <gtest/gtest.h>

namespace selvarin::testing {
namespace {

// Group 0: ten single-file shots (photos 0-9); group 1: three (10-12); group 2: one shot (13).
WorkflowRig tenThreeOne() {
    // Photo numbers run on across the groups. With pages of four, group 0 gives pages of 4, 4 and
    // 2 photos, group 1 one page of three, and the single-shot group none.
    return WorkflowRig({GroupShots(10, ShotFiles{"jpg"}), GroupShots(3, ShotFiles{"jpg"}), {{"jpg"}}});
}

// Paging walks the pages of a group and then goes on to the first page of the next. Where no page
// follows, adjacentPage comes back empty and moveComparisonPage stays put and reports the shots
// still open.
TEST(ComparisonNavigation, pagesStepAcrossGroupsAndStopAtTheEnds) {
    WorkflowRig rig = tenThreeOne();
    rig.pageSize(4);
    EXPECT_EQ(rig.view().selectedAssetIDs, rig.list({0, 1, 2, 3}));
    EXPECT_FALSE(rig.s().comparison().adjacentPage(-1));
    rig.s().comparison().moveComparisonPage(-1);
    // None of the shots is decided yet, so the count is 10 + 3 + 1 = 14, the single-shot group
    // included.
    EXPECT_EQ(rig.activity(), "表示の終端です。未判定・保留 14ショット");

    rig.s().comparison().moveComparisonPage(1);
    rig.s().comparison().moveComparisonPage(1);
    EXPECT_EQ(rig.view().selectedAssetIDs, rig.list({8, 9}));
    EXPECT_EQ(rig.s().comparison().comparisonPageStatus(), (ComparisonPageStatus{3, 3, 2, 10, 0}));
    rig.s().comparison().moveComparisonPage(1);  // the first page of the next group
    EXPECT_EQ(rig.view().selectedGroupID, rig.group(1).id);
    EXPECT_EQ(rig.view().selectedAssetIDs, rig.list({10, 11, 12}));
    EXPECT_FALSE(rig.s().comparison().adjacentPage(1));  // the single-shot group has no comparison page
    EXPECT_EQ(rig.s().core().open().localResume->groupID, rig.group(1).id);
    EXPECT_EQ(rig.storedView()->visibleAssetIDs, rig.list({10, 11, 12}));
}

TEST(ComparisonNavigation, pageNumbersAndStatusWorkOnTheCurrentGroup) {
    WorkflowRig rig = tenThreeOne();
    rig.pageSize(4);
    rig.s().comparison().showComparisonPageNumber(2);
    // Page 2 of 3 shows 4 of 10 photos; two pages of four cover 8, which leaves 2 for later.
    EXPECT_EQ(rig.s().comparison().comparisonPageStatus(), (ComparisonPageStatus{2, 3, 4, 10, 2}));
    // Page numbers start at 1 and this group has three pages, so 0 and 4 are both out of range and
    // leave page 2 on show.
    rig.s().comparison().showComparisonPageNumber(0);
    rig.s().comparison().showComparisonPageNumber(4);
    EXPECT_EQ(rig.view().selectedAssetIDs, rig.list({4, 5, 6, 7}));
    // Page 1 exists, so staying on page 2 now is due to the busy storage.
    rig.s().core().setStorageBusy(true);
    rig.s().comparison().showComparisonPageNumber(1);
    EXPECT_EQ(rig.view().selectedAssetIDs, rig.list({4, 5, 6, 7}));
}

TEST(ComparisonNavigation, pageSizesFollowTheSecondDisplay) {
    WorkflowRig rig = tenThreeOne();
    EXPECT_EQ(rig.s().comparison().comparisonCountChoices(), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
    EXPECT_FALSE(rig.s().comparison().supportsExtendedComparison());
    FocusWorkflowRecord workflow = rig.s().core().workflow();
    workflow.destination = LoupeDestination::secondaryDisplay;
    rig.s().core().setLocalWorkflow(workflow);
    // The extra page sizes are expected once the workflow asks for the second display and the
    // loupe output is present, so the test sets both before it checks.
    rig.loupe.output = true;
    EXPECT_TRUE(rig.s().comparison().supportsExtendedComparison());
    EXPECT_EQ(rig.s().comparison().comparisonCountChoices().size(), 13u);
    EXPECT_EQ(rig.s().comparison().comparisonGroupPages().front().assetIDs.size(), 10u);
}

// A staged choice that has not been confirmed blocks a page change. While a save is unconfirmed
// the block is the same, but the text no longer offers Enter to save and asks for the saved result
// to be checked instead.
TEST(ComparisonNavigation, stagedChoicesHoldThePageWithEitherText) {
    WorkflowRig rig = tenThreeOne();
    rig.pageSize(4);
    rig.s().staged().changeExplicitDecisionMode(true, false);
    rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(0));
    const auto page = *rig.s().comparison().adjacentPage(1);
    EXPECT_FALSE(rig.s().comparison().showComparisonPage(page));
    EXPECT_EQ(rig.activity(), "未確定の採否があります。Enterで保存して次へ／Escで未確定の選択を取り消せます");
    rig.s().core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), rig.project().projectID);
    EXPECT_FALSE(rig.s().comparison().showComparisonPage(page));
    EXPECT_EQ(rig.activity(),
              "保存済みの結果を確認してください。Escで未確定の表示だけを取り消し、同じ案件を開き直せます");
    EXPECT_EQ(rig.view().selectedAssetIDs, rig.list({0, 1, 2, 3}));
}

// --- A page change whose view position cannot be saved -----------------------------

struct RollbackCase {
    std::string name;
    // arrange runs first, and target is worked out on the arranged rig, because the adjacent page
    // depends on the page on show by then.
    std::function<void(WorkflowRig&)> arrange;
    std::function<WorkflowQueue::Page(WorkflowRig&)> target;
};

std::ostream& operator<<(std::ostream& out, const RollbackCase& c) { return out << c.name; }

// Gathers view, staging, workflow and navigation values so that the state before and after a
// failed page change can be compared in one step. A value left out here is not covered by that
// comparison.
struct Snapshot {
    std::optional<platform::Uuid> group;
    std::vector<platform::Uuid> shown;
    bool explicitMode, batchMode, rejectAll;
    std::optional<platform::Uuid> instantReturn;
    std::vector<ExplicitDecisionDraft> undo, redo;
    std::optional<FocusWorkflowRecord> localWorkflow;
    std::set<platform::Uuid> sidebar;
    bool finished;

    static Snapshot of(WorkflowRig& rig) {
        const auto& v = rig.view();
        // Members are filled by position, so the order must follow the declarations above; the
        // three neighbouring bools would compile in any order.
        return {v.selectedGroupID, v.selectedAssetIDs, v.viewExplicitBatchMode, v.viewBatchMode,
                v.viewPendingRejectAll, v.viewInstantReturnGroupID, rig.s().staged().state().explicitDraftUndo,
                rig.s().staged().state().explicitDraftRedo, rig.s().core().open().localWorkflow,
                rig.s().navigation().state().sidebarSelectedGroupIDs, rig.s().navigation().state().comparisonFinished};
    }
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

class PageRollback : public ::testing::TestWithParam<RollbackCase> {};

// With view writes failing, the change must return false and leave the state equal to the
// snapshot. The same target is then shown with writes working, which proves that the failure left
// nothing behind that blocks a retry.
TEST_P(PageRollback, aFailedViewSavePutsBackEveryValueTheChangeTouched) {
    WorkflowRig rig = tenThreeOne();
    rig.pageSize(4);
    GetParam().arrange(rig);
    const WorkflowQueue::Page target = GetParam().target(rig);
    const Snapshot before = Snapshot::of(rig);
    const auto presented = rig.s().core().presentation().presentation;

    rig.preferences->failViewWrites = true;
    EXPECT_FALSE(rig.s().comparison().showComparisonPage(target));
    EXPECT_EQ(Snapshot::of(rig), before);
    EXPECT_EQ(rig.s().core().presentation().presentation, presented);
    EXPECT_EQ(rig.activity(), "再開位置を保存できません。元の表示を維持しています");
    EXPECT_EQ(rig.s().core().viewSaveState(), ViewSaveState::failed);

    // Once the view can be saved again the same change goes through.
    rig.preferences->failViewWrites = false;
    EXPECT_TRUE(rig.s().comparison().showComparisonPage(target));
    EXPECT_EQ(rig.view().selectedAssetIDs, target.assetIDs);
    EXPECT_EQ(rig.storedView()->visibleAssetIDs, target.assetIDs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageRollback,
    ::testing::Values(
        RollbackCase{"nextPageOfTheGroup", [](WorkflowRig&) {},
                     [](WorkflowRig& r) { return *r.s().comparison().adjacentPage(1); }},
        RollbackCase{"anotherGroupLeavingAutomaticExplicitMode",
                     [](WorkflowRig& r) {
                         // Staging the same choice twice leaves nothing staged, so the page change
                         // is not held back, while the automatic mode and its return group remain
                         // as state to be put back.
                         r.s().staged().stageExplicitDecision(ReviewState::keep, r.id(1));  // switches on automatically
                         r.s().staged().stageExplicitDecision(ReviewState::keep, r.id(1));  // and unstages again
                         ASSERT_EQ(r.view().viewInstantReturnGroupID, r.group(0).id);
                     },
                     [](WorkflowRig& r) { return WorkflowQueue::Page{r.group(1).id, r.list({10, 11, 12})}; }},
        RollbackCase{"leavingTheSingleShotInspection",
                     [](WorkflowRig& r) {
                         // Leaving the inspection clears singletonReview and copies the loupe
                         // positions into the workflow, so a failed save must put back the whole
                         // local workflow.
                         FocusWorkflowRecord workflow = r.s().core().workflow();
                         workflow.singletonReview = true;
                         r.s().core().setLocalWorkflow(workflow);
                         r.s().core().inspectionCoordinator().positions[r.asset(0).shotID] =
                             IndependentLoupePosition{"f", {0.5, 0.5}, true, IndependentLoupePosition::kManualSource};
                     },
                     [](WorkflowRig& r) { return WorkflowQueue::Page{r.group(1).id, r.list({10, 11, 12})}; }},
        RollbackCase{"afterTheLastBatchPage",
                     [](WorkflowRig& r) {
                         // Batch mode, the finished flag and the reserved rejection are set before
                         // the snapshot, so losing one of them in the failed change would show.
                         AppStoreTestAccess::setViewBatchMode(r.s().core(), true);
                         r.s().navigation().setComparisonFinished(true);
                         r.s().staged().reserveBatchRejectAll();
                     },
                     [](WorkflowRig& r) { return *r.s().comparison().adjacentPage(1); }}),
    [](const auto& info) { return info.param.name; });

// The loupe position starts in the coordinator and must be found under the same shot ID in the
// workflow after the page change, so it outlives the inspection.
TEST(ComparisonNavigation, leavingTheInspectionKeepsItsLoupePositionsInTheWorkflow) {
    WorkflowRig rig = tenThreeOne();
    FocusWorkflowRecord workflow = rig.s().core().workflow();
    workflow.singletonReview = true;
    rig.s().core().setLocalWorkflow(workflow);
    const IndependentLoupePosition position{"f", {0.25, 0.75}, true, IndependentLoupePosition::kManualSource};
    rig.s().core().inspectionCoordinator().positions[rig.asset(0).shotID] = position;
    ASSERT_TRUE(rig.s().comparison().showComparisonPage({rig.group(1).id, rig.list({10, 11, 12})}));
    EXPECT_FALSE(rig.s().core().workflow().singletonReview);
    EXPECT_EQ(rig.s().core().workflow().positions.at(rig.asset(0).shotID), position);
}

// The next step depends on what is still undecided: the comparison group comes first, then the
// single shot, and with nothing left the session is complete.
TEST(ComparisonNavigation, theEndOfASessionRoutesToWhatIsLeft) {
    WorkflowRig rig({{{"jpg"}, {"jpg"}}, {{"jpg"}}});
    EXPECT_EQ(rig.s().comparison().completionNextAction().kind, CompletionNextAction::Kind::pendingComparison);
    // Photos 0 and 1 make up the comparison group. With both decided, only photo 2 in the
    // single-shot group is open, which gives the count of 1.
    rig.arrange({{0, {ReviewState::keep, DecisionOrigin::manual, true}},
                 {1, {ReviewState::reject, DecisionOrigin::manual, true}}});
    EXPECT_EQ(rig.s().comparison().completionNextAction(),
              (CompletionNextAction{CompletionNextAction::Kind::pendingSingleShots, 1}));
    rig.arrange({{2, {ReviewState::keep, DecisionOrigin::manual, true}}});
    EXPECT_EQ(rig.s().comparison().completionNextAction().kind, CompletionNextAction::Kind::complete);
    rig.s().comparison().routeAfterSelectionSessionCompletion();
    EXPECT_TRUE(rig.s().comparison().state().showingSelectionCompletion);
    EXPECT_EQ(rig.activity(), "写真の選別がすべて完了しました");
}

}  // namespace
}  // namespace selvarin::testing
