/*
 * Runs a table of actions that the store must turn down and checks that project, view, undo
 * history and drafts stay as they were. Each row carries a function that brings the fixture into
 * the blocking state, one that attempts the action, and the status text and error message expected
 * afterwards. The one parameterized test runs the first function, copies the state, runs the
 * second and compares. What the first function sets up is thus part of the baseline.
 */
#include "store/DecisionFixtures.h"

#include "storage/failures/StorageFailure.h"
#include "store/navigation/ActionGuards.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using testing::DecisionFixture;

struct RefusalCase {
    // Becomes the last part of the test name, so it must be unique in the table and hold just
    // letters, digits or underscores.
    std::string name;
    // May be empty, written {} in the table, when the fresh fixture already leads to the refusal.
    std::function<void(DecisionFixture&)> arrange;
    std::function<void(DecisionFixture&)> act;
    std::string activity;                     // the status text afterwards; "" when none is written
    std::optional<std::string> errorMessage = std::nullopt;  // none: the error message stays as it was
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure; without
// it the struct would be shown as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// Writes the staged state straight into the view, with photo 2 as a pending keep, so no staging
// action runs that could add drafts or a status text.
void stage(DecisionFixture& f) {
    AppStoreTestAccess::setViewExplicitBatchMode(f.rig.store.core(), true);
    AppStoreTestAccess::setViewPendingKeepIDs(f.rig.store.core(), f.ids({2}));
}
void stageWithUnconfirmedSave(DecisionFixture& f) {
    // The staged choices are needed here too: the unconfirmed save changes which of the two
    // staging texts is expected.
    stage(f);
    f.rig.store.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()),
                                           f.project().projectID);
}
// Gives photos 0 to 9 a keep made by hand, so that a restart has decisions it could clear.
void keepAll(DecisionFixture& f) {
    std::map<int, std::tuple<ReviewState, std::optional<DecisionOrigin>, std::optional<bool>>> set;
    for (int i = 0; i < 10; ++i) set[i] = {ReviewState::keep, DecisionOrigin::manual, true};
    f.arrange(set);
}

std::vector<RefusalCase> refusalCases() {
    using R = ReviewState;
    const std::string staged = ActionGuards::kStagedDecisionsText;
    const std::string stagedUnconfirmed = ActionGuards::kStagedDecisionsUnconfirmedText;
    // Some refusals are silent and some must say why, so each row states its text. The argument of
    // numberedChoice is a zero-based place on the page: 0 is the first photo, 4 lies just past a
    // page of four, and -1 is the zero key.
    return {
        {"holdWhileChoicesAreStaged", stage, [](DecisionFixture& f) { f.rig.store.decisions().setReview(R::hold,
                f.ids({3})); },
         staged},
        {"restartWhileChoicesAreStagedAndTheSaveIsUnconfirmed", stageWithUnconfirmedSave,
         [](DecisionFixture& f) { f.rig.store.decisions().restartSelection({f.group(0).id}); }, stagedUnconfirmed},
        {"finishWhileChoicesAreStaged", stage,
         [](DecisionFixture& f) { f.rig.store.decisions().finishCurrentGroupAsReviewed(); },
         staged},
        {"fastChoiceWhileChoicesAreStaged", stage, [](DecisionFixture& f) { f.rig.store.decisions().fastChoose(0); },
         staged},
        {"rejectAllWhileChoicesAreStagedAndTheSaveIsUnconfirmed", stageWithUnconfirmedSave,
         [](DecisionFixture& f) { f.rig.store.decisions().fastRejectAll(); }, stagedUnconfirmed},
        {"decisionWhileAFileOperationRuns", [](DecisionFixture& f) { f.rig.store.core().setStorageBusy(true); },
         [](DecisionFixture& f) { f.rig.store.decisions().setReview(R::keep, f.ids({2})); }, ""},
        {"numberKeyWhileTheFinishCheckShows",
         [](DecisionFixture& f) { f.rig.store.navigation().setShowingFinishCheck(true); },
         [](DecisionFixture& f) { f.rig.store.decisions().numberedChoice(0); }, ""},
        {"finishWhileTheFinishCheckShows",
         [](DecisionFixture& f) { f.rig.store.navigation().setShowingFinishCheck(true); },
         [](DecisionFixture& f) { f.rig.store.decisions().finishCurrentGroupAsReviewed(); }, ""},
        {"keepOnAPhotoKeptByHand",
         [](DecisionFixture& f) { f.arrange({{2, {R::keep, DecisionOrigin::manual, true}}}); },
         [](DecisionFixture& f) { f.rig.store.decisions().setReview(R::keep, f.ids({2})); }, ""},
        {"decisionOnPhotosOfNoProjectShot", {},
         [](DecisionFixture& f) { f.rig.store.decisions().setReview(R::keep, {platform::Uuid::random()}); }, ""},
        {"decisionKeyWhileTyping", [](DecisionFixture& f) { f.rig.hooks.editingText = true; },
         [](DecisionFixture& f) { f.rig.store.decisions().keyboardReview(R::keep); }, ""},
        {"numberKeyWhileTyping", [](DecisionFixture& f) { f.rig.hooks.editingText = true; },
         [](DecisionFixture& f) { f.rig.store.decisions().numberedChoice(0); }, ""},
        {"restartOfUnreviewedGroups", {},
         [](DecisionFixture& f) { f.rig.store.decisions().restartSelection({f.group(1).id}); },
         "選び直す判定はありません"},
        {"restartOfIDsThatAreNoGroups", keepAll,
         [](DecisionFixture& f) { f.rig.store.decisions().restartSelection({platform::Uuid::random(), f.id(0)}); }, ""},
        {"restartDuringInspection",
         [](DecisionFixture& f) {
             // Decisions must exist first. Restarting unreviewed groups is answered with a text,
             // while this row expects silence, so it shows that inspection itself stops the
             // restart.
             keepAll(f);
             f.rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
         },
         [](DecisionFixture& f) { f.rig.store.decisions().restartSelection({f.group(0).id}); }, ""},
        {"finishDuringInspection",
         [](DecisionFixture& f) { f.rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; }); },
         [](DecisionFixture& f) { f.rig.store.decisions().finishCurrentGroupAsReviewed(); }, ""},
        {"numberKeyInABMode", [](DecisionFixture& f) { f.rig.store.core().setViewABMode(true); },
         [](DecisionFixture& f) { f.rig.store.decisions().numberedChoice(0); }, "",
         "A/B比較を解除して、全候補を並べてから高速選択してください。"},
        {"zeroInABMode", [](DecisionFixture& f) { f.rig.store.core().setViewABMode(true); },
         [](DecisionFixture& f) { f.rig.store.decisions().numberedChoice(-1); }, "A/B比較を解除してから、表示中の写真を不採用にできます"},
        {"numberPastThePage", {}, [](DecisionFixture& f) { f.rig.store.decisions().numberedChoice(4); }, ""},
        {"numberOnAPageWithAPhotoThatIsNoRepresentative",
         [](DecisionFixture& f) { f.rig.store.core().setSelectedAssetIDs(f.list({0, 2})); },
         [](DecisionFixture& f) { f.rig.store.decisions().fastChoose(1); }, ""},
        {"zeroOnAnEmptyPage", [](DecisionFixture& f) { f.rig.store.core().setSelectedAssetIDs({}); },
         [](DecisionFixture& f) { f.rig.store.decisions().fastRejectAll(); }, ""},
        {"numberAfterTheComparisonIsFinished",
         [](DecisionFixture& f) { f.rig.store.navigation().setComparisonFinished(true); },
         [](DecisionFixture& f) { f.rig.store.decisions().numberedChoice(0); }, ""},
        {"zeroDuringInspection",
         [](DecisionFixture& f) { f.rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; }); },
         [](DecisionFixture& f) { f.rig.store.decisions().rejectAllChoice(); }, ""},
        {"undoWithNothingToUndo", {}, [](DecisionFixture& f) { f.rig.store.decisions().undoReview(); },
         "取り消せる操作はありません"},
        {"redoWithNothingToRedo", {}, [](DecisionFixture& f) { f.rig.store.decisions().redoReview(); },
         "やり直せる操作はありません"},
        {"decisionWhoseSnapshotCannotBeWritten",
         [](DecisionFixture& f) {
             // Here the refusal comes from the snapshot write. The throw must leave project,
             // revision and undo history untouched, and the error message reports it while the
             // status text stays empty.
             f.rig.recoveryWriter = [](const ProjectRecord&, const auto&, const auto&) {
                 throw StorageFailure::readOnly();
             };
         },
         [](DecisionFixture& f) { f.rig.store.decisions().setReview(R::keep, f.ids({2})); }, "",
         std::string(StorageFailure::kLocalReadOnlyMessage)},
    };
}

