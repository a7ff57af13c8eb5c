// A key-down event of the workspace as the window system gave it: the key
// by its place or its characters, the modifiers, whether it repeats and when
// it was pressed. The modifiers carry the other desktop's names: Command is
// the Ctrl key here and Option the Alt key; Control is the Super (Meta) key.
// Plain values; any thread.
#pragma once

#include <cstdint>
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

// The system uptime in seconds of a key event stamped `eventMilliseconds` by
// the window system, whose clock is the system's monotonic one cut to 32 bits;
// `nowSeconds` the uptime now. 0 (unknown) for a stamp of 0 or one that does
// not fall within a minute before now on that clock.
double keyEventUptime(std::uint64_t eventMilliseconds, double nowSeconds);

}  // namespace selvarin
