#include "workspace/FriendlySaveStatusModel.h"

#include "store/AppStore.h"
#include "workspace/SaveHealthPanelModel.h"
#include "workspace/SimpleWorkspaceContext.h"

namespace selvarin {

FriendlySaveStatusContent FriendlySaveStatusModel::content() const {
    AppStore& store = context_.store();
    FriendlySaveStatusContent content;
    content.text = store.saveStatus();
    content.health = classifySaveHealth(content.text);
    content.symbol = saveHealthSymbol(content.health);
    content.color = isAlarm(content.health) ? SelvarinColorRole::reject : SelvarinColorRole::secondaryText;
    content.showingSaveHealth = store.workspace().showingSaveHealth;
    if (store.project() && !store.isBundledSample()) {
        const imaging::ComparisonPreparationProgress& progress = store.comparisonPreparationMonitor().progress;
        PreparationQuickStatus quick;
        quick.text = progress.shortText();
        quick.help = progress.text();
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

void FriendlySaveStatusModel::openSaveHealth() { context_.store().setShowingSaveHealth(true); }
void FriendlySaveStatusModel::closeSaveHealth() { context_.store().setShowingSaveHealth(false); }

}  // namespace selvarin
