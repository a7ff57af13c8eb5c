/*
 * Forwards each question and the start request unchanged to the InspectionReview held by
 * reference, and keeps no answers, so every call gets the slice's current result or its refusal.
 */
#include "workspace/shell/StoreShellSeams.h"

#include "store/inspection/InspectionReview.h"


namespace selvarin {

std::vector<platform::Uuid> StoreSessionChoice::inspectionPendingShots() const {
    return inspection_.inspectionPendingShots();
}

std::optional<std::string> StoreSessionChoice::inspectionSummary() const { return inspection_.inspectionSummary(); }

bool StoreSessionChoice::startInspection(bool includePreviouslyConfirmed,
                                         const std::optional<platform::Uuid>& selecting) {
    return inspection_.startInspection(includePreviouslyConfirmed, selecting);
}

}  // namespace selvarin
