// The loupe window on a second display: which displays are offered, opening
// the output on the one chosen, following display changes, activation and
// the main window, and every way back to the docked loupe with its status
// text, as the workflow's destination records it.
#include "store/display/LoupeDisplayController.h"

#include "store/ComparisonWorkflowRig.h"
#include "store/comparison/ComparisonViewEdits.h"
#include "store/display/FakeLoupeScreens.h"
#include "workspace/loupe/LoupeDisplayChoices.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace selvarin::testing {
namespace {

// Wires one controller to a workflow rig and to two side-by-side displays, A at x 0 holding the
// main window and B at x 1920. Tests change the screens by hand and then call the controller,
// since the fake sends no notifications of its own.
class SecondDisplay : public ::testing::Test {
protected:
    WorkflowRig rig;
    FakeLoupeScreens screens;
    // Declared last so that it is destroyed first: it refers to the rig's store, and a window it
    // still owned would write to the log in screens as it closed.
    LoupeDisplayController controller{rig.s().core(), rig.s().viewEdits()};

    // The displays and the main window's place are set before attach, so the controller never
    // meets a half-arranged system.
    SecondDisplay() {
        rig.loupe.display = &controller;
        screens.displays = {FakeLoupeScreens::display("A", 0), FakeLoupeScreens::display("B", 1920, "DELL U2720Q")};
        screens.mainScreen = "A";
        controller.attach(&screens);
    }
    // Runs while all members are still alive, so neither the controller nor the rig keeps a
    // pointer to the other side during their destruction.
    ~SecondDisplay() override {
        controller.attach(nullptr);
        rig.loupe.display = nullptr;
    }
    LoupeDestination destination() { return rig.s().core().workflow().destination; }
    const std::string& activity() { return rig.s().core().save().activity; }
    // Looks the display up in the current list, so the result changes once a test edits displays.
    // An unknown number gives a default LoupeScreen, and a display without a number never matches.
    LoupeScreen screen(const char* number) const {
        for (const auto& d : screens.displays)
            if (d.number == number) return d;
        return {};
    }
};

// Only B is offered because A holds the main window. The second choice opens window two and closes
// window one, so opened minus closed stays at one standing window.
TEST_F(SecondDisplay, ChoosingTheOtherDisplayOpensTheLoupeThere) {
    ASSERT_EQ(controller.availableScreens().size(), 1u);
    controller.show(screen("B"));
    EXPECT_TRUE(controller.hasOutput());
    EXPECT_EQ(destination(), LoupeDestination::secondaryDisplay);
    EXPECT_EQ(controller.selectedDisplayNumber(), "B");
    ASSERT_EQ(screens.log.placed.size(), 1u);
    EXPECT_EQ(screens.log.placed[0], screen("B").visibleFrame);
    EXPECT_EQ(screens.log.grids, 1);

    controller.show(screen("B"));
    EXPECT_EQ(screens.log.opened, 2) << "choosing it again rebuilds the window";
    EXPECT_EQ(screens.log.closed, 1);
}

// Three refusals, each leaving opened at 0: the display under the main window, one missing from
// the list, and one without a number. The last shares B's x of 1920, so a matching position is not
// enough to be accepted.
TEST_F(SecondDisplay, TheMainWindowsDisplayAndUnavailableDisplaysAreIgnored) {
    controller.show(screen("A"));
    EXPECT_EQ(screens.log.opened, 0);
    EXPECT_EQ(destination(), LoupeDestination::docked);
    controller.show(FakeLoupeScreens::display("C", 4000));
    EXPECT_EQ(screens.log.opened, 0) << "a display disconnected since the menu was drawn";
    controller.show(FakeLoupeScreens::display(std::nullopt, 1920));
    EXPECT_EQ(screens.log.opened, 0) << "a display without an identity";
}

// Removing B leaves the fake window marked visible, but its frame at x 1920 now lies on no listed
// display, so its screenNumber is empty. hasOutput reflects that at once, while the destination,
// the status text and the closing are checked after refresh.
TEST_F(SecondDisplay, WhenTheChosenDisplayGoesAwayTheLoupeComesBackToTheDock) {
    controller.show(screen("B"));
    screens.displays.pop_back();
    EXPECT_FALSE(controller.hasOutput()) << "the window no longer stands on an available display";
    controller.refresh();
    EXPECT_EQ(destination(), LoupeDestination::docked);
    EXPECT_EQ(activity(), LoupeDisplayController::kDisplaysChanged);
    EXPECT_EQ(screens.log.closed, 1);
    EXPECT_FALSE(controller.selectedDisplayNumber());
}

// Nothing is disconnected here: the window still stands on B, but B stops being available once the
// main window is there. That leaves A as the only other display, and the destination stays on the
// second display throughout.
TEST_F(SecondDisplay, WhenTheMainWindowMovesOntoTheLoupesDisplayTheLoupeMovesToAnother) {
    controller.show(screen("B"));
    screens.mainScreen = "B";
    EXPECT_FALSE(controller.hasOutput());
    controller.refresh();
    EXPECT_TRUE(controller.hasOutput());
    EXPECT_EQ(controller.selectedDisplayNumber(), "A");
    EXPECT_EQ(screens.log.placed.back(), screen("A").visibleFrame);
    EXPECT_EQ(destination(), LoupeDestination::secondaryDisplay);
}

// Going inactive must not count as losing the display: closed stays 0 and the destination is kept,
// which is what lets the next active refresh bring the output back. That refresh makes a second
// window.
TEST_F(SecondDisplay, AnInactiveApplicationHidesTheWindowAndActivationBringsItBack) {
    controller.show(screen("B"));
    screens.active = false;
    controller.refresh();
    EXPECT_FALSE(controller.hasOutput());
    EXPECT_EQ(destination(), LoupeDestination::secondaryDisplay) << "kept while hidden";
    EXPECT_EQ(screens.log.closed, 0);
    screens.active = true;
    controller.refresh();
    EXPECT_TRUE(controller.hasOutput());
    EXPECT_EQ(screens.log.opened, 2) << "rebuilt on the way back";
}

// The first grid comes from show and the second from refresh, while opened stays at 1: the grid is
// replaced inside the same window.
TEST_F(SecondDisplay, ARefreshWithAStandingWindowKeepsIt) {
    controller.show(screen("B"));
    controller.refresh();
    EXPECT_EQ(screens.log.opened, 1);
    EXPECT_EQ(screens.log.grids, 2) << "a new loupe grid on every connect";
}

// The destination is docked before B disappears, so the loss of B concerns no output. The counts
// are taken after docking, which leaves only the effect of the refresh to compare.
TEST_F(SecondDisplay, ARefreshWhileDockedChangesNothing) {
    controller.show(screen("B"));
    rig.s().viewEdits().updateWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::docked; });
    const int opened = screens.log.opened, placed = static_cast<int>(screens.log.placed.size());
    screens.displays.pop_back();
    controller.refresh();
    EXPECT_EQ(screens.log.opened, opened);
    EXPECT_EQ(static_cast<int>(screens.log.placed.size()), placed);
    EXPECT_TRUE(activity().empty() || activity() != LoupeDisplayController::kDisplaysChanged);
}

