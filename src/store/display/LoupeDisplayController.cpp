/*
 * Runs the separate loupe window and keeps the workflow's destination in step with it. The
 * remembered identity in selected_ is resolved against a fresh list of displays each time, connect
 * builds or moves the window, and hasOutput then decides which destination is written. Display and
 * activation changes come in through refresh, workflow changes through workflowChanged. When no
 * display is left, fallBack closes the window and returns the destination to the dock.
 */
#include "store/display/LoupeDisplayController.h"

#include "store/comparison/ComparisonViewEdits.h"
#include "store/core/StoreCore.h"

#include <algorithm>

namespace selvarin {

LoupeDisplayController::~LoupeDisplayController() = default;

void LoupeDisplayController::attach(LoupeScreenSystem* system) {
    if (system == system_) return;
    // Closes the window made by the old system before the pointer to that system is replaced.
    stop();
    system_ = system;
}

std::vector<LoupeScreen> LoupeDisplayController::availableScreens() const {
    std::vector<LoupeScreen> out;
    if (!system_) return out;
    const bool withMain = system_->hasMainWindow();
    const std::optional<std::string> own = withMain ? system_->mainWindowScreen() : std::nullopt;
    for (const LoupeScreen& screen : system_->screens()) {
        // A display without an identity cannot be chosen again later; two absent identities count as the same.
        if (!screen.number) continue;
        // With no identity for the main window's display, own is empty and matches no screen that
        // got this far, so nothing is left out.
        if (withMain && screen.number == own) continue;
        out.push_back(screen);
    }
    return out;
}

// Gives none when the remembered display is gone or now holds the main window, even though
// selected_ still names it.
std::optional<LoupeScreen> LoupeDisplayController::selectedScreen() const {
    if (!selected_) return std::nullopt;
    for (const LoupeScreen& screen : availableScreens())
        if (screen.number == selected_) return screen;
    return std::nullopt;
}

bool LoupeDisplayController::hasOutput() const {
    if (!output_ || !output_->isVisible()) return false;
    const std::optional<LoupeScreen> selected = selectedScreen();
    return selected && output_->screenNumber() == selected->number;
}

void LoupeDisplayController::show(const LoupeScreen& screen) {
    if (!screen.number) return;
    const std::vector<LoupeScreen> available = availableScreens();
    const auto found = std::find_if(available.begin(), available.end(),
                                    [&screen](const LoupeScreen& s) { return s.number == screen.number; });
    if (found == available.end()) return;
    // Uses the entry just listed rather than the caller's copy, so the window gets the display's
    // current frame.
    selected_ = found->number;
    connect(*found, true);
    setDestinationFromOutput();
}

void LoupeDisplayController::setDestinationFromOutput() {
    const LoupeDestination destination = hasOutput() ? LoupeDestination::secondaryDisplay : LoupeDestination::docked;
    // A refused update leaves the stored destination as it was, so the window is closed rather
    // than left open without one.
    if (!edits_.updateWorkflow([destination](FocusWorkflowRecord& w) { w.destination = destination; })) stop();
}

void LoupeDisplayController::fallBack(const char* status) {
    stop();
    edits_.updateWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::docked; });
    core_.setActivity(status);
}

void LoupeDisplayController::reconnect() {
    std::optional<LoupeScreen> screen = selectedScreen();
    if (!screen) {
        const std::vector<LoupeScreen> available = availableScreens();
        if (!available.empty()) screen = available.front();
    }
    if (!screen) return fallBack(kNoDisplay);
    selected_ = screen->number;
    connect(*screen, true);
    const LoupeDestination destination = hasOutput() ? LoupeDestination::secondaryDisplay : LoupeDestination::docked;
    if (!edits_.updateWorkflow([destination](FocusWorkflowRecord& w) { w.destination = destination; })) {
        stop();
        return;
    }
    core_.setActivity(kReconnected);
}

void LoupeDisplayController::connect(const LoupeScreen& screen, bool forceRebuild) {
    if (!system_) return;
    // Releasing the old window first closes it before its replacement is made; without a rebuild
    // an existing window is kept and only moved.
    if (forceRebuild) output_.reset();
    if (!output_) output_ = system_->makeOutputWindow(screen.visibleFrame);
    // The system may return no window. Callers learn of this through hasOutput, which is then
    // false.
    if (!output_) return;
    output_->showLoupeGrid();
    output_->place(screen.visibleFrame);
}

void LoupeDisplayController::refresh() {
    if (!core_.project() || core_.workflowInForce().destination != LoupeDestination::secondaryDisplay) return;
    if (!system_) return fallBack(kDisplaysChanged);
    if (!system_->applicationActive()) {
        // While the application is inactive the window is only taken off screen; the chosen
        // display stays remembered for the next refresh.
        if (output_) output_->orderOut();
        return;
    }
    if (!selectedScreen()) {
        const std::vector<LoupeScreen> available = availableScreens();
        // The chosen display is gone, so the first other one takes over before any return to the
        // dock is considered.
        if (!available.empty()) selected_ = available.front().number;
    }
    if (const std::optional<LoupeScreen> screen = selectedScreen()) {
        // A window already visible on the right display is kept and placed again; one that is
        // hidden or on another display is rebuilt.
        const bool standing = output_ && output_->isVisible() && output_->screenNumber() == screen->number;
        connect(*screen, !standing);
        return;
    }
    fallBack(kDisplaysChanged);
}

void LoupeDisplayController::workflowChanged() {
    const bool wanted = core_.project() && core_.workflowInForce().destination == LoupeDestination::secondaryDisplay;
    // When a window is wanted and already exists, nothing is done, so unrelated workflow changes
    // do not rebuild it.
    if (!wanted && output_) stop();
    else if (wanted && !output_) refresh();
}

void LoupeDisplayController::stop() {
    output_.reset();
    selected_.reset();
}

void LoupeDisplayController::mainWindowClosed() {
    // Stopping does not touch the stored destination, so the check below still sees where the
    // loupe was.
    stop();
    if (!core_.project() || core_.workflowInForce().destination != LoupeDestination::secondaryDisplay) return;
    edits_.updateWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::docked; });
}

}  // namespace selvarin
