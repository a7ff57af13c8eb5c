// The interaction gate of the automatic Lightroom link: with the
// interaction-only option on, decisions flow to Lightroom Classic only while
// the photographer works in this application. It remembers the last
// qualifying input (a click, a drag, a key press other than a modifier key
// alone, a wheel turn) in seconds of system uptime and says why reflection is
// held now: an analysis runs, a project is being prepared, another
// application is in front, or no input came within 8 seconds. The input
// tracking of the windows feeds it; the Lightroom link slice acts on it.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace selvarin::lightroom {

// The kinds of input events the tracking sees.
enum class LightroomInputEvent {
    mouseDown,        // any button
    mouseDrag,        // a move with a button held
    keyDown,          // a key other than a modifier
    modifierKeyDown,  // Shift, Control, Alt, Meta and the like alone
    wheel,            // also a trackpad's scrolling
    mouseMove,        // without a button
    mouseUp,
    keyUp,
    gesture,  // pinch, rotate, swipe
};

// True for the kinds that count as working in the application.
bool countsAsInteraction(LightroomInputEvent event) noexcept;

// What the gate weighs besides the last input, read from the store at the moment.
struct LightroomGateConditions {
    bool onlyWhileInteracting = true;  // the option
    // An explicit hand-over runs with no analysis, open, file operation or
    // unconfirmed save and no agent operation: nothing is held.
    bool explicitPassThrough = false;
    bool analysisRunning = false;  // a face analysis or an agent operation
    bool preparing = false;        // a project opening, a file operation, the launch's restore
    bool applicationActive = true;
};

namespace LightroomHoldReason {
inline constexpr const char* kAnalysis = "解析中のためLightroomへの反映を保留中";
inline constexpr const char* kPreparing = "案件の準備中はLightroomへの反映を保留中";
inline constexpr const char* kInactive = "ほかのアプリで作業中のため反映を保留中";
inline constexpr const char* kNoInput = "Selvarinでの操作待ち（Lightroomへの反映は保留中）";
}  // namespace LightroomHoldReason

class LightroomInteractionGate {
public:
    // Input counts while less than this many seconds have passed since it.
    static constexpr double kInputWindowSeconds = 8;

    // Why reflection is held under `conditions` at `uptime`, tested in the
    // order analysis, preparing, another application in front, no recent
    // input; none while an explicit hand-over passes or the option is off.
    std::optional<std::string> holdReason(const LightroomGateConditions& conditions, double uptime) const;

    // Records one qualifying input at `uptime` unless the application is not
    // in front, an analysis runs or a project is being prepared; true when recorded.
    bool noteInput(const LightroomGateConditions& conditions, double uptime);
    // Forgets the last input (an analysis runs, the application went to the
    // background, certain explicit hand-overs stopped).
    void forgetInput() noexcept { lastInputUptime_.reset(); }
    // True when an input was recorded less than 8 seconds before `uptime`
    // (both finite, the input not later than it).
    bool recentInput(double uptime) const noexcept;
    const std::optional<double>& lastInputUptime() const noexcept { return lastInputUptime_; }
    // How many inputs have been recorded so far.
    std::uint64_t recordedInputs() const noexcept { return recordedInputs_; }

private:
    std::optional<double> lastInputUptime_;
    std::uint64_t recordedInputs_ = 0;
};

}  // namespace selvarin::lightroom
