// The loupe destination's menu as both the photo display panel and the
// detailed header offer it: the dock, the other displays by name (or a line
// saying why there are none), and the old floating arrangement kept for
// compatibility; and the one operation every item runs. The display list is
// read each time the items are made. Main thread only.
#pragma once

#include "model/LoupeEnums.h"
#include "workspace/shell/MainMenuModel.h"

#include <string>
#include <vector>

namespace selvarin {

class ComparisonViewEdits;
class WorkspaceWindowSeam;

struct LoupeDestinationMenu {
    static constexpr const char* kDock = "destination.docked";
    static constexpr const char* kLegacy = "destination.legacyFloating";
    static constexpr const char* kScreen = "destination.screen.";
    static constexpr const char* kNoDisplay = "destination.none";
    static constexpr const char* kDockTitle = "この画面の虫眼鏡ドック";
    static constexpr const char* kLegacyTitle = "旧フローティング表示（互換）";
    // The panel's line in place of the displays while there is no other display.
    static constexpr const char* kPanelNoDisplay = "別ディスプレイを接続すると、ここから選べます";
    // The header's.
    static constexpr const char* kHeaderNoDisplay = "別ディスプレイを接続すると、虫眼鏡だけを表示できます";

    // The title of the destination in force.
    static std::string title(LoupeDestination destination);
    // The dock, a divider, the displays or `noDisplay` (inactive), a
    // divider, the floating arrangement. `window` none: no display is offered.
    static std::vector<MenuItem> items(const WorkspaceWindowSeam* window, const char* noDisplay);
    // Runs the item `id`: the dock or the floating arrangement closes any
    // second-display output and writes the destination; a display shows the
    // loupe there (one gone since the menu was made is ignored); anything else
    // does nothing.
    static void choose(const std::string& id, WorkspaceWindowSeam* window, ComparisonViewEdits& edits);
};

}  // namespace selvarin
