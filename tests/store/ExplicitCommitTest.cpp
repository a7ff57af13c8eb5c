// Enter in choose-then-Enter mode: the guards that stop a commit with the
// page and the project as they were, and a commit of whole shots as one
// undoable step that moves on to the next page.
#include "store/ComparisonWorkflowRig.h"

#include <gtest/gtest.h>

namespace selvarin::testing {
namespace {

// Group 0: a pair (JPG 0 + ARW 1, shown by its RAW), then JPEGs 2, 3 and 4; group 1: JPEGs 5 and 6.
WorkflowRig pairAndThree() { return WorkflowRig({{{"JPG", "ARW"}, {"jpg"}, {"jpg"}, {"jpg"}}, {{"jpg"}, {"jpg"}}}); }

// One state in which Enter must do nothing. arrange runs after the mode has been switched on and a
// keep staged for photo 2, so a case only has to spoil that otherwise committable start; the name
// becomes part of the test's name and so must be unique and made of letters and digits.
struct GuardCase {
    std::string name;
    std::function<void(WorkflowRig&)> arrange;
    std::string activity;  // after Enter; "前の表示" when the commit says nothing
};

// Lets GoogleTest print the case by its name; without it a failing parameter would be shown as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const GuardCase& c) { return out << c.name; }

class ExplicitCommitGuards : public ::testing::TestWithParam<GuardCase> {};

// The snapshots are taken after arrange, so what the case itself changes counts as the starting
// state and only the effect of commitBatch is compared.
TEST_P(ExplicitCommitGuards, leaveTheDraftThePageAndTheProjectAsTheyWere) {
    WorkflowRig rig = pairAndThree();
    rig.s().staged().changeExplicitDecisionMode(true, false);
    rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(2));
    GetParam().arrange(rig);
    // Set after arrange because arranging can write a message of its own, such as the one from
    // cancelling a draft. An unchanged marker then proves that the commit said nothing.
    rig.s().core().setActivity("前の表示");
    // Copies, not references: a reference into the store would change along with it and the
    // comparisons below would pass whatever the commit did.
    const ProjectRecord project = rig.project();
    const ExplicitDecisionDraft draft = rig.s().staged().explicitDraft();
    const auto undo = rig.s().staged().state().explicitDraftUndo;
    const auto shown = rig.view().selectedAssetIDs;
    const auto steps = rig.history().undoHistory.size();

    rig.s().decisions().commitBatch();

    EXPECT_EQ(rig.activity(), GetParam().activity);
    EXPECT_EQ(rig.project(), project);
    EXPECT_EQ(rig.s().staged().explicitDraft(), draft);
    EXPECT_EQ(rig.s().staged().state().explicitDraftUndo, undo);
    EXPECT_EQ(rig.view().selectedAssetIDs, shown);
    EXPECT_EQ(rig.history().undoHistory.size(), steps);
}

INSTANTIATE_TEST_SUITE_P(
    Guards, ExplicitCommitGuards,
    ::testing::Values(
        GuardCase{"outsideExplicitMode",
                  [](WorkflowRig& r) {
                      // The cancel has to come first, since switching the mode off is refused
                      // while choices are staged.
                      r.s().staged().cancelExplicitDecisions();
                      r.s().staged().changeExplicitDecisionMode(false, false);
                      AppStoreTestAccess::setViewBatchMode(r.s().core(), false);
                      // Puts the keep for photo 2 back directly, so that there is something to
                      // commit and only the mode is missing.
                      r.s().staged().setExplicitDraft({r.ids({2}), {}});
                  },
                  "前の表示"},
        GuardCase{"duringTheSingleShotInspection",
                  [](WorkflowRig& r) {
                      FocusWorkflowRecord workflow = r.s().core().workflow();
                      workflow.singletonReview = true;
                      r.s().core().setLocalWorkflow(workflow);
                  },
                  "前の表示"},
        GuardCase{"whileAFileOperationRuns", [](WorkflowRig& r) { r.s().core().setStorageBusy(true); }, "前の表示"},
        GuardCase{"whileTheFinishCheckIsShown", [](WorkflowRig& r) { r.s().navigation().setShowingFinishCheck(true); },
                  "前の表示"},
        GuardCase{"withAKeepStagedForAPhotoNoLongerShown",
                  [](WorkflowRig& r) { r.s().staged().setExplicitDraft({r.ids({2, 5}), {}}); },
                  "選択と表示が一致しません。Escで未確定の選択を取り消してください"},
        GuardCase{"withAPhotoStagedBothWays", [](WorkflowRig& r) { r.s().staged().setExplicitDraft({r.ids({2}),
                r.ids({2})}); },
                  "選択と表示が一致しません。Escで未確定の選択を取り消してください"},
        GuardCase{"withAStagedPhotoTheProjectDoesNotHave",
                  [](WorkflowRig& r) {
                      // A random identifier that matches no photo of the project.
                      const platform::Uuid stranger = platform::Uuid::random();
                      // The stranger is put on the page as well. Otherwise the check that staged
                      // photos are shown would answer first, with its own message, and the lookup
                      // in the project would not be reached.
                      r.s().core().setSelectedAssetIDs({r.id(1), r.id(2), stranger});
                      r.s().staged().setExplicitDraft({{r.id(2), stranger}, {}});
                  },
                  "写真の識別を確認できません。選択を取り消して開き直してください"},
        GuardCase{"withOneShotKeptAndRejected",
                  [](WorkflowRig& r) {
                      // Photo 0 is normally hidden behind its RAW, so both files are shown here to
                      // get past the check on shown photos. Keeps {0} and rejects {1} share no
                      // photo, which also passes the check for a photo staged both ways; only the
                      // shot they have in common conflicts.
                      r.s().core().setSelectedAssetIDs(r.list({0, 1, 2}));
                      r.s().staged().setExplicitDraft({r.ids({0}), r.ids({1})});
                  },
                  "同じショットの採否が重複しています。選択をやり直してください"},
        GuardCase{"whenTheCommitPathRefuses", [](WorkflowRig& r) { r.failRecovery = true; }, "前の表示"}),
    [](const auto& info) { return info.param.name; });

// Nothing is staged again between the two commits, so the second one can only succeed if the
// refusal left the draft in place.
TEST(ExplicitCommit, aRefusedCommitIsRetriedByTheNextEnter) {
    WorkflowRig rig = pairAndThree();
    rig.s().staged().changeExplicitDecisionMode(true, false);
    rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(1));
    rig.failRecovery = true;
    rig.s().decisions().commitBatch();
    EXPECT_EQ(rig.asset(1).review, ReviewState::unreviewed);
    rig.failRecovery = false;
    rig.s().decisions().commitBatch();
    EXPECT_EQ(rig.asset(1).review, ReviewState::keep);
}

