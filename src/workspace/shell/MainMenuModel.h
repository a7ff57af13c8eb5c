// The menu bar of the main window without drawing: its menus in order, each
// item's title, key equivalent, command token or action, and the rule that
// enables it, recomputed from the store whenever the menus are shown or the
// store changes. Items with a token hand it to the command router's menu
// entry; the others call one store operation or flip one store flag.
// Main thread only.
#pragma once

#include "workspace/shell/ReviewOverviewRule.h"
#include "workspace/shell/ShellSeams.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class DisplaySettings;
class FaceReviewControls;
class InspectionReview;
class RecordTransfer;
class ReviewNavigation;
class ShellSession;
class StagedDecisions;
class StoreCore;
class WorkspaceCommands;

// The slices the menus read and their items write; they outlive the model.
struct MainMenuSlices {
    StoreCore& core;
    const WorkspaceCommands& commands;
    const StagedDecisions& staged;
    const InspectionReview& inspection;
    ReviewNavigation& navigation;
    DisplaySettings& display;
    RecordTransfer& transfer;
    FaceReviewControls& faceReview;
    ReviewOverviewSlices overview;  // the board's item and its rule

    // The same slices of any set that names them so (WorkspaceSlices, …).
    template <class Slices>
    static MainMenuSlices of(const Slices& s) {
        return {s.core,    s.commands, s.staged,     s.inspection,
                s.navigation, s.display,  s.transfer, s.faceReview,
                ReviewOverviewSlices::of(s)};
    }
};

struct MenuItem {
    enum class Kind { action, separator, inactiveText, toggle };

    Kind kind = Kind::action;
    std::string id;        // stable; the migration items carry their accessibility identifiers
    std::string title;
    std::string shortcut;  // in portable key-sequence text ("Ctrl+Shift+Z", "Return", "1"); empty: none
    std::optional<std::string> token;  // what the item sends to the command router
    bool enabled = true;
    bool checked = false;  // toggles only
    // What the item does, or, while it is disabled for a reason the user
    // cannot change here (a part of the program not there yet), that reason.
    std::string help;

    static MenuItem action(std::string id, std::string title, bool enabled = true) {
        MenuItem made;
        made.id = std::move(id);
        made.title = std::move(title);
        made.enabled = enabled;
        return made;
    }
    static MenuItem separator() {
        MenuItem made;
        made.kind = Kind::separator;
        return made;
    }

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Menu {
    std::string id;
    std::string title;
    std::vector<MenuItem> items;
    friend bool operator==(const Menu&, const Menu&) = default;
};

// What the window tells the menus about itself.
struct MenuWindowState {
    bool modalUp = false;       // a sheet or modal window is up
    bool inputAllowed = true;   // no text field or slider has the keyboard focus
};

class MainMenuModel {
public:
    static constexpr const char* kDiagnosticsUnavailable = "診断情報の保存はこの版ではまだ使えません";
    static constexpr const char* kContactFailed =
        "問い合わせフォームを開けませんでした。ヘルプの「困ったとき」に記載したURLをブラウザで開いてください。";

    struct Seams {
        MenuCommandSink* commands = nullptr;  // none: token items reach nothing yet
        ShellHelpSeam* help = nullptr;
    };

    // `store`, `session` and the seams must outlive the model; a null seam is an idle one.
    MainMenuModel(const MainMenuSlices& store, ShellSession& session, Seams seams);

    std::vector<Menu> menus(const MenuWindowState& window) const;
    // Runs the item `id` (an item that is disabled now does nothing);
    // `window` is the window's state at the time of the choice.
    void activate(const std::string& id, const MenuWindowState& window);
    // The contact form's address to open, after the enabled test; none when
    // the item is disabled now. openContactFailed() reports the failure.
    std::optional<std::string> contactAddress() const;
    void openContactFailed();

    // The help centre may open: no file operation, no open under way, no
    // settings or Lightroom settings, no inspection controls, no sheet up.
    bool canOpenHelpCenter(const MenuWindowState& window) const;
    // The overview board may be shown or left.
    bool canShowReviewOverview(const MenuWindowState& window) const;
    // The board may be shown or left now: every way into it that asks (the
    // view menu's item and its key, the overview buttons) follows this, so
    // they are enabled and disabled together.
    bool canOpenOverviewBoard(const MenuWindowState& window) const;

private:
    std::optional<MenuItem> find(const std::string& id, const MenuWindowState& window) const;

    MainMenuSlices store_;
    ShellSession& session_;
    Seams seams_;
    ShellHelpSeam idleHelp_;
};

}  // namespace selvarin