// The workflow is set without any call to show, so no display has been chosen yet. Of A, B and C
// in the system's order, A is skipped for the main window and B comes before C.
TEST_F(SecondDisplay, ARestoredSecondDisplayDestinationOpensOnTheFirstOtherDisplay) {
    FocusWorkflowRecord workflow = rig.s().core().workflow();
    workflow.destination = LoupeDestination::secondaryDisplay;
    rig.s().core().setLocalWorkflow(workflow);
    screens.displays.push_back(FakeLoupeScreens::display("C", 3840));
    controller.workflowChanged();
    EXPECT_TRUE(controller.hasOutput());
    EXPECT_EQ(controller.selectedDisplayNumber(), "B");
}

// With B removed only A is left, and it holds the main window, so nothing can be opened. The
// fallback gives the same text as losing a display in use.
TEST_F(SecondDisplay, ARestoredDestinationWithoutAnotherDisplayFallsBack) {
    FocusWorkflowRecord workflow = rig.s().core().workflow();
    workflow.destination = LoupeDestination::secondaryDisplay;
    rig.s().core().setLocalWorkflow(workflow);
    screens.displays.pop_back();
    controller.refresh();
    EXPECT_EQ(destination(), LoupeDestination::docked);
    EXPECT_EQ(activity(), LoupeDisplayController::kDisplaysChanged);
}

