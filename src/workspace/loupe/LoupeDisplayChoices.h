// The loupe destination's display choices as the workspace's menus offer
// them: the other displays by name, in the system's order, showing the loupe
// on one of them, and going back to the dock (the output closed, the
// destination written through the workflow update). Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace selvarin {

class ComparisonViewEdits;
class LoupeDisplayController;

class LoupeDisplayChoices {
public:
    // `edits` must outlive the object, and so must `display` (none: there is no other display).
    LoupeDisplayChoices(ComparisonViewEdits& edits, LoupeDisplayController* display)
        : edits_(edits), display_(display) {}

    std::vector<std::string> availableScreens() const;
    // A display that went away since the menu was drawn is ignored.
    void showLoupeOnScreen(std::size_t index);
    void stopLoupeDisplay();

private:
    ComparisonViewEdits& edits_;
    LoupeDisplayController* display_;
};

}  // namespace selvarin
