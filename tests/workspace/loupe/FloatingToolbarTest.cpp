// The floating page's toolbar over a real store: the header row's texts and
// choices (the group, its counts, the count menu, the presentation, the focus
// key, the finish button), the shape and eye-target pickers and the
// decision-mode toggle, the loupe row's floating-placement reset (the default
// placement written and the live one cleared) and the alignment banner
// (present only while anchors are being set).
#include "workspace/comparison/WorkspaceToolbarModel.h"

#include "store/DecisionFixtures.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

// The models are members rather than locals, so each test starts with a fresh store and a fresh
// toolbar. They are initialised in declaration order, after the DecisionFixture base that holds
// rig: the layout takes fakes, the controls take the layout, and the toolbar takes the controls.
// Reordering them would hand a constructor an object that does not exist yet.
class FloatingToolbar : public ::testing::Test, public testing::DecisionFixture {
public:
    testing::FakeWorkspaceSeams fakes;
    WorkspaceLayoutModel layout{rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.display(),
                                rig.store.images(), fakes, rig.loop};
    WorkspaceControls controls{WorkspaceControlsSlices::of(WorkspaceSlices::of(rig.store)), layout, fakes.seams()};
    WorkspaceToolbarModel toolbar{WorkspaceToolbarSlices::of(WorkspaceSlices::of(rig.store)), controls, fakes.seams()};

    // Returned by value, so a test can keep the settings from before an action and compare them
    // with those after it.
    ProjectSettings settings() { return rig.store.core().displaySettings(); }
};

TEST_F(FloatingToolbar, TheHeaderNamesTheGroupItsCountsAndTheCountInForce) {
    // Two of the group's four shots get a decision, one keep and one reject, which leaves 4 − 1 −
    // 1 = 2 for the remaining count below.
    arrange({{2, {ReviewState::keep, DecisionOrigin::manual, std::nullopt}},
             {3, {ReviewState::reject, DecisionOrigin::manual, std::nullopt}}});
    ToolbarHeader h = toolbar.header();
    EXPECT_EQ(h.title, "一");
    EXPECT_EQ(h.counts, "4 / 4 ショット · 採用 1 · 不採用 1 · 残り 2");
    EXPECT_EQ(h.countTitle, "比較：自動");
    // An assertion and not an expectation, because front(), back() and index 2 are read from this
    // list further down.
    ASSERT_EQ(h.countChoices.size(), 9u) << "1枚 to 8枚, then 自動";
    EXPECT_EQ(h.countChoices.front(), (ToolbarChoice{"1枚", 1, false}));
    EXPECT_EQ(h.countChoices.back(), (ToolbarChoice{"自動", 0, true}));
    EXPECT_EQ(h.presentations, (std::vector<ToolbarChoice>{{"拡大", 0, true}, {"全体", 1, false}}));
    EXPECT_EQ(h.refreshTitle, "虫眼鏡を再描画");
    EXPECT_EQ(h.focusHelp, "集中モード（Tab）：余計なパネルを隠して比較する");
    EXPECT_EQ(h.infoTitle, "情報：非表示");
    ASSERT_TRUE(h.finish);
    EXPECT_EQ(h.finish->title, "残りを不採用にして完了");
    EXPECT_EQ(h.finish->help, ToolbarHeader::kFinishHelp);
    EXPECT_TRUE(h.restart);

    // With three of the four shots on a page, one stays unseen, so the finish button offers the
    // next page instead of rejecting the rest.
    toolbar.chooseComparisonCount(3);
    // The header is a value built on request; the copy in h keeps the old texts until it is asked
    // for again.
    h = toolbar.header();
    EXPECT_EQ(h.countTitle, "比較：3枚");
    // The choice for n photos stands at index n − 1, so index 2 is the three just chosen.
    EXPECT_TRUE(h.countChoices[2].current);
    EXPECT_FALSE(h.countChoices.back().current);
    EXPECT_EQ(h.finish->title, "残り1枚を確認") << "one photo of the group not shown on any page";
    EXPECT_EQ(h.finish->help, "未表示の写真が残っています。表示中だけを処理して次の候補ページを開きます。");

    toolbar.choosePresentation(1);
    EXPECT_EQ(rig.store.core().workflow().comparisonPresentation, ComparisonPresentation::wholeFrames);
}