// Photos 1 and 3 are staged, yet five files are decided: the keep spreads from the RAW to its JPEG
// 0, and the untouched shown shots 2 and 4 are rejected along with 3.
TEST(ExplicitCommit, decidesWholeShotsAsOneStepAndMovesOn) {
    WorkflowRig rig = pairAndThree();
    rig.s().staged().changeExplicitDecisionMode(true, false);
    rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(1));  // the RAW of the pair
    rig.s().staged().stageExplicitDecision(ReviewState::reject, rig.id(3));
    const std::int64_t revision = rig.project().revision;

    rig.s().decisions().commitBatch();

    for (int photo : {0, 1}) {
        EXPECT_EQ(rig.asset(photo).review, ReviewState::keep);
        EXPECT_EQ(rig.asset(photo).decisionOrigin, DecisionOrigin::manual);
        EXPECT_EQ(rig.asset(photo).singletonSuppressed, true);
    }
    // Only photo 3 was staged as a reject; 2 and 4 follow because the page holds a keep. Photo 5
    // belongs to the next group and was not shown, so it stays unreviewed.
    for (int photo : {2, 3, 4}) EXPECT_EQ(rig.asset(photo).review, ReviewState::reject);
    EXPECT_EQ(rig.asset(5).review, ReviewState::unreviewed);
    // Five changed files still make one save, which is why one undo can take them all back.
    EXPECT_EQ(rig.project().revision, revision + 1);
    const FastUndoEntry& step = rig.history().undoHistory.back();
    EXPECT_EQ(step.label, "採用1・不採用3ショットを確定");
    // The step records files while its label counts shots: one kept and three rejected shots are
    // four, but the pair brings two files, giving five entries. ASSERT stops the test before
    // before[0] is read from an empty list.
    ASSERT_EQ(step.before.size(), 5u);
    EXPECT_EQ(step.before[0].assetID, rig.id(0));
    EXPECT_EQ(step.before[0].exactDecisionMetadata, true);
    EXPECT_EQ(step.afterGroupID, rig.group(1).id);
    EXPECT_EQ(step.beforeExplicitDecisionMode, true);
    EXPECT_EQ(step.afterExplicitDecisionMode, true);  // switched on by hand: it stays
    EXPECT_EQ(rig.history().pendingKeepIDs, std::vector<platform::Uuid>{});
    EXPECT_EQ(rig.activity(), "採用1・不採用3ショットを保存。次の候補へ。Ctrl+Zでまとめて戻せます");
    // All four shots of group 0 fit on its page, so the next page is the first one of group 1.
    EXPECT_EQ(rig.view().selectedGroupID, rig.group(1).id);
    EXPECT_EQ(rig.view().selectedAssetIDs, rig.list({5, 6}));
    EXPECT_TRUE(rig.s().staged().explicitDraft().empty());
    EXPECT_TRUE(rig.view().viewExplicitBatchMode);
    // The move is also written to the saved view position, not just held in memory.
    EXPECT_EQ(rig.storedView()->groupID, rig.group(1).id);

    // One undo takes the whole commit back, with its draft and page.
    rig.s().decisions().undoReview();
    for (int photo : {0, 1, 2, 3, 4}) EXPECT_EQ(rig.asset(photo).review, ReviewState::unreviewed);
    EXPECT_EQ(rig.view().selectedGroupID, rig.group(0).id);
    // The draft returns as it was staged. Photos 2 and 4 are not among the rejects, because they
    // were added by the commit and not chosen.
    EXPECT_EQ(rig.view().viewPendingKeepIDs, rig.ids({1}));
    EXPECT_EQ(rig.view().viewPendingRejectIDs, rig.ids({3}));
}

