#include "workspace/sheets/StorageMigrationSheetModel.h"

#include "store/opening/ProjectOpening.h"
#include "store/storage/StorageSwitching.h"

namespace selvarin {

void StorageMigrationSheetModel::decline() {
    // Only the offer this sheet shows goes; a newer one stays.
    const auto& current = opening_.state().storageMigrationOffer;
    if (current && current->id == offer_.id) opening_.dismissStorageMigrationOffer();
}

void StorageMigrationSheetModel::accept() { switching_.acceptStorageMigration(offer_); }

}  // namespace selvarin
