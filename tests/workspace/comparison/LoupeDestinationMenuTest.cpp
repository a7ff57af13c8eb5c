// The loupe destination menu shared by the photo display panel and the
// detailed header: its items with and without other displays, and what each
// item does to the second-display output and the workflow's destination.
#include "workspace/comparison/LoupeDestinationMenu.h"

#include "workspace/comparison/WorkspaceSeams.h"
#include "workspace/simple/SimpleWorkspaceRig.h"

#include <gtest/gtest.h>

namespace selvarin::testing {
namespace {

// Records the output calls in order instead of opening a window, and reports whatever names the
// test puts in. The settings call leaves no trace in the record.
class Screens final : public WorkspaceWindowSeam {
public:
    std::vector<std::string> names;
    std::vector<std::string> calls;
    void showSettings() override {}
    std::vector<std::string> availableScreens() const override { return names; }
    void showLoupeOnScreen(std::size_t index) override { calls.push_back("show" + std::to_string(index)); }
    void stopLoupeDisplay() override { calls.push_back("stop"); }
};

// Folds an item's kind, enabled state and title into one string, so a whole menu compares as a
// list. Separators become a dash and disabled items are put in brackets.
std::vector<std::string> titles(const std::vector<MenuItem>& items) {
    std::vector<std::string> made;
    for (const MenuItem& item : items)
        made.push_back(item.kind == MenuItem::Kind::separator ? "—"
                       : item.enabled                          ? item.title
                                                               : "(" + item.title + ")");
    return made;
}

TEST(LoupeDestinationMenu, theItemsFollowTheDisplaysAndEndWithTheFloatingArrangement) {
    // The first seam exists but lists no displays, which is a different case from the null pointer
    // used for the header below.
    Screens none, two;
    two.names = {"DELL U2720Q", "LG HDR 4K"};
    struct Case {
        const char* name;
        const WorkspaceWindowSeam* window;
        const char* noDisplay;
        std::vector<std::string> expected;
    };
    // Without a seam and without displays the menu has the same shape, and just the hint differs,
    // as the caller passes it in. Displays are numbered from 1 in the titles, while the ids chosen
    // in the next test count from 0.
    const Case cases[] = {
        {"header without a display seam", nullptr, LoupeDestinationMenu::kHeaderNoDisplay,
         {"この画面の虫眼鏡ドック", "—", "(別ディスプレイを接続すると、虫眼鏡だけを表示できます)", "—",
          "旧フローティング表示（互換）"}},
        {"panel with one screen only", &none, LoupeDestinationMenu::kPanelNoDisplay,
         {"この画面の虫眼鏡ドック", "—", "(別ディスプレイを接続すると、ここから選べます)", "—",
          "旧フローティング表示（互換）"}},
        {"two other displays", &two, LoupeDestinationMenu::kHeaderNoDisplay,
         {"この画面の虫眼鏡ドック", "—", "別ディスプレイ 1：DELL U2720Q", "別ディスプレイ 2：LG HDR 4K", "—",
          "旧フローティング表示（互換）"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MenuItem> items = LoupeDestinationMenu::items(c.window, c.noDisplay);
        EXPECT_EQ(titles(items), c.expected);
        for (const MenuItem& item : items)
            if (item.kind == MenuItem::Kind::inactiveText) EXPECT_FALSE(item.enabled);
    }
}

// The steps share one store and one record of calls, so they build on each other. Each row gives
// the whole record so far, not what its own step added, and moving a row changes what the later
// ones must expect.
TEST(LoupeDestinationMenu, eachItemClosesTheOutputOrShowsTheLoupeAndWritesTheDestination) {
    SimpleWorkspaceRig r;
    r.openProject(3);
    ComparisonViewEdits& edits = r.rig.store.viewEdits();
    Screens screens;
    // One display makes index 0 the single valid choice, so index 3 is out of range.
    screens.names = {"外部"};
    struct Step {
        const char* id;
        std::vector<std::string> calls;
        LoupeDestination destination;
    };
    // The first row closes the output and writes the floating destination. Choosing a display adds
    // show0 but leaves that destination as it was. The four ids that match nothing must leave both
    // the record and the destination alone, and the last row adds a second stop and writes docked.
    const Step steps[] = {
        {LoupeDestinationMenu::kLegacy, {"stop"}, LoupeDestination::legacyFloating},
        {"destination.screen.0", {"stop", "show0"}, LoupeDestination::legacyFloating},
        // Gone since the menu was made, not a number, a number too long to read: nothing.
        {"destination.screen.3", {"stop", "show0"}, LoupeDestination::legacyFloating},
        {"destination.screen.x1", {"stop", "show0"}, LoupeDestination::legacyFloating},
        {"destination.screen.99999999999999999999999", {"stop", "show0"}, LoupeDestination::legacyFloating},
        {"destination.none", {"stop", "show0"}, LoupeDestination::legacyFloating},
        {LoupeDestinationMenu::kDock, {"stop", "show0", "stop"}, LoupeDestination::docked},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        LoupeDestinationMenu::choose(s.id, &screens, edits);
        EXPECT_EQ(screens.calls, s.calls);
        // The destination is read back from the store's workflow, which shows that the choice went
        // through the edits object and was not just kept by the menu.
        EXPECT_EQ(r.rig.store.core().workflow().destination, s.destination);
    }
    EXPECT_EQ(LoupeDestinationMenu::title(LoupeDestination::legacyFloating), "旧フローティング表示");
    EXPECT_EQ(LoupeDestinationMenu::title(LoupeDestination::secondaryDisplay), "別ディスプレイに表示中");
}

}  // namespace
}  // namespace selvarin::testing