// Staging in instant mode switches the explicit mode on for the current group only. Committing the
// group's last page leaves that group, so both mode flags go off, the remembered group is cleared
// and the message gains a closing note.
TEST(ExplicitCommit, anAutomaticSwitchReturnsToInstantInTheNextGroup) {
    WorkflowRig rig = pairAndThree();
    rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(2));  // switches on for this group
    rig.s().decisions().commitBatch();
    EXPECT_FALSE(rig.view().viewExplicitBatchMode);
    EXPECT_FALSE(rig.view().viewBatchMode);
    EXPECT_FALSE(rig.view().viewInstantReturnGroupID);
    EXPECT_EQ(rig.activity(), "採用1・不採用3ショットを保存。次の候補へ。Ctrl+Zでまとめて戻せます 番号で即決に戻りました");
    EXPECT_EQ(rig.history().undoHistory.back().afterExplicitDecisionMode, false);
}

TEST(ExplicitCommit, withinTheSameGroupAnAutomaticSwitchStays) {
    WorkflowRig rig = pairAndThree();
    // With two shots to a page, group 0 is split into photos 1 and 2, then 3 and 4. The commit
    // moves on without leaving the group, so the automatic switch and its remembered group hold.
    rig.pageSize(2);
    rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(1));
    rig.s().decisions().commitBatch();
    EXPECT_TRUE(rig.view().viewExplicitBatchMode);
    EXPECT_EQ(rig.view().viewInstantReturnGroupID, rig.group(0).id);
    EXPECT_EQ(rig.view().selectedAssetIDs, rig.list({3, 4}));
}

// Covers both outcomes on the last page: a commit with nothing to write, then one that saves a
// keep for 5 and rejects 6 by completion. The view has nowhere to go and keeps showing 5 and 6.
TEST(ExplicitCommit, onTheLastPageTheViewStays) {
    WorkflowRig rig = pairAndThree();
    rig.s().navigation().select(rig.group(1).id);
    rig.s().staged().changeExplicitDecisionMode(true, false);
    rig.s().decisions().commitBatch();  // nothing staged, nothing to complete
    EXPECT_EQ(rig.activity(), "最後の表示です。未確認の写真はそのまま残しています");
    rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(5));
    rig.s().decisions().commitBatch();
    EXPECT_EQ(rig.asset(6).review, ReviewState::reject);
    EXPECT_EQ(rig.view().selectedAssetIDs, rig.list({5, 6}));
    EXPECT_EQ(rig.activity(), "採用1・不採用1ショットを保存。最後の表示です。保護された既存判定・未表示写真はそのままです");
}

// Without a keep on the page there is nothing to reject by completion either, so Enter merely
// turns the page and the revision stays the same.
TEST(ExplicitCommit, anEmptyDraftMovesOnWithoutWriting) {
    WorkflowRig rig = pairAndThree();
    rig.s().staged().changeExplicitDecisionMode(true, false);
    const std::int64_t revision = rig.project().revision;
    rig.s().decisions().commitBatch();
    EXPECT_EQ(rig.project().revision, revision);
    EXPECT_EQ(rig.view().selectedGroupID, rig.group(1).id);
}

TEST(ExplicitCommit, aProjectWithoutACompanionRecordGetsOneWithTheStep) {
    WorkflowRig rig = pairAndThree();
    // Removes the record before the commit, so the one found afterwards must have been created by
    // it, with this commit as its single undo step.
    rig.s().core().setV12Record(std::nullopt);
    rig.s().staged().changeExplicitDecisionMode(true, false);
    rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(1));
    rig.s().decisions().commitBatch();
    ASSERT_TRUE(rig.s().core().open().v12Record);
    EXPECT_EQ(rig.history().undoHistory.size(), 1u);
}

}  // namespace
}  // namespace selvarin::testing
