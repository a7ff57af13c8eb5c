#include "workspace/keys/InputGuard.h"

namespace selvarin {

namespace InputGuard {

std::optional<std::string> workspaceKey(const WorkspaceKeyEvent& event) {
    using K = WorkspaceKeyCode;
    const std::uint32_t m = event.modifiers & key_modifier::kCommandKeys;
    if (m == key_modifier::kCommand) {
        if (event.key == K::leftArrow) return "previous";
        if (event.key == K::rightArrow) return "next";
        return std::nullopt;
    }
    if (m == key_modifier::kShift) {
        if (event.key == K::space) return "loupe-lock";
        return std::nullopt;
    }
    if (m != 0) return std::nullopt;
    switch (event.key) {
    case K::returnKey:
    case K::keypadEnter: return "enter";
    case K::escape: return "escape";
    case K::space: return "space";
    case K::leftArrow: return "left";
    case K::rightArrow: return "right";
    case K::keypadZero: return "0";
    case K::tab: return std::nullopt;
    case K::other: break;
    }
    if (event.characters.size() == 1 && event.characters[0] >= '0' && event.characters[0] <= '8')
        return event.characters;
    return std::nullopt;
}

bool allows(const WorkspaceKeyEvent* event, const WorkspaceInputContext& context) {
    if (context.menuDepth >= 1) return false;
    if (!context.hasApplication) return !event || !event->isRepeat;
    if (event && event->isRepeat) return false;
    if (context.modalOrSheet) return false;
    return context.firstResponder != KeyboardHolder::textInput;
}

WorkflowKeyEvent storeEvent(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context) {
    return WorkflowKeyEvent{event.timestamp, allows(&event, context)};
}

}  // namespace InputGuard

}  // namespace selvarin
