#include "store/DecisionFixtures.h"

#include "storage/failures/StorageFailure.h"
#include "store/core/InspectionCoordinator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::DecisionCase;

class UndoRedoRoundTrip : public testing::DecisionFixture, public ::testing::TestWithParam<DecisionCase> {};

TEST_P(UndoRedoRoundTrip, undoPutsTheDecisionsAndPageBackAndRedoGivesTheSameRecords) {
    const DecisionCase& c = GetParam();
    if (c.arrange) c.arrange(*this);
    const ProjectRecord before = project();
    const auto groupBefore = rig.store.core().view().selectedGroupID;
    const auto pageBefore = rig.store.core().view().selectedAssetIDs;
    c.act(*this);
    const ProjectRecord decided = project();
    const ProjectV12Record decidedHistory = history();
    const auto groupAfter = rig.store.core().view().selectedGroupID;
    const auto pageAfter = rig.store.core().view().selectedAssetIDs;

    rig.store.decisions().undoReview();
    EXPECT_EQ(project().revision, decided.revision + 1);
    EXPECT_EQ(activity(), "取り消し: " + c.label);
    // The plain form gives back an absent origin as legacyUnknown and an absent flag as false.
    ProjectRecord expected = before;
    if (!c.exactForm)
        for (auto& a : expected.assets)
            if (c.decided.count(static_cast<int>(&a - expected.assets.data()))) {
                a.decisionOrigin = a.decisionOrigin.value_or(DecisionOrigin::legacyUnknown);
                a.singletonSuppressed = a.singletonSuppressed.value_or(false);
            }
    EXPECT_EQ(bytes(project()), bytes(expected));
    EXPECT_EQ(rig.store.core().view().selectedGroupID, groupBefore);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, pageBefore);
    EXPECT_TRUE(history().undoHistory.empty());
    ASSERT_EQ(history().redoHistory.size(), 1u);
    EXPECT_EQ(history().redoHistory.back(), decidedHistory.undoHistory.back());

    rig.store.decisions().redoReview();
    EXPECT_EQ(project().revision, decided.revision + 2);
    EXPECT_EQ(activity(), "やり直し: " + c.label);
    EXPECT_EQ(bytes(project()), bytes(decided));
    EXPECT_EQ(bytes(history().undoHistory), bytes(decidedHistory.undoHistory));
    EXPECT_TRUE(history().redoHistory.empty());
    EXPECT_EQ(rig.store.core().view().selectedGroupID, groupAfter);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, pageAfter);
    // Saved as committed.
    const RecoverySnapshot saved = rig.snapshot(project());
    EXPECT_EQ(bytes(saved.project), bytes(project()));
    EXPECT_EQ(bytes(saved.v12.undoHistory), bytes(decidedHistory.undoHistory));
}

INSTANTIATE_TEST_SUITE_P(Each, UndoRedoRoundTrip, ::testing::ValuesIn(testing::decisionCases()), testing::caseName);

class UndoRedo : public testing::DecisionFixture, public ::testing::Test {
protected:
    // Appends a hand-made step to the open history, outside the commit path.
    void push(FastUndoEntry entry) {
        rig.editHistory([&](ProjectV12Record& h) { h.undoHistory.push_back(std::move(entry)); });
    }
    FastUndoEntry emptyStep(const std::string& label) const {
        return FastUndoEntry::recorded(label, {}, {}, rig.store.core().view().selectedGroupID,
                                       rig.store.core().view().selectedGroupID,
                                       rig.store.core().view().selectedAssetIDs,
                                       rig.store.core().view().selectedAssetIDs);
    }
};

TEST_F(UndoRedo, anExactChangeWithoutOriginClearsItAndAPlainOneLeavesIt) {
    arrange({{2, {ReviewState::keep, DecisionOrigin::singleton, true}},
             {3, {ReviewState::keep, DecisionOrigin::singleton, true}}});
    FastUndoEntry step = emptyStep("手作業");
    step.before = {ReviewChange{id(2), ReviewState::hold, std::nullopt, std::nullopt, true},
                   ReviewChange{id(3), ReviewState::hold, std::nullopt, std::nullopt, std::nullopt},
                   ReviewChange{Uuid::random(), ReviewState::reject, std::nullopt, std::nullopt, true}};
    push(step);
    rig.store.decisions().undoReview();
    EXPECT_EQ(asset(2).review, ReviewState::hold);
    EXPECT_EQ(asset(2).decisionOrigin, std::nullopt);
    EXPECT_EQ(asset(2).singletonSuppressed, std::nullopt);
    EXPECT_EQ(asset(3).review, ReviewState::hold);
    EXPECT_EQ(asset(3).decisionOrigin, DecisionOrigin::singleton);
    EXPECT_EQ(asset(3).singletonSuppressed, true);
    EXPECT_EQ(activity(), "取り消し: 手作業");
}

