/*
 * Checks the two buttons of the focus strip, the overview and the guide: their texts and enabled
 * state over a table of situations, then what pressing them does to the store. The model is built
 * from the rig's slices and context, and content() is asked again after a change instead of being
 * kept. The presses are checked in the store's state, not in the strip.
 */
#include "workspace/simple/FocusWorkspaceStripModel.h"

#include "workspace/shell/ShellSeams.h"
#include "workspace/simple/SimpleWorkspaceRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

struct StripCase {
    const char* name;
    // gtest finds this by argument-dependent lookup and prints the case's name in a failure
    // instead of the raw bytes of the struct.
    friend void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }
    bool project;
    bool keyGuide;
    bool modalUp;
    bool overviewEnabled;
    const char* overviewTitle;
    const char* overviewHelp;
    bool guideEnabled;
};

class StripButtons : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripButtons, FollowTheOverviewRuleAndTheKeyGuide) {
    const StripCase& c = GetParam();
    testing::SimpleWorkspaceRig r;
    if (c.project) r.openProject();
    r.session.setShowsShortcutHints(c.keyGuide);
    r.modalUp = c.modalUp;
    FocusWorkspaceStripModel model(ReviewFlowGuideSlices::of(r.slices), r.context);
    const FocusStripContent content = model.content();
    EXPECT_EQ(content.overview.title, c.overviewTitle);
    EXPECT_EQ(content.overview.symbol, "rectangle.grid.3x2");
    EXPECT_EQ(content.overview.enabled, c.overviewEnabled);
    EXPECT_EQ(content.overview.help, c.overviewHelp);
    EXPECT_EQ(content.guide.title, "AI・進め方");
    EXPECT_EQ(content.guide.symbol, "questionmark.circle");
    EXPECT_EQ(content.guide.enabled, c.guideEnabled);
    EXPECT_FALSE(content.guide.open);
}

// Shared by every row of the table: the help text stays the same when the button is disabled or
// the key guide is off.
constexpr const char* kHelp = "全写真の採用・不採用・未確認を一覧で見る（Ctrl+Shift+A）。判定は変えません";

// The key guide only adds the shortcut to the title, while a modal window or a missing project
// disables both buttons. The last argument turns each name into part of a test name, so names must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    FocusStrip, StripButtons,
    ::testing::Values(
        StripCase{"withAProject", true, true, false, true, "採否一覧  Ctrl+Shift+A", kHelp, true},
        StripCase{"keyGuideOff", true, false, false, true, "採否一覧", kHelp, true},
        StripCase{"aModalWindowIsUp", true, true, true, false, "採否一覧  Ctrl+Shift+A", kHelp,
                  false},
        StripCase{"noProject", false, true, false, false, "採否一覧  Ctrl+Shift+A", kHelp, false}),
    [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

TEST(FocusStrip, TheOverviewButtonOpensTheBoard) {
    testing::SimpleWorkspaceRig r;
    r.openProject();
    FocusWorkspaceStripModel model(ReviewFlowGuideSlices::of(r.slices), r.context);
    model.pressOverview();
    r.rig.loop.runUntilIdle();
    EXPECT_TRUE(r.rig.store.navigation().state().showingOverviewBoard);
}

TEST(FocusStrip, TheGuideButtonOpensAndClosesTheReviewFlowGuide) {
    testing::SimpleWorkspaceRig r;
    r.openProject();
    FocusWorkspaceStripModel model(ReviewFlowGuideSlices::of(r.slices), r.context);
    model.pressGuide();
    EXPECT_TRUE(r.rig.store.commands().state().showingReviewGuide);
    EXPECT_TRUE(model.content().guide.open);
    // The guide open, a modal window comes up: the guide can still be closed.
    r.modalUp = true;
    // The button reports itself disabled, yet the next press still closes the guide: the modal
    // window blocks opening, not closing.
    ASSERT_FALSE(model.content().guide.enabled);
    model.pressGuide();
    EXPECT_FALSE(r.rig.store.commands().state().showingReviewGuide);
    // But it does not open while the window is held by a modal one.
    model.pressGuide();
    EXPECT_FALSE(r.rig.store.commands().state().showingReviewGuide);
}

}  // namespace
}  // namespace selvarin
