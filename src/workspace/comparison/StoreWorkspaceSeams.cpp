#include "workspace/comparison/StoreWorkspaceSeams.h"

#include "store/comparison/FaceMode.h"
#include "store/inspection/InspectionReview.h"
#include "workspace/shell/ShellSession.h"

namespace selvarin {

std::set<platform::Uuid> StoreWorkspaceInspection::inspectionSelectedShotIDs() const {
    return inspection_.state().inspectionSelectedShotIDs;
}

std::vector<platform::Uuid> StoreWorkspaceInspection::inspectionDecisionTargets() const {
    const std::set<platform::Uuid> targets = inspection_.inspectionDecisionTargets();
    return {targets.begin(), targets.end()};
}

void StoreWorkspaceInspection::applyInspectionDecisions(const std::vector<platform::Uuid>& keep,
                                                        const std::vector<platform::Uuid>& reject,
                                                        const std::string& label) {
    inspection_.applyInspectionDecisions({keep.begin(), keep.end()}, {reject.begin(), reject.end()}, label);
}

std::int64_t StoreWorkspaceInspection::inspectionPendingShotCount() const {
    return static_cast<std::int64_t>(inspection_.inspectionPendingShots().size());
}

void StoreWorkspaceInspection::startInspection(bool includePreviouslyConfirmed) {
    inspection_.startInspection(includePreviouslyConfirmed, std::nullopt);
}

void StoreWorkspaceInspection::endInspection() { inspection_.endInspection(); }

void StoreWorkspaceInspection::moveInspectionPage(std::int64_t offset) { inspection_.moveInspectionPage(offset); }

std::string StoreWorkspaceInspection::inspectionNextButtonTitle() const {
    return inspection_.inspectionNextButtonTitle();
}

bool StoreWorkspaceInspection::needsRecheck(const platform::Uuid& shotID) const {
    const auto record = inspection_.validInspection(shotID);
    return record && record->status == InspectionStatus::stale;
}

std::optional<platform::Uuid> StoreLoupeInspection::inspectionLoupeShotID() const {
    return inspection_.state().inspectionLoupeShotID;
}

std::optional<NormalizedPoint> StoreLoupeFaceMode::eyeDisplayPoint(const platform::Uuid& assetID) const {
    return faceMode_.eyeDisplayPoint(assetID);
}

bool SessionWorkspaceInterface::simpleInterface() const { return session_.state().simpleInterface; }

void SessionWorkspaceInterface::setSimpleInterface(bool on) { session_.setSimpleInterface(on); }

bool SessionWorkspaceInterface::showsShortcutHints() const { return session_.state().showsShortcutHints; }

void SessionWorkspaceInterface::setShowsShortcutHints(bool on) { session_.setShowsShortcutHints(on); }

}  // namespace selvarin
