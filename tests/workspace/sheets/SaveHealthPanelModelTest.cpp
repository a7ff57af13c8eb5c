// The save health panel and the friendly save status over a real store, for
// each save state the store can be in: the status text, its symbol, colour
// and explanation, the view-position line, the staged choices and the
// Lightroom line, and the help button.
#include "workspace/sheets/SaveHealthPanelModel.h"

#include "workspace/simple/SimpleWorkspaceRig.h"
#include "store/core/SaveStatus.h"
#include "workspace/simple/FriendlySaveStatusModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using testing::SimpleWorkspaceRig;

// One save state as a table row: setup brings the rig into the state, and the strings after it are
// what the panel must then show. alarm is about the status bar's colour, not the panel. PrintTo
// gives a failing row its name in gtest's output, where the default would be the raw bytes of the
// struct.
struct SaveStateCase {
    std::string name;
    friend void PrintTo(const SaveStateCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(SimpleWorkspaceRig&)> setup;
    std::string status;
    std::string symbol;
    std::string explanation;
    bool alarm;
};

class SaveHealthPanelStates : public ::testing::TestWithParam<SaveStateCase> {};

TEST_P(SaveHealthPanelStates, explainWhatTheSaveMeans) {
    SimpleWorkspaceRig r;
    GetParam().setup(r);
    SaveHealthPanelModel panel(r.rig.store.core(), r.context, nullptr);
    const SaveHealthPanelContent content = panel.content();
    EXPECT_EQ(content.status, GetParam().status);
    EXPECT_EQ(content.statusSymbol, GetParam().symbol);
    EXPECT_EQ(content.explanation, GetParam().explanation);
    // The expected note is derived from the row's name, so renaming the unconfirmed row makes this
    // line fail although the model is unchanged.
    EXPECT_EQ(content.showsUnconfirmedNote, GetParam().name == "unconfirmed");

    // The status bar shows the combined line with the same symbol rule.
    const FriendlySaveStatusContent bar = FriendlySaveStatusModel(FriendlySaveStatusSlices::of(r.slices)).content();
    // The bar's text is compared with the store's own saveStatus(), not with the row's status, and
    // the expected symbol is worked out from that text, so the bar's symbol and words must agree
    // whatever the row says.
    EXPECT_EQ(bar.text, r.rig.store.core().saveStatus());
    EXPECT_EQ(bar.symbol, saveHealthSymbol(classifySaveHealth(bar.text)));
    EXPECT_EQ(bar.color, GetParam().alarm ? SelvarinColorRole::reject : SelvarinColorRole::secondaryText);
}

// Makes a setup that opens a project and then puts the given status on it; the status is set last
// so that it is what the models read. It is captured by value because the lambda runs after this
// call has returned.
auto withStatus(SaveStatus status) {
    return [status](SimpleWorkspaceRig& r) {
        r.openProject();
        r.rig.store.core().setProjectSaveStatus(status);
    };
}

// A row's name becomes the end of its test's name, so it must be unique in the table and made of
// letters, digits or underscores. Rows may share an explanation: the two saved rows have the same
// one, and so do the two failed rows, while their status texts differ.
INSTANTIATE_TEST_SUITE_P(
    SimpleWorkspace, SaveHealthPanelStates,
    ::testing::Values(
        SaveStateCase{"noProject", [](SimpleWorkspaceRig&) {}, "案件を開いてください", "info.circle",
                      "案件を開いた直後や表示状態の案内です。保存完了の意味ではありません。", false},
        SaveStateCase{"saved", withStatus(SaveStatus::portableSaved), "案件フォルダ保存済み", "checkmark.circle",
                      "保存済みの状態です。Lightroomへの反映は別の受信確認で確かめます。", false},
        SaveStateCase{"savedExternally", withStatus(SaveStatus::externalSaved), "外部データ保存先に保存済み",
                      "checkmark.circle", "保存済みの状態です。Lightroomへの反映は別の受信確認で確かめます。", false},
        SaveStateCase{"pending", withStatus(SaveStatus::localSaved), "ローカル保存済み／案件フォルダへの保存待ち", "clock",
                      "保存待ち、または保存処理の途中です。保存状況の表示を確認してください。", false},
        SaveStateCase{"partial", withStatus(SaveStatus::portableFailed), "ローカル保存済み／案件フォルダ未反映", "clock",
                      "コンピュータ内の記録と案件フォルダの保存状態が異なります。保存先の接続・空き容量を確認してください。",
                      false},
        SaveStateCase{"failed", withStatus(SaveStatus::writeFailed), "保存失敗／操作前の状態を維持しています",
                      "exclamationmark.circle",
                      "直前の保存に失敗しています。保存先の接続・空き容量を確認し、記録を削除せずに復旧の説明を確認してください。",
                      true},
        SaveStateCase{"explicitSaveFailed", withStatus(SaveStatus::explicitSaveFailed), "ローカル保存失敗／変更前を維持",
                      "exclamationmark.circle",
                      "直前の保存に失敗しています。保存先の接続・空き容量を確認し、記録を削除せずに復旧の説明を確認してください。",
                      true},
        SaveStateCase{"restoredExternal", withStatus(SaveStatus::restoredExternal), "外部データ保存先から復元",
                      "info.circle", "案件を開いた直後や表示状態の案内です。保存完了の意味ではありません。", false},
        // Whatever the project's status says, an unknown outcome wins.
        SaveStateCase{"unconfirmed",
                      [](SimpleWorkspaceRig& r) {
                          r.openProject();
                          // Taken alone, portableSaved gives the texts of the saved row;
                          // unconfirmedSave() after it must turn them into the unconfirmed text
                          // and the alarm colour.
                          r.rig.store.core().setProjectSaveStatus(SaveStatus::portableSaved);
                          r.unconfirmedSave();
                      },
                      "保存結果未確認／記録を保持して停止しています", "exclamationmark.circle",
                      "保存結果の確認が完了していません。記録を保持し、重ねて編集せず復旧の説明を確認してください。", true}),
    [](const auto& info) { return info.param.name; });

struct ChoicesCase {
    std::string name;
    friend void PrintTo(const ChoicesCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(SimpleWorkspaceRig&)> setup;
    std::string line;
};

class SaveHealthPanelChoices : public ::testing::TestWithParam<ChoicesCase> {};

// The project is open before the setup runs, because the setups stage photos of it, and the panel
// is built after the setup.
TEST_P(SaveHealthPanelChoices, countTheStagedChoices) {
    SimpleWorkspaceRig r;
    r.openProject();
    GetParam().setup(r);
    EXPECT_EQ(SaveHealthPanelModel(r.rig.store.core(), r.context, nullptr).content().choicesLine, GetParam().line);
}

// stage() takes the kept photos first and the rejected ones second: ({}, {0, 1, 2}) reads as 0
// kept and 3 rejected. With nothing staged an unconfirmed save leaves the line as it is; with
// something staged the counts stay and the advice to press Enter goes.
INSTANTIATE_TEST_SUITE_P(
    SimpleWorkspace, SaveHealthPanelChoices,
    ::testing::Values(ChoicesCase{"none", [](SimpleWorkspaceRig&) {}, "未確定の採否はありません。"},
                      ChoicesCase{"noneWhileUnconfirmed", [](SimpleWorkspaceRig& r) { r.unconfirmedSave(); },
                                  "未確定の採否はありません。"},
                      ChoicesCase{"threeRejects", [](SimpleWorkspaceRig& r) { r.stage({}, {0, 1, 2}); },
                                  "採用0枚・不採用3枚を選択中。Enterで確定、Escで取消。"},
                      ChoicesCase{"stagedWhileUnconfirmed",
                                  [](SimpleWorkspaceRig& r) {
                                      r.stage({0}, {1});
                                      r.unconfirmedSave();
                                  },
                                  "採用1枚・不採用1枚を選択中。Escで未確定の表示だけを取消してから、保存済みの記録を確認してください。"}),
    [](const auto& info) { return info.param.name; });

// Answers with a fixed title and detail, while confirmed is read at each call, so a test can flip
// it under a model that is already built.
class ConfirmedLightroom final : public SimpleLightroomSeam {
public:
    bool confirmed = false;
    LightroomSyncAssessment lightroomSyncAssessment() const override { return {"受信済み", "最新の採否を反映しました", confirmed}; }
};

TEST(SimpleWorkspaceSaveHealth, theLightroomLineFollowsItsConfirmation) {
    testing::StoreRig rig;
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(), nullptr, rig.loop};
    ConfirmedLightroom lightroom;
    SimpleWorkspaceSeams seams;
    seams.lightroom = &lightroom;
    SimpleWorkspaceContext context(SimpleWorkspaceContextSlices::of(WorkspaceSlices::of(rig.store)), session, seams);
    SaveHealthPanelModel panel(rig.store.core(), context, nullptr);
    EXPECT_EQ(panel.content().lightroomTitle, "Lightroom：受信済み");
    // The assessment already says received, but the symbol goes by the confirmed flag: a clock
    // until it is true, a check mark after. The same panel shows the change, so its content has to
    // follow the seam's present answer.
    EXPECT_EQ(panel.content().lightroomSymbol, "clock");
    EXPECT_EQ(panel.content().lightroomDetail, "最新の採否を反映しました");
    lightroom.confirmed = true;
    EXPECT_EQ(panel.content().lightroomSymbol, "checkmark.circle");
}

TEST(SimpleWorkspaceSaveHealth, theHelpButtonClosesThePanelAndOpensHelpOnlyWhenItMay) {
    SimpleWorkspaceRig r;
    FriendlySaveStatusModel status(FriendlySaveStatusSlices::of(r.slices));
    // The close callback refers to status, which therefore has to be declared before the panel.
    SaveHealthPanelModel panel(r.rig.store.core(), r.context, [&] { status.closeSaveHealth(); });
    status.openSaveHealth();
    EXPECT_TRUE(r.rig.store.commands().state().showingSaveHealth);
    // With another modal up the button still closes the panel but must not open the help.
    r.modalUp = true;
    panel.openRecoveryHelp();
    EXPECT_FALSE(r.rig.store.commands().state().showingSaveHealth);
    EXPECT_FALSE(r.rig.store.commands().state().showingHelpCenter);
    r.modalUp = false;
    // The first press closed the panel, so it is opened again before the press that may open help.
    status.openSaveHealth();
    panel.openRecoveryHelp();
    EXPECT_FALSE(r.rig.store.commands().state().showingSaveHealth);
    EXPECT_TRUE(r.rig.store.commands().state().showingHelpCenter);
    EXPECT_EQ(r.rig.store.commands().state().helpInitialTopic, HelpTopic::recovery);
}

TEST(SimpleWorkspaceSaveHealth, theViewPositionLineAndThePreparationIndicator) {
    SimpleWorkspaceRig r;
    EXPECT_EQ(FriendlySaveStatusModel(FriendlySaveStatusSlices::of(r.slices)).content().preparation, std::nullopt)
        << "no project";
    SaveHealthPanelModel panel(r.rig.store.core(), r.context, nullptr);
    EXPECT_EQ(panel.content().viewText, "閲覧位置の保存状態は未確認");
    EXPECT_EQ(panel.content().viewSymbol, "clock");
    r.openProject();
    // A new model is made after the project opens, and its preparation is copied out because the
    // model itself ends with this statement. The assert guards the dereferences below.
    const auto quick = FriendlySaveStatusModel(FriendlySaveStatusSlices::of(r.slices)).content().preparation;
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->symbol, "photo.stack");
    EXPECT_EQ(quick->color, SelvarinColorRole::secondaryText);
}

}  // namespace
}  // namespace selvarin
