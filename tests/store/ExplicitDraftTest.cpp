// The choose-then-Enter draft: staging, its own undo and redo, the mode
// switch with its refusals, the rollback of a change whose view position
// cannot be saved, and which shown photos a commit would turn into rejects.
#include "store/ComparisonWorkflowRig.h"

#include <gtest/gtest.h>

namespace selvarin::testing {
namespace {

// Shared by two refusals: switching the mode off and selecting another group while choices are
// staged.
constexpr const char* kStaged = "未確定の採否があります。Enterで保存して次へ／Escで未確定の選択を取り消せます";
// Takes the place of kStaged when the project has a save of unknown outcome.
constexpr const char* kStagedUnconfirmed =
    "保存済みの結果を確認してください。Escで未確定の表示だけを取り消し、同じ案件を開き直せます";

// What the draft and its mode look like after a script; photo numbers as in WorkflowRig's default
// project (group 0: photos 0-3 on the page; group 1: photos 4 and 5).
struct DraftOutcome {
    // Stands for both viewExplicitBatchMode and viewBatchMode, which must agree at the end of a
    // script.
    bool explicitMode;
    std::set<int> keeps;
    std::set<int> rejects;
    // Steps of the draft's own undo and redo, kept apart from the undo history of saved decisions.
    std::size_t undo;
    std::size_t redo;
    std::string activity;  // empty: not checked
    std::optional<int> instantReturnGroup;  // the group the mode returns to instant from
};

// A script runs on a fresh rig in instant mode, and only the state it ends in is compared with
// expected; a message that a later step overwrites has to be checked inside the script.
struct ExplicitDraftCase {
    std::string name;
    std::function<void(WorkflowRig&)> script;
    DraftOutcome expected;
};

std::ostream& operator<<(std::ostream& out, const ExplicitDraftCase& c) { return out << c.name; }

// Acts like one press of a decision button: the same press again unstages the photo, and the other
// decision moves it.
void stage(WorkflowRig& r, ReviewState state, int photo) { r.s().staged().stageExplicitDecision(state,
        r.id(photo)); }

// The expected values read in the order mode, keeps, rejects, undo steps, redo steps, message,
// return group. So {true, {0}, {}, 1, 0, "", 0} means the mode is on, photo 0 is kept, one step
// can be undone, the message is not checked and the mode ends with group 0.
std::vector<ExplicitDraftCase> draftCases() {
    using R = ReviewState;
    return {
        {"stagingInInstantModeSwitchesOnForThisGroup", [](WorkflowRig& r) { stage(r, R::keep, 0); },
         {true, {0}, {}, 1, 0, "未確定：採用1枚・不採用0枚。Enterで保存して次へ／同じボタンで選択解除", 0}},
        {"theSameButtonTwiceUnstages",
         [](WorkflowRig& r) {
             // Unstaging is a step of its own, so the draft ends empty but with two steps to undo.
             stage(r, R::keep, 0);
             stage(r, R::keep, 0);
         },
         {true, {}, {}, 2, 0, "未確定：採用0枚・不採用0枚。Enterで保存して次へ／同じボタンで選択解除", 0}},
        {"theOtherDecisionMovesThePhoto",
         [](WorkflowRig& r) {
             // The photo leaves the keeps as it enters the rejects, so it is not staged both ways.
             stage(r, R::keep, 0);
             stage(r, R::reject, 0);
         },
         {true, {}, {0}, 2, 0, "", 0}},
        {"holdAndPhotosNotShownAreNotStaged",
         [](WorkflowRig& r) {
             // Hold cannot be staged, and photo 4 belongs to the other group. Neither call even
             // switches the mode on.
             stage(r, R::hold, 0);
             stage(r, R::keep, 4);
         },
         {false, {}, {}, 0, 0, "", std::nullopt}},
        {"aManualSwitchStaysAcrossGroups", [](WorkflowRig& r) { r.s().staged().changeExplicitDecisionMode(true,
                false); },
         {true, {}, {}, 0, 0,
          "選んでEnter：採用を選びEnterで確定。選ばなかった表示中の未確認は不採用。既存判定・未表示は保護します",
          std::nullopt}},
        {"switchingOffWithStagedChoicesIsRefused",
         [](WorkflowRig& r) {
             stage(r, R::keep, 1);
             r.s().staged().changeExplicitDecisionMode(false, false);
         },
         {true, {1}, {}, 1, 0, kStaged, 0}},
        {"switchingOffWithStagedChoicesAndAnUnconfirmedSaveIsRefused",
         [](WorkflowRig& r) {
             stage(r, R::keep, 1);
             // Marks this very project as having a save of unknown outcome; the refusal is the
             // same as in the case before, but its message changes.
             r.s().core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()),
                                              r.project().projectID);
             r.s().staged().changeExplicitDecisionMode(false, false);
         },
         {true, {1}, {}, 1, 0, kStagedUnconfirmed, 0}},
        {"switchingOffWhenNothingIsStaged",
         [](WorkflowRig& r) {
             // The second press empties the draft, which is what allows the switch. The two undo
             // steps left by the presses are dropped with the mode, hence zero in the outcome.
             stage(r, R::keep, 1);
             stage(r, R::keep, 1);
             r.s().staged().changeExplicitDecisionMode(false, false);
         },
         {false, {}, {}, 0, 0, "番号で即決：番号キーで採用して次へ", std::nullopt}},
        {"undoAndRedoStepTheDraft",
         [](WorkflowRig& r) {
             // Undo and redo counts go 1/0, 2/0, then 1/1 and 0/2 with the two undos, and back to
             // 1/1 with the redo, which restores the keep of photo 0 but not the reject of photo
             // 1.
             stage(r, R::keep, 0);
             stage(r, R::reject, 1);
             r.s().decisions().undoReview();
             r.s().decisions().undoReview();
             r.s().decisions().redoReview();
         },
         {true, {0}, {}, 1, 1, "未確定の選択をやり直しました", 0}},
        {"aCancelCanBeUndone",
         [](WorkflowRig& r) {
             // The cancel is itself a step: two steps before the undo, one to undo and one to redo
             // after it, with the keep back in place.
             stage(r, R::keep, 0);
             r.s().staged().cancelExplicitDecisions();
             // Checked here because the undo that follows replaces the message.
             EXPECT_EQ(r.activity(), "未確定の選択を取り消しました。保存済みの採否は変更していません");
             r.s().decisions().undoReview();
         },
         {true, {0}, {}, 1, 1, "未確定の選択を取り消しました", 0}},
        {"stageAllRejectsEveryShownPhotoOnly",
         [](WorkflowRig& r) {
             // The earlier keep of photo 0 is turned into a reject too, and the whole page counts
             // as one step, making two in all.
             stage(r, R::keep, 0);
             r.s().decisions().rejectAllChoice();
         },
         {true, {}, {0, 1, 2, 3}, 2, 0,
          "表示中4枚だけ不採用を予約。Enterで保存して次の表示へ／Escで取消。未表示写真は変更しません", 0}},
        {"aReservedRejectAllBecomesStagedRejects",
         [](WorkflowRig& r) {
             // Sets up the other batch mode, without the explicit one, so that a reject-all can be
             // reserved there. The switch then turns the reservation into staged rejects for the
             // four shown photos, without adding an undo step.
             AppStoreTestAccess::setViewBatchMode(r.s().core(), true);
             r.s().staged().reserveBatchRejectAll();
             r.s().staged().changeExplicitDecisionMode(true, false);
         },
         {true, {}, {0, 1, 2, 3}, 0, 0, "", std::nullopt}},
        {"withoutThePreferenceAnAutomaticSwitchStays",
         [](WorkflowRig& r) {
             // With the preference off, staging still switches the mode on but remembers no group
             // to return from, so the outcome has no return group.
             r.s().staged().setPreferInstantDecisions(false);
             stage(r, R::keep, 0);
         },
         {true, {0}, {}, 1, 0, "", std::nullopt}},
        {"leavingTheGroupAfterACancelReturnsToInstant",
         [](WorkflowRig& r) {
             // The cancel leaves the draft empty, which lets the selection through, but it also
             // leaves steps to undo. These are dropped on leaving the group, together with the
             // mode.
             stage(r, R::keep, 0);
             r.s().staged().cancelExplicitDecisions();
             r.s().navigation().select(r.group(1).id);
         },
         {false, {}, {}, 0, 0, "", std::nullopt}},
        {"leavingTheGroupWithStagedChoicesIsRefused",
         [](WorkflowRig& r) {
             stage(r, R::keep, 0);
             r.s().navigation().select(r.group(1).id);
         },
         {true, {0}, {}, 1, 0, kStaged, 0}},
        {"aFailedSaveUndoesTheStaging",
         [](WorkflowRig& r) {
             // The first staging is saved before the fault is switched on and must survive; only
             // the second is rolled back, including its undo step.
             stage(r, R::keep, 0);
             r.preferences->failViewWrites = true;
             stage(r, R::keep, 1);
         },
         {true, {0}, {}, 1, 0, "未確定の選択を保存できませんでした", 0}},
        {"aFailedSaveUndoesTheModeSwitch",
         [](WorkflowRig& r) {
             r.preferences->failViewWrites = true;
             r.s().staged().changeExplicitDecisionMode(true, false);
         },
         {false, {}, {}, 0, 0, "選び方の保存に失敗しました。切り替え前の状態を維持しています", std::nullopt}},
        {"aFailedSaveLeavesUndoWhereItWas",
         [](WorkflowRig& r) {
             // The undo cannot be saved, so both keeps stay, both steps remain to be undone and
             // nothing becomes available to redo.
             stage(r, R::keep, 0);
             stage(r, R::keep, 1);
             r.preferences->failViewWrites = true;
             r.s().decisions().undoReview();
         },
         {true, {0, 1}, {}, 2, 0, "", 0}},
        {"whileBusyNothingIsStagedAndUndoIsSwallowed",
         [](WorkflowRig& r) {
             // While the store is busy the second staging is ignored, and the undo leaves the
             // first staging and its step alone.
             stage(r, R::keep, 0);
             r.s().core().setStorageBusy(true);
             stage(r, R::keep, 1);
             r.s().decisions().undoReview();
         },
         {true, {0}, {}, 1, 0, "", 0}},
    };
}

