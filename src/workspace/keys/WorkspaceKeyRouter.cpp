/*
 * Offers a key-down event to four handlers in turn and stops at the first that returns true. The
 * workflow and culling handlers turn the key into a command string and return the answer of
 * workflowKeyboardCommand, so a key they recognise can still be declined and go on. The focus and
 * select-all handlers act directly and return true once their key matches. No state is kept
 * between events.
 */
#include "workspace/keys/WorkspaceKeyRouter.h"

#include "model/TextCase.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"

namespace selvarin {

namespace {

// Caps Lock and the numeric pad flag survive the mask, so the exact comparisons below also fail
// while one of them is set.
std::uint32_t deviceIndependent(const WorkspaceKeyEvent& event) {
    return event.modifiers & key_modifier::kDeviceIndependent;
}

bool isLetter(const WorkspaceKeyEvent& event, char letter) { return text::lowercased(event.characters) == std::string(1, letter); }

}  // namespace

bool WorkspaceKeyRouter::keyDown(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context) {
    return workflowKey(event, context) || focusShortcut(event, context) || selectAll(event, context) ||
           cullingLetter(event, context);
}

// The context is not tested here but travels inside the store event, for the command to judge.
bool WorkspaceKeyRouter::workflowKey(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context) {
    if (!core_.project()) return false;
    const std::optional<std::string> token = InputGuard::workspaceKey(event);
    if (!token) return false;
    return commands_.workflowKeyboardCommand(*token, InputGuard::storeEvent(event, context));
}

bool WorkspaceKeyRouter::focusShortcut(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context) {
    if (!commands_.workspaceKeyboardAvailable() || !InputGuard::allows(&event, context)) return false;
    const std::uint32_t f = deviceIndependent(event);
    // Equality, not a bit test: Alt+P gives 0x80000 and matches, Alt+Shift+P gives 0xA0000 and
    // does not.
    const bool optionP = isLetter(event, 'p') && f == key_modifier::kOption;
    const bool take = commands_.focusShortcut() == FocusModeShortcut::tab
                          ? event.key == WorkspaceKeyCode::tab && f == 0
                          : optionP;
    if (!take) return false;
    commands_.toggleFocusMode();
    return true;
}

bool WorkspaceKeyRouter::selectAll(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context) {
    if (!commands_.workspaceKeyboardAvailable() || !InputGuard::allows(&event, context) ||
        deviceIndependent(event) != key_modifier::kCommand || !isLetter(event, 'a'))
        return false;
    if (core_.workflowInForce().singletonReview) {
        commands_.selectAllInspectionShots();
    } else {
        commands_.selectAllVisibleForDecision();
    }
    return true;
}

bool WorkspaceKeyRouter::cullingLetter(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context) {
    if (!commands_.workspaceKeyboardAvailable() || !InputGuard::allows(&event, context)
        || deviceIndependent(event) != 0)
        return false;
    const std::string key = text::lowercased(event.characters);
    std::size_t at = 0;
    // Exactly one code point is accepted: for "é" as two UTF-8 bytes the step ends at 2, the
    // string's size; for "ab" it ends at 1 of 2.
    if (key.empty() || (text::nextCodePoint(key, at), at != key.size())) return false;
    const std::optional<CullingShortcutAction> action = commands_.cullingShortcuts().action(key);
    if (!action) return false;
    return commands_.workflowKeyboardCommand(std::string(rawValue(*action)), InputGuard::storeEvent(event, context));
}

}  // namespace selvarin
