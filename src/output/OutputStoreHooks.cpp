/*
 * Passes hook calls on to the attached store; while none is attached, requests do nothing and the
 * question about a running preparation answers false.
 */
#include "output/OutputStoreHooks.h"

#include "store/AppStore.h"

namespace selvarin {

void OutputStoreHooks::cancelOutputPreparation(bool announce) {
    if (store_) store_->cancelOutputPreparation(announce);
}

bool OutputStoreHooks::isPreparingOutput() const { return store_ && store_->fileOperations().isPreparingOutput; }

void OutputStoreHooks::refreshOperationRecovery(const ProjectRecord& project) {
    if (store_) store_->refreshOperationRecovery(project);
}

}  // namespace selvarin
