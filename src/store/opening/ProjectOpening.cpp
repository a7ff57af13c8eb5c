// The opening slice's own parts: its construction, which reads the recent
// projects, its end, and its published flags.
#include "store/opening/ProjectOpening.h"

#include "platform/OperationQueue.h"
#include "store/core/StoreCore.h"

#include <algorithm>
#include <utility>

namespace selvarin {

ProjectOpening::ProjectOpening(StoreCore& core, Slices slices, Services services)
    : core_(core),
      navigation_(slices.navigation),
      recovery_(slices.recovery),
      images_(slices.images),
      staged_(slices.staged),
      faceMode_(slices.faceMode),
      inspection_(slices.inspection),
      services_(std::move(services)),
      alive_(std::make_shared<ProjectOpening*>(this)) {
    platform::FileSystem* files = core_.environment().persistence.files;
    if (services_.recentProjectsFile && files) {
        state_.recentProjects = RecentProjectRegistry::load(services_.recentProjectsFile, *files);
        std::stable_sort(state_.recentProjects.begin(), state_.recentProjects.end(),
                         [](const RecentProjectEntry& a, const RecentProjectEntry& b) {
                             return a.openedAt.secondsSince1970() > b.openedAt.secondsSince1970();
                         });
    }
}

ProjectOpening::~ProjectOpening() {
    // The open under way stops at its next check; its queue finishes it first.
    if (state_.openingCancellation) state_.openingCancellation->cancel();
    openQueue_.reset();
}

void ProjectOpening::setRecentProjects(std::vector<RecentProjectEntry> entries) {
    core_.assign(state_.recentProjects, std::move(entries), StoreChange::recentProjects);
}

void ProjectOpening::setShowingStartBoard(bool on) { core_.assign(state_.showingStartBoard, on, StoreChange::opening); }

void ProjectOpening::scheduleStartupRestore() {
    core_.assign(state_.startupRestorePhase, StartupRestorePhase::scheduled, StoreChange::startup);
}

}  // namespace selvarin
