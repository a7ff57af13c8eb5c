/*
 * Answers the window shell by forwarding each call to the file operations, except the
 * external-data question, which goes to the store core. The seam caches nothing: plans, the
 * preparing flag and the copy destination are read from the current state at each call. Preparing
 * and executing return nothing, so a caller has to ask the getters afterwards.
 */
#include "app/OutputShellSeam.h"

#include "output/store/ExternalKeepCopy.h"
#include "output/store/FileOperations.h"
#include "storage/persistence/PersistenceService.h"
#include "store/core/StoreCore.h"

namespace selvarin {

std::optional<OrganizationPlan> OutputShellSeam::organizationPlan() const {
    return fileOperations_.state().organizationPlan;
}

std::optional<OutputPlan> OutputShellSeam::outputPlan() const { return fileOperations_.state().outputPlan; }

void OutputShellSeam::clearOrganizationPlan() { fileOperations_.clearOrganizationPlan(); }

void OutputShellSeam::clearOutputPlan() { fileOperations_.clearOutputPlan(); }

void OutputShellSeam::prepareOutput() { fileOperations_.prepareOutput(); }

void OutputShellSeam::prepareOrganization() { fileOperations_.prepareOrganization(); }

void OutputShellSeam::executeOrganization() { fileOperations_.executeOrganization(); }

void OutputShellSeam::executeOutput() { fileOperations_.executeOutput(); }

bool OutputShellSeam::externalDataMode() const { return core_.externalConfigured(); }

std::optional<std::filesystem::path> OutputShellSeam::externalCopyDestinationRoot() const {
    const auto& destination = fileOperations_.external().state().externalCopyDestination;
    // Having no destination is an ordinary answer, given as none; root() is reached only when one
    // is set.
    if (!destination) return std::nullopt;
    return destination->root();
}

bool OutputShellSeam::isPreparingOutput() const { return fileOperations_.state().isPreparingOutput; }

// Makes the same call as recheckOperationReports; a change to one belongs in the other too, or the
// two would load different lists.
void OutputShellSeam::loadWaitingOperationReports() { fileOperations_.refreshOperationRecovery(std::nullopt); }

void OutputShellSeam::recheckOperationReports() { fileOperations_.refreshOperationRecovery(std::nullopt); }

void OutputShellSeam::recoverOutputTransaction(const platform::Uuid& operationID) {
    fileOperations_.recoverOutputTransaction(operationID);
}

void OutputShellSeam::stopTrackingOutputTransaction(const platform::Uuid& operationID) {
    fileOperations_.stopTrackingOutputTransaction(operationID);
}

}  // namespace selvarin
