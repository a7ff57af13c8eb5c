/*
 * Hands the two opening actions to ProjectOpening and works out the launch notice afresh at each
 * call.
 */
#include "workspace/shell/WelcomeScreenModel.h"

#include "store/core/StoreCore.h"
#include "store/opening/ProjectOpening.h"


namespace selvarin {

void WelcomeScreenModel::openFolder(ProjectOpening& opening) { opening.chooseProject(); }

void WelcomeScreenModel::trySample(ProjectOpening& opening) { opening.openBundledSample(); }

std::optional<std::string> WelcomeScreenModel::restoreNotice(const StoreCore& core, const ProjectOpening& opening) {
    const OpeningState& state = opening.state();
    // An open project hides the notice even while the phase is still blocked, and a blocked phase
    // without a message shows none.
    if (core.project() || state.startupRestorePhase != StartupRestorePhase::blocked
        || state.startupRestoreMessage.empty())
        return std::nullopt;
    return state.startupRestoreMessage;
}

}  // namespace selvarin
