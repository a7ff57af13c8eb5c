// The window's recent projects and session buttons over the central store's
// own operations. Main thread only; the slices must outlive them.
#pragma once

#include "workspace/shell/ShellSeams.h"

namespace selvarin {

class ProjectOpening;
class ReviewNavigation;

class StoreRecentProjects final : public ShellRecentProjectsSeam {
public:
    explicit StoreRecentProjects(ProjectOpening& opening) : opening_(opening) {}
    void openRecentProject(const RecentProjectEntry& entry) override;
    void forgetRecentProject(const RecentProjectEntry& entry) override;

private:
    ProjectOpening& opening_;
};

// The two sessions are the store's; the single-shot check's batch list and
// draft history stay with the check itself.
class StoreSessionChoice final : public ShellInspectionSeam {
public:
    explicit StoreSessionChoice(ReviewNavigation& navigation) : navigation_(navigation) {}
    void startDuplicateSession() override;
    void startSingleShotSession() override;

private:
    ReviewNavigation& navigation_;
};

}  // namespace selvarin
