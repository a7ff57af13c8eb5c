// The output feature as the store's output hooks: the store's own files reach
// the keep-copy preparation and the recovery reports only through these. The
// application attaches it once the store exists. Main thread only.
#pragma once

#include "store/AppStoreHooks.h"

namespace selvarin {

class AppStore;

class OutputStoreHooks final : public StoreOutputHooks {
public:
    void attach(AppStore* store) { store_ = store; }

    void cancelOutputPreparation(bool announce) override;
    bool isPreparingOutput() const override;
    // The recovery reports of the project just opened (keep-copies and organisations).
    void refreshOperationRecovery(const ProjectRecord& project) override;

private:
    AppStore* store_ = nullptr;
};

}  // namespace selvarin
