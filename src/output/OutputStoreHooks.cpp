#include "output/OutputStoreHooks.h"

#include "store/AppStore.h"

namespace selvarin {

void OutputStoreHooks::cancelOutputPreparation(bool announce) {
    if (store_) store_->cancelOutputPreparation(announce);
}

bool OutputStoreHooks::isPreparingOutput() const { return store_ && store_->fileOperations().isPreparingOutput; }

void OutputStoreHooks::refreshOperationRecovery(const ProjectRecord& project) {
    // The store's refresh calls back here for the keep-copy journals.
    if (refreshing_) {
        if (keepCopyRecovery_) keepCopyRecovery_(project);
        return;
    }
    if (!store_) return;
    refreshing_ = true;
    store_->refreshOperationRecovery(project);
    refreshing_ = false;
}

}  // namespace selvarin