TEST_F(UndoRedo, undoSetsComparisonFinishedBackAndRedoLeavesIt) {
    rig.store.decisions().setReview(ReviewState::keep, ids({2}));
    rig.store.navigation().setComparisonFinished(true);
    rig.store.decisions().undoReview();
    EXPECT_FALSE(rig.store.navigation().state().comparisonFinished);
    rig.store.navigation().setComparisonFinished(true);
    rig.store.decisions().redoReview();
    EXPECT_TRUE(rig.store.navigation().state().comparisonFinished);
}

TEST_F(UndoRedo, aNewDecisionLeavesNothingToRedo) {
    rig.store.decisions().setReview(ReviewState::keep, ids({2}));
    rig.store.decisions().undoReview();
    rig.store.decisions().setReview(ReviewState::reject, ids({3}));
    EXPECT_TRUE(history().redoHistory.empty());
    rig.store.decisions().redoReview();
    EXPECT_EQ(activity(), "やり直せる操作はありません");
    EXPECT_EQ(asset(2).review, ReviewState::unreviewed);
}

TEST_F(UndoRedo, aRefusedCommitLeavesTheStepInPlaceForTheNextTry) {
    rig.store.decisions().setReview(ReviewState::keep, ids({2}));
    const auto steps = history().undoHistory;
    rig.store.navigation().setComparisonFinished(true);
    rig.store.core().setActivity("前");
    rig.recoveryWriter = [](const ProjectRecord&, const auto&, const auto&) { throw StorageFailure::readOnly(); };
    rig.store.decisions().undoReview();
    EXPECT_EQ(history().undoHistory, steps);
    EXPECT_EQ(asset(2).review, ReviewState::keep);
    EXPECT_EQ(activity(), "前");
    EXPECT_FALSE(rig.store.navigation().state().comparisonFinished);  // taken back before the commit, as the step began

    rig.recoveryWriter = nullptr;
    rig.store.decisions().undoReview();
    EXPECT_EQ(asset(2).review, ReviewState::unreviewed);
    EXPECT_EQ(history().redoHistory, steps);
}

TEST_F(UndoRedo, theDraftsTakeTheKeyBeforeTheProjectHistory) {
    rig.store.decisions().setReview(ReviewState::keep, ids({2}));
    const auto revision = project().revision;
    // A staging of explicit mode is taken back first, the project's history left alone.
    AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
    rig.store.staged().stageExplicitDecision(ReviewState::keep, id(3));
    rig.store.decisions().undoReview();
    EXPECT_FALSE(rig.store.staged().pendingExplicitDecision(id(3)));
    EXPECT_EQ(project().revision, revision);
    EXPECT_EQ(asset(2).review, ReviewState::keep);
    ASSERT_EQ(rig.store.staged().state().explicitDraftRedo.size(), 1u);

    // Without a staging to take back and with no inspection draft step, the
    // project's history steps and the stagings' history is emptied.
    EXPECT_FALSE(rig.store.inspection().inspecting());
    rig.store.decisions().undoReview();
    EXPECT_EQ(project().revision, revision + 1);
    EXPECT_EQ(asset(2).review, ReviewState::unreviewed);
    EXPECT_TRUE(rig.store.staged().state().explicitDraftRedo.empty());
}

TEST_F(UndoRedo, undoOfARegroupingPutsEveryPhotoBackInTheGroupThatListsIt) {
    const ProjectRecord before = project();
    ProjectRecord edited = before;
    auto& second = edited.groups[1];
    second.assetIDs.insert(second.assetIDs.end(), edited.groups[2].assetIDs.begin(), edited.groups[2].assetIDs.end());
    for (auto& a : edited.assets)
        if (a.groupID == edited.groups[2].id) a.groupID = second.id;
    edited.groups.erase(edited.groups.begin() + 2);
    ASSERT_TRUE(rig.store.groups().commitGroupEdit(edited));
    ASSERT_EQ(project().groups.size(), 3u);

    rig.store.decisions().undoReview();
    EXPECT_EQ(project().groups, before.groups);
    for (std::size_t i = 0; i < before.assets.size(); ++i) EXPECT_EQ(project().assets[i].groupID, before.assets[i].groupID);
    rig.store.decisions().redoReview();
    EXPECT_EQ(project().groups.size(), 3u);
    EXPECT_EQ(asset(7).groupID, group(1).id);
}

