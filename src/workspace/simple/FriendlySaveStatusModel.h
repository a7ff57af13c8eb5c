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

class SimpleWorkspaceContext;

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
    explicit FriendlySaveStatusModel(SimpleWorkspaceContext& context) : context_(context) {}
    FriendlySaveStatusContent content() const;
    // The indicator opens the save health panel; the panel's close action closes it.
    void openSaveHealth();
    void closeSaveHealth();

private:
    SimpleWorkspaceContext& context_;
};

}  // namespace selvarin