class DraftStateMachine : public ::testing::TestWithParam<ExplicitDraftCase> {};

// Runs the script, translates the photo and group numbers of the expected outcome into this rig's
// identifiers, then compares the draft, its mode and its steps.
TEST_P(DraftStateMachine, endsWhereTheScriptLeadsIt) {
    WorkflowRig rig;
    const std::int64_t revision = rig.project().revision;
    GetParam().script(rig);
    const DraftOutcome& want = GetParam().expected;
    std::set<platform::Uuid> keeps, rejects;
    for (int i : want.keeps) keeps.insert(rig.id(i));
    for (int i : want.rejects) rejects.insert(rig.id(i));
    EXPECT_EQ(rig.view().viewExplicitBatchMode, want.explicitMode);
    // The two flags are compared with the same value, as the explicit mode is expected to bring
    // the batch mode with it in both directions.
    EXPECT_EQ(rig.view().viewBatchMode, want.explicitMode);
    EXPECT_EQ(rig.view().viewPendingKeepIDs, keeps);
    EXPECT_EQ(rig.view().viewPendingRejectIDs, rejects);
    EXPECT_EQ(rig.s().staged().state().explicitDraftUndo.size(), want.undo);
    EXPECT_EQ(rig.s().staged().state().explicitDraftRedo.size(), want.redo);
    if (!want.activity.empty()) {
        EXPECT_EQ(rig.activity(), want.activity);
    }
    const std::optional<platform::Uuid> returnGroup =
        want.instantReturnGroup ? std::optional<platform::Uuid>(rig.group(*want.instantReturnGroup).id) : std::nullopt;
    EXPECT_EQ(rig.view().viewInstantReturnGroupID, returnGroup);
    EXPECT_EQ(rig.project().revision, revision);  // the draft never changes the project
    // What is held in memory is what this computer's view position holds.
    if (!rig.preferences->failViewWrites) {
        // Scripts that make the view writes fail leave the fault on, so they are skipped. An
        // absent mode in the saved position counts as off, and the keeps are compared as sets
        // because their stored order does not matter here.
        const auto stored = rig.storedView();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->explicitBatchMode.value_or(false), want.explicitMode);
        EXPECT_EQ(std::set<platform::Uuid>(stored->pendingKeepIDs.begin(), stored->pendingKeepIDs.end()), keeps);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, DraftStateMachine, ::testing::ValuesIn(draftCases()),
                         [](const auto& info) { return info.param.name; });

