/*
 * Decides whether an action may run in the store's present state. The caller names the guards that
 * matter to it; firingActionGuard finds the first of them that fires, and passesActionGuards turns
 * that into yes or no, with a message for staged decisions alone.
 */
#include "store/AppStore.h"

namespace selvarin {

std::optional<ActionGuard> AppStore::firingActionGuard(ActionGuards guards) const {
    const auto fires = [&](ActionGuard guard) {
        switch (guard) {
            case ActionGuard::stagedDecisions: return hasExplicitDecisions();
            case ActionGuard::inspectionOpen: return workflow().singletonReview;
            case ActionGuard::comparisonFinished: return review_.comparisonFinished;
            case ActionGuard::fileOperation: return isFileOperationRunning_;
            case ActionGuard::finishCheck: return review_.showingFinishCheck;
            case ActionGuard::noProject: return !project_.has_value();
            case ActionGuard::noCurrentGroup: return selectedGroup() == nullptr;
        }
        // Reached only by a value outside the cases above, which then blocks nothing.
        return false;
    };
    // The order sets which guard is reported when several fire. With stagedDecisions and noProject
    // both firing, stagedDecisions is returned, so its message is shown.
    for (const ActionGuard guard :
         {ActionGuard::stagedDecisions, ActionGuard::inspectionOpen, ActionGuard::comparisonFinished,
          ActionGuard::fileOperation, ActionGuard::finishCheck, ActionGuard::noProject, ActionGuard::noCurrentGroup})
        if (guards.contains(guard) && fires(guard)) return guard;
    return std::nullopt;
}

bool AppStore::passesActionGuards(ActionGuards guards) {
    const auto fired = firingActionGuard(guards);
    if (!fired) return true;
    if (*fired == ActionGuard::stagedDecisions)
        setActivity(hasUnconfirmedSave() ? ActionGuards::kStagedDecisionsUnconfirmedText
                                         : ActionGuards::kStagedDecisionsText);
    return false;
}

}  // namespace selvarin