// The first reconnect is requested through the store's loupe: reconnects counts the request, and
// the second opened window shows that it reached the controller.
TEST_F(SecondDisplay, ReconnectingRebuildsOnTheChosenDisplayOrTheFirstOther) {
    controller.show(screen("B"));
    rig.s().loupe().refreshLoupe();
    EXPECT_EQ(rig.loupe.reconnects, 1);
    EXPECT_EQ(activity(), LoupeDisplayController::kReconnected);
    EXPECT_EQ(screens.log.opened, 2);
    EXPECT_TRUE(controller.hasOutput());

    // C takes over B's exact position, so only the number tells them apart. The remembered B is no
    // longer listed, and the first other display is used instead.
    screens.displays = {FakeLoupeScreens::display("A", 0), FakeLoupeScreens::display("C", 1920)};
    controller.reconnect();
    EXPECT_EQ(controller.selectedDisplayNumber(), "C");
    EXPECT_EQ(destination(), LoupeDestination::secondaryDisplay);
}

// The same loss of B is reported as kDisplaysChanged when a refresh finds it, but as kNoDisplay
// when a reconnect was asked for.
TEST_F(SecondDisplay, ReconnectingWithoutAnotherDisplayFallsBackWithItsOwnText) {
    controller.show(screen("B"));
    screens.displays.pop_back();
    controller.reconnect();
    EXPECT_EQ(destination(), LoupeDestination::docked);
    EXPECT_EQ(activity(), LoupeDisplayController::kNoDisplay);
    EXPECT_FALSE(controller.hasOutput());
}

TEST_F(SecondDisplay, ClosingTheMainWindowStopsTheOutputWithoutAStatusText) {
    controller.show(screen("B"));
    // A copy is needed, because activity returns a reference to the live text and comparing that
    // with itself would always pass.
    const std::string before = activity();
    controller.mainWindowClosed();
    EXPECT_EQ(destination(), LoupeDestination::docked);
    EXPECT_EQ(screens.log.closed, 1);
    EXPECT_EQ(activity(), before);
}

// workflowChanged first lets the controller drop its window for the floating destination. Closing
// the main window then must not write docked over a destination that is not the second display.
TEST_F(SecondDisplay, ClosingTheMainWindowLeavesAFloatingLoupeWhereItIs) {
    controller.show(screen("B"));
    rig.s().viewEdits().updateWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; });
    controller.workflowChanged();
    controller.mainWindowClosed();
    EXPECT_EQ(destination(), LoupeDestination::legacyFloating);
    EXPECT_FALSE(controller.hasOutput());
}

// The second controller shares the fixture's screens, but the fixture's own controller opens
// nothing here, so the counts belong to this one alone. The window is made before the workflow
// update, hence one opened and one closed rather than none.
TEST_F(SecondDisplay, WithoutAProjectTheRefusedUpdateStopsTheWindowAgain) {
    StoreRig bare;
    ASSERT_FALSE(bare.store.core().project());
    LoupeDisplayController alone(bare.store.core(), bare.store.viewEdits());
    alone.attach(&screens);
    alone.show(screen("B"));
    EXPECT_EQ(screens.log.opened, 1);
    EXPECT_EQ(screens.log.closed, 1) << "opened, then stopped when the update was refused";
    EXPECT_FALSE(alone.selectedDisplayNumber());
}

TEST_F(SecondDisplay, StoppingWithoutOutputOnlyForgetsTheChoice) {
    controller.stop();
    EXPECT_EQ(screens.log.closed, 0);
    EXPECT_FALSE(controller.selectedDisplayNumber());
}

// The choices address displays by their index among the offered ones, so index 0 is B, not A.
// Index 5 is out of range and must leave opened at 1. The menu receives names rather than display
// numbers.
TEST_F(SecondDisplay, TheDockedDestinationClosesTheWindowThroughTheStoresHook) {
    controller.show(screen("B"));
    LoupeDisplayChoices choices(rig.s().viewEdits(), &controller);
    choices.stopLoupeDisplay();
    EXPECT_EQ(destination(), LoupeDestination::docked);
    EXPECT_EQ(screens.log.closed, 1);
    choices.showLoupeOnScreen(5);  // gone since the menu was drawn
    EXPECT_EQ(screens.log.opened, 1);
    choices.showLoupeOnScreen(0);
    EXPECT_EQ(destination(), LoupeDestination::secondaryDisplay);
    EXPECT_EQ(choices.availableScreens(), (std::vector<std::string>{"DELL U2720Q"}));
}

