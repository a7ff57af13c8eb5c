// The recent-projects list: an open puts the project at its front, an entry
// reopens through the folder grant remembered with it (or, once that no longer
// reaches the folder, through the folder chosen again), and an entry can be
// forgotten.
#include "store/opening/ProjectOpening.h"

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/PreferenceStore.h"
#include "project/StartupProjectTarget.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>

namespace selvarin {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStartupTargetNotSaved = "次回の自動復元先を保存できませんでした。案件の判定は保持しています";

std::string reauthorizeMessage(const RecentProjectEntry& entry) {
    return "「" + entry.name + "」の元の案件フォルダを選択してください。履歴・判定は保持されています。";
}

// The remembered grant of `entry`: the first of the grants file with its ID,
// none when the entry has none or the file holds none with it. Throws the
// file's read and decoding errors (a grant of another schema version among
// them: AccessFailure::authorization).
std::optional<AccessGrant> grantOf(const RecentProjectEntry& entry, const ProjectAccessServices& access) {
    if (!entry.grantID) return std::nullopt;
    const std::vector<AccessGrant> grants = access.grantStore().readAll();
    const auto found =
        std::find_if(grants.begin(), grants.end(), [&](const AccessGrant& grant) { return grant.id == *entry.grantID; });
    if (found == grants.end()) return std::nullopt;
    return *found;
}

}  // namespace

void ProjectOpening::rememberRecentProject(const ProjectRecord& project) {
    core_.environment().mainQueue->assertMainThread("ProjectOpening::rememberRecentProject");
    if (core_.isBundledSample()) return;
    const std::optional<platform::Uuid> grantID =
        core_.open().activeContext ? core_.open().activeContext->grantID() : std::optional<platform::Uuid>();
    RecentProjectEntry opened{project.projectRootPath, project.originalProjectName, core_.environment().now(), grantID,
                              project.projectID};
    setRecentProjects(RecentProjectRegistry::remembering(state_.recentProjects, std::move(opened)));
    // The list on screen changes whatever becomes of the file; a failed write is not reported.
    if (core_.environment().persistence.files)
        RecentProjectRegistry::save(state_.recentProjects, services_.recentProjectsFile,
                                    *core_.environment().persistence.files);
    if (!rememberStartupTarget(project, grantID))
        core_.assign(state_.startupRestoreMessage, std::string(kStartupTargetNotSaved), StoreChange::startup);
}

void ProjectOpening::openRecentProject(const RecentProjectEntry& entry) {
    core_.environment().mainQueue->assertMainThread("ProjectOpening::openRecentProject");
    if (!navigation_.passesActionGuards(ActionGuards::stagedOnly())) return;
    const auto unreachable = [](const RecentProjectEntry& failed, const std::string& reason) {
        return RecentProjectAlert{failed, std::string(RecentProjectAlert::kBody) + reason, platform::Uuid::random()};
    };
    if (!services_.opening.folderAccess) {
        core_.assign(state_.recentProjectAlert, std::optional(unreachable(entry,
                                                                          AccessFailure::authorization().message())),
               StoreChange::recentProjects);
        return;
    }
    const ProjectAccessServices access = *services_.opening.folderAccess;
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<ProjectOpening*> weak = alive_;
    // The grants file and the folder are read off the main thread.
    runOpenWork([=] {
        std::shared_ptr<ActiveProjectContext> context;
        std::exception_ptr error;
        try {
            const std::optional<AccessGrant> grant = grantOf(entry, access);
            if (!grant) throw AccessFailure::authorization();
            context = ProjectAccessCoordinator::activate(*grant, access);
        } catch (...) {
            error = std::current_exception();
        }
        mainQueue->post([weak, entry, context, error, unreachable] {
            const auto alive = weak.lock();
            if (!alive) return;
            ProjectOpening& store = **alive;
            if (error) {
                store.core_.assign(store.state_.recentProjectAlert, std::optional(unreachable(entry,
                        describeError(error))),
                             StoreChange::recentProjects);
                return;
            }
            store.dismissRecentProjectAlert();
            store.open(context->root(), context, false);
        });
    });
}

void ProjectOpening::reauthorizeProject(const RecentProjectEntry& entry) {
    core_.environment().mainQueue->assertMainThread("ProjectOpening::reauthorizeProject");
    const std::weak_ptr<ProjectOpening*> weak = alive_;
    StoreInputHooks& input = core_.links().input();
    input.chooseFolder(reauthorizeMessage(entry), std::nullopt, [weak, entry](std::optional<fs::path> chosen) {
        if (!chosen) return;
        const auto alive = weak.lock();
        if (!alive) return;
        ProjectOpening& store = **alive;
        if (!store.services_.opening.folderAccess) {
            store.core_.setErrorMessage(AccessFailure::authorization().message());
            return;
        }
        const ProjectAccessServices access = *store.services_.opening.folderAccess;
        std::optional<AccessGrant> grant;
        try {
            grant = grantOf(entry, access);
        } catch (...) {
            store.core_.setErrorMessage(describeError(std::current_exception()));
            return;
        }
        // Without a grant to renew, only the entry's own folder is accepted; a
        // grant's renewal compares the folder's identity itself.
        if (!grant && pathtext::standardized(*chosen) != pathtext::standardized(fs::path(entry.path))) {
            store.core_.setErrorMessage(AccessFailure::identity().message());
            return;
        }
        store.openChosenFolder(*chosen, grant ? &*grant : nullptr);
    });
}

void ProjectOpening::forgetRecentProject(const RecentProjectEntry& entry) {
    core_.environment().mainQueue->assertMainThread("ProjectOpening::forgetRecentProject");
    // The next launch's project goes with it when it is that folder; a value
    // that does not read as one is left alone.
    if (const auto& defaults = core_.environment().persistence.defaults) {
        if (const auto data = defaults->dataValue(StartupProjectTarget::kPreferenceKey)) {
            const auto target = StartupProjectTarget::decode(std::string(data->begin(), data->end()));
            if (target && target->path == entry.path) {
                defaults->removeValue(StartupProjectTarget::kPreferenceKey);
                try {
                    defaults->flush();
                } catch (const std::exception&) {
                    // Removed in memory; written with the next flush.
                }
            }
        }
    }
    std::vector<RecentProjectEntry> kept = state_.recentProjects;
    std::erase_if(kept, [&](const RecentProjectEntry& recent) { return recent.path == entry.path; });
    setRecentProjects(std::move(kept));
    if (core_.environment().persistence.files)
        RecentProjectRegistry::save(state_.recentProjects, services_.recentProjectsFile,
                                    *core_.environment().persistence.files);
    if (state_.recentProjectAlert && state_.recentProjectAlert->entry.path == entry.path)
        dismissRecentProjectAlert();
}

void ProjectOpening::dismissRecentProjectAlert() {
    core_.assign(state_.recentProjectAlert, std::optional<RecentProjectAlert>(), StoreChange::recentProjects);
}

}  // namespace selvarin
