/*
 * Drives the review workspace's controls against a real store and a faked window and interface,
 * checking both the texts they return and what the store holds afterwards. The slider tests follow
 * one path: change calls set a live preview, the matching end call writes it to the store, and a
 * reset stores a starting value. The header, page and guide tests put the store into a mode first
 * and then read the texts back.
 */
#include "workspace/comparison/WorkspaceControls.h"

#include "store/core/InspectionCoordinator.h"
#include "workspace/loupe/LoupeStoreFixture.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"
#include "workspace/loupe/DockLoupeLayout.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <gtest/gtest.h>

#include <map>

#include <ostream>
#include <string>
#include <tuple>

namespace selvarin {
namespace {

struct ExposureCase {
    const char* name;
    // GoogleTest finds this friend by argument lookup and prints the case's name when a row fails,
    // instead of the bytes of the struct.
    friend void PrintTo(const ExposureCase& c, std::ostream* os) { *os << c.name; }
    double value;
    const char* text;
};

class ExposureText : public ::testing::TestWithParam<ExposureCase> {};

// The sign is part of the text even at zero: 0 reads +0.0 EV, just as 1.5 reads +1.5 EV.
TEST_P(ExposureText, SignedOneDecimal) { EXPECT_EQ(WorkspaceControls::exposureText(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, ExposureText,
                         ::testing::Values(ExposureCase{"brighter", 1.5, "+1.5 EV"},
                                           ExposureCase{"darker", -0.3, "-0.3 EV"},
                                           ExposureCase{"zero", 0, "+0.0 EV"},
                                           ExposureCase{"top", 3, "+3.0 EV"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Members are built in declaration order, and each needs those above it: the layout takes the
// fakes, and the controls take the layout. The rig is inherited, so its store exists before the
// layout is built from it.
class ControlsFixture : public testing::LoupeStoreFixture {
public:
    testing::FakeWorkspaceSeams fakes;
    WorkspaceLayoutModel layout{rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.display(),
                                rig.store.images(), fakes, rig.loop};
    // The controls reach the same fake the test holds, so a later change to fakes.keyHints shows
    // in the next text they return.
    WorkspaceControls controls{WorkspaceControlsSlices::of(WorkspaceSlices::of(rig.store)), layout, fakes.seams()};
};

struct ShareCase {
    const char* name;
    friend void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }
    // The loupe's share as a drag would send it. Empty means no drag takes place, so the label
    // shows the stored automatic state.
    std::optional<double> preview;
    const char* label;
};

class DockShareLabel : public ControlsFixture, public ::testing::WithParamInterface<ShareCase> {};

// The label puts the photo's share first and the loupe's second, each cut to a whole percent on
// its own. For 0.29 the product 0.29 * 100 falls just under 29 in floating point, so the loupe
// reads 28 beside the photo's 71 and the two add up to 99.
TEST_P(DockShareLabel, PhotoAndLoupeSharesEachTruncated) {
    if (GetParam().preview) controls.dockShareChanged(*GetParam().preview);
    EXPECT_EQ(controls.dockShareLabel(), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Cases, DockShareLabel,
                         ::testing::Values(ShareCase{"automatic", std::nullopt, "自動"},
                                           ShareCase{"half", 0.5, "50:50"},
                                           ShareCase{"thirtyFive", 0.35, "65:35"},
                                           ShareCase{"twentyNineNeedNotAddUp", 0.29, "71:28"},
                                           ShareCase{"clampedLow", 0.05, "80:20"},
                                           ShareCase{"clampedHigh", 0.9, "40:60"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A drag lives only in the preview until dockShareEnded stores it and drops the preview. The side
// is expected to be still automatic after the commit and the reset.
TEST_F(ControlsFixture, DockShareCommitsOnReleaseAndKeepsTheSide) {
    controls.dockShareChanged(0.45);
    EXPECT_FALSE(DockLoupeLayout::inForce(rig.store.core()).fraction);  // nothing stored while dragging
    // A NaN step must leave the earlier 0.45 preview in place, because the release below stores
    // whatever the preview holds.
    controls.dockShareChanged(NAN);                              // dropped
    controls.dockShareEnded();
    EXPECT_FALSE(layout.dockFractionPreview());
    EXPECT_EQ(DockLoupeLayout::inForce(rig.store.core()).fraction, std::optional<double>(0.45));
    EXPECT_EQ(controls.dockShareLabel(), "55:45");
    // Reset stores an explicit 0.5; it does not go back to the empty fraction the test began with.
    controls.dockShareReset();
    EXPECT_EQ(DockLoupeLayout::inForce(rig.store.core()).fraction, std::optional<double>(0.5));
    EXPECT_EQ(DockLoupeLayout::inForce(rig.store.core()).side, DockSide::automatic);
}

// The slider delivers fractions, and the count is rounded before it is shown: 3.4 gives 3, then
// 4.5 gives 5. The label follows the preview while the stored policy keeps its value until the
// release.
TEST_F(ControlsFixture, ComparisonCountChangesThePagesOnlyOnRelease) {
    // Read before the drag, so the check after the steps compares with the rig's own starting
    // value and not with an assumed number.
    const std::int64_t before = rig.store.core().workflow().comparisonPolicy;
    controls.comparisonCountChanged(3.4);
    controls.comparisonCountChanged(4.5);  // a half rounds up
    EXPECT_EQ(controls.comparisonCountLabel(), "表示 5枚");
    EXPECT_EQ(rig.store.core().workflow().comparisonPolicy, before);
    controls.comparisonCountEnded();
    EXPECT_EQ(rig.store.core().workflow().comparisonPolicy, 5);
    EXPECT_EQ(controls.comparisonCountLabel(), "表示 5枚");
    controls.comparisonCountReset();
    // The expected value is asked of the paging instead of written as a number, since the help
    // text below ties the upper range to where the loupe is shown.
    EXPECT_EQ(rig.store.core().workflow().comparisonPolicy, rig.store.paging().comparisonMaximum());
    EXPECT_EQ(controls.comparisonCountHelp(), "表示する比較枚数（1〜8枚）。9〜12枚は虫眼鏡を別ディスプレイへ出すと選べます。");
}

// Steps go to the live loupe, and the release writes the last accepted one. Input outside the
// range is limited, and input that is not a number is dropped.
TEST_F(ControlsFixture, BrightnessPreviewsLiveAndCommitsThePreviewedValue) {
    int told = 0;
    rig.store.loupe().liveLoupe().subscribe([&](const LiveLoupeState&) { ++told; });
    // Seeds one drawn mark, so the empty check after the first step proves that a brightness step
    // clears the marks. Without it the check could pass on a set that was never filled.
    rig.store.core().inspectionCoordinator().markDrawn(slots().at(0).shotID, platform::Uuid::random());
    controls.brightnessChanged(1.2);
    EXPECT_TRUE(rig.store.core().inspectionCoordinator().drawn.empty());
    // Repeating the same value must not notify again, so the count stays at one after two calls.
    controls.brightnessChanged(1.2);
    EXPECT_EQ(told, 1);
    // 9 is limited to 3 and shown as +3.0 EV. The NaN step after it changes nothing, so the commit
    // stores 3.0.
    controls.brightnessChanged(9);
    EXPECT_EQ(controls.brightnessText(), "+3.0 EV");
    controls.brightnessChanged(NAN);
    controls.brightnessEnded();
    EXPECT_FALSE(live.exposure()) << "the commit ends the preview";
    EXPECT_EQ(rig.store.display().displayedExposure(), 3.0);
    controls.brightnessReset();
    EXPECT_EQ(rig.store.display().displayedExposure(), 0.0);
}

// Walks one store through changes of mode, hints and shortcut, so each check depends on the state
// left by the steps above it.
TEST_F(ControlsFixture, HeaderTextsFollowTheModeAndTheKeys) {
    EXPECT_EQ(controls.modeLine(), std::optional<std::string>("クイック採用：数字＝採用して次 ／ Ctrl+クリック＝回転の複数選択"));
    EXPECT_EQ(controls.keyLine(), std::optional<std::string>("P / Z 採用　X 不採用　0 全不採用　Ctrl+Z Undo"));
    AppStoreTestAccess::setViewBatchMode(rig.store.core(), true);
    EXPECT_EQ(controls.modeLine(), std::optional<std::string>("複数採用：数字またはCtrl+Shift+クリックで選択 ／ Enter＝確定して次"));
    fakes.keyHints = false;
    EXPECT_FALSE(controls.modeLine());
    EXPECT_FALSE(controls.keyLine());
    EXPECT_TRUE(controls.rejectUnchosenOn());  // absent counts as on
    EXPECT_EQ(controls.loupeRefreshTitle(), "虫眼鏡を再描画");
    rig.store.commands().setFocusShortcut(FocusModeShortcut::optionP);
    EXPECT_EQ(controls.focusHelp(), "Alt+P：集中モード");

    // Undecided photos remain here, so the button can be pressed. The edit below marks each asset
    // as kept and leaves nothing to reject.
    const auto finish = controls.finishButton();
    ASSERT_TRUE(finish);
    EXPECT_TRUE(finish->enabled);
    EXPECT_EQ(finish->title, "残りを不採用にして完了");
    editProject([](ProjectRecord& p) {
        for (AssetRecord& a : p.assets) a.review = ReviewState::keep;
    });
    const auto decided = controls.finishButton();
    ASSERT_TRUE(decided);
    EXPECT_FALSE(decided->enabled);  // stays visible, disabled, with nothing left to decide
}

// The total comes from the page status, so the test does not fix the size of the fixture's
// project. Only the page part is fixed, at one of one.
TEST_F(ControlsFixture, OnePageNavigation) {
    const auto nav = controls.pageNavigation();
    ASSERT_TRUE(nav);
    const auto status = *rig.store.comparison().comparisonPageStatus();
    EXPECT_EQ(nav->text, "総" + std::to_string(status.all) + "枚・全1ページ・現在1/1");
    ASSERT_EQ(nav->buttons.size(), 1u);
    EXPECT_TRUE(nav->buttons[0].current);
    EXPECT_FALSE(nav->buttons[0].gapBefore);
    EXPECT_EQ(nav->buttons[0].accessibility, "候補ページ 1 / 1");
}

TEST_F(ControlsFixture, EndOfSessionOffersTheNextWorkThenTheBoard) {
    const EndOfSessionPanel pending = controls.endOfSession();
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // counts after it open.
    EXPECT_EQ(pending.button.rfind("未完了の重複候補へ（", 0), 0u);
    EXPECT_EQ(pending.counts.rfind("未判定・保留 ", 0), 0u);

    editProject([](ProjectRecord& p) {
        for (AssetRecord& a : p.assets) a.review = ReviewState::keep;
    });
    const EndOfSessionPanel done = controls.endOfSession();
    EXPECT_EQ(done.counts, "未判定・保留 0 ／ 単独の未確認 0");
    EXPECT_EQ(done.button, "一覧で選別結果を確認");
    controls.endOfSessionAction();
    EXPECT_TRUE(rig.store.navigation().state().showingOverviewBoard);
}

// Rows are checked by position, so adding, removing or moving a guide row means updating the
// indexes and the count of 13.
TEST_F(ControlsFixture, KeyboardGuideFollowsTheKeysAndTheMode) {
    rig.store.commands().setCullingShortcutText("h", CullingShortcutAction::reject);  // hold's key taken
    // Confirms that giving h to reject left hold without a key, which row 2 of the guide must then
    // report.
    ASSERT_EQ(rig.store.commands().cullingShortcutHint(CullingShortcutAction::hold), "未設定");
    rig.store.commands().setFocusShortcut(FocusModeShortcut::optionP);
    AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
    const auto rows = controls.keyboardGuide();
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0], (GuideRow{"P / Z", "採用（Pick）"}));
    EXPECT_EQ(rows[2], (GuideRow{"未設定", "保留"}));
    EXPECT_EQ(rows[4].key, "Alt+P");
    EXPECT_EQ(rows[10], (GuideRow{"1〜8", "番号の写真の採用予約を切替"}));
    // This computer's key names.
    EXPECT_EQ(rows[7], (GuideRow{"Shift+Space", "同期位置を固定・解除"}));
    EXPECT_EQ(rows[9], (GuideRow{"Ctrl+Z / Ctrl+Shift+Z", "取り消す / やり直す"}));
    EXPECT_EQ(rows[11], (GuideRow{"Ctrl+Shift+B", "採用操作を切り替え"}));
}

TEST_F(ControlsFixture, TheKeyboardGuideOfAnInspectionPageListsItsOwnKeys) {
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
    // Indexes the rows by key, so their order does not matter here. A bracket lookup adds an empty
    // description for a missing key, so a missing row fails its comparison; the last check uses
    // count, which adds nothing.
    std::map<std::string, std::string> rows;
    for (const GuideRow& row : controls.keyboardGuide()) rows[row.key] = row.description;
    EXPECT_EQ(rows["1〜8"], "番号の写真の不採用予約を切替");
    EXPECT_EQ(rows["0"], "表示中のバッチをすべて不採用");
    EXPECT_EQ(rows["Enter"], "このバッチを確認して次へ");
    EXPECT_EQ(rows["← / →"], "このバッチの前／次の写真");
    EXPECT_EQ(rows["Ctrl+← / Ctrl+→"], "前／次のバッチ（採否は変えません）");
    EXPECT_EQ(rows["Shift+Space"], "この写真の虫眼鏡位置を固定・解除");
    EXPECT_EQ(rows.count("Ctrl+Shift+B"), 0u) << "the staged decision mode has no place on an inspection page";
}

// The switch reads and writes the preference through the interface seam, so the fake's flag, the
// switch's state and the header line must change together.
TEST_F(ControlsFixture, TheGuidesHintSwitchShowsTheHintsStateAndSwitchesThem) {
    EXPECT_EQ(controls.guideHintToggle(), (GuideHintToggle{"ボタンのキーガイド", true, "Ctrl+Shift+K"}));
    controls.setShowsShortcutHints(false);
    EXPECT_FALSE(fakes.keyHints);
    EXPECT_FALSE(controls.guideHintToggle().on);
    EXPECT_FALSE(controls.modeLine().has_value()) << "the header's hints go with it";
    controls.setShowsShortcutHints(true);
    EXPECT_TRUE(fakes.keyHints);
    EXPECT_TRUE(controls.guideHintToggle().on);
    EXPECT_STREQ(WorkspaceControls::kGuideTitle, "キーボード操作");
    EXPECT_STREQ(WorkspaceControls::kGuideFooter, "100%・200%は上部の倍率ボタンから選びます。");
}

// Every key the header and the guide name, in every mode, with Linux's
// modifier names and none of the other platform's symbols.
TEST_F(ControlsFixture, NoTextNamesTheOtherPlatformsModifierSymbols) {
    std::vector<std::string> texts{WorkspaceControls::kRestartHelp, WorkspaceControls::kPhotoInfoHelp,
                                   WorkspaceControls::kPhotoInfoCorners};
    // Reads the controls at the moment of the call, so each mode change must come before its
    // collect. Optional texts are added only when present, which lets one collector serve modes
    // where a line or the finish button is absent.
    const auto collect = [&] {
        if (auto line = controls.modeLine()) texts.push_back(*line);
        if (auto line = controls.keyLine()) texts.push_back(*line);
        if (auto finish = controls.finishButton()) texts.push_back(finish->help);
        texts.push_back(controls.focusHelp());
        for (const GuideRow& row : controls.keyboardGuide()) texts.push_back(row.key + " " + row.description);
        texts.push_back(controls.guideHintToggle().key);
    };
    for (const FocusModeShortcut key : {FocusModeShortcut::tab, FocusModeShortcut::optionP}) {
        rig.store.commands().setFocusShortcut(key);
        AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), false);
        collect();
        AppStoreTestAccess::setViewBatchMode(rig.store.core(), true);
        collect();
        AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
        collect();
    }
    // An inspection page lists its own keys in the guide, so it needs a pass of its own after the
    // comparison modes.
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
    collect();
    texts.push_back(SingleShotDecisions::kKeepHelp);
    texts.push_back(SingleShotDecisions::kRejectHelp);
    for (const std::string& text : texts) {
        for (const char* symbol : {"⌘", "⇧", "⌥"}) EXPECT_EQ(text.find(symbol), std::string::npos) << text;
        // One form for a key with two modifiers, the desktop's.
        EXPECT_EQ(text.find("Shift+Ctrl"), std::string::npos) << text;
    }
    // The word "Shift" of the texts stays a word; only the other platform's symbol becomes "Shift+".
    EXPECT_STREQ(SingleShotDecisions::kKeepHelp,
                 "選択中の写真を採用して保存する。Ctrl+クリックで追加、Shiftクリックで範囲選択できます。");
    EXPECT_STREQ(SingleShotDecisions::kRejectHelp,
                 "選択中の写真を不採用にして保存する。Ctrl+クリックで追加、Shiftクリックで範囲選択できます。");
    // The last pass of the loop left optionP set, and the bare key text must use the desktop's
    // name for it too.
    EXPECT_EQ(controls.focusKey(), "Alt+P");
}

}  // namespace
}  // namespace selvarin
