/*
 * Edits the keys of one culling action as a draft that is committed on submit, on loss of focus
 * and when the editor disappears. Changes in the store flow back into the draft only while the
 * user is not editing. The focus shortcut picker and the key summary hold no state and read from
 * the commands.
 */
#include "workspace/settings/CullingShortcutEditorModel.h"

#include "store/commands/WorkspaceCommands.h"


namespace selvarin {

const char* cullingShortcutActionLabel(CullingShortcutAction action) {
    switch (action) {
        case CullingShortcutAction::pick: return "採用（Pick）";
        case CullingShortcutAction::reject: return "不採用";
        case CullingShortcutAction::hold: return "保留";
        case CullingShortcutAction::unreviewed: return "未判定";
    }
    return "";
}

CullingShortcutEditorModel::CullingShortcutEditorModel(WorkspaceCommands& commands, CullingShortcutAction action)
    : commands_(commands), action_(action), draft_(commands.cullingShortcuts().keys(action)) {}

void CullingShortcutEditorModel::edit(const std::string& text) {
    // An edit that repeats the same text must not clear the error message of a refused commit.
    if (text == draft_.text) return;
    draft_.text = text;
    draft_.error.reset();
}

bool CullingShortcutEditorModel::commit() { return commands_.commitCullingShortcutDraft(draft_, action_); }

bool CullingShortcutEditorModel::submit() { return commit(); }

void CullingShortcutEditorModel::setFocused(bool focused) {
    // Only the change from focused to unfocused commits; a repeated "not focused" does nothing.
    const bool lost = focused_ && !focused;
    focused_ = focused;
    if (lost) commit();
}

void CullingShortcutEditorModel::disappear() {
    // Cleared first, so a later loss-of-focus call does not commit a second time.
    focused_ = false;
    commit();
}

void CullingShortcutEditorModel::storeChanged() {
    // Keeps a store change from overwriting what the user is typing or has not yet committed.
    if (focused_ || draft_.hasUnsavedEdit()) return;
    const CullingShortcutDraft fresh(commands_.cullingShortcuts().keys(action_));
    // A refused commit's message stays until the user edits again.
    if (fresh.text != draft_.text) draft_ = fresh;
}

FocusModeShortcut FocusShortcutPickerModel::chosen(const WorkspaceCommands& commands) {
    return commands.focusShortcut();
}

void FocusShortcutPickerModel::choose(WorkspaceCommands& commands,
                                      FocusModeShortcut shortcut) { commands.setFocusShortcut(shortcut); }

std::string CullingShortcutSectionTexts::keySummary(const WorkspaceCommands& commands) {
    return "1〜8：採否切替　0：表示中を全不採用　" + commands.cullingShortcutHint(CullingShortcutAction::pick) + "：採用　" +
           commands.cullingShortcutHint(CullingShortcutAction::reject) + "：不採用　Ctrl+Z：Undo";
}

}  // namespace selvarin
