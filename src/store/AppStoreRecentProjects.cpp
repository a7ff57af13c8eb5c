// The recent-projects list as an open leaves it.
#include "store/AppStore.h"

namespace selvarin {

namespace {

constexpr const char* kStartupTargetNotSaved = "次回の自動復元先を保存できませんでした。案件の判定は保持しています";

}  // namespace

void AppStore::rememberRecentProject(const ProjectRecord& project) {
    environment_.mainQueue->assertMainThread("AppStore::rememberRecentProject");
    if (isBundledSample()) return;
    const std::optional<platform::Uuid> grantID =
        open_.activeContext ? open_.activeContext->grantID() : std::optional<platform::Uuid>();
    RecentProjectEntry opened{project.projectRootPath, project.originalProjectName, environment_.now(), grantID,
                              project.projectID};
    setRecentProjects(RecentProjectRegistry::remembering(opening_.recentProjects, std::move(opened)));
    // The list on screen changes whatever becomes of the file; a failed write is not reported.
    if (environment_.persistence.files)
        RecentProjectRegistry::save(opening_.recentProjects, environment_.recentProjectsFile,
                                    *environment_.persistence.files);
    if (!startup_.rememberStartupTarget(project, grantID))
        assign(opening_.startupRestoreMessage, std::string(kStartupTargetNotSaved), StoreChange::startup);
}

}  // namespace selvarin
