#include "workspace/keys/InputGuard.h"

#include <cmath>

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

double keyEventUptime(std::uint64_t eventMilliseconds, double nowSeconds) {
    if (eventMilliseconds == 0 || !std::isfinite(nowSeconds) || nowSeconds <= 0) return 0;
    constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
    constexpr std::uint64_t kWindow = 60'000;
    const auto now = static_cast<std::uint64_t>(nowSeconds * 1000.0);
    // The stamp's full value is the latest one not after now with the same low 32 bits.
    std::uint64_t full = (now & ~(kWrap - 1)) | (eventMilliseconds & (kWrap - 1));
    if (full > now) {
        if (full - now <= 1000) return nowSeconds;  // a stamp a moment ahead: taken as now
        if (full < kWrap) return 0;
        full -= kWrap;
    }
    if (now - full > kWindow) return 0;
    return static_cast<double>(full) / 1000.0;
}

}  // namespace selvarin
