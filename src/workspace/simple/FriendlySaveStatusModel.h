// The simple interface's status bar without drawing: the store's combined
// save line with the symbol and colour of its SaveHealth, the save health
// panel's flag, and the quick indicator of the comparison preview
// preparation (only for an open project that is not the sample). Main thread only.
#pragma once

#include "model/SelvarinTheme.h"
#include "store/core/SaveHealth.h"

#include <optional>
#include <string>

namespace selvarin {

class ImageWork;
class StoreCore;
class WorkspaceCommands;

// The slices the status bar reads and its indicator writes; the view's
// preparation pop-over reads the core and the image work too. They outlive the bar.
struct FriendlySaveStatusSlices {
    StoreCore& core;
    WorkspaceCommands& commands;
    ImageWork& images;

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices).
    template <class Slices>
    static FriendlySaveStatusSlices of(const Slices& s) {
        return {s.core, s.commands, s.images};
    }
};

struct PreparationQuickStatus {
    std::string text;    // the progress's short text
    std::string help;    // its long text
    std::string symbol;  // failures, else deferred for capacity, else "photo.stack"
    SelvarinColorRole color = SelvarinColorRole::secondaryText;
    friend bool operator==(const PreparationQuickStatus&, const PreparationQuickStatus&) = default;
};

struct FriendlySaveStatusContent {
    static constexpr const char* kIdentifier = "storage.status";
    static constexpr const char* kHelp = "保存・未確定の採否・Lightroom連携の状態を見る";
    std::string text;
    SaveHealth health = SaveHealth::unknown;
    std::string symbol;
    SelvarinColorRole color = SelvarinColorRole::secondaryText;  // the reject colour for an alarm
    bool showingSaveHealth = false;
    std::optional<PreparationQuickStatus> preparation;
    friend bool operator==(const FriendlySaveStatusContent&, const FriendlySaveStatusContent&) = default;
};

class FriendlySaveStatusModel {
public:
    explicit FriendlySaveStatusModel(const FriendlySaveStatusSlices& store) : store_(store) {}
    FriendlySaveStatusContent content() const;
    // The indicator opens the save health panel; the panel's close action closes it.
    void openSaveHealth();
    void closeSaveHealth();

private:
    FriendlySaveStatusSlices store_;
};

}  // namespace selvarin
