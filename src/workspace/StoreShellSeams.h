// The window's recent projects and session buttons over the central store's
// own operations. Main thread only; the store must outlive them.
#pragma once

#include "workspace/ShellSeams.h"

namespace selvarin {

class AppStore;

class StoreRecentProjects final : public ShellRecentProjectsSeam {
public:
    explicit StoreRecentProjects(AppStore& store) : store_(store) {}
    void openRecentProject(const RecentProjectEntry& entry) override;
    void forgetRecentProject(const RecentProjectEntry& entry) override;

private:
    AppStore& store_;
};

// The two sessions are the store's; the single-shot check's batch list and
// draft history stay with the check itself.
class StoreSessionChoice final : public ShellInspectionSeam {
public:
    explicit StoreSessionChoice(AppStore& store) : store_(store) {}
    void startDuplicateSession() override;
    void startSingleShotSession() override;

private:
    AppStore& store_;
};

}  // namespace selvarin
