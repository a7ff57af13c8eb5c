/*
 * Checks how application state becomes what the root window shows. A table feeds plain values to
 * routeRoot, while the fixture tests drive a RootViewModel built over a store rig. Changes enter
 * through the session, the store or a published plan; the tests then read sheet(), routing() or an
 * alert, and check that answers such as sheetDismissed write back to the state the sheet came
 * from. Sheets and recent-project alerts carry an identity, so successive reads tell the same
 * showing from a new one. Where an outcome arrives through the rig's loop, the loop is run until
 * idle before the model is read.
 */
#include "workspace/shell/RootViewModel.h"
#include "workspace/shell/WorkspaceSlices.h"

#include "platform/PreferenceStore.h"
#include "storage/failures/AccessFailure.h"
#include "store/StoreTestRig.h"
#include "store/core/InspectionCoordinator.h"
#include "support/IdleKeepCopyControls.h"
#include "workspace/shell/KeepCopyStandInSlices.h"
#include "workspace/shell/MainMenuModel.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/keys/WorkspaceKeyRouter.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using A = RootRouting::Arrangement;
using H = RootRouting::Header;
using M = RootRouting::MainArea;
using O = RootRouting::Overlay;

// One row of the routing table. The name serves as the printed parameter and as the test name
// suffix, so it must be unique and usable as an identifier.
struct RoutingCase {
    std::string name;
    friend void PrintTo(const RoutingCase& c, std::ostream* os) { *os << c.name; }
    RootRoutingInput input;
    RootRouting expected;
};

// The smallest input that counts as an open project; every other field keeps its default.
RootRoutingInput routingWithProject() {
    RootRoutingInput input;
    input.hasProject = true;
    return input;
}

class RootRoutingTable : public ::testing::TestWithParam<RoutingCase> {};

// The whole result is compared, so a row also fails when a part it is not named after changes.
TEST_P(RootRoutingTable, choosesArrangementHeaderMainAreaAndOverlay) {
    EXPECT_EQ(routeRoot(GetParam().input), GetParam().expected);
}

// Starts from a default input and lets the row change it, so a row lists only what differs. An
// edit that assigns routingWithProject() replaces the whole input and must do so before setting
// other fields, or they are lost.
RoutingCase routingCase(std::string name, const std::function<void(RootRoutingInput&)>& edit, RootRouting expected) {
    RootRoutingInput input;
    edit(input);
    return RoutingCase{std::move(name), input, expected};
}

