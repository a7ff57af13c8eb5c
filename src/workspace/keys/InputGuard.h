// The workspace's keys without a focused control: a key-down event as the
// window system gave it, the window's state when it arrived, the mapping of
// a key to its command token and the guard that decides whether keys may act
// at all. The modifiers carry the other desktop's names: Command is the Ctrl
// key here and Option the Alt key; Control is the Super (Meta) key. Pure;
// main thread like the window it reads from.
#pragma once

#include "store/links/WorkflowKeyEvent.h"

#include <cstdint>
#include <optional>
#include <string>

namespace selvarin {

// The keys the workspace knows by their place rather than their character.
enum class WorkspaceKeyCode { returnKey, keypadEnter, escape, space, tab, leftArrow, rightArrow, keypadZero, other };

// Modifier flags, with the device-independent part in the upper half.
namespace key_modifier {
inline constexpr std::uint32_t kCapsLock = 0x10000;
inline constexpr std::uint32_t kShift = 0x20000;
inline constexpr std::uint32_t kControl = 0x40000;  // the Super (Meta) key
inline constexpr std::uint32_t kOption = 0x80000;   // the Alt key
inline constexpr std::uint32_t kCommand = 0x100000;  // the Ctrl key
inline constexpr std::uint32_t kNumericPad = 0x200000;
inline constexpr std::uint32_t kDeviceIndependent = 0xFFFF0000;
inline constexpr std::uint32_t kCommandKeys = kShift | kControl | kOption | kCommand;
}  // namespace key_modifier

struct WorkspaceKeyEvent {
    WorkspaceKeyCode key = WorkspaceKeyCode::other;
    std::uint32_t modifiers = 0;
    // The characters of the key without the modifiers other than Shift: "p"
    // for P, Alt+P and Ctrl+P alike.
    std::string characters;
    bool isRepeat = false;
    double timestamp = 0;  // system uptime in seconds; 0 when unknown
};

// What holds the keyboard when the event arrives.
enum class KeyboardHolder { none, other, textInput };  // textInput: a text view, text field or slider

struct WorkspaceInputContext {
    bool hasApplication = true;
    int menuDepth = 0;          // menus open now
    bool modalOrSheet = false;  // a modal window, or a sheet on the key window
    KeyboardHolder firstResponder = KeyboardHolder::none;
};

namespace InputGuard {

// The command token of the key, or none.
std::optional<std::string> workspaceKey(const WorkspaceKeyEvent& event);

// Whether keys may act now; `event` none: the event being handled, when any.
bool allows(const WorkspaceKeyEvent* event, const WorkspaceInputContext& context);

// The event as the store's keyboard entry takes it, with the guard's verdict.
WorkflowKeyEvent storeEvent(const WorkspaceKeyEvent& event, const WorkspaceInputContext& context);

}  // namespace InputGuard

// The system uptime in seconds of a key event stamped `eventMilliseconds` by
// the window system, whose clock is the system's monotonic one cut to 32 bits;
// `nowSeconds` the uptime now. 0 (unknown) for a stamp of 0 or one that does
// not fall within a minute before now on that clock.
double keyEventUptime(std::uint64_t eventMilliseconds, double nowSeconds);

}  // namespace selvarin
