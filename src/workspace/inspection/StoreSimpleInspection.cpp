#include "workspace/inspection/StoreSimpleInspection.h"

#include "store/inspection/InspectionReview.h"

namespace selvarin {

std::optional<SimpleInspectionPage> StoreSimpleInspection::inspectionBatch() const {
    const auto batch = inspection_.inspectionBatch();
    if (!batch) return std::nullopt;
    return SimpleInspectionPage{batch->shotIDs, batch->completed};
}

std::set<platform::Uuid> StoreSimpleInspection::inspectionDecisionTargets() const {
    return inspection_.inspectionDecisionTargets();
}

std::set<platform::Uuid> StoreSimpleInspection::inspectionEnterRejectIDs() const {
    return inspection_.inspectionEnterRejectIDs();
}

std::string StoreSimpleInspection::inspectionNextButtonTitle() const { return inspection_.inspectionNextButtonTitle(); }

bool StoreSimpleInspection::inspectionRejectRemainderOnEnter() const {
    return inspection_.state().inspectionRejectRemainderOnEnter;
}

void StoreSimpleInspection::setInspectionRejectRemainderOnEnter(bool on) {
    inspection_.setInspectionRejectRemainderOnEnter(on);
}

bool StoreSimpleInspection::inspectionNumberMeansKeep() const { return inspection_.state().inspectionNumberMeansKeep; }

void StoreSimpleInspection::setInspectionNumberMeansKeep(bool on) { inspection_.setInspectionNumberMeansKeep(on); }

void StoreSimpleInspection::applyInspectionDecisions(const std::set<platform::Uuid>& keep,
                                                     const std::set<platform::Uuid>& reject, const std::string& label) {
    inspection_.applyInspectionDecisions(keep, reject, label);
}

void StoreSimpleInspection::rejectVisibleInspectionPage() { inspection_.rejectVisibleInspectionPage(); }

void StoreSimpleInspection::keepOnlyInspectionSelection() { inspection_.keepOnlyInspectionSelection(); }

void StoreSimpleInspection::moveInspectionPage(std::int64_t step) { inspection_.moveInspectionPage(step); }

bool StoreSimpleInspection::resizeInspectionBatch(std::int64_t size) {
    if (!inspection_.inspecting()) return false;
    inspection_.resizeInspectionBatch(size);
    return true;
}

bool StoreSimpleInspection::hasDraftUndo() const { return !inspection_.state().draftUndo.empty(); }

std::vector<platform::Uuid> StoreSimpleInspection::inspectionPendingShots() const {
    return inspection_.inspectionPendingShots();
}

bool StoreSimpleInspection::startInspection(bool includePreviouslyConfirmed,
                                            const std::optional<platform::Uuid>& selecting) {
    return inspection_.startInspection(includePreviouslyConfirmed, selecting);
}

}  // namespace selvarin