// The limit applies when a single photo is staged: 65 stagings leave 64 steps. Staging a whole
// page adds its step without trimming, so 70 more give 64 + 70 = 134.
TEST(ExplicitDraft, singleStagingsKeepSixtyFourDraftsAndWholePageOnesAll) {
    WorkflowRig rig;
    // Going round the four photos toggles them on and off, so every call changes the draft and
    // adds a step.
    for (int i = 0; i < 65; ++i) rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(i % 4));
    EXPECT_EQ(rig.s().staged().state().explicitDraftUndo.size(), 64u);
    // Alternates the decision so that each call really changes the draft; it starts with reject,
    // while photo 0 is still kept from the loop above.
    for (int i = 0; i < 70; ++i) rig.s().staged().stageAllExplicit(i % 2 ? ReviewState::keep : ReviewState::reject);
    EXPECT_EQ(rig.s().staged().state().explicitDraftUndo.size(), 134u);
}

// A staged decision hides the saved one and is marked as not yet committed; unstaging brings the
// saved reject back into view. An identifier the project does not know reads as undecided instead
// of failing.
TEST(ExplicitDraft, aPhotoShowsItsSavedAndStagedDecision) {
    WorkflowRig rig;
    rig.arrange({{1, {ReviewState::reject, DecisionOrigin::manual, true}}});
    rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(1));
    EXPECT_EQ(rig.s().staged().reviewPresentation(rig.id(1)).label(), "採用・未確定");
    EXPECT_EQ(rig.s().staged().reviewPresentation(rig.id(2)).label(), "未判定");
    EXPECT_EQ(rig.s().staged().reviewPresentation(platform::Uuid::random()).label(), "未判定");
    rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(1));
    EXPECT_EQ(rig.s().staged().reviewPresentation(rig.id(1)).label(), "不採用");
}

