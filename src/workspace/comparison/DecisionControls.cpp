/*
 * Builds display models as snapshots of the store's state and passes choices back to the staged
 * decisions. Neither `choose` nor `press` updates a model, so the caller has to build a new one
 * with `of` to show the outcome.
 */
#include "workspace/comparison/DecisionControls.h"

#include "store/core/StoreCore.h"
#include "store/decisions/StagedDecisions.h"

namespace selvarin {

namespace {

// Starts in mid-sentence because the shortcut text is put in front of it; the extra sentence below
// opens with the full stop that this text leaves off.
constexpr const char* kPickerHelp =
    "で切り替え。選んでEnterは採用を選んで確定すると、表示中の残りの未確認を不採用。既存判定・未表示は保護。Escで選択取消";
constexpr const char* kInstantReturnHelp = "。次の候補グループで番号で即決に戻ります";

// Anything other than keep gets the reject symbol and identifier, so callers should pass only
// those two decisions.
PhotoDecisionButtonModel button(const platform::Uuid& assetID, ReviewState decision,
                                const std::optional<ReviewState>& pending) {
    const bool keep = decision == ReviewState::keep;
    PhotoDecisionButtonModel b;
    b.decision = decision;
    // An empty `pending` equals no decision, so with nothing staged neither button is chosen. With
    // keep staged, the symbols are "checkmark.circle.fill" and "xmark".
    b.chosen = pending == decision;
    b.title = reviewWord(decision);
    b.symbol = std::string(keep ? "checkmark" : "xmark") + (b.chosen ? ".circle.fill" : "");
    b.bold = b.chosen;
    b.help = "この写真の" + b.title + "を予約。Enterで保存して次へ。同じボタンで解除";
    b.accessibilityLabel = "この写真を" + b.title + (b.chosen ? "・未確定" : "");
    b.accessibilityIdentifier = "photo." + assetID.text() + (keep ? ".keep" : ".reject");
    return b;
}

}  // namespace

DecisionModePickerModel DecisionModePickerModel::of(const StoreCore& core, const StagedDecisions& staged,
                                                    bool showsShortcutHints) {
    DecisionModePickerModel m;
    m.showsHint = showsShortcutHints;
    m.explicitMode = core.view().viewExplicitBatchMode;
    m.enabled = staged.canChangeDecisionMode();
    m.help = std::string(kHintKey) + kPickerHelp;
    // The return to instant decisions is announced only when a group to return at is recorded and
    // the preference is still set; either alone adds nothing.
    if (core.view().viewInstantReturnGroupID && staged.state().preferInstantDecisions)
        m.help += kInstantReturnHelp;
    return m;
}

void DecisionModePickerModel::choose(StagedDecisions& staged, bool explicitMode) {
    staged.changeExplicitDecisionMode(explicitMode, false);
}

PhotoDecisionButtonsModel PhotoDecisionButtonsModel::of(const StagedDecisions& staged,
                                                        const platform::Uuid& assetID) {
    const std::optional<ReviewState> pending = staged.pendingExplicitDecision(assetID);
    PhotoDecisionButtonsModel m;
    m.buttons = {button(assetID, ReviewState::keep, pending), button(assetID, ReviewState::reject, pending)};
    // The saved word is read separately from the staged one, so the note shows what the photo had
    // before; with nothing staged the note stays empty.
    if (pending) m.savedNote = std::string("変更前：") + reviewWord(staged.reviewPresentation(assetID).saved);
    return m;
}

void PhotoDecisionButtonsModel::press(StagedDecisions& staged, const platform::Uuid& assetID,
                                      ReviewState decision) {
    staged.stageExplicitDecision(decision, assetID);
}

}  // namespace selvarin