TEST_F(UndoRedo, aStepWithoutWorkflowClosesInspectionAndKeepsThisComputersLayout) {
    rig.store.decisions().setReview(ReviewState::keep, ids({2}));
    rig.editHistory([](ProjectV12Record& h) {
        FocusWorkflowRecord saved;
        saved.singletonReview = true;
        saved.comparisonPolicy = 3;
        saved.singletonBatchSize = 4;
        saved.dockFraction = 0.25;
        saved.dockSide = DockSide::bottom;
        saved.comparisonPresentation = ComparisonPresentation::wholeFrames;
        h.focusWorkflow = saved;
    });
    rig.editWorkflow([](FocusWorkflowRecord& w) {
        w.comparisonPolicy = 5;
        w.singletonBatchSize = 8;
        w.dockFraction = 0.5;
        w.dockSide = DockSide::right;
    });

    rig.store.decisions().undoReview();
    const FocusWorkflowRecord& committed = *history().focusWorkflow;
    EXPECT_FALSE(committed.singletonReview);
    EXPECT_EQ(committed.comparisonPolicy, 3);
    EXPECT_EQ(committed.singletonBatchSize, 4);
    const FocusWorkflowRecord& local = *rig.store.core().open().localWorkflow;
    EXPECT_FALSE(local.singletonReview);
    EXPECT_EQ(local.comparisonPresentation, ComparisonPresentation::wholeFrames);
    EXPECT_EQ(local.comparisonPolicy, 5);
    EXPECT_EQ(local.singletonBatchSize, 8);
    EXPECT_EQ(local.dockFraction, 0.5);
    EXPECT_EQ(local.dockSide, DockSide::right);
}

TEST_F(UndoRedo, aStepWithAWorkflowInstallsItAndItsLoupePositions) {
    FocusWorkflowRecord recorded;
    recorded.comparisonPolicy = 2;
    const Uuid shot = asset(2).shotID;
    recorded.positions[shot] = IndependentLoupePosition{"fp", {0.25, 0.75}, true, IndependentLoupePosition::kManualSource};
    FastUndoEntry step = emptyStep("作業設定");
    step.beforeWorkflow = recorded;
    push(step);
    rig.store.decisions().undoReview();
    EXPECT_EQ(history().focusWorkflow, recorded);
    EXPECT_EQ(rig.store.core().open().localWorkflow, recorded);
    EXPECT_EQ(rig.store.core().inspectionCoordinator().positions, recorded.positions);
}

TEST_F(UndoRedo, theViewStateOfAStepFollowsItsSide) {
    FastUndoEntry step = emptyStep("明示選択");
    step.beforePendingKeepIDs = list({2});
    step.beforePendingRejectIDs = list({3});
    step.beforePendingRejectAll = true;
    step.beforeExplicitDecisionMode = true;
    step.beforeInstantReturnGroupID = group(1).id;
    step.explicitBatchMode = false;
    step.beforeFacePages = std::map<std::string, FacePageMemory>{};
    push(step);
    rig.store.core().setFaceMemoryKey("page-1");
    rig.store.core().setPersonIndex(3);
    rig.store.decisions().undoReview();
    EXPECT_EQ(rig.store.core().view().viewPendingKeepIDs, ids({2}));
    EXPECT_EQ(rig.store.core().view().viewPendingRejectIDs, ids({3}));
    EXPECT_TRUE(rig.store.core().view().viewPendingRejectAll);
    EXPECT_TRUE(rig.store.core().view().viewExplicitBatchMode);
    EXPECT_TRUE(rig.store.core().view().viewBatchMode);
    EXPECT_EQ(rig.store.core().view().viewInstantReturnGroupID, group(1).id);
    EXPECT_EQ(history().pendingKeepIDs, list({2}));
    EXPECT_EQ(history().pendingRejectAll, true);
    // The page's face memory is restored: its key kept, its person taken from the
    // stored pages (none here, so the first).
    EXPECT_EQ(rig.store.core().view().faceMemoryKey, std::optional<std::string>("page-1"));
    EXPECT_EQ(rig.store.core().view().personIndex, 0);

    // The other side carries only the older form of the mode: batch mode on, no return group.
    rig.store.decisions().redoReview();
    EXPECT_TRUE(rig.store.core().view().viewPendingKeepIDs.empty());
    EXPECT_TRUE(rig.store.core().view().viewPendingRejectIDs.empty());
    EXPECT_FALSE(rig.store.core().view().viewPendingRejectAll);
    EXPECT_FALSE(rig.store.core().view().viewExplicitBatchMode);
    EXPECT_TRUE(rig.store.core().view().viewBatchMode);
    EXPECT_EQ(rig.store.core().view().viewInstantReturnGroupID, std::nullopt);
}

TEST_F(UndoRedo, undoReturnsToTheRecordedPageEvenWhenTheOpenRecordNamesIt) {
    // The open record names group 二, as the last session left it. The user
    // chose on 二, went on to 三 and then to 一: undo must show 二 again,
    // although the group it asks for is the one the open record names.
    ProjectRecord named = project();
    named.settings.lastGroupID = named.groups[1].id;
    AppStoreTestAccess::setProject(rig.store, named);
    rig.store.navigation().select(group(1).id);
    rig.store.decisions().numberedChoice(0);
    ASSERT_EQ(rig.store.core().view().selectedGroupID, group(2).id);
    rig.store.navigation().select(group(0).id);
    rig.store.decisions().undoReview();
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(1).id);
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, list({5, 6}));
}

}  // namespace
}  // namespace selvarin