// Each expected value reads in order: arrangement, header, main area, overlay, and last whether
// the arrangement is enabled. Rows that set two competing inputs fix which one wins.
INSTANTIATE_TEST_SUITE_P(
    RootViewModel, RootRoutingTable,
    ::testing::Values(
        routingCase("noProjectShowsTheWelcome", [](auto&) {}, RootRouting{A::split, H::none, M::welcome, O::none, true}),
        routingCase("focusModeWithoutProjectStillShowsTheWelcome", [](auto& i) { i.focusMode = true; },
                    RootRouting{A::split, H::none, M::welcome, O::none, true}),
        routingCase("projectShowsTheToolbarAndTheWorkspace", [](auto& i) { i = routingWithProject(); },
                    RootRouting{A::split, H::toolbar, M::workspaceLayout, O::none, true}),
        routingCase("finishCheckReplacesTheWorkspaceWithoutHeader",
                    [](auto& i) {
                        // Focus mode is on as well, yet the split arrangement is expected: the
                        // finish check takes precedence over the focus view.
                        i = routingWithProject();
                        i.showingFinishCheck = true;
                        i.focusMode = true;
                    },
                    RootRouting{A::split, H::none, M::finishCheck, O::none, true}),
        routingCase("singleShotReviewHasNoToolbar",
                    [](auto& i) {
                        i = routingWithProject();
                        i.singletonReview = true;
                    },
                    RootRouting{A::split, H::none, M::workspaceLayout, O::none, true}),
        routingCase("simpleInterfaceAlwaysHasItsHeader",
                    [](auto& i) {
                        // The single shot review would take the toolbar away, as the row before
                        // shows, but the simple interface still puts up its own header.
                        i = routingWithProject();
                        i.singletonReview = true;
                        i.simpleInterface = true;
                    },
                    RootRouting{A::split, H::simpleHeader, M::workspaceLayout, O::none, true}),
        routingCase("legacyFloatingShowsTheLegacyPage",
                    [](auto& i) {
                        i = routingWithProject();
                        i.destination = LoupeDestination::legacyFloating;
                    },
                    RootRouting{A::split, H::toolbar, M::legacyComparison, O::none, true}),
        routingCase("legacyFloatingWithWholePhotosShowsTheWorkspace",
                    [](auto& i) {
                        // The destination alone would give the legacy page; showing whole photos
                        // overrides it and brings the workspace back.
                        i = routingWithProject();
                        i.destination = LoupeDestination::legacyFloating;
                        i.showsWholePhotos = true;
                    },
                    RootRouting{A::split, H::toolbar, M::workspaceLayout, O::none, true}),
        routingCase("legacyFloatingInSingleShotReviewShowsTheWorkspace",
                    [](auto& i) {
                        // The single shot review has two effects here: it overrides the legacy
                        // destination and it removes the toolbar.
                        i = routingWithProject();
                        i.destination = LoupeDestination::legacyFloating;
                        i.singletonReview = true;
                    },
                    RootRouting{A::split, H::none, M::workspaceLayout, O::none, true}),
        routingCase("focusModeWithProjectShowsTheFocusView",
                    [](auto& i) {
                        i = routingWithProject();
                        i.focusMode = true;
                    },
                    RootRouting{A::focusWorkspace, H::none, M::workspaceLayout, O::none, true}),
        routingCase("focusViewKeepsTheLegacyPage",
                    [](auto& i) {
                        // Focus mode changes the arrangement and the header but not the choice of
                        // main area, so the legacy page stays.
                        i = routingWithProject();
                        i.focusMode = true;
                        i.destination = LoupeDestination::legacyFloating;
                    },
                    RootRouting{A::focusWorkspace, H::none, M::legacyComparison, O::none, true}),
        routingCase("overviewBoardWinsOverTheStartBoard",
                    [](auto& i) {
                        // Both boards are asked for, but there is one overlay slot, and the
                        // overview board takes it.
                        i = routingWithProject();
                        i.showingOverviewBoard = true;
                        i.showingStartBoard = true;
                    },
                    RootRouting{A::split, H::toolbar, M::workspaceLayout, O::overviewBoard, true}),
        routingCase("startBoard", [](auto& i) { i.showingStartBoard = true; },
                    RootRouting{A::split, H::none, M::welcome, O::startBoard, true}),
        routingCase("openingWinsOverAFileOperationThatDisablesTheArrangement",
                    [](auto& i) {
                        // The two flags act on different parts of the result: opening decides the
                        // overlay, while the running file operation still turns the last value to
                        // false. Losing the overlay must not enable the arrangement again.
                        i.isOpeningProject = true;
                        i.isFileOperationRunning = true;
                    },
                    RootRouting{A::split, H::none, M::welcome, O::openingCard, false}),
        routingCase("fileOperationCard", [](auto& i) { i.isFileOperationRunning = true; },
                    RootRouting{A::split, H::none, M::welcome, O::fileOperation, false})),
    [](const ::testing::TestParamInfo<RoutingCase>& info) { return info.param.name; });

// Plans published by a stand-in of the keep-copy and organisation slice.
class PlanSource final : public testing::IdleKeepCopyControls {
public:
    // Counts the requests for an output plan, so a test can tell that none was made as well as
    // that exactly one was.
    int prepared = 0;
    // Clearing really removes the published plan. Without that a dismissed plan sheet would still
    // have its plan and sheet() would report it again.
    void clearOrganizationPlan() override { published.organizationPlan.reset(); }
    void clearOutputPlan() override { published.outputPlan.reset(); }
    void prepareOutput() override { ++prepared; }
};


