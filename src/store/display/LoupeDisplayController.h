// The loupe grid in a window of its own on another display. The controller
// lists the displays other than the main window's, opens the output window
// on the one the user picks (remembered by its identity), follows display
// changes and the application's activation, and falls back to the docked
// loupe, with a status text, when the display goes away or the main window
// closes. It writes the loupe's destination only through the store's
// workflow update, which keeps a second-display destination only while the
// output is really on screen (`hasOutput`). The displays and the window are
// the application's (`LoupeScreenSystem`); without one there is no other
// display. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class ComparisonViewEdits;
class StoreCore;

struct LoupeScreenFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const LoupeScreenFrame&, const LoupeScreenFrame&) = default;
};

// One display: its identity (none when the system gives it none), its name as the system gives it, and
// the part of it windows may use.
struct LoupeScreen {
    std::optional<std::string> number;
    std::string name;
    LoupeScreenFrame visibleFrame;
    friend bool operator==(const LoupeScreen&, const LoupeScreen&) = default;
};

// The output window: borderless, never the key or main window, the loupe grid as its content.
class LoupeOutputWindow {
public:
    virtual ~LoupeOutputWindow() = default;  // closes the window
    // Puts a new loupe grid into the window (on every connect, also when the window was kept).
    virtual void showLoupeGrid() = 0;
    // Covers `frame` and comes to the front without activating the application.
    virtual void place(const LoupeScreenFrame& frame) = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    // The identity of the display the window stands on now; none when it has none.
    virtual std::optional<std::string> screenNumber() const = 0;
};

// The displays, the main window and the activation as the application sees them.
class LoupeScreenSystem {
public:
    virtual ~LoupeScreenSystem() = default;
    virtual std::vector<LoupeScreen> screens() const = 0;  // in the system's order
    // Whether the main window exists, and the identity of the display it stands on.
    virtual bool hasMainWindow() const = 0;
    virtual std::optional<std::string> mainWindowScreen() const = 0;
    virtual bool applicationActive() const = 0;
    virtual std::unique_ptr<LoupeOutputWindow> makeOutputWindow(const LoupeScreenFrame& frame) = 0;
};

class LoupeDisplayController {
public:
    static constexpr const char* kNoDisplay = "別ディスプレイが見つからないため、この画面内の虫眼鏡に戻りました";
    static constexpr const char* kDisplaysChanged = "画面構成が変わったため、この画面内の虫眼鏡に戻りました";
    static constexpr const char* kReconnected = "虫眼鏡を別ディスプレイへ再接続しました";

    // `core` and `edits` must outlive the controller.
    LoupeDisplayController(StoreCore& core, ComparisonViewEdits& edits) : core_(core), edits_(edits) {}
    ~LoupeDisplayController();
    LoupeDisplayController(const LoupeDisplayController&) = delete;
    LoupeDisplayController& operator=(const LoupeDisplayController&) = delete;

    // The application's displays and windows (none: there is no other display);
    // must outlive the controller or be detached first. Detaching closes the output.
    void attach(LoupeScreenSystem* system);

    // The displays with an identity other than the main window's, in the system's order.
    std::vector<LoupeScreen> availableScreens() const;
    // The output window exists, is visible, and stands on the chosen display.
    bool hasOutput() const;
    const std::optional<std::string>& selectedDisplayNumber() const noexcept { return selected_; }

    // Opens (or moves) the output onto `screen`; a display that is not
    // available changes nothing. Stops again when the workflow update is refused.
    void show(const LoupeScreen& screen);
    // The user asked to redraw the loupe while it is on another display:
    // rebuilt on the chosen display, else the first other one; back to the
    // dock with a status text when there is none.
    void reconnect();
    // A display, the main window's display or the activation changed.
    void refresh();
    // Closes the output and forgets the chosen display; the destination is the caller's.
    void stop();
    // The store's workflow changed: a destination other than the second
    // display closes a window left open (whoever wrote it), and a second-display
    // destination without a window (restored with the project's view) opens one.
    void workflowChanged();
    // The main window closed: the output stops and a loupe that was on the other display goes back to the
    // dock, without a status text; a floating or docked loupe keeps its place for the next launch.
    void mainWindowClosed();

private:
    std::optional<LoupeScreen> selectedScreen() const;
    void connect(const LoupeScreen& screen, bool forceRebuild);
    void setDestinationFromOutput();
    void fallBack(const char* status);

    StoreCore& core_;
    ComparisonViewEdits& edits_;
    LoupeScreenSystem* system_ = nullptr;
    std::unique_ptr<LoupeOutputWindow> output_;
    std::optional<std::string> selected_;
};

}  // namespace selvarin