// --- Completion rejects -------------------------------------------------------------

// pairAndThree(): the pair and three JPEGs of group 0 are the page 1, 2, 3, 4.

struct ProtectionCase {
    std::string name;
    // Saved state by photo number before the draft is set: the review, where the decision came
    // from and the single-shot suppression. An empty optional means the value is absent, which is
    // different from a fresh origin.
    std::map<int, std::tuple<ReviewState, std::optional<DecisionOrigin>, std::optional<bool>>> earlier;
    std::set<int> keeps, rejects;  // the draft
    std::set<int> rejected;         // the completion rejects
};

std::ostream& operator<<(std::ostream& out, const ProtectionCase& c) { return out << c.name; }

class CompletionProtection : public ::testing::TestWithParam<ProtectionCase> {};

// Looks only at which photos a commit would add as rejects; nothing is committed.
TEST_P(CompletionProtection, turnsOnlyUntouchedShownShotsIntoRejects) {
    WorkflowRig rig = pairAndThree();
    const ProtectionCase& c = GetParam();
    // The expected numbers rely on this page: the pair is shown by its RAW, photo 1, and photo 0
    // is not on it.
    ASSERT_EQ(rig.view().selectedAssetIDs, rig.list({1, 2, 3, 4}));
    rig.arrange(c.earlier);
    rig.s().staged().changeExplicitDecisionMode(true, false);
    ExplicitDecisionDraft draft;
    for (int i : c.keeps) draft.keeps.insert(rig.id(i));
    for (int i : c.rejects) draft.rejects.insert(rig.id(i));
    // Set directly because staging ignores photos that are not shown, while one case needs the
    // hidden JPEG 0 in the draft.
    rig.s().staged().setExplicitDraft(draft);
    std::set<platform::Uuid> expected;
    for (int i : c.rejected) expected.insert(rig.id(i));
    EXPECT_EQ(rig.s().staged().explicitCompletionRejectIDs(), expected);
}

