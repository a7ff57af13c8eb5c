/*
 * Builds the menu that says where the loupe is shown, and carries out the chosen item. The two
 * halves meet only in the item IDs: items() writes a screen's index behind the kScreen prefix, and
 * choose() reads it back, so both must change together.
 */
#include "workspace/comparison/LoupeDestinationMenu.h"

#include "store/comparison/ComparisonViewEdits.h"
#include "workspace/comparison/WorkspaceSeams.h"

#include <algorithm>

namespace selvarin {

std::string LoupeDestinationMenu::title(LoupeDestination destination) {
    switch (destination) {
        case LoupeDestination::docked: return kDockTitle;
        case LoupeDestination::secondaryDisplay: return "別ディスプレイに表示中";
        case LoupeDestination::legacyFloating: return "旧フローティング表示";
    }
    return "";
}

std::vector<MenuItem> LoupeDestinationMenu::items(const WorkspaceWindowSeam* window, const char* noDisplay) {
    std::vector<MenuItem> items;
    items.push_back(MenuItem::action(kDock, kDockTitle));
    items.push_back(MenuItem::separator());
    // No window is treated like no other display: the menu shows the inactive note in place of
    // screens.
    const std::vector<std::string> screens = window ? window->availableScreens() : std::vector<std::string>{};
    if (screens.empty()) {
        MenuItem note = MenuItem::action(kNoDisplay, noDisplay, false);
        note.kind = MenuItem::Kind::inactiveText;
        items.push_back(note);
    }
    // The ID counts from 0 and the title from 1, so the first screen has index 0 and is shown as
    // 1.
    for (std::size_t i = 0; i < screens.size(); ++i)
        items.push_back(MenuItem::action(kScreen + std::to_string(i),
                                         "別ディスプレイ " + std::to_string(i + 1) + "：" + screens[i]));
    items.push_back(MenuItem::separator());
    items.push_back(MenuItem::action(kLegacy, kLegacyTitle));
    return items;
}

void LoupeDestinationMenu::choose(const std::string& id, WorkspaceWindowSeam* window, ComparisonViewEdits& edits) {
    // Stops a running loupe display before the workflow records the new destination; without a
    // window only the record changes.
    const auto setDestination = [window, &edits](LoupeDestination destination) {
        if (window) window->stopLoupeDisplay();
        edits.updateWorkflow([destination](FocusWorkflowRecord& w) { w.destination = destination; });
    };
    if (id == kDock) return setDestination(LoupeDestination::docked);
    if (id == kLegacy) return setDestination(LoupeDestination::legacyFloating);
    const std::string prefix = kScreen;
    if (!window || id.rfind(prefix, 0) != 0) return;
    const std::string digits = id.substr(prefix.size());
    // Digits only, and at most six, so std::stoul can neither reject the text nor overflow.
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    const std::size_t index = static_cast<std::size_t>(std::stoul(digits));
    // Asks for the screens again, because one may have gone since the menu was built; an index
    // past the end does nothing.
    if (index < window->availableScreens().size()) window->showLoupeOnScreen(index);
}

}  // namespace selvarin
