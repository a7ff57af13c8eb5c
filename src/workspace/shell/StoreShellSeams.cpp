#include "workspace/shell/StoreShellSeams.h"

#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"


namespace selvarin {

void StoreSessionChoice::startDuplicateSession() { navigation_.startDuplicateSession(); }

void StoreSessionChoice::startSingleShotSession() { navigation_.startSingleShotSession(); }

void StoreSessionChoice::nextPendingInspectionSidebarBatch() { inspection_.nextPendingInspectionSidebarBatch(); }

bool StoreSessionChoice::hasDraftUndo() const { return !inspection_.state().draftUndo.empty(); }

bool StoreSessionChoice::hasDraftRedo() const { return !inspection_.state().draftRedo.empty(); }

std::vector<platform::Uuid> StoreSessionChoice::inspectionPendingShots() const {
    return inspection_.inspectionPendingShots();
}

std::optional<std::string> StoreSessionChoice::inspectionSummary() const { return inspection_.inspectionSummary(); }

bool StoreSessionChoice::startInspection(bool includePreviouslyConfirmed,
                                         const std::optional<platform::Uuid>& selecting) {
    return inspection_.startInspection(includePreviouslyConfirmed, selecting);
}

}  // namespace selvarin
