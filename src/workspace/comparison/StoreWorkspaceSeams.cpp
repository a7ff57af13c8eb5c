#include "workspace/comparison/StoreWorkspaceSeams.h"

#include "store/comparison/FaceMode.h"
#include "store/comparison/WorkspaceCommands.h"
#include "store/display/DisplaySettings.h"
#include "store/inspection/InspectionReview.h"
#include "workspace/shell/ShellSession.h"

namespace selvarin {

std::set<platform::Uuid> StoreWorkspaceDisplay::displayRotationSelection() const {
    return display_.state().displayRotationSelection;
}

std::vector<platform::Uuid> StoreWorkspaceDisplay::displayRotationTargets(const platform::Uuid& assetID) const {
    return display_.displayRotationTargets(assetID);
}

void StoreWorkspaceDisplay::rotateDisplay(const std::vector<platform::Uuid>& assetIDs, bool clockwise) {
    // The store reports the turn (or its refusal) in its status line.
    (void)display_.rotateDisplay(assetIDs, clockwise);
}

PhotoInfoOverlayMode StoreWorkspaceDisplay::photoInfoOverlayMode() const {
    return display_.state().photoInfoOverlayMode;
}

void StoreWorkspaceDisplay::cyclePhotoInfoOverlay() { display_.cyclePhotoInfoOverlay(); }

void StoreWorkspaceDisplay::setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner corner) {
    (void)display_.setPhotoInfoOverlayCorner(corner);
}

double StoreWorkspaceDisplay::displayedExposure() const { return display_.displayedExposure(); }

void StoreWorkspaceDisplay::commitExposure(double value) { display_.commitExposure(value); }

void StoreWorkspaceDisplay::setExposureAppliesToAllGroups(bool on) { display_.setExposureAppliesToAllGroups(on); }

std::string StoreWorkspaceDisplay::cullingShortcutHint(CullingShortcutAction action) const {
    return commands_.cullingShortcutHint(action);
}

FocusModeShortcut StoreWorkspaceDisplay::focusShortcut() const { return commands_.focusShortcut(); }

bool StoreWorkspaceWorkflow::focusMode() const { return commands_.state().focusMode; }

void StoreWorkspaceWorkflow::toggleFocusMode() { commands_.toggleFocusMode(); }

void StoreWorkspaceWorkflow::workflowCommand(const std::string& token) { commands_.workflowCommand(token); }

void StoreWorkspaceWorkflow::lockInspection(const platform::Uuid& shotID) { commands_.lockInspection(shotID); }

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