// The members are built in the order they are declared, and the later ones take the earlier ones
// as arguments: the session needs the rig, and the model needs the rig, the plans and the session.
// Reordering them would use objects that do not exist yet.
class RootViewModelTest : public ::testing::Test {
protected:
    testing::StoreRig rig;
    PlanSource plans;
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(),
                         rig.persistence.defaults.get(), rig.loop};
    // The model sees the keep-copy side through plans, while the other slices come from the rig's
    // store. A test can thus publish a plan by assigning it, without running the work that would
    // produce one.
    RootViewModel model{RootViewSlices::of(testing::workspaceSlicesWithKeepCopy(rig.store, plans)), session};
};

TEST_F(RootViewModelTest, aPlanSheetKeepsOneIdentityWhileThePlanIsShownAndANewOneForANewPlan) {
    OrganizationPlan plan;
    plan.projectName = "撮影";
    plan.totalBytes = 10;
    plans.published.organizationPlan = plan;
    const auto first = model.sheet();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, SheetKind::organizationPlan);
    // Other store changes and reads leave the sheet as it is.
    rig.store.core().setActivity("何か");
    rig.loop.runUntilIdle();
    EXPECT_EQ(model.sheet(), first);
    EXPECT_EQ(model.sheet(), first);

    // The second plan differs from the first only in its byte total, 20 in place of 10, and is of
    // the same kind. That must be enough for a new identity.
    plan.totalBytes = 20;
    plans.published.organizationPlan = plan;
    const auto second = model.sheet();
    ASSERT_TRUE(second);
    EXPECT_NE(second->identity, first->identity);

    // Dismissing has to clear the plan at its source, not just hide the sheet, because sheet() is
    // derived from the published plan.
    model.sheetDismissed(SheetKind::organizationPlan);
    EXPECT_FALSE(plans.published.organizationPlan);
    EXPECT_EQ(model.sheet(), std::nullopt);
}

TEST_F(RootViewModelTest, aFlagSheetKeepsItsIdentityUntilItsFlagGoesOff) {
    session.setShowingSettings(true);
    const auto shown = model.sheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, SheetKind::settings);
    rig.store.core().setActivity("変更");
    EXPECT_EQ(model.sheet(), shown);
    session.setShowingSettings(false);
    // The model is read while the flag is off, so the next opening is a separate showing and must
    // get a new identity although its kind is the same.
    EXPECT_EQ(model.sheet(), std::nullopt);
    session.setShowingSettings(true);
    const auto again = model.sheet();
    ASSERT_TRUE(again);
    EXPECT_NE(again->identity, shown->identity);
}

TEST_F(RootViewModelTest, sheetsComeUpInTheirOrderOneAtATime) {
    // Help is opened first and settings second, yet settings is shown first: the order is fixed by
    // kind, not by the time of opening. Dismissing settings clears only its own flag, which lets
    // the waiting help sheet come up.
    session.setShowingHelpCenter(true);
    session.setShowingSettings(true);
    EXPECT_EQ(model.sheet()->kind, SheetKind::settings);
    model.sheetDismissed(SheetKind::settings);
    EXPECT_FALSE(rig.store.commands().state().showingSettings);
    EXPECT_EQ(model.sheet()->kind, SheetKind::helpCenter);
    model.sheetDismissed(SheetKind::helpCenter);
    EXPECT_EQ(model.sheet(), std::nullopt);
}

TEST_F(RootViewModelTest, theOutputAndSettingsSheetsHandOverOnlyWhenAsked) {
    // An empty plan is enough, since the sheet depends on a plan being present. With no request
    // pending, closing it must not lead on to the settings.
    plans.published.outputPlan = OutputPlan{};
    ASSERT_EQ(model.sheet()->kind, SheetKind::outputPlan);
    model.sheetDismissed(SheetKind::outputPlan);
    EXPECT_FALSE(rig.store.commands().state().showingSettings);

    plans.published.outputPlan = OutputPlan{};
    // The request to go on to the settings is used once: dismissing the output sheet resets it,
    // selects the settings tab and raises the settings flag in the store.
    model.namingAfterOutput = true;
    model.sheetDismissed(SheetKind::outputPlan);
    EXPECT_FALSE(model.namingAfterOutput);
    EXPECT_EQ(model.settingsTab, "書き出し");
    EXPECT_TRUE(rig.store.commands().state().showingSettings);

    // This closes the settings opened by the hand-over above. No output was asked for, so the
    // count stays at 0; only the second closing, with outputAfterSettings set, brings it to 1.
    model.sheetDismissed(SheetKind::settings);
    EXPECT_EQ(plans.prepared, 0);
    session.setShowingSettings(true);
    model.outputAfterSettings = true;
    model.sheetDismissed(SheetKind::settings);
    EXPECT_FALSE(model.outputAfterSettings);
    EXPECT_EQ(plans.prepared, 1);
}

