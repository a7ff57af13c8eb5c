// The recent-projects list: an open puts the project at its front, an entry
// reopens through the folder grant remembered with it (or, once that no longer
// reaches the folder, through the folder chosen again), and an entry can be
// forgotten.
#include "store/AppStore.h"

#include "platform/Error.h"
#include "project/StartupProjectTarget.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"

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

void AppStore::openRecentProject(const RecentProjectEntry& entry) {
    environment_.mainQueue->assertMainThread("AppStore::openRecentProject");
    if (!passesActionGuards(ActionGuards::stagedOnly())) return;
    const auto unreachable = [](const RecentProjectEntry& failed, const std::string& reason) {
        return RecentProjectAlert{failed, std::string(RecentProjectAlert::kBody) + reason, platform::Uuid::random()};
    };
    if (!environment_.opening.folderAccess) {
        assign(opening_.recentProjectAlert, std::optional(unreachable(entry, AccessFailure::authorization().message())),
               StoreChange::recentProjects);
        return;
    }
    const ProjectAccessServices access = *environment_.opening.folderAccess;
    platform::MainQueue* mainQueue = environment_.mainQueue;
    const std::weak_ptr<AppStore*> weak = alive_;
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
            AppStore& store = **alive;
            if (error) {
                store.assign(store.opening_.recentProjectAlert, std::optional(unreachable(entry, describeError(error))),
                             StoreChange::recentProjects);
                return;
            }
            store.dismissRecentProjectAlert();
            store.open(context->root(), context, false);
        });
    });
}

void AppStore::reauthorizeProject(const RecentProjectEntry& entry) {
    environment_.mainQueue->assertMainThread("AppStore::reauthorizeProject");
    const std::weak_ptr<AppStore*> weak = alive_;
    input_.chooseFolder(reauthorizeMessage(entry), std::nullopt, [weak, entry](std::optional<fs::path> chosen) {
        if (!chosen) return;
        const auto alive = weak.lock();
        if (!alive) return;
        AppStore& store = **alive;
        if (!store.environment_.opening.folderAccess) {
            store.setErrorMessage(AccessFailure::authorization().message());
            return;
        }
        const ProjectAccessServices access = *store.environment_.opening.folderAccess;
        std::optional<AccessGrant> grant;
        try {
            grant = grantOf(entry, access);
        } catch (...) {
            store.setErrorMessage(describeError(std::current_exception()));
            return;
        }
        // Without a grant to renew, only the entry's own folder is accepted; a
        // grant's renewal compares the folder's identity itself.
        if (!grant && pathtext::standardized(*chosen) != pathtext::standardized(fs::path(entry.path))) {
            store.setErrorMessage(AccessFailure::identity().message());
            return;
        }
        store.openChosenFolder(*chosen, grant ? &*grant : nullptr);
    });
}

void AppStore::forgetRecentProject(const RecentProjectEntry& entry) {
    environment_.mainQueue->assertMainThread("AppStore::forgetRecentProject");
    // The next launch's project goes with it when it is that folder; a value
    // that does not read as one is left alone.
    if (const auto& defaults = environment_.persistence.defaults) {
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
    std::vector<RecentProjectEntry> kept = opening_.recentProjects;
    std::erase_if(kept, [&](const RecentProjectEntry& recent) { return recent.path == entry.path; });
    setRecentProjects(std::move(kept));
    if (environment_.persistence.files)
        RecentProjectRegistry::save(opening_.recentProjects, environment_.recentProjectsFile,
                                    *environment_.persistence.files);
    if (opening_.recentProjectAlert && opening_.recentProjectAlert->entry.path == entry.path)
        dismissRecentProjectAlert();
}

void AppStore::dismissRecentProjectAlert() {
    assign(opening_.recentProjectAlert, std::optional<RecentProjectAlert>(), StoreChange::recentProjects);
}

}  // namespace selvarin
