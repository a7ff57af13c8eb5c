/*
 * Describes how safely the work is saved: the project save, the viewing position, the undecided
 * choices and the Lightroom link. content() first settles on one health value, and the symbol and
 * explanation are both looked up from it, so they agree with each other. Everything is read anew
 * from the core and the context at each call. The panel's own actions are closing and handing over
 * to the recovery help.
 */
#include "workspace/sheets/SaveHealthPanelModel.h"

#include "store/core/SaveStatus.h"
#include "store/core/StoreCore.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

namespace selvarin {

const char* saveHealthSymbol(SaveHealth health) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new one; the return after the switch covers values outside the enumeration.
    switch (health) {
        case SaveHealth::unknown: return "info.circle";
        case SaveHealth::failed:
        case SaveHealth::unconfirmed: return "exclamationmark.circle";
        case SaveHealth::partial:
        case SaveHealth::pending:
        case SaveHealth::saving: return "clock";
        case SaveHealth::saved: return "checkmark.circle";
    }
    return "info.circle";
}

const char* saveHealthExplanation(SaveHealth health) {
    switch (health) {
        case SaveHealth::unknown: return "案件を開いた直後や表示状態の案内です。保存完了の意味ではありません。";
        case SaveHealth::failed:
            return "直前の保存に失敗しています。保存先の接続・空き容量を確認し、記録を削除せずに復旧の説明を確認してください。";
        case SaveHealth::unconfirmed:
            return "保存結果の確認が完了していません。記録を保持し、重ねて編集せず復旧の説明を確認してください。";
        case SaveHealth::partial:
            return "コンピュータ内の記録と案件フォルダの保存状態が異なります。保存先の接続・空き容量を確認してください。";
        case SaveHealth::pending:
        case SaveHealth::saving: return "保存待ち、または保存処理の途中です。保存状況の表示を確認してください。";
        case SaveHealth::saved: return "保存済みの状態です。Lightroomへの反映は別の受信確認で確かめます。";
    }
    return "";
}

SaveHealthPanelContent SaveHealthPanelModel::content() const {
    const StoreCore& core = core_;
    SaveHealthPanelContent content;
    // Read once and used for the status, the health, the note and the wording of the choices line,
    // so that these parts cannot contradict each other within one result.
    const bool unconfirmed = core.hasUnconfirmedSave();
    content.status = unconfirmed ? std::string(SaveHealthPanelContent::kUnconfirmedStatus)
                                 : std::string(saveStatusText(core.save().projectSaveStatus));
    // An unconfirmed save outranks the project's own status: even if that status maps to saved,
    // the panel shows the unconfirmed text and the exclamation mark.
    content.health = unconfirmed ? SaveHealth::unconfirmed : saveStatusHealth(core.save().projectSaveStatus);
    content.statusSymbol = saveHealthSymbol(content.health);
    content.explanation = saveHealthExplanation(content.health);
    content.showsUnconfirmedNote = unconfirmed;
    // The viewing position has its own state and does not affect the health above; its failure
    // changes only this line and symbol.
    switch (core.viewSaveState()) {
        case ViewSaveState::idle:
            content.viewText = "閲覧位置の保存状態は未確認";
            content.viewSymbol = "clock";
            break;
        case ViewSaveState::pending:
            content.viewText = "閲覧位置を保存待ち";
            content.viewSymbol = "clock";
            break;
        case ViewSaveState::saved:
            content.viewText = "閲覧位置は保存済み";
            content.viewSymbol = "checkmark.circle";
            break;
        case ViewSaveState::failed:
            content.viewText = "閲覧位置を保存できませんでした";
            content.viewSymbol = "exclamationmark.circle";
            break;
    }
    if (!core.hasExplicitDecisions()) {
        content.choicesLine = "未確定の採否はありません。";
    } else {
        // Both counts are shown even when one is zero, for example 3 keeps and 0 rejects. While a
        // save is unconfirmed the line offers only Esc, not Enter.
        content.choicesLine = "採用" + std::to_string(core.view().viewPendingKeepIDs.size()) + "枚・不採用" +
                              std::to_string(core.view().viewPendingRejectIDs.size()) + "枚を選択中。" +
                              (unconfirmed ? "Escで未確定の表示だけを取消してから、保存済みの記録を確認してください。"
                                           : "Enterで確定、Escで取消。");
    }
    const LightroomSyncAssessment assessment = context_.lightroom().lightroomSyncAssessment();
    content.lightroomTitle = "Lightroom：" + assessment.title;
    // Anything short of a confirmed assessment gets the clock, whatever the reason; the title and
    // detail carry the difference.
    content.lightroomSymbol = assessment.confirmed ? "checkmark.circle" : "clock";
    content.lightroomDetail = assessment.detail;
    return content;
}

void SaveHealthPanelModel::close() {
    // An empty callback is allowed and makes closing do nothing; calling an empty std::function
    // would throw.
    if (close_) close_();
}

void SaveHealthPanelModel::openRecoveryHelp() {
    // The panel is asked to close before the help is opened.
    close();
    context_.openHelp(HelpTopic::recovery);
}

}  // namespace selvarin