TEST_F(RootViewModelTest, theCompletionSheetClosesOrOpensTheBoard) {
    rig.open(rig.makeProject("完了"));
    rig.store.comparison().setShowingSelectionCompletion(true);
    EXPECT_EQ(model.sheet()->kind, SheetKind::selectionCompletion);
    // One call does two things: it lowers the completion flag and raises the board's flag, which
    // routing() then reports as the overlay.
    model.closeCompletionShowingBoard();
    EXPECT_FALSE(rig.store.comparison().state().showingSelectionCompletion);
    EXPECT_TRUE(rig.store.navigation().state().showingOverviewBoard);
    EXPECT_EQ(model.routing().overlay, RootRouting::Overlay::overviewBoard);

    // The board opens by the one rule of every entrance: not while the finish check shows.
    rig.store.navigation().setShowingOverviewBoard(false);
    rig.store.navigation().setShowingFinishCheck(true);
    rig.store.comparison().setShowingSelectionCompletion(true);
    model.closeCompletionShowingBoard();
    // The refusal concerns the board only. The completion sheet still closes, so the user is not
    // left with a sheet that does not react.
    EXPECT_FALSE(rig.store.comparison().state().showingSelectionCompletion);
    EXPECT_FALSE(rig.store.navigation().state().showingOverviewBoard);
}

TEST_F(RootViewModelTest, theErrorAlertShowsTheMessageAndAcknowledgingClearsIt) {
    rig.store.core().setErrorMessage("保存できません");
    EXPECT_EQ(model.errorAlert(), "保存できません");
    // Acknowledging clears the message the alert is derived from, so the next read finds nothing
    // to show.
    model.acknowledgeError();
    EXPECT_EQ(model.errorAlert(), std::nullopt);
}

TEST_F(RootViewModelTest, theGettingStartedRuleRunsOncePerContent) {
    model.appeared();
    EXPECT_TRUE(model.evaluatedGettingStarted);
    EXPECT_TRUE(model.showGettingStarted);
    EXPECT_EQ(model.sheet()->kind, SheetKind::gettingStarted);
    // After the dismissal the same model appears a second time and must not raise the sheet again,
    // since it has already evaluated the rule.
    model.sheetDismissed(SheetKind::gettingStarted);
    model.appeared();
    EXPECT_FALSE(model.showGettingStarted);

    // A new model has not evaluated the rule itself, but it shares the store and the session with
    // the first, so the answer must come from what was kept outside the model.
    RootViewModel later(RootViewSlices::of(testing::workspaceSlicesWithKeepCopy(rig.store, plans)), session);
    later.appeared();
    EXPECT_FALSE(later.showGettingStarted);  // the welcome was seen once already
}

TEST_F(RootViewModelTest, anAgentFolderCountsAsPriorWork) {
    // The bookmark has to be stored before appeared(), because the rule is evaluated there and
    // only once per model. The three bytes are no real bookmark; a stored value is enough for the
    // rule.
    rig.persistence.defaults->setValue(RootViewModel::kAgentFolderBookmarkKey,
                                       platform::PreferenceValue(platform::PreferenceValue::Data{1, 2, 3}));
    model.appeared();
    EXPECT_FALSE(model.showGettingStarted);
    // The welcome is recorded as seen even though it was not shown. The key is spelled out here,
    // so renaming it in the code fails this test.
    EXPECT_EQ(rig.persistence.defaults->boolValue("Selvarin.welcomeSeen.v2"), true);
}

