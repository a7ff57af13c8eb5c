// The output feature as the store's output hooks: the store's own files reach
// the keep-copy preparation and the recovery reports only through these. The
// application attaches it once the store exists. Main thread only.
#pragma once

#include "store/AppStoreHooks.h"

#include <functional>

namespace selvarin {

class AppStore;

class OutputStoreHooks final : public StoreOutputHooks {
public:
    // `keepCopyRecovery` reconciles the unfinished keep-copy journals of a project (none: nothing).
    explicit OutputStoreHooks(std::function<void(const ProjectRecord&)> keepCopyRecovery = {})
        : keepCopyRecovery_(std::move(keepCopyRecovery)) {}

    void attach(AppStore* store) { store_ = store; }

    void cancelOutputPreparation(bool announce) override;
    bool isPreparingOutput() const override;
    void refreshOperationRecovery(const ProjectRecord& project) override;

private:
    AppStore* store_ = nullptr;
    std::function<void(const ProjectRecord&)> keepCopyRecovery_;
    bool refreshing_ = false;
};

}  // namespace selvarin
