// The one rule that decides whether the overview board may open now, for
// every entrance to it (the menu command, the header and toolbar buttons, the
// simple interface's tools and sidebar, the flow guide, the end-of-session
// panel and the completion message), and the two ways of opening it: as the
// review overview (every filter back at its default but the review state) or
// as the board was left. An entrance whose rule says no does nothing and is
// shown disabled. Main thread only.
#pragma once

#include "model/PhotoBrowseFilter.h"
#include "workspace/shell/WorkspaceSlices.h"

namespace selvarin {

// False with no project, while a project opens, a file operation runs or a
// keep-copy is being prepared, while the help centre, the settings, the
// Lightroom settings, the face review, the start board or the finish check
// are up, while the inspection controls are open, or while `modalUp` (a
// modal window or an attached sheet). The board being shown does not count.
bool reviewOverviewAllowed(const WorkspaceSlices& store, bool modalUp);

// Opens the board as the review overview filtered to `review`; nothing when the rule says no.
bool openReviewOverview(const WorkspaceSlices& store, BrowseReview review, bool modalUp);

// Opens the board with its filters as they were; nothing when the rule says no.
bool showOverviewBoard(const WorkspaceSlices& store, bool modalUp);

}  // namespace selvarin
