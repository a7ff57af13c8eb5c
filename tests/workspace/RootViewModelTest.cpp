#include "workspace/RootViewModel.h"

#include "store/StoreTestRig.h"
#include "workspace/ShellSession.h"

#include <gtest/gtest.h>

#include <string>

namespace selvarin {
namespace {

using A = RootRouting::Arrangement;
using H = RootRouting::Header;
using M = RootRouting::MainArea;
using O = RootRouting::Overlay;

struct RoutingCase {
    std::string name;
    RootRoutingInput input;
    RootRouting expected;
};

RootRoutingInput withProject() {
    RootRoutingInput input;
    input.hasProject = true;
    return input;
}

class RootRoutingTable : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(RootRoutingTable, choosesArrangementHeaderMainAreaAndOverlay) {
    EXPECT_EQ(routeRoot(GetParam().input), GetParam().expected);
}

RoutingCase routingCase(std::string name, const std::function<void(RootRoutingInput&)>& edit, RootRouting expected) {
    RootRoutingInput input;
    edit(input);
    return RoutingCase{std::move(name), input, expected};
}

INSTANTIATE_TEST_SUITE_P(
    RootViewModel, RootRoutingTable,
    ::testing::Values(
        routingCase("noProjectShowsTheWelcome", [](auto&) {}, RootRouting{A::split, H::none, M::welcome, O::none, true}),
        routingCase("focusModeWithoutProjectStillShowsTheWelcome", [](auto& i) { i.focusMode = true; },
                    RootRouting{A::split, H::none, M::welcome, O::none, true}),
        routingCase("projectShowsTheToolbarAndTheWorkspace", [](auto& i) { i = withProject(); },
                    RootRouting{A::split, H::toolbar, M::workspaceLayout, O::none, true}),
        routingCase("finishCheckReplacesTheWorkspaceWithoutHeader",
                    [](auto& i) {
                        i = withProject();
                        i.showingFinishCheck = true;
                        i.focusMode = true;
                    },
                    RootRouting{A::split, H::none, M::finishCheck, O::none, true}),
        routingCase("singleShotReviewHasNoToolbar",
                    [](auto& i) {
                        i = withProject();
                        i.singletonReview = true;
                    },
                    RootRouting{A::split, H::none, M::workspaceLayout, O::none, true}),
        routingCase("simpleInterfaceAlwaysHasItsHeader",
                    [](auto& i) {
                        i = withProject();
                        i.singletonReview = true;
                        i.simpleInterface = true;
                    },
                    RootRouting{A::split, H::simpleHeader, M::workspaceLayout, O::none, true}),
        routingCase("legacyFloatingShowsTheLegacyPage",
                    [](auto& i) {
                        i = withProject();
                        i.destination = LoupeDestination::legacyFloating;
                    },
                    RootRouting{A::split, H::toolbar, M::legacyComparison, O::none, true}),
        routingCase("legacyFloatingWithWholePhotosShowsTheWorkspace",
                    [](auto& i) {
                        i = withProject();
                        i.destination = LoupeDestination::legacyFloating;
                        i.showsWholePhotos = true;
                    },
                    RootRouting{A::split, H::toolbar, M::workspaceLayout, O::none, true}),
        routingCase("legacyFloatingInSingleShotReviewShowsTheWorkspace",
                    [](auto& i) {
                        i = withProject();
                        i.destination = LoupeDestination::legacyFloating;
                        i.singletonReview = true;
                    },
                    RootRouting{A::split, H::none, M::workspaceLayout, O::none, true}),
        routingCase("focusModeWithProjectShowsTheFocusView",
                    [](auto& i) {
                        i = withProject();
                        i.focusMode = true;
                    },
                    RootRouting{A::focusWorkspace, H::none, M::workspaceLayout, O::none, true}),
        routingCase("focusViewKeepsTheLegacyPage",
                    [](auto& i) {
                        i = withProject();
                        i.focusMode = true;
                        i.destination = LoupeDestination::legacyFloating;
                    },
                    RootRouting{A::focusWorkspace, H::none, M::legacyComparison, O::none, true}),
        routingCase("overviewBoardWinsOverTheStartBoard",
                    [](auto& i) {
                        i = withProject();
                        i.showingOverviewBoard = true;
                        i.showingStartBoard = true;
                    },
                    RootRouting{A::split, H::toolbar, M::workspaceLayout, O::overviewBoard, true}),
        routingCase("startBoard", [](auto& i) { i.showingStartBoard = true; },
                    RootRouting{A::split, H::none, M::welcome, O::startBoard, true}),
        routingCase("openingWinsOverAFileOperationThatDisablesTheArrangement",
                    [](auto& i) {
                        i.isOpeningProject = true;
                        i.isFileOperationRunning = true;
                    },
                    RootRouting{A::split, H::none, M::welcome, O::openingCard, false}),
        routingCase("fileOperationCard", [](auto& i) { i.isFileOperationRunning = true; },
                    RootRouting{A::split, H::none, M::welcome, O::fileOperation, false})),
    [](const ::testing::TestParamInfo<RoutingCase>& info) { return info.param.name; });

// Plans published by a stand-in of the output feature.
class PlanSource final : public ShellOutputSeam {
public:
    std::optional<OrganizationPlan> organization;
    std::optional<OutputPlan> output;
    int prepared = 0;
    std::optional<OrganizationPlan> organizationPlan() const override { return organization; }
    std::optional<OutputPlan> outputPlan() const override { return output; }
    void clearOrganizationPlan() override { organization.reset(); }
    void clearOutputPlan() override { output.reset(); }
    void prepareOutput() override { ++prepared; }
};

class RootViewModelTest : public ::testing::Test {
protected:
    testing::StoreRig rig;
    PlanSource plans;
    ShellSession session{rig.store, rig.persistence.defaults.get(), rig.loop};
    RootViewModel model{rig.store, session, plans};
};

TEST_F(RootViewModelTest, aPlanSheetKeepsOneIdentityWhileThePlanIsShownAndANewOneForANewPlan) {
    OrganizationPlan plan;
    plan.projectName = "撮影";
    plan.totalBytes = 10;
    plans.organization = plan;
    const auto first = model.sheet();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, SheetKind::organizationPlan);
    // Other store changes and reads leave the sheet as it is.
    rig.store.setActivity("何か");
    rig.loop.runUntilIdle();
    EXPECT_EQ(model.sheet(), first);
    EXPECT_EQ(model.sheet(), first);