const auto R = ReviewState::reject;
const auto K = ReviewState::keep;
const auto H = ReviewState::hold;
const auto U = ReviewState::unreviewed;
const auto fresh = std::optional<DecisionOrigin>(DecisionOrigin::fresh);
const auto manual = std::optional<DecisionOrigin>(DecisionOrigin::manual);

// Columns after the name: earlier state, staged keeps, staged rejects, expected rejects. Rejects
// need a keep on the page, staged or saved, that is not itself staged as a reject. Then the shown
// shots follow that are unreviewed, of fresh origin, not suppressed and without a staged file.
// With 2 kept and 4 on hold, 1 and 3 remain. Protection covers the whole shot: a decided or staged
// JPEG 0 also spares its RAW 1.
INSTANTIATE_TEST_SUITE_P(
    Matrix, CompletionProtection,
    ::testing::Values(
        ProtectionCase{"withNothingKeptNothingIsRejected", {}, {}, {2}, {}},
        ProtectionCase{"aStagedKeepRejectsTheFreshShownShots", {}, {2}, {}, {1, 3, 4}},
        ProtectionCase{"aSavedKeepAnchorsToo", {{3, {K, manual, true}}}, {}, {}, {1, 2, 4}},
        ProtectionCase{"aSavedKeepStagedAsRejectDoesNotAnchor", {{3, {K, manual, true}}}, {}, {3}, {}},
        ProtectionCase{"aHeldPhotoIsProtected", {{4, {H, manual, true}}}, {2}, {}, {1, 3}},
        ProtectionCase{"aRejectedPhotoIsProtected", {{4, {R, manual, true}}}, {2}, {}, {1, 3}},
        ProtectionCase{"theRawOfADecidedJpegTwinIsProtected", {{0, {R, manual, true}}}, {2}, {}, {3, 4}},
        ProtectionCase{"anAbsentOriginProtects", {{3, {U, std::nullopt, std::nullopt}}}, {2}, {}, {1, 4}},
        ProtectionCase{"aManualOriginProtectsAnUnreviewedPhoto", {{3, {U, manual, std::nullopt}}}, {2}, {}, {1, 4}},
        ProtectionCase{"aSuppressedSingleShotIsProtected", {{4, {U, fresh, true}}}, {2}, {}, {1, 3}},
        ProtectionCase{"aShotWithAFileStagedElsewhereIsProtected", {}, {2, 0}, {}, {3, 4}},
        ProtectionCase{"stagedPhotosThemselvesAreNotCompletionRejects", {}, {2}, {3}, {1, 4}}),
    [](const auto& info) { return info.param.name; });

TEST(ExplicitDraft, completionRejectsStayOnTheShownPhotosOfTheCurrentGroup) {
    WorkflowRig rig = pairAndThree();
    rig.s().staged().changeExplicitDecisionMode(true, false);
    rig.s().staged().stageExplicitDecision(ReviewState::keep, rig.id(2));
    rig.s().core().setSelectedAssetIDs(rig.list({1, 2, 5}));  // a photo of another group on screen
    // Photo 2 is the staged keep and photo 5 is in group 1, so of the three shown photos only 1 is
    // left.
    EXPECT_EQ(rig.s().staged().explicitCompletionRejectIDs(), rig.ids({1}));
    // Restores the normal page, on which the keep of photo 2 would reject 1, 3 and 4, so the empty
    // result below comes from the single-shot inspection alone.
    rig.s().core().setSelectedAssetIDs(rig.list({1, 2, 3, 4}));
    FocusWorkflowRecord workflow = rig.s().core().workflow();
    workflow.singletonReview = true;
    rig.s().core().setLocalWorkflow(workflow);
    EXPECT_TRUE(rig.s().staged().explicitCompletionRejectIDs().empty());
}

}  // namespace
}  // namespace selvarin::testing
