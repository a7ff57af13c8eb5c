#include "workspace/StoreWorkspaceSeams.h"

#include "store/AppStore.h"
#include "workspace/ShellSession.h"

namespace selvarin {

std::set<platform::Uuid> StoreWorkspaceDisplay::displayRotationSelection() const {
    return store_.displayRotationSelection();
}

std::vector<platform::Uuid> StoreWorkspaceDisplay::displayRotationTargets(const platform::Uuid& assetID) const {
    return store_.displayRotationTargets(assetID);
}

void StoreWorkspaceDisplay::rotateDisplay(const std::vector<platform::Uuid>& assetIDs, bool clockwise) {
    // The store reports the turn (or its refusal) in its status line.
    (void)store_.rotateDisplay(assetIDs, clockwise);
}

PhotoInfoOverlayMode StoreWorkspaceDisplay::photoInfoOverlayMode() const { return store_.photoInfoOverlayMode(); }

void StoreWorkspaceDisplay::cyclePhotoInfoOverlay() { store_.cyclePhotoInfoOverlay(); }

void StoreWorkspaceDisplay::setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner corner) {
    (void)store_.setPhotoInfoOverlayCorner(corner);
}

double StoreWorkspaceDisplay::displayedExposure() const { return store_.displayedExposure(); }

void StoreWorkspaceDisplay::commitExposure(double value) { store_.commitExposure(value); }

void StoreWorkspaceDisplay::setExposureAppliesToAllGroups(bool on) { store_.setExposureAppliesToAllGroups(on); }

std::string StoreWorkspaceDisplay::cullingShortcutHint(CullingShortcutAction action) const {
    return store_.cullingShortcutHint(action);
}

FocusModeShortcut StoreWorkspaceDisplay::focusShortcut() const { return store_.focusShortcut(); }

bool StoreWorkspaceWorkflow::focusMode() const { return store_.workspace().focusMode; }

void StoreWorkspaceWorkflow::toggleFocusMode() { store_.toggleFocusMode(); }

void StoreWorkspaceWorkflow::workflowCommand(const std::string& token) { store_.workflowCommand(token); }

void StoreWorkspaceWorkflow::lockInspection(const platform::Uuid& shotID) { store_.lockInspection(shotID); }

std::optional<NormalizedPoint> StoreLoupeFaceMode::eyeDisplayPoint(const platform::Uuid& assetID) const {
    return store_.eyeDisplayPoint(assetID);
}

bool SessionWorkspaceInterface::simpleInterface() const { return session_.state().simpleInterface; }

bool SessionWorkspaceInterface::showsShortcutHints() const { return session_.state().showsShortcutHints; }

void SessionWorkspaceInterface::setShowsShortcutHints(bool on) { session_.setShowsShortcutHints(on); }

}  // namespace selvarin
