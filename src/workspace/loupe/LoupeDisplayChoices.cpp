/*
 * Maps the display controller's screens to names and an index back to a screen, so an index has
 * meaning only against the same screen order.
 */
#include "workspace/loupe/LoupeDisplayChoices.h"

#include "store/comparison/ComparisonViewEdits.h"
#include "store/display/LoupeDisplayController.h"

namespace selvarin {

std::vector<std::string> LoupeDisplayChoices::availableScreens() const {
    std::vector<std::string> names;
    if (!display_) return names;
    for (const LoupeScreen& screen : display_->availableScreens()) names.push_back(screen.name);
    return names;
}

void LoupeDisplayChoices::showLoupeOnScreen(std::size_t index) {
    if (!display_) return;
    const std::vector<LoupeScreen> screens = display_->availableScreens();
    if (index < screens.size()) display_->show(screens[index]);
}

void LoupeDisplayChoices::stopLoupeDisplay() {
    if (display_) display_->stop();
    // Runs without a display controller too, so the destination still returns to docked.
    edits_.updateWorkflow([](FocusWorkflowRecord& flow) { flow.destination = LoupeDestination::docked; });
}

}  // namespace selvarin