// DecisionFixture is no GoogleTest class itself, so it can be joined with TestWithParam, and the
// test can hand *this to the row's functions. The leading :: matters: inside selvarin, plain
// testing means selvarin::testing.
class DecisionRefusals : public DecisionFixture, public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DecisionRefusals, changeNothingAndSayOnlyWhatTheyMust) {
    const RefusalCase& c = GetParam();
    if (c.arrange) c.arrange(*this);
    // Cleared after the arrange step, so that a text written while preparing cannot be taken for
    // the action's own.
    rig.store.core().setActivity("");
    const std::string before = bytes(project());
    const auto revision = project().revision;
    // This and the values below are copies, not references; otherwise the checks after the action
    // would compare the state with itself.
    const auto view = rig.store.core().view();
    const auto errorBefore = rig.store.core().save().errorMessage;
    const ComparisonWorkflowState workflow = rig.store.comparison().state();
    const auto drafts = rig.store.staged().state();

    c.act(*this);

    EXPECT_EQ(project().revision, revision);
    EXPECT_EQ(bytes(project()), before);
    // Compared with empty and not with an earlier copy, so an arrange function must not leave an
    // undo step behind.
    EXPECT_TRUE(history().undoHistory.empty());
    EXPECT_EQ(rig.store.core().view(), view);
    EXPECT_EQ(activity(), c.activity);
    // A row without a message expects the earlier one, which may itself be none. Both sides are
    // optionals, so a message that vanishes fails as well as one that appears.
    EXPECT_EQ(rig.store.core().save().errorMessage, c.errorMessage ? c.errorMessage : errorBefore);
    // Nothing is staged or handed on to the workflow by a refusal.
    EXPECT_EQ(rig.store.staged().state().explicitDraftUndo, drafts.explicitDraftUndo);
    EXPECT_EQ(rig.store.staged().state().explicitDraftRedo, drafts.explicitDraftRedo);
    EXPECT_EQ(rig.store.comparison().state().showingSelectionCompletion, workflow.showingSelectionCompletion);
}

INSTANTIATE_TEST_SUITE_P(Each, DecisionRefusals, ::testing::ValuesIn(refusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
