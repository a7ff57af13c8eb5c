#include "workspace/FocusWorkspaceStripModel.h"

#include "workspace/ShellSeams.h"
#include "workspace/SimpleWorkspaceContext.h"

namespace selvarin {

FocusWorkspaceStripModel::FocusWorkspaceStripModel(SimpleWorkspaceContext& context, ShellOverviewBoardSeam& board)
    : context_(context), board_(board), overview_(context), guide_(context) {}

FocusStripContent FocusWorkspaceStripModel::content() const {
    FocusStripContent content;
    const ReviewOverviewButtonContent overview = overview_.content();
    content.overview.title = ReviewOverviewButtonContent::kTitle;
    if (overview.keyHint) content.overview.title += "  " + *overview.keyHint;
    content.overview.symbol = ReviewOverviewButtonContent::kSymbol;
    const bool board = board_.hasOverviewBoard();
    content.overview.enabled = board && overview.enabled;
    content.overview.help = board ? ReviewOverviewButtonContent::kHelp : kNoBoardHelp;
    content.guide = guide_.button();
    return content;
}

void FocusWorkspaceStripModel::pressOverview() {
    if (!board_.hasOverviewBoard()) return;
    overview_.press();
}

void FocusWorkspaceStripModel::pressGuide() {
    // An open guide can always be closed.
    const ReviewFlowGuideButtonContent button = guide_.button();
    if (!button.enabled && !button.open) return;
    guide_.toggle();
}

}  // namespace selvarin
