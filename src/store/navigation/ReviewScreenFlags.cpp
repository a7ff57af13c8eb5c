// The review screen's flags: the navigation slice's construction, which reads
// the overview board's settings, and its setters.
#include "store/navigation/ReviewNavigation.h"

#include "platform/PreferenceStore.h"
#include "store/core/StoreCore.h"

#include <utility>

namespace selvarin {

// Without a preference store the defaults from ReviewScreenState stay: chronological order and
// 150-point tiles. The stored values go straight into state_, so construction announces no change
// to `review`.
ReviewNavigation::ReviewNavigation(StoreCore& core, ComparisonPaging& paging, DisplaySettings& display, LoupeDisplay& loupe,
                                   StagedDecisions& staged, InspectionReview& inspection)
    : core_(core), paging_(paging), display_(display), loupeDisplay_(loupe), staged_(staged), inspection_(inspection) {
    const auto& defaults = core_.environment().persistence.defaults;
    if (!defaults) return;
    // A value that is missing or not a string leaves the default order alone, and text that names
    // no known order falls back to chronological.
    if (const auto stored = defaults->value(kOverviewSortOrderKey); stored && stored->ifString())
        state_.overviewSortOrder =
            overviewSortOrderFromRawText(*stored->ifString()).value_or(OverviewSortOrder::chronological);
    if (const auto stored = defaults->value(kOverviewThumbnailSizeKey); stored) {
        // The store may hand the number back as a double or as an integer, so both forms are read:
        // an integer 200 becomes 200.0. A value of another type keeps 150.
        if (const double* number = stored->ifDouble()) state_.overviewThumbnailSize = *number;
        if (const std::int64_t* number = stored->ifInteger()) state_.overviewThumbnailSize =
            static_cast<double>(*number);
    }
}

void ReviewNavigation::setComparisonFinished(bool finished) {
    core_.assign(state_.comparisonFinished, finished, StoreChange::review);
}

void ReviewNavigation::setSidebarSelectedGroupIDs(std::set<platform::Uuid> ids) {
    core_.assign(state_.sidebarSelectedGroupIDs, std::move(ids), StoreChange::review);
}

void ReviewNavigation::setOnlyPendingGroups(bool on) { core_.assign(state_.onlyPendingGroups, on,
                                                                    StoreChange::review); }

void ReviewNavigation::setGroupSearch(std::string text) { core_.assign(state_.groupSearch, std::move(text),
                                                                       StoreChange::review); }

// Switches only which groups the sidebar lists; the current group stays. Callers that also need
// another group on screen, such as startDuplicateSession, call select() afterwards.
void ReviewNavigation::setShowingAutoKeptSingletonGroups(bool on) {
    core_.assign(state_.showingAutoKeptSingletonGroups, on, StoreChange::review);
}

void ReviewNavigation::setShowingFinishCheck(bool on) { core_.assign(state_.showingFinishCheck, on,
                                                                     StoreChange::review); }

void ReviewNavigation::setShowingOverviewBoard(bool on) { core_.assign(state_.showingOverviewBoard, on,
                                                                       StoreChange::review); }

void ReviewNavigation::setShowingFaceReview(bool on) {
    core_.assign(state_.showingFaceReview, on, StoreChange::review);
}

void ReviewNavigation::setAnchorEditing(bool on) { core_.assign(state_.anchorEditing, on, StoreChange::review); }

// Runs while a project is being opened, after the previous one is closed and before the new one is
// installed. `review` is marked as changed even when the sheet was already closed.
void ReviewNavigation::forgetEvidence() {
    state_.showingFaceReview = false;
    core_.markChanged(StoreChange::review);
}

}  // namespace selvarin