    plan.totalBytes = 20;
    plans.organization = plan;
    const auto second = model.sheet();
    ASSERT_TRUE(second);
    EXPECT_NE(second->identity, first->identity);

    model.sheetDismissed(SheetKind::organizationPlan);
    EXPECT_FALSE(plans.organization);
    EXPECT_EQ(model.sheet(), std::nullopt);
}

TEST_F(RootViewModelTest, aFlagSheetKeepsItsIdentityUntilItsFlagGoesOff) {
    session.setShowingSettings(true);
    const auto shown = model.sheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, SheetKind::settings);
    rig.store.setActivity("変更");
    EXPECT_EQ(model.sheet(), shown);
    session.setShowingSettings(false);
    EXPECT_EQ(model.sheet(), std::nullopt);
    session.setShowingSettings(true);
    const auto again = model.sheet();
    ASSERT_TRUE(again);
    EXPECT_NE(again->identity, shown->identity);
}

TEST_F(RootViewModelTest, sheetsComeUpInTheirOrderOneAtATime) {
    session.setShowingHelpCenter(true);
    session.setShowingSettings(true);
    EXPECT_EQ(model.sheet()->kind, SheetKind::settings);
    model.sheetDismissed(SheetKind::settings);
    EXPECT_FALSE(session.state().showingSettings);
    EXPECT_EQ(model.sheet()->kind, SheetKind::helpCenter);
    model.sheetDismissed(SheetKind::helpCenter);
    EXPECT_EQ(model.sheet(), std::nullopt);
}

TEST_F(RootViewModelTest, theOutputAndSettingsSheetsHandOverOnlyWhenAsked) {
    plans.output = OutputPlan{};
    ASSERT_EQ(model.sheet()->kind, SheetKind::outputPlan);
    model.sheetDismissed(SheetKind::outputPlan);
    EXPECT_FALSE(session.state().showingSettings);

    plans.output = OutputPlan{};
    model.namingAfterOutput = true;
    model.sheetDismissed(SheetKind::outputPlan);
    EXPECT_FALSE(model.namingAfterOutput);
    EXPECT_EQ(model.settingsTab, "書き出し");
    EXPECT_TRUE(session.state().showingSettings);

    model.sheetDismissed(SheetKind::settings);
    EXPECT_EQ(plans.prepared, 0);
    session.setShowingSettings(true);
    model.outputAfterSettings = true;
    model.sheetDismissed(SheetKind::settings);
    EXPECT_FALSE(model.outputAfterSettings);
    EXPECT_EQ(plans.prepared, 1);
}

