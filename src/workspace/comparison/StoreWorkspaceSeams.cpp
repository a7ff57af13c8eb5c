#include "workspace/comparison/StoreWorkspaceSeams.h"

#include "store/inspection/InspectionReview.h"
#include "workspace/shell/ShellSession.h"

namespace selvarin {


std::optional<platform::Uuid> StoreLoupeInspection::inspectionLoupeShotID() const {
    return inspection_.state().inspectionLoupeShotID;
}

bool SessionWorkspaceInterface::simpleInterface() const { return session_.state().simpleInterface; }

void SessionWorkspaceInterface::setSimpleInterface(bool on) { session_.setSimpleInterface(on); }

bool SessionWorkspaceInterface::showsShortcutHints() const { return session_.state().showsShortcutHints; }

void SessionWorkspaceInterface::setShowsShortcutHints(bool on) { session_.setShowsShortcutHints(on); }

}  // namespace selvarin
