/*
 * Turns the state of three store slices into one snapshot for the storage group and passes its two
 * buttons on. Both button handlers build that snapshot afresh and act only on its flags, so what
 * is drawn as disabled and what is refused come from the same expressions.
 */
#include "workspace/settings/ExternalStorageSettingsModel.h"

#include "store/core/StoreCore.h"
#include "store/recovery/RecordRecovery.h"
#include "store/storage/StorageSwitching.h"

namespace selvarin {

ExternalStorageSettingsContent ExternalStorageSettingsModel::content() const {
    ExternalStorageSettingsContent content;
    const bool idle = !core_.openRequest().isOpeningProject && !core_.isFileOperationRunning();
    const auto& location = switching_.state().location;
    content.path = location ? location->displayPath : ExternalStorageSettingsContent::kReading;
    content.status = location ? location->status : "";
    // A location that has not been read yet counts as not configured, so recovery stays off until
    // one is there.
    content.recoveryEnabled = idle && location && location->configured;
    content.chooseEnabled = idle && switching_.available();
    content.storageMessage = recovery_.state().storageMessage;
    return content;
}

void ExternalStorageSettingsModel::appeared() { switching_.refreshLocation(); }

void ExternalStorageSettingsModel::checkRecovery() {
    if (content().recoveryEnabled) recovery_.chooseCatalogRecovery();
}

void ExternalStorageSettingsModel::chooseExternalStorage() {
    if (content().chooseEnabled) switching_.chooseExternalStorage();
}

}  // namespace selvarin
