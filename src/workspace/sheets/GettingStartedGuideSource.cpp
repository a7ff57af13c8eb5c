/*
 * Builds the guide's inputs from scratch on each call, out of the core, the loupe, the desk and
 * the title callback, and caches nothing. Whether an action is refused outright is a separate
 * question, answered by the desk alone.
 */
#include "workspace/sheets/GettingStartedGuideSource.h"

#include "store/core/StoreCore.h"
#include "store/display/LoupeDisplay.h"

namespace selvarin {

GettingStartedGuideInputs GettingStartedGuideSource::inputs() const {
    GettingStartedGuideInputs inputs;
    inputs.projectOpen = core_.project().has_value();
    inputs.hasExplicitDecisions = core_.hasExplicitDecisions();
    inputs.exposureBeingDragged = loupe_.liveLoupe().exposure().has_value();
    for (const GettingStartedAction action : kGettingStartedActions)
        inputs.canBegin[static_cast<std::size_t>(action)] = desk_.canBeginGettingStarted(action);
    inputs.externalStorageConfigured = desk_.externalStorageConfigured();
    // Without external storage the path is never asked for and stays empty.
    if (inputs.externalStorageConfigured) inputs.externalStorageDisplayPath = desk_.externalStorageDisplayPath();
    inputs.lightroomStatusTitle = lightroomTitle_();
    return inputs;
}

std::optional<std::string> GettingStartedGuideSource::unavailable(GettingStartedAction action) const {
    // Only the storage action can be refused here.
    if (action == GettingStartedAction::storage && !desk_.storageSwitchOffered())
        return std::string(kStorageSwitchUnavailable);
    return std::nullopt;
}

}  // namespace selvarin
