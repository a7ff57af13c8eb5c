/*
 * Builds the strip's content afresh from the overview and guide models at each call, and sends
 * presses back to the same two models.
 */
#include "workspace/simple/FocusWorkspaceStripModel.h"

#include "workspace/simple/SimpleWorkspaceContext.h"

namespace selvarin {

FocusWorkspaceStripModel::FocusWorkspaceStripModel(const ReviewFlowGuideSlices& guide, SimpleWorkspaceContext& context)
    : overview_(context), guide_(guide, context) {}

FocusStripContent FocusWorkspaceStripModel::content() const {
    FocusStripContent content;
    const ReviewOverviewButtonContent overview = overview_.content();
    content.overview.title = ReviewOverviewButtonContent::kTitle;
    if (overview.keyHint) content.overview.title += "  " + *overview.keyHint;
    content.overview.symbol = ReviewOverviewButtonContent::kSymbol;
    content.overview.enabled = overview.enabled;
    content.overview.help = overview.help;
    content.guide = guide_.button();
    return content;
}

void FocusWorkspaceStripModel::pressOverview() { overview_.press(); }

// Asks for the button's state at the press itself, not as last drawn. Disabled and closed ignores
// the press; disabled but open still reaches toggle, which closes the guide.
void FocusWorkspaceStripModel::pressGuide() {
    // An open guide can always be closed.
    const ReviewFlowGuideButtonContent button = guide_.button();
    if (!button.enabled && !button.open) return;
    guide_.toggle();
}

}  // namespace selvarin
