// The one rule that decides whether the overview board may open now, for
// every entrance to it (the menu command, the header and toolbar buttons, the
// simple interface's tools and sidebar, the flow guide, the end-of-session
// panel and the completion message), and the two ways of opening it: as the
// review overview (every filter back at its default but the review state) or
// as the board was left. An entrance whose rule says no does nothing and is
// shown disabled. Main thread only.
#pragma once

#include "model/PhotoBrowseFilter.h"

namespace selvarin {

class BrowseSettings;
class ProjectOpening;
class ReviewNavigation;
class StoreCore;
class WorkspaceCommands;

// The slices the rule reads and the two openings write; they outlive every use.
struct ReviewOverviewSlices {
    const StoreCore& core;
    const WorkspaceCommands& commands;
    ReviewNavigation& navigation;
    const ProjectOpening& opening;
    BrowseSettings& browse;

    // The same slices of any set that names them so (WorkspaceSlices, WindowSlices, …).
    template <class Slices>
    static ReviewOverviewSlices of(const Slices& s) {
        return {s.core, s.commands, s.navigation, s.opening, s.browse};
    }
};

// False with no project, while a project opens, a file operation runs or a
// keep-copy is being prepared, while the help centre, the settings, the
// Lightroom settings, the face review, the start board or the finish check
// are up, while the inspection controls are open, or while `modalUp` (a
// modal window or an attached sheet). The board being shown does not count.
bool reviewOverviewAllowed(const ReviewOverviewSlices& store, bool modalUp);

// Opens the board as the review overview filtered to `review`; nothing when the rule says no.
bool openReviewOverview(const ReviewOverviewSlices& store, BrowseReview review, bool modalUp);

// Opens the board with its filters as they were; nothing when the rule says no.
bool showOverviewBoard(const ReviewOverviewSlices& store, bool modalUp);

}  // namespace selvarin
