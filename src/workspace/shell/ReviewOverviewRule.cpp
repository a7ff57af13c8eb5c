/*
 * Gates the overview board and opens it. Both openings ask reviewOverviewAllowed first and return
 * false before writing anything when it refuses, so a true result means the board's flag was set.
 * They differ only in the filters: one replaces them, the other leaves them alone.
 */
#include "workspace/shell/ReviewOverviewRule.h"

#include "model/BrowsePreset.h"
#include "store/links/StoreLinks.h"
#include "store/browse/BrowseSettings.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"

namespace selvarin {

bool reviewOverviewAllowed(const ReviewOverviewSlices& store, bool modalUp) {
    const StoreCore& core = store.core;
    if (!core.project() || core.openRequest().isOpeningProject || core.isFileOperationRunning()) return false;
    if (core.links().outputLink().isPreparingOutput()) return false;
    const WorkspaceCommandState& workspace = store.commands.state();
    if (workspace.showingHelpCenter || workspace.showingSettings || workspace.showingLightroomSettings) return false;
    const auto& navigation = store.navigation.state();
    if (navigation.showingFaceReview || store.opening.state().showingStartBoard || navigation.showingFinishCheck)
        return false;
    return !modalUp;
}

bool openReviewOverview(const ReviewOverviewSlices& store, BrowseReview review, bool modalUp) {
    if (!reviewOverviewAllowed(store, modalUp)) return false;
    // A fresh value drops whatever filters the board had; only the review state is carried in. It
    // is stored before the flag goes up, so the board is not announced with the old filters.
    BrowsePresetValue value;
    value.metadata.review = review;
    store.browse.setOverviewBrowse(value);
    store.navigation.setShowingOverviewBoard(true);
    return true;
}

bool showOverviewBoard(const ReviewOverviewSlices& store, bool modalUp) {
    if (!reviewOverviewAllowed(store, modalUp)) return false;
    store.navigation.setShowingOverviewBoard(true);
    return true;
}

}  // namespace selvarin