TEST_F(RootViewModelTest, theCompletionSheetClosesOrOpensTheBoard) {
    rig.store.setShowingSelectionCompletion(true);
    EXPECT_EQ(model.sheet()->kind, SheetKind::selectionCompletion);
    model.closeCompletionShowingBoard();
    EXPECT_FALSE(rig.store.comparisonWorkflow().showingSelectionCompletion);
    EXPECT_TRUE(rig.store.review().showingOverviewBoard);
    EXPECT_EQ(model.routing().overlay, RootRouting::Overlay::overviewBoard);
}

TEST_F(RootViewModelTest, theErrorAlertShowsTheMessageAndAcknowledgingClearsIt) {
    rig.store.setErrorMessage("保存できません");
    EXPECT_EQ(model.errorAlert(), "保存できません");
    model.acknowledgeError();
    EXPECT_EQ(model.errorAlert(), std::nullopt);
}

TEST_F(RootViewModelTest, theGettingStartedRuleRunsOncePerContent) {
    model.appeared();
    EXPECT_TRUE(model.evaluatedGettingStarted);
    EXPECT_TRUE(model.showGettingStarted);
    EXPECT_EQ(model.sheet()->kind, SheetKind::gettingStarted);
    model.sheetDismissed(SheetKind::gettingStarted);
    model.appeared();
    EXPECT_FALSE(model.showGettingStarted);

    RootViewModel later(rig.store, session, plans);
    later.appeared();
    EXPECT_FALSE(later.showGettingStarted);  // the welcome was seen once already
}

TEST_F(RootViewModelTest, anAgentFolderCountsAsPriorWork) {
    rig.persistence.defaults->setValue(RootViewModel::kAgentFolderBookmarkKey,
                                       platform::PreferenceValue(platform::PreferenceValue::Data{1, 2, 3}));
    model.appeared();
    EXPECT_FALSE(model.showGettingStarted);
    EXPECT_EQ(rig.persistence.defaults->boolValue("Selvarin.welcomeSeen.v2"), true);
}

TEST_F(RootViewModelTest, theGroupingFieldShowsTheTimeWindowShortest) {
    model.groupingTimeError = "不正";
    model.refreshGroupingTimeDraft();
    EXPECT_EQ(model.groupingTimeDraft, "2");
    EXPECT_EQ(model.groupingTimeError, std::nullopt);
    rig.open(rig.makeProject("案件"));
    rig.store.setGroupingTimeWindow(1.5);
    model.refreshGroupingTimeDraft();
    EXPECT_EQ(model.groupingTimeDraft, "1.5");
}

// The application ends after its quit check: only the inspection positions
// and the view position are saved; nothing on screen is refreshed and no
// image work starts.
TEST_F(RootViewModelTest, willTerminateKeepsThePositionsAndStartsNoImageWork) {
    const ProjectRecord project = rig.makeProject("単独");
    rig.open(project);
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
    rig.hooks.batch = InspectionBatchView{platform::Uuid::random(), {project.assets[0].shotID}};
    ASSERT_EQ(rig.store.flushBeforeTermination(), QuitDecision::quit);
    rig.loop.runUntilIdle();

    const IndependentLoupePosition moved{"fp", {0.25, 0.75}, false, "手動位置"};
    rig.store.inspectionCoordinator().positions[project.assets[0].shotID] = moved;
    const auto calls = rig.hooks.calls;
    const auto faces = rig.hooks.facePreparations.size();
    const auto drawn = rig.hooks.drawnCleared;
    const auto generation = rig.store.presentation().presentation.generation;

    model.applicationWillTerminate();
    rig.loop.runUntilIdle();
    ASSERT_TRUE(rig.store.open().localWorkflow);
    EXPECT_EQ(rig.store.open().localWorkflow->positions.at(project.assets[0].shotID), moved);
    EXPECT_EQ(rig.store.viewSaveState(), ViewSaveState::saved);
    EXPECT_EQ(rig.hooks.calls, calls);
    EXPECT_EQ(rig.hooks.facePreparations.size(), faces);
    EXPECT_EQ(rig.hooks.drawnCleared, drawn);
    EXPECT_EQ(rig.store.presentation().presentation.generation, generation);
}

TEST_F(RootViewModelTest, willTerminateOutsideTheSingleShotCheckChangesNothing) {
    rig.open(rig.makeProject("比較"));
    rig.store.inspectionCoordinator().positions[platform::Uuid::random()] =
        IndependentLoupePosition{"fp", {0.5, 0.5}, true, "中央"};
    const auto workflow = rig.store.open().localWorkflow;
    model.applicationWillTerminate();
    EXPECT_EQ(rig.store.open().localWorkflow, workflow);
}

}  // namespace
}  // namespace selvarin
