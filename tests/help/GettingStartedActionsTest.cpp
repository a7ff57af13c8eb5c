/*
 * Checks which guided first actions may begin and what happens from the moment one is accepted
 * until it runs or is dropped. The plain rule is tried first on bare condition values; the rest
 * drives GettingStartedActions against a fake host and a main loop that moves only when a test
 * advances it. An accepted action closes the sheet at once, stays pending while the host is asked
 * every 100 ms whether a sheet is still up, and then ends in one host operation. The fake host's
 * records of checks, texts and operations are what the assertions read, so each test must advance
 * the loop before it looks at them.
 */
#include "help/GettingStartedActions.h"

#include "platform/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

using namespace std::chrono_literals;

// One blocking condition and the change that brings it about. The struct stays an aggregate,
// because a friend function is not a member, so the table below can fill it with braces.
struct ConditionCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
    // without it a parameter of this type is shown as raw bytes.
    friend void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.name; }
    // Called on conditions that allow every action, so it needs to change no more than the field
    // under test.
    std::function<void(GettingStartedConditions&)> set;
};

class HeldBack : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(HeldBack, RefusesEveryAction) {
    GettingStartedConditions conditions;
    // Importing is allowed only when this is true. Left false, the first loop would already fail
    // for importRecords and the case would say nothing about its own condition.
    conditions.canTransferSavedRecords = true;
    for (const GettingStartedAction action : kGettingStartedActions) {
        // Every action must be allowed before the change; otherwise the refusals in the second
        // loop could have some other cause.
        EXPECT_TRUE(canBeginGettingStarted(conditions, false, action)) << gettingStartedButtonTitle(action);
    }
    GetParam().set(conditions);
    for (const GettingStartedAction action : kGettingStartedActions) {
        EXPECT_FALSE(canBeginGettingStarted(conditions, false, action)) << gettingStartedButtonTitle(action);
    }
}

