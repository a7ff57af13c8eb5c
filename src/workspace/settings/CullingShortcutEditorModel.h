// The settings rows in which the user gives each culling decision its letter
// keys, without drawing: one row per decision holding the draft of its text
// field, committed through the store when the user presses Return, leaves the
// field or the row goes away; the picker of the focus-mode shortcut; and the
// fixed texts of the shortcut section around them. Rows read the store's keys
// and never change them except through the store. Main thread only.
#pragma once

#include "model/CullingShortcutConfiguration.h"
#include "model/LoupeEnums.h"
#include "store/commands/CullingShortcutDraft.h"

#include <array>
#include <string>
#include <utility>

namespace selvarin {

class WorkspaceCommands;

// The label of a decision in the editor row and in the store's messages.
const char* cullingShortcutActionLabel(CullingShortcutAction action);

class CullingShortcutEditorModel {
public:
    static constexpr const char* kPlaceholder = "例：P, Z";
    static constexpr int kLabelWidth = 92;
    static constexpr std::array<CullingShortcutAction, 4> kOrder{
        CullingShortcutAction::pick, CullingShortcutAction::reject, CullingShortcutAction::hold,
        CullingShortcutAction::unreviewed};

    // The row of `action`, its draft made from the store's keys now, not focused.
    // `store` must outlive the model.
    CullingShortcutEditorModel(WorkspaceCommands& commands, CullingShortcutAction action);

    CullingShortcutAction action() const noexcept { return action_; }
    std::string label() const { return cullingShortcutActionLabel(action_); }
    std::string accessibilityLabel() const { return label() + "のショートカット"; }
    const CullingShortcutDraft& draft() const noexcept { return draft_; }
    bool focused() const noexcept { return focused_; }

    // The user changed the field's text: any change clears the message.
    void edit(const std::string& text);
    // Return in the field. True when the text was valid (and is now normalised).
    bool submit();
    // The field gained or lost keyboard focus; losing it commits.
    void setFocused(bool focused);
    // The row goes away (the sheet closes): commits what is typed.
    void disappear();
    // The store's keys changed: a row that is not focused and holds no unsaved
    // edit shows the store's keys again; one being edited keeps its text.
    void storeChanged();

private:
    bool commit();

    WorkspaceCommands& commands_;
    CullingShortcutAction action_;
    CullingShortcutDraft draft_;
    bool focused_ = false;
};

// The picker of the shortcut that switches focus mode.
struct FocusShortcutPickerModel {
    static constexpr const char* kTitle = "集中モード";
    static constexpr std::array<std::pair<FocusModeShortcut, const char*>, 2> kOptions{{
        {FocusModeShortcut::tab, "Tab（標準・パネルを隠す）"},
        {FocusModeShortcut::optionP, "Alt+P（DaVinci風）"},
    }};
    static FocusModeShortcut chosen(const WorkspaceCommands& commands);
    static void choose(WorkspaceCommands& commands, FocusModeShortcut shortcut);
};

// The texts of the shortcut section of the settings sheet.
struct CullingShortcutSectionTexts {
    static constexpr const char* kTitle = "採用操作";
    static constexpr const char* kCommitNote =
        "Enter、または入力欄を離れると反映します。入力途中や不正な入力では設定を変更しません。";
    static constexpr const char* kDefaultsNote =
        "初期値：P と Z はどちらも採用です。キーを別の操作へ設定すると、そのキーの以前の割り当ては外れます。";
    static constexpr const char* kFocusNote = "初期値はTabです。PはLightroom系で一般的な「採用（Pick）」に割り当てています。";
    // "1〜8：採否切替　0：表示中を全不採用　" + keep keys + "：採用　" + reject keys + "：不採用　Ctrl+Z：Undo".
    static std::string keySummary(const WorkspaceCommands& commands);
};

}  // namespace selvarin
