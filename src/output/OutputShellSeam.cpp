/*
 * Forwards the shell's calls to the store and holds nothing but the reference to it, so each
 * answer reflects the store at the moment of the call. Requests go straight to the store's
 * operation of the same purpose, and any refusal or result has to be read from the store
 * afterwards, since nothing is returned here.
 */
#include "output/OutputShellSeam.h"

#include "storage/persistence/PersistenceService.h"
#include "store/AppStore.h"

namespace selvarin {

// Returned by value: the caller's copy stays as it was when the store later replaces or clears its
// plan.
std::optional<OrganizationPlan> OutputShellSeam::organizationPlan() const {
    return store_.fileOperations().organizationPlan;
}

std::optional<OutputPlan> OutputShellSeam::outputPlan() const { return store_.fileOperations().outputPlan; }

void OutputShellSeam::clearOrganizationPlan() { store_.clearOrganizationPlan(); }

void OutputShellSeam::clearOutputPlan() { store_.clearOutputPlan(); }

void OutputShellSeam::prepareOutput() { store_.prepareOutput(); }

void OutputShellSeam::prepareOrganization() { store_.prepareOrganization(); }

void OutputShellSeam::executeOrganization() { store_.executeOrganization(); }

void OutputShellSeam::executeOutput() { store_.executeOutput(); }

bool OutputShellSeam::externalDataMode() const { return store_.persistence().locations().externalConfigured(); }

bool OutputShellSeam::isPreparingOutput() const { return store_.fileOperations().isPreparingOutput; }

// Passes no project, unlike the hook that runs when a project has just been opened and names that
// one.
void OutputShellSeam::loadWaitingOperationReports() { store_.refreshOperationRecovery(std::nullopt); }

void OutputShellSeam::recheckOperationReports() { store_.refreshOperationRecovery(std::nullopt); }

void OutputShellSeam::recoverOutputTransaction(const platform::Uuid& operationID) {
    store_.recoverOutputTransaction(operationID);
}

void OutputShellSeam::stopTrackingOutputTransaction(const platform::Uuid& operationID) {
    store_.stopTrackingOutputTransaction(operationID);
}

}  // namespace selvarin
