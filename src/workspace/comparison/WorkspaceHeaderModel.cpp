/*
 * Gathers one snapshot of the header's items on demand and caches nothing between calls, so the
 * caller must ask again after a change. The workflow's single-shot flag divides the result: while
 * it is set, the comparison's toggles, dock share, restart, count and page strip are off. The
 * inspection items stand or not as the controls model answers.
 */
#include "workspace/comparison/WorkspaceHeaderModel.h"

#include "store/core/StoreCore.h"
#include "store/paging/ComparisonPaging.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/display/DisplaySettings.h"
#include "store/inspection/InspectionReview.h"
#include "workspace/comparison/PhotoInfoOverlay.h"

#include <algorithm>

namespace selvarin {

WorkspaceHeaderContent WorkspaceHeaderModel::content() {
    WorkspaceHeaderContent c;
    const bool single = core_.workflowInForce().singletonReview;
    const ScreenViewState& view = core_.view();
    c.modeLine = controls_.modeLine();
    c.keyLine = controls_.keyLine();
    c.inspectionDecisions = controls_.singleShotDecisions();
    c.inspectionPages = controls_.singleShotPages();
    if (c.inspectionPages) {
        const FocusWorkflowRecord& flow = core_.workflowInForce();
        const auto batch = inspection_.inspectionBatch();
        // Index 0 is the first page, so only a later batch has a page to go back to.
        c.inspectionPreviousEnabled =
            flow.inspectionSession && batch && batchIndex(*flow.inspectionSession, batch->id) > 0;
        // Enter does nothing on a confirmed page or a finished session.
        c.inspectionNextEnabled =
            batch.has_value() && !batch->completed && flow.inspectionSession && !flow.inspectionSession->completed;
    }
    c.explicitToggle = commands_.state().focusMode && !single;
    c.explicitOn = view.viewExplicitBatchMode;
    // Batch and explicit mode can both be set; the explicit one then hides this switch.
    c.rejectUnchosen = !single && view.viewBatchMode && !view.viewExplicitBatchMode;
    c.rejectUnchosenOn = controls_.rejectUnchosenOn();
    const bool dock =
        core_.displaySettings().loupeEnabled && core_.workflowInForce().destination == LoupeDestination::docked;
    c.dockShare = !single && dock;
    c.dockShareValue = controls_.dockShare();
    c.dockShareLabel = controls_.dockShareLabel();
    c.restart = !single && core_.selectedGroup() != nullptr;
    c.abButtons = controls_.abButtonTitles();
    // Cuts the titles down to the selected photos and never adds any: two titles with one photo
    // selected leave the first.
    if (c.abButtons.size() > view.selectedAssetIDs.size()) c.abButtons.resize(view.selectedAssetIDs.size());
    c.comparisonCount = !single;
    // Kept at 1 or more, so a paging maximum of 0 still leaves a usable range.
    c.comparisonMaximum = std::max<std::int64_t>(paging_.comparisonMaximum(), 1);
    c.comparisonCountValue = controls_.comparisonCountValue();
    c.comparisonCountLabel = controls_.comparisonCountLabel();
    c.comparisonCountHelp = controls_.comparisonCountHelp();
    c.pageStrip = !single;
    c.loupeRefreshTitle = controls_.loupeRefreshTitle();
    c.infoTitle = std::string("情報：") + PhotoInfoOverlay::modeName(display_.state().photoInfoOverlayMode);
    c.finish = controls_.finishButton();
    c.focusTitle = seams_.interface.showsShortcutHints() ? controls_.focusKey() : std::string();
    c.focusHelp = controls_.focusHelp();
    return c;
}

}  // namespace selvarin
