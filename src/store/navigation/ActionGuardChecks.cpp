/*
 * Runs the checks an operation asks for and reports the first that fires; passesActionGuards turns
 * that into a yes or no and adds the status text for staged decisions.
 */
#include "store/navigation/ReviewNavigation.h"

#include "store/core/StoreCore.h"

namespace selvarin {

std::optional<ActionGuard> ReviewNavigation::firingActionGuard(ActionGuards guards) const {
    const auto fires = [&](ActionGuard guard) {
        switch (guard) {
            case ActionGuard::stagedDecisions: return core_.hasExplicitDecisions();
            case ActionGuard::inspectionOpen: return core_.workflowInForce().singletonReview;
            case ActionGuard::comparisonFinished: return state_.comparisonFinished;
            case ActionGuard::fileOperation: return core_.isFileOperationRunning();
            case ActionGuard::finishCheck: return state_.showingFinishCheck;
            case ActionGuard::noProject: return !core_.project().has_value();
            case ActionGuard::noCurrentGroup: return core_.selectedGroup() == nullptr;
        }
        return false;
    };
    // This list, not the order in which an operation names its guards, sets the priority. With a
    // file operation running and no current group, finishCurrentGroup() yields fileOperation.
    for (const ActionGuard guard :
         {ActionGuard::stagedDecisions, ActionGuard::inspectionOpen, ActionGuard::comparisonFinished,
          ActionGuard::fileOperation, ActionGuard::finishCheck, ActionGuard::noProject, ActionGuard::noCurrentGroup})
        if (guards.contains(guard) && fires(guard)) return guard;
    return std::nullopt;
}

bool ReviewNavigation::passesActionGuards(ActionGuards guards) {
    const auto fired = firingActionGuard(guards);
    if (!fired) return true;
    // Staged decisions come first in the list, so their text appears even when a busy check would
    // fire too.
    if (*fired == ActionGuard::stagedDecisions)
        core_.setActivity(core_.hasUnconfirmedSave() ? ActionGuards::kStagedDecisionsUnconfirmedText
                                         : ActionGuards::kStagedDecisionsText);
    return false;
}

}  // namespace selvarin
