// The output feature as the window shell's output seam: the report sheet of
// interrupted keep-copies and the sidebar's entry to it reach the store's
// recovery operations through this. The plan sheets plug in with their own
// views. `store` must outlive the seam. Main thread only.
#pragma once

#include "workspace/ShellSeams.h"

namespace selvarin {

class AppStore;

class OutputShellSeam final : public ShellOutputSeam {
public:
    explicit OutputShellSeam(AppStore& store) : store_(store) {}

    // Both load the one list the sheet shows (see refreshOperationRecovery).
    void loadWaitingOperationReports() override;
    void recheckOperationReports() override;
    void recoverOutputTransaction(const platform::Uuid& operationID) override;
    void stopTrackingOutputTransaction(const platform::Uuid& operationID) override;

private:
    AppStore& store_;
};

}  // namespace selvarin