// The second workflowChanged checks that the call is repeatable: with a destination other than the
// second display, it neither closes again nor opens a window.
TEST_F(SecondDisplay, AnotherDestinationWrittenDirectlyClosesTheWindowAtTheNextChange) {
    controller.show(screen("B"));
    rig.s().viewEdits().updateWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; });
    EXPECT_EQ(destination(), LoupeDestination::legacyFloating);
    controller.workflowChanged();
    EXPECT_FALSE(controller.hasOutput()) << "no window is left open behind another destination";
    EXPECT_EQ(screens.log.closed, 1);
    controller.workflowChanged();
    EXPECT_EQ(screens.log.opened, 1) << "and none is opened for it";
}

// Which displays are offered, for the main window on each place.
struct OfferCase {
    const char* name;
    std::vector<LoupeScreen> displays;
    bool mainWindow;
    std::optional<std::string> mainScreen;
    std::vector<std::string> offered;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
    // instead of its raw bytes.
    friend void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.name; }
};

class OfferedDisplays : public ::testing::TestWithParam<OfferCase> {};

// Offered displays are compared by number and in order. Reading the number without a check relies
// on the rule under test, that a display without an identity is not offered.
TEST_P(OfferedDisplays, EveryDisplayWithAnIdentityButTheMainWindowsInTheSystemsOrder) {
    WorkflowRig rig;
    FakeLoupeScreens screens;
    screens.displays = GetParam().displays;
    screens.mainWindow = GetParam().mainWindow;
    screens.mainScreen = GetParam().mainScreen;
    LoupeDisplayController controller(rig.s().core(), rig.s().viewEdits());
    controller.attach(&screens);
    std::vector<std::string> offered;
    for (const auto& s : controller.availableScreens()) offered.push_back(*s.number);
    EXPECT_EQ(offered, GetParam().offered);
}

// The last two cases differ in why mainScreen is empty: without a main window every numbered
// display is offered, whereas a main window on an unnumbered display excludes only that one, which
// could not be offered anyway. Case names become test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Arrangements, OfferedDisplays,
    ::testing::Values(
        OfferCase{"oneDisplay", {FakeLoupeScreens::display("A", 0)}, true, "A", {}},
        OfferCase{"twoDisplays", {FakeLoupeScreens::display("A", 0), FakeLoupeScreens::display("B", 1920)}, true,
                  "A", {"B"}},
        OfferCase{"mainOnTheSecond",
                  {FakeLoupeScreens::display("A", 0), FakeLoupeScreens::display("B", 1920),
                   FakeLoupeScreens::display("C", 3840)},
                  true, "B", {"A", "C"}},
        OfferCase{"noMainWindow", {FakeLoupeScreens::display("A", 0), FakeLoupeScreens::display("B", 1920)}, false,
                  std::nullopt, {"A", "B"}},
        OfferCase{"aDisplayWithoutIdentity",
                  {FakeLoupeScreens::display("A", 0), FakeLoupeScreens::display(std::nullopt, 1920)}, true, "A", {}},
        OfferCase{"mainWindowOnADisplayWithoutIdentity",
                  {FakeLoupeScreens::display(std::nullopt, 0), FakeLoupeScreens::display("B", 1920)}, true,
                  std::nullopt, {"B"}}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// No attach is called, so the controller has no screen system to ask and must still answer. It
// needs a suite name of its own because GoogleTest does not let TEST and TEST_F share one.
TEST(SecondDisplayUnattached, WithoutTheApplicationsDisplaysThereIsNoOtherDisplay) {
    WorkflowRig rig;
    LoupeDisplayController controller(rig.s().core(), rig.s().viewEdits());
    EXPECT_TRUE(controller.availableScreens().empty());
    EXPECT_FALSE(controller.hasOutput());
    controller.reconnect();
    EXPECT_EQ(rig.s().core().workflow().destination, LoupeDestination::docked);
    EXPECT_EQ(rig.s().core().save().activity, LoupeDisplayController::kNoDisplay);
}

}  // namespace
}  // namespace selvarin::testing