// Each case sets a single field, which proves that any one of them is enough to refuse all
// actions. An open project is left out because it holds back importing alone. The last lambda
// turns the case name into the test name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeldBack,
    ::testing::Values(ConditionCase{"unconfirmedSave", [](auto& c) { c.hasUnconfirmedSave = true; }},
                      ConditionCase{"startupRestore", [](auto& c) { c.startupRestorePending = true; }},
                      ConditionCase{"openingProject", [](auto& c) { c.isOpeningProject = true; }},
                      ConditionCase{"fileOperation", [](auto& c) { c.isFileOperationRunning = true; }},
                      ConditionCase{"faceAnalysis", [](auto& c) { c.faceReviewBusy = true; }},
                      ConditionCase{"preparingOutput", [](auto& c) { c.isPreparingOutput = true; }},
                      ConditionCase{"outputPlan", [](auto& c) { c.hasOutputPlan = true; }},
                      ConditionCase{"finishCheck", [](auto& c) { c.showingFinishCheck = true; }},
                      ConditionCase{"stagedChoices", [](auto& c) { c.hasExplicitDecisions = true; }},
                      ConditionCase{"exposureDragged", [](auto& c) { c.exposureBeingDragged = true; }},
                      ConditionCase{"inspectionDraft", [](auto& c) { c.hasInspectionDraftUndo = true; }},
                      ConditionCase{"migrationOffer", [](auto& c) { c.hasStorageMigrationOffer = true; }},
                      ConditionCase{"recoveryCandidate", [](auto& c) { c.hasCatalogRecoveryOffer = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The second argument says that an action is already pending. It wins over conditions that would
// allow every action.
TEST(GettingStartedConditions, APendingActionRefusesEveryOther) {
    GettingStartedConditions conditions;
    conditions.canTransferSavedRecords = true;
    for (const GettingStartedAction action : kGettingStartedActions) {
        EXPECT_FALSE(canBeginGettingStarted(conditions, true, action));
    }
}

// Importing has two needs of its own. Each is broken in turn while the other holds, and the other
// actions are checked to show that neither need spreads to them.
TEST(GettingStartedConditions, ImportingNeedsNoOpenProjectAndRecordsFreeToMove) {
    GettingStartedConditions conditions;
    conditions.canTransferSavedRecords = false;
    EXPECT_FALSE(canBeginGettingStarted(conditions, false, GettingStartedAction::importRecords));
    EXPECT_TRUE(canBeginGettingStarted(conditions, false, GettingStartedAction::photos));
    EXPECT_TRUE(canBeginGettingStarted(conditions, false, GettingStartedAction::sample));
    EXPECT_TRUE(canBeginGettingStarted(conditions, false, GettingStartedAction::storage));
    // Records are free to move again here, so the refusal below can come only from the open
    // project.
    conditions.canTransferSavedRecords = true;
    conditions.projectOpen = true;
    EXPECT_FALSE(canBeginGettingStarted(conditions, false, GettingStartedAction::importRecords));
    EXPECT_TRUE(canBeginGettingStarted(conditions, false, GettingStartedAction::storage));
}

// A host whose sheets, project and conditions the test sets, recording what the store was asked.
class FakeGettingStartedHost final : public GettingStartedHost {
public:
    GettingStartedConditions gettingStartedConditions() const override { return conditions; }
    std::optional<OpenProjectMark> openProject() const override { return project; }
    bool sheetOrModalWindowUp() const override {
        // Counted before the comparison, so the first check is number 1. With sheetsUpForChecks =
        // 2, checks 1 and 2 report a sheet and check 3 reports none. The count goes on across
        // actions in one test.
        ++checks;
        return sheetsUpForChecks < 0 || checks <= sheetsUpForChecks;
    }
    void setActivity(std::string text) override { activity = std::move(text); }
    // Kept as a list rather than a last value, so that a repeated or missing notice shows up as
    // well as a wrong one.
    void gettingStartedPendingChanged(bool pending) override { published.push_back(pending); }
    void chooseProject() override { ran.push_back("chooseProject"); }
    void openBundledSample() override { ran.push_back("openBundledSample"); }
    void chooseExternalStorage() override { ran.push_back("chooseExternalStorage"); }
    void importStateBackup() override { ran.push_back("importStateBackup"); }

    // Everything else keeps its default, which lets all four actions begin; a test then switches
    // on only what it needs.
    GettingStartedConditions conditions{.canTransferSavedRecords = true};
    std::optional<OpenProjectMark> project;
    int sheetsUpForChecks = 0;  // the first this many checks find a sheet; -1: always
    // Mutable because the query that counts is const in the host interface.
    mutable int checks = 0;
    // Empty until a text is set, which lets a test tell that nothing was said from an empty text
    // being said.
    std::optional<std::string> activity;
    std::vector<bool> published;
    std::vector<std::string> ran;
};

class GuidedAction : public ::testing::Test {
protected:
    platform::ManualMainLoop loop;
    FakeGettingStartedHost host;
    // Built from the host and the loop, so both must be declared above it: members are built in
    // order of declaration and destroyed in reverse.
    GettingStartedActions actions{host, loop};
    int closed = 0;
    // Stands in for closing the guide's sheet; the count shows whether begin called it, and how
    // often.
    std::function<void()> close = [this] { ++closed; };
};

TEST_F(GuidedAction, TheSampleOpensAtTheFirstCheckThatFindsNoSheet) {
    // The action needs three checks: at 100 ms and 200 ms a sheet is still up, at 300 ms it is
    // gone and the sample opens.
    host.sheetsUpForChecks = 2;
    EXPECT_TRUE(actions.begin(GettingStartedAction::sample, close));
    EXPECT_EQ(closed, 1) << "the sheet is told to close at once";
    EXPECT_TRUE(actions.pending());
    EXPECT_FALSE(actions.canBegin(GettingStartedAction::photos));
    // Runs what is due without moving the time, so the first check, 100 ms away, is not reached.
    loop.runUntilIdle();
    EXPECT_TRUE(host.ran.empty()) << "nothing runs before the first check";
    loop.advance(100ms);
    loop.advance(100ms);
    EXPECT_TRUE(host.ran.empty());
    EXPECT_TRUE(actions.pending());
    loop.advance(100ms);
    EXPECT_EQ(host.ran, std::vector<std::string>{"openBundledSample"});
    EXPECT_FALSE(actions.pending());
    // One notice when the action is accepted and one when it ends, with none for the checks
    // between.
    EXPECT_EQ(host.published, (std::vector<bool>{true, false}));
    // An action that goes through leaves the activity text alone.
    EXPECT_EQ(host.activity, std::nullopt);
}

// The same object takes all four actions in turn, which also shows that a finished action frees it
// for the next. No sheet is up, so one 100 ms step is enough for each.
TEST_F(GuidedAction, EachActionEndsInItsStoreOperation) {
    host.conditions.canTransferSavedRecords = true;
    const std::vector<std::pair<GettingStartedAction, std::string>> expected = {
        {GettingStartedAction::photos, "chooseProject"},
        {GettingStartedAction::sample, "openBundledSample"},
        {GettingStartedAction::storage, "chooseExternalStorage"},
        {GettingStartedAction::importRecords, "importStateBackup"}};
    for (const auto& [action, operation] : expected) {
        // Without this the operations of earlier rounds would still be in the list and the
        // comparison below would fail.
        host.ran.clear();
        ASSERT_TRUE(actions.begin(action, close));
        loop.advance(100ms);
        EXPECT_EQ(host.ran, std::vector<std::string>{operation});
    }
}

// A check every 100 ms makes 14 checks in 1400 ms; the fifteenth, at 1500 ms, is the last, and
// gives up with a text instead of running the action.
TEST_F(GuidedAction, ASheetThatStaysUpEndsTheWaitAfterFifteenChecks) {
    host.sheetsUpForChecks = -1;
    ASSERT_TRUE(actions.begin(GettingStartedAction::storage, close));
    loop.advance(1400ms);
    EXPECT_TRUE(actions.pending());
    EXPECT_EQ(host.checks, 14);
    loop.advance(100ms);
    EXPECT_EQ(host.checks, 15);
    EXPECT_FALSE(actions.pending());
    EXPECT_EQ(host.activity, "案内の終了を確認できませんでした。画面を閉じてから「写真フォルダを開く…」を選んでください");
    // Far longer than another full wait: neither a late run nor a further check may follow after
    // giving up.
    loop.advance(10s);
    EXPECT_TRUE(host.ran.empty());
    EXPECT_EQ(host.checks, 15);
}

TEST_F(GuidedAction, TheLastCheckThatFindsNoSheetStillRuns) {
    // Checks 1 to 14 find a sheet and number 15 does not. That last check must still run the
    // action, so the sheet has to be looked at before the limit ends the wait.
    host.sheetsUpForChecks = 14;
    ASSERT_TRUE(actions.begin(GettingStartedAction::photos, close));
    loop.advance(1500ms);
    EXPECT_EQ(host.ran, std::vector<std::string>{"chooseProject"});
    EXPECT_EQ(host.activity, std::nullopt);
}

// A refusal at the start changes nothing but the activity text: the sheet is not closed, no
// pending notice goes out and no wait is begun.
TEST_F(GuidedAction, ARefusedActionSaysWhyAndLeavesTheSheetUp) {
    host.conditions.hasExplicitDecisions = true;
    EXPECT_FALSE(actions.begin(GettingStartedAction::photos, close));
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(actions.pending());
    EXPECT_EQ(host.activity, "未確定の操作や進行中の処理を確認してください。現在の案件は保持しています");
    EXPECT_TRUE(host.published.empty());
    // Longer than the full wait of 1500 ms, so a wait begun by mistake would have shown itself.
    loop.advance(2s);
    EXPECT_TRUE(host.ran.empty());
}

// The refused second call must not disturb the first: its own close is not called, so the count
// stays at 1, and the sample still opens at the next check.
TEST_F(GuidedAction, ASecondActionWhileOneIsPendingIsRefused) {
    ASSERT_TRUE(actions.begin(GettingStartedAction::sample, close));
    EXPECT_FALSE(actions.begin(GettingStartedAction::photos, close));
    EXPECT_EQ(host.activity, GettingStartedActions::kRefused);
    EXPECT_EQ(closed, 1);
    loop.advance(100ms);
    EXPECT_EQ(host.ran, std::vector<std::string>{"openBundledSample"});
}

// A project state at the start and something that happens to the host between begin and the first
// check.
struct ChangeCase {
    const char* name;
    friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
    // The project open when the action begins; empty for none.
    std::optional<OpenProjectMark> before;
    std::function<void(FakeGettingStartedHost&)> change;
};

class ChangedMeanwhile : public ::testing::TestWithParam<ChangeCase> {};

// Unlike a refusal at the start, an action overtaken by a change ends silently: pending falls back
// to false and no text is set.
TEST_P(ChangedMeanwhile, TheActionDoesNotRunAndNothingIsSaid) {
    platform::ManualMainLoop loop;
    FakeGettingStartedHost host;
    host.project = GetParam().before;
    GettingStartedActions actions(host, loop);
    ASSERT_TRUE(actions.begin(GettingStartedAction::sample, [] {}));
    GetParam().change(host);
    // No sheet is up, so this first check is already the one that decides whether the action runs.
    loop.advance(100ms);
    EXPECT_TRUE(host.ran.empty());
    EXPECT_FALSE(actions.pending());
    EXPECT_EQ(host.activity, std::nullopt);
}

// Shared by the cases below and the test after them, so that an equal project can be told from
// another one. Being at namespace scope, it is used in the lambdas without a capture.
const platform::Uuid kProject = platform::Uuid::random();

// The first two cases change only one half of the mark each: the revision from 4 to 5, then the
// project while the revision stays 4. Closing and opening a project count as changes too. The last
// case leaves the project alone and shows that the conditions are asked again before running, not
// only at begin.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedMeanwhile,
    ::testing::Values(
        ChangeCase{"revisionRose", OpenProjectMark{kProject, 4}, [](auto& h) { h.project->revision = 5; }},
        ChangeCase{"anotherProjectOpened", OpenProjectMark{kProject, 4},
                   [](auto& h) { h.project = OpenProjectMark{platform::Uuid::random(), 4}; }},
        ChangeCase{"projectClosed", OpenProjectMark{kProject, 4}, [](auto& h) { h.project.reset(); }},
        ChangeCase{"projectOpenedFromNone", std::nullopt, [](auto& h) { h.project = OpenProjectMark{kProject, 1}; }},
        ChangeCase{"somethingStartedRunning", std::nullopt, [](auto& h) { h.conditions.isFileOperationRunning = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the cases above. The project is set after the actions object was built, so
// the mark compared later must be taken at begin and not at construction.
TEST_F(GuidedAction, TheSameProjectAtTheSameRevisionLetsTheActionRun) {
    host.project = OpenProjectMark{kProject, 7};
    ASSERT_TRUE(actions.begin(GettingStartedAction::storage, close));
    loop.advance(100ms);
    EXPECT_EQ(host.ran, std::vector<std::string>{"chooseExternalStorage"});
}

// With a schedule hook the caller decides when the action runs. The object starts no checks of its
// own, and pending stays true until the caller calls run.
TEST_F(GuidedAction, AScheduleHookGetsTheDeferredActionAndTheFlagWaitsForIt) {
    std::optional<DeferredGettingStartedAction> handed;
    ASSERT_TRUE(actions.begin(GettingStartedAction::photos, close,
                              [&](DeferredGettingStartedAction deferred) { handed.emplace(std::move(deferred)); }));
    ASSERT_TRUE(handed.has_value());
    EXPECT_EQ(handed->action(), GettingStartedAction::photos);
    // More than three full waits; a wait of its own would have asked the host and given up by now.
    loop.advance(5s);
    EXPECT_TRUE(actions.pending()) << "no wait of its own runs";
    EXPECT_EQ(host.checks, 0);
    handed->run();
    EXPECT_FALSE(actions.pending());
    EXPECT_EQ(host.ran, std::vector<std::string>{"chooseProject"});
}

// The empty braces leave out the schedule hook, so the usual wait applies; only the final step is
// replaced, and the host's own operation is not called.
TEST_F(GuidedAction, AnExecuteHookRunsInPlaceOfTheStoreOperation) {
    std::vector<GettingStartedAction> executed;
    ASSERT_TRUE(actions.begin(GettingStartedAction::importRecords, close, {},
                              [&](GettingStartedAction action) { executed.push_back(action); }));
    loop.advance(100ms);
    EXPECT_EQ(executed, std::vector<GettingStartedAction>{GettingStartedAction::importRecords});
    EXPECT_TRUE(host.ran.empty());
}

// Both ways of waiting outlive their owner here: one as a check on the loop, the other as a
// deferred action the test keeps. Neither may touch the host afterwards, not even to ask for
// sheets. The host and the loop stay alive throughout, so their records can be read.
TEST(GuidedActionLifetime, AWaitOfActionsThatAreGoneDoesNothing) {
    platform::ManualMainLoop loop;
    FakeGettingStartedHost host;
    std::optional<DeferredGettingStartedAction> kept;
    {
        GettingStartedActions actions(host, loop);
        ASSERT_TRUE(actions.begin(GettingStartedAction::sample, [] {}));
        GettingStartedActions other(host, loop);
        ASSERT_TRUE(other.begin(GettingStartedAction::photos, [] {},
                                [&](DeferredGettingStartedAction deferred) { kept.emplace(std::move(deferred)); }));
    }
    loop.advance(2s);
    // Running a deferred action after its owner has been destroyed must be a call without effect.
    kept->run();
    EXPECT_TRUE(host.ran.empty());
    EXPECT_EQ(host.checks, 0);
}

}  // namespace
}  // namespace selvarin
