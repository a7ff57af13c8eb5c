/*
 * Gathers the status bar's content from the core, the command state and the image work at each
 * call, keeping no result in between. The two actions go through the command slice, whose
 * showingSaveHealth flag the content reports.
 */
#include "workspace/simple/FriendlySaveStatusModel.h"

#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/images/ImageWork.h"
#include "workspace/sheets/SaveHealthPanelModel.h"

namespace selvarin {

FriendlySaveStatusContent FriendlySaveStatusModel::content() const {
    const FriendlySaveStatusSlices& store = store_;
    FriendlySaveStatusContent content;
    content.text = store.core.saveStatus();
    content.health = store.core.saveHealth();
    content.symbol = saveHealthSymbol(content.health);
    content.color = isAlarm(content.health) ? SelvarinColorRole::reject : SelvarinColorRole::secondaryText;
    content.showingSaveHealth = store.commands.state().showingSaveHealth;
    if (store.core.project() && !store.core.isBundledSample()) {
        const imaging::ComparisonPreparationProgress& progress = store.images.comparisonPreparationMonitor().progress;
        PreparationQuickStatus quick;
        quick.text = progress.shortText();
        quick.help = progress.text();
        // Failures take precedence over deferred work: 2 failures with 3 deferred give the
        // exclamation circle in the reject colour. With 0 failures and 3 deferred only the symbol
        // changes, and the colour stays that of secondary text.
        if (!progress.failures.empty()) {
            quick.symbol = "exclamationmark.circle";
            quick.color = SelvarinColorRole::reject;
        } else if (progress.deferredForCapacity > 0) {
            quick.symbol = "externaldrive.badge.exclamationmark";
        } else {
            quick.symbol = "photo.stack";
        }
        content.preparation = std::move(quick);
    }
    return content;
}

void FriendlySaveStatusModel::openSaveHealth() { store_.commands.setShowingSaveHealth(true); }
void FriendlySaveStatusModel::closeSaveHealth() { store_.commands.setShowingSaveHealth(false); }

}  // namespace selvarin
