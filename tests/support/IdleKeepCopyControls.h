// The keep-copy and organisation slice as a screen's test stand-in builds
// on it: its state is `published`, which the test sets; every command does
// nothing. A stand-in derives from this and overrides what it watches.
#pragma once

#include "platform/JsonTree.h"
#include "store/links/KeepCopyControls.h"

namespace selvarin::testing {

class IdleKeepCopyControls : public KeepCopyControls {
public:
    FileOperationState published;

    const FileOperationState& state() const noexcept override { return published; }
    void setShowingOperationRecovery(bool) override {}
    void createPortableRecords() override {}
    void prepareOutput() override {}
    void prepareOrganization() override {}
    void executeOutput() override {}
    void executeOrganization() override {}
    void clearOutputPlan() override {}
    void clearOrganizationPlan() override {}
    bool externalDataMode() const override { return false; }
    std::optional<std::filesystem::path> externalCopyDestinationRoot() const override { return std::nullopt; }
    void refreshOperationRecovery(const std::optional<ProjectRecord>&) override {}
    void recoverOutputTransaction(const platform::Uuid&) override {}
    void stopTrackingOutputTransaction(const platform::Uuid&) override {}
};

}  // namespace selvarin::testing
