/*
 * Formats the two path lines of a recovery offer and hands the buttons' choices to the recovery
 * slice. The model holds its own offer, so confirm() passes on exactly the one whose paths and
 * note it shows, while dismiss() clears the slice's.
 */
#include "workspace/sheets/CatalogRecoverySheetModel.h"

#include "store/recovery/RecordRecovery.h"


namespace selvarin {

CatalogRecoverySheetModel::CatalogRecoverySheetModel(RecordRecovery& recovery, CatalogRecoveryOffer offer)
    : recovery_(recovery), offer_(std::move(offer)) {}

std::string CatalogRecoverySheetModel::photoLine() const { return "写真：" + offer_.photo.string(); }

std::string CatalogRecoverySheetModel::candidateLine() const { return "候補：" + offer_.proposal.source.string(); }

void CatalogRecoverySheetModel::dismiss() { recovery_.setCatalogRecoveryOffer(std::nullopt); }

void CatalogRecoverySheetModel::confirm() { recovery_.acceptCatalogRecovery(offer_); }

bool CatalogRecoverySheetModel::chooseEnabled() const { return recovery_.canChooseCatalogRecovery(); }

void CatalogRecoverySheetModel::choose() { recovery_.chooseCatalogRecovery(); }

}  // namespace selvarin