TEST_F(RootViewModelTest, theGroupingFieldShowsTheTimeWindowShortest) {
    model.groupingTimeError = "不正";
    // No project is open yet, and the draft becomes "2", not "2.0". The same call also removes the
    // old error, so text and error are reset together.
    model.refreshGroupingTimeDraft();
    EXPECT_EQ(model.groupingTimeDraft, "2");
    EXPECT_EQ(model.groupingTimeError, std::nullopt);
    rig.open(rig.makeProject("案件"));
    // The fraction is kept when there is one: 1.5 gives "1.5", while whole numbers are written
    // without a decimal point.
    rig.store.display().setGroupingTimeWindow(1.5);
    model.refreshGroupingTimeDraft();
    EXPECT_EQ(model.groupingTimeDraft, "1.5");
}

TEST_F(RootViewModelTest, openingTheSettingsDropsAnAbandonedGroupingDraft) {
    rig.open(rig.makeProject("案件"));
    rig.store.display().setGroupingTimeWindow(5.0);
    // No refresh is called in this test. The draft must be filled from the project's 5.0 by the
    // time the settings sheet is reported.
    session.setShowingSettings(true);
    ASSERT_EQ(model.sheet()->kind, SheetKind::settings);
    EXPECT_EQ(model.groupingTimeDraft, "5");
    // Typed but never applied, and refused.
    model.groupingTimeDraft = "abc";
    model.groupingTimeError = "0〜30の数字を入力してください。現在の値は変更していません。";
    // sheet() is read again during the same opening. If every read refilled the draft, the text
    // would be replaced while the user types.
    model.sheet();
    EXPECT_EQ(model.groupingTimeDraft, "abc") << "the same opening keeps what is typed";
    model.sheetDismissed(SheetKind::settings);
    EXPECT_FALSE(model.sheet());
    // The second opening starts from the applied value, so both the abandoned "abc" and its error
    // are gone.
    session.setShowingSettings(true);
    ASSERT_EQ(model.sheet()->kind, SheetKind::settings);
    EXPECT_EQ(model.groupingTimeDraft, "5");
    EXPECT_EQ(model.groupingTimeError, std::nullopt);
}

// The application ends after its quit check: only the inspection positions
// and the view position are saved; nothing on screen is refreshed and no
// image work starts.
TEST_F(RootViewModelTest, willTerminateKeepsThePositionsAndStartsNoImageWork) {
    // A shoot of single shots, each its own group, checked one page at a time.
    ProjectRecord project = rig.makeProject("単独");
    // The prepared groups are replaced by one group per asset, which makes every shot a single
    // shot.
    project.groups.clear();
    for (const auto& asset : project.assets)
        project.groups.push_back(GroupRecord{platform::Uuid::random(), "単独", {asset.id}});
    rig.open(project);
    AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
    ASSERT_TRUE(rig.store.inspection().startInspection(true, std::nullopt));
    // Everything pending is saved first and the loop is drained, so what changes later comes from
    // applicationWillTerminate and not from earlier work.
    ASSERT_EQ(rig.store.core().flushBeforeTermination(), QuitDecision::quit) << rig.store.core().save().errorMessage.value_or("");
    rig.loop.runUntilIdle();

    const IndependentLoupePosition moved{"fp", {0.25, 0.75}, false, "手動位置"};
    // The position is written straight into the coordinator after the flush. It can therefore
    // reach the local workflow only through the save made at termination.
    rig.store.core().inspectionCoordinator().positions[project.assets[0].shotID] = moved;
    // The snapshots are copies, because auto drops references; a reference would follow later
    // changes and make the comparisons below meaningless.
    const auto calls = rig.hooks.calls;
    const auto faces = rig.store.core().inspectionCoordinator().requestedFaces;
    // The first shot is marked as drawn for the current generation before the snapshot, so there
    // is an entry that showing the page again could disturb.
    rig.store.core().inspectionCoordinator().markDrawn(project.assets[0].shotID,
                                                       rig.store.core().presentation().presentation.generation);
    const auto drawn = rig.store.core().inspectionCoordinator().drawn;
    const auto generation = rig.store.core().presentation().presentation.generation;

    // The loop is run afterwards so that work queued by the call, and not only work done inside
    // it, would show in the comparisons.
    model.applicationWillTerminate();
    rig.loop.runUntilIdle();
    ASSERT_TRUE(rig.store.core().open().localWorkflow);
    EXPECT_EQ(rig.store.core().open().localWorkflow->positions.at(project.assets[0].shotID), moved);
    EXPECT_EQ(rig.store.core().viewSaveState(), ViewSaveState::saved);
    EXPECT_EQ(rig.hooks.calls, calls);
    EXPECT_EQ(rig.store.core().inspectionCoordinator().requestedFaces, faces) << "no face is looked for";
    EXPECT_EQ(rig.store.core().inspectionCoordinator().drawn, drawn) << "the page is not shown again";
    EXPECT_EQ(rig.store.core().presentation().presentation.generation, generation);
}

