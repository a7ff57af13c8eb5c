#include "output/OutputShellSeam.h"

#include "store/AppStore.h"

namespace selvarin {

void OutputShellSeam::loadWaitingOperationReports() { store_.refreshOperationRecovery(std::nullopt); }

void OutputShellSeam::recheckOperationReports() { store_.refreshOperationRecovery(std::nullopt); }

void OutputShellSeam::recoverOutputTransaction(const platform::Uuid& operationID) {
    store_.recoverOutputTransaction(operationID);
}

void OutputShellSeam::stopTrackingOutputTransaction(const platform::Uuid& operationID) {
    store_.stopTrackingOutputTransaction(operationID);
}

}  // namespace selvarin