TEST_F(FloatingToolbar, WithoutAGroupTheHeaderSaysComparisonAndCountsNothing) {
    rig.store.core().setSelectedGroupID(std::nullopt);
    const ToolbarHeader h = toolbar.header();
    EXPECT_EQ(h.title, "比較");
    // The number before the slash is left out of the comparison; only the text from the separator
    // on is pinned. If the separator were missing, substr would throw and the test would fail.
    EXPECT_EQ(h.counts.substr(h.counts.find(" / ")), " / 0 ショット · 採用 0 · 不採用 0 · 残り 0");
    EXPECT_FALSE(h.finish);
    EXPECT_FALSE(h.restart);
}

TEST_F(FloatingToolbar, TheShapeAndEyeTargetPickersWriteTheStoreAndTheDecisionModeShowsIt) {
    EXPECT_EQ(toolbar.shapes(), (std::vector<ToolbarChoice>{{"○ 円", 0, true}, {"□ 正方形", 1, false}}));
    toolbar.chooseShape(1);
    EXPECT_EQ(settings().loupeShape, LoupeShape::square);
    toolbar.chooseShape(7);  // no such shape: nothing
    EXPECT_EQ(settings().loupeShape, LoupeShape::square);

    std::vector<std::string> titles;
    for (const ToolbarChoice& c : toolbar.eyeTargets()) titles.push_back(c.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"顔全体", "両目", "画面左の目", "画面右の目"}));
    // The picker takes the enum's integer value, and the choice marked current afterwards is the
    // fourth, the picture's right eye.
    toolbar.chooseEyeTarget(static_cast<std::int64_t>(EyeTarget::imageRight));
    EXPECT_EQ(settings().eyeTarget, EyeTarget::imageRight);
    EXPECT_TRUE(toolbar.eyeTargets()[3].current);

    EXPECT_FALSE(toolbar.explicitDecisions().on);
    // The mode is set behind the toolbar's back, so the next reading can only be on if the toolbar
    // asks the store again.
    AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
    EXPECT_TRUE(toolbar.explicitDecisions().on) << "the checkbox shows the store's mode";
}

TEST_F(FloatingToolbar, TheResetButtonsWordsAndSymbol) {
    const ToolbarButton reset = toolbar.resetPlacementButton();
    EXPECT_EQ(reset.title, "虫眼鏡を戻す");
    EXPECT_EQ(reset.symbol, "arrow.counterclockwise");
    EXPECT_EQ(reset.help, "虫眼鏡を写真外の初期位置へ戻す（Ctrl+Zで戻せます）");
    // This copy was taken before any drag. The checks below ask for a new button each time because
    // the state is worked out per call.
    EXPECT_FALSE(reset.enabled) << "the lenses stand at their first place: a reset would change nothing";
    rig.store.display().previewLoupePlacement({0.4, 0.25});
    EXPECT_TRUE(toolbar.resetPlacementButton().enabled) << "while dragged";
    rig.store.display().commitLoupePlacement({0.4, 0.25});
    EXPECT_TRUE(toolbar.resetPlacementButton().enabled) << "dragged elsewhere";
    toolbar.resetPlacement();
    EXPECT_FALSE(toolbar.resetPlacementButton().enabled);
}

TEST_F(FloatingToolbar, ResettingWritesTheFirstPlacementAndClearsTheLiveOne) {
    rig.store.display().commitLoupePlacement({0.3, 0.2});
    rig.store.display().previewLoupePlacement({0.4, 0.25});
    // Without a live placement here, the last check of the test would pass even if the reset
    // cleared nothing.
    ASSERT_TRUE(rig.store.loupe().liveLoupe().placement());
    const ProjectSettings before = settings();
    toolbar.resetPlacement();
    // Comparing the whole settings value, not just the placement, catches a reset that also
    // touches another setting.
    ProjectSettings expected = before;
    expected.loupePlacement = {0.82, 0.62};
    EXPECT_EQ(settings(), expected) << "only the placement changes";
    EXPECT_FALSE(rig.store.loupe().liveLoupe().placement());
}

TEST_F(FloatingToolbar, TheBannerStandsWhileAnchorsAreBeingSet) {
    EXPECT_FALSE(toolbar.alignmentBanner());
    toolbar.setAnchorEditing(true);
    ASSERT_TRUE(toolbar.alignmentBanner());
    EXPECT_STREQ(AlignmentBanner::kText, "位置合わせ中：各写真の同じ場所をクリック。");
    EXPECT_STREQ(AlignmentBanner::kDone, "位置合わせを完了");
    // Finishing has to end the store's anchor editing as well; the banner's absence follows from
    // that state.
    toolbar.finishAlignment();
    EXPECT_FALSE(rig.store.navigation().state().anchorEditing);
    EXPECT_FALSE(toolbar.alignmentBanner());
}

}  // namespace
}  // namespace selvarin