TEST_F(RootViewModelTest, willTerminateOutsideTheSingleShotCheckChangesNothing) {
    rig.open(rig.makeProject("比較"));
    // A position exists here too, but no inspection was started. It must not reach the workflow,
    // which is compared as a whole with its state before the call.
    rig.store.core().inspectionCoordinator().positions[platform::Uuid::random()] =
        IndependentLoupePosition{"fp", {0.5, 0.5}, true, "中央"};
    const auto workflow = rig.store.core().open().localWorkflow;
    model.applicationWillTerminate();
    EXPECT_EQ(rig.store.core().open().localWorkflow, workflow);
}

// Tab, the menu's focus item and the session all turn the one flag the window's
// arrangement follows, and Escape through the command router turns it off.
TEST_F(RootViewModelTest, theFocusKeyAndTheSessionSwitchTheArrangementTheWindowShows) {
    rig.open(rig.makeProject("案件"));
    // The router works on the store and knows nothing of the model. The model shows the new
    // arrangement only because both use the same focus flag.
    WorkspaceKeyRouter router{rig.store.core(), rig.store.commands()};
    const WorkspaceKeyEvent tab{WorkspaceKeyCode::tab, 0, {}, false, 0};
    ASSERT_EQ(model.routing().arrangement, A::split);

    ASSERT_TRUE(router.keyDown(tab, {}));
    EXPECT_EQ(model.routing().arrangement, A::focusWorkspace);
    EXPECT_EQ(model.routing().header, H::none);
    // Tab toggles: the second press returns to the split arrangement. The true result says that
    // the router took the key.
    ASSERT_TRUE(router.keyDown(tab, {}));
    EXPECT_EQ(model.routing().arrangement, A::split);

    session.toggleFocusMode();
    EXPECT_EQ(model.routing().arrangement, A::focusWorkspace);
    // Escape is sent as a command, not as a key, and must turn off a focus mode that the session
    // turned on.
    rig.store.commands().workflowCommand("escape");
    EXPECT_EQ(model.routing().arrangement, A::split);
}

