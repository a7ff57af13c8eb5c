// The output feature as the window shell's output seam: the organisation
// and keep-copy plans the confirmation sheets show, their entries and runs,
// and the report sheet of interrupted keep-copies with the sidebar's entry to
// it, all reaching the store's operations through this, with the chosen
// destination of the external keep-copy.
// `store` must outlive the seam. Main thread only.
#pragma once

#include "workspace/shell/ShellSeams.h"

namespace selvarin {

class FileOperations;
class StoreCore;

class OutputShellSeam final : public ShellOutputSeam {
public:
    explicit OutputShellSeam(StoreCore& core,
                             FileOperations& fileOperations) : core_(core), fileOperations_(fileOperations) {}

    std::optional<OrganizationPlan> organizationPlan() const override;
    std::optional<OutputPlan> outputPlan() const override;
    void clearOrganizationPlan() override;
    void clearOutputPlan() override;
    void prepareOutput() override;
    void prepareOrganization() override;
    void executeOrganization() override;
    void executeOutput() override;
    bool externalDataMode() const override;
    std::optional<std::filesystem::path> externalCopyDestinationRoot() const override;
    bool isPreparingOutput() const override;

    // Both load the one list the sheet shows (see refreshOperationRecovery).
    void loadWaitingOperationReports() override;
    void recheckOperationReports() override;
    void recoverOutputTransaction(const platform::Uuid& operationID) override;
    void stopTrackingOutputTransaction(const platform::Uuid& operationID) override;

private:
    StoreCore& core_;
    FileOperations& fileOperations_;
};

}  // namespace selvarin
