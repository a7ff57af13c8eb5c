#include "workspace/WelcomeScreenModel.h"

#include "store/AppStore.h"

namespace selvarin {

void WelcomeScreenModel::openFolder(AppStore& store) { store.chooseProject(); }

void WelcomeScreenModel::trySample(AppStore& store) { store.openBundledSample(); }

std::optional<std::string> WelcomeScreenModel::restoreNotice(const AppStore& store) {
    const OpeningState& opening = store.opening();
    if (store.project() || opening.startupRestorePhase != StartupRestorePhase::blocked ||
        opening.startupRestoreMessage.empty())
        return std::nullopt;
    return opening.startupRestoreMessage;
}

}  // namespace selvarin