// Ties a sheet kind to the session call that opens it and to the store flag behind it, so that one
// test body can check both ends.
struct FlagSheetCase {
    std::string name;
    friend void PrintTo(const FlagSheetCase& c, std::ostream* os) { *os << c.name; }
    SheetKind kind;
    std::function<void(ShellSession&)> open;
    std::function<bool(const AppStore&)> flag;
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class RootViewFlagSheets : public RootViewModelTest, public ::testing::WithParamInterface<FlagSheetCase> {};

// A sheet the session opens is the store's flag: while it is up the store
// holds the workspace keys and the focus shortcut; closing it gives them back.
TEST_P(RootViewFlagSheets, openingSetsTheStoresGuardAndClosingClearsIt) {
    const FlagSheetCase& c = GetParam();
    rig.open(rig.makeProject("案件"));
    // The keys have to be available beforehand, or the refusal after opening would prove nothing
    // about the sheet.
    ASSERT_TRUE(rig.store.commands().workspaceKeyboardAvailable());
    c.open(session);
    EXPECT_TRUE(c.flag(rig.store));
    EXPECT_FALSE(rig.store.commands().workspaceKeyboardAvailable());
    ASSERT_TRUE(model.sheet());
    EXPECT_EQ(model.sheet()->kind, c.kind);
    // The Tab key is tried for real as well: the router must decline it, and focus mode must stay
    // off.
    WorkspaceKeyRouter router{rig.store.core(), rig.store.commands()};
    EXPECT_FALSE(router.keyDown(WorkspaceKeyEvent{WorkspaceKeyCode::tab, 0, {}, false, 0}, {}));
    EXPECT_FALSE(rig.store.commands().state().focusMode);

    model.sheetDismissed(c.kind);
    EXPECT_FALSE(c.flag(rig.store));
    EXPECT_TRUE(rig.store.commands().workspaceKeyboardAvailable());
    EXPECT_EQ(model.sheet(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    RootViewModel, RootViewFlagSheets,
    ::testing::Values(
        FlagSheetCase{"settings", SheetKind::settings, [](ShellSession& s) { s.setShowingSettings(true); },
                      [](const AppStore& store) { return store.commands().state().showingSettings; }},
        FlagSheetCase{"helpCenter", SheetKind::helpCenter,
                      [](ShellSession& s) {
                          // The topic is set before the sheet is opened, so it is already in place
                          // when the flag goes up.
                          s.setHelpInitialTopic(HelpTopic::grouping);
                          s.setShowingHelpCenter(true);
                      },
                      [](const AppStore& store) { return store.commands().state().showingHelpCenter; }},
        FlagSheetCase{"lightroomSettings", SheetKind::lightroomSettings,
                      [](ShellSession& s) { s.setShowingLightroomSettings(true); },
                      [](const AppStore& store) { return store.commands().state().showingLightroomSettings; }}),
    [](const ::testing::TestParamInfo<FlagSheetCase>& info) { return info.param.name; });

TEST_F(RootViewModelTest, theSettingsSheetHoldsTheHelpCentreUntilItCloses) {
    session.setShowingSettings(true);
    // The help centre is refused while the settings are up, and dismissing them through the model
    // is enough to allow it again.
    EXPECT_FALSE(rig.store.commands().canOpenHelpCenter());
    model.sheetDismissed(SheetKind::settings);
    EXPECT_TRUE(rig.store.commands().canOpenHelpCenter());
}

TEST_F(RootViewModelTest, anUnreachableRecentProjectIsAskedAboutAndAnsweredOnce) {
    const RecentProjectEntry entry{"/媒体/撮影", "撮影", platform::Date::fromSecondsSince1970(1), std::nullopt,
                                   std::nullopt};
    rig.store.opening().openRecentProject(entry);
    // The failed access is reported through the loop, so the alert is read only after the loop has
    // run.
    rig.loop.runUntilIdle();
    ASSERT_TRUE(model.recentProjectAlert());
    // A copy is kept because answering removes the alert, and its id is needed again at the end.
    const RecentProjectAlert alert = *model.recentProjectAlert();
    EXPECT_EQ(alert.entry, entry);
    // The text is the fixed body followed directly by the message of the access failure, with
    // nothing in between.
    EXPECT_EQ(alert.message, std::string(RecentProjectAlert::kBody) + AccessFailure::authorization().message());
    model.answerRecentProjectAlert(RootViewModel::RecentProjectAnswer::cancel);
    EXPECT_EQ(model.recentProjectAlert(), std::nullopt);
    EXPECT_FALSE(rig.store.core().project());

    // A retry asks again, as a new alert.
    rig.store.opening().openRecentProject(entry);
    rig.loop.runUntilIdle();
    ASSERT_TRUE(model.recentProjectAlert());
    // The id is noted before the answer. Retrying fails again for the same entry, and the new
    // alert must differ both from this one and from the cancelled one, so that it counts as a new
    // question.
    const platform::Uuid asked = model.recentProjectAlert()->id;
    model.answerRecentProjectAlert(RootViewModel::RecentProjectAnswer::retry);
    rig.loop.runUntilIdle();
    ASSERT_TRUE(model.recentProjectAlert());
    EXPECT_NE(model.recentProjectAlert()->id, asked);
    EXPECT_NE(model.recentProjectAlert()->id, alert.id);
    EXPECT_EQ(model.recentProjectAlert()->entry, entry);
}

}  // namespace
}  // namespace selvarin
