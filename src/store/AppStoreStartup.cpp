// The reopening of the last project at launch and the remembering of the next
// one. A run happens once per store: it asks for the target and then for the
// access to its folder off the main thread, re-checking on the main thread
// after each answer that no open by the user and no open project came first,
// opens the folder as an automatic open, polls every 0.1 s until that open
// ends (giving up after 300 s by the wall clock, the open itself going on),
// and accepts the result only when the very context it handed over now holds
// the target's project. Whatever fails is shown in the phase, the message and
// `activity`; nothing is retried and no record is touched.
#include "store/AppStore.h"

#include "platform/CancellationError.h"
#include "platform/Error.h"
#include "project/StartupProjectStore.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <chrono>

namespace selvarin {

namespace {

constexpr const char* kRestored = "最後に開いた案件を復元しました";
constexpr const char* kNotRestored =
    "最後の案件を自動で開けません。接続・アクセス権を確認してください。保存済みの判定は保持しています。\n";
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr double kDeadlineSeconds = 300;

}  // namespace

// One run: its tokens, what it found and until when it waits.
struct StartupRestoreRun {
    bool cancelled = false;  // an open by the user replaced it
    platform::Uuid startToken;
    std::optional<platform::Uuid> openToken;  // the automatic open's, once it started
    std::optional<StartupProjectTarget> target;
    std::shared_ptr<ActiveProjectContext> context;  // the one handed to the open
    platform::Date deadline;
};

void AppStore::restoreLastProjectOnLaunch() {
    environment_.mainQueue->assertMainThread("AppStore::restoreLastProjectOnLaunch");
    startup_.restoreLastProjectOnLaunch();
}

void AppStore::OwnStartupRestore::restoreLastProjectOnLaunch() {
    AppStore& store = store_;
    if (store.opening_.startupRestoreAttempted) return;
    store.opening_.startupRestoreAttempted = true;
    store.assign(store.opening_.startupRestorePhase, StartupRestorePhase::restoring, StoreChange::startup);
    auto run = std::make_shared<StartupRestoreRun>();
    run->startToken = store.opening_.scanRequest;
    store.opening_.startupRestoreTask = run;
    // The run starts once construction has returned.
    const std::weak_ptr<AppStore*> weak = store.alive_;
    store.environment_.mainQueue->post([weak, run] {
        const auto alive = weak.lock();
        if (alive && (**alive).opening_.startupRestoreTask == run) (**alive).defaultStartup_.begin(run);
    });
}

void AppStore::OwnStartupRestore::cancelStartupRestore() {
    if (store_.opening_.startupRestoreTask) store_.opening_.startupRestoreTask->cancelled = true;
}

void AppStore::OwnStartupRestore::begin(const std::shared_ptr<StartupRestoreRun>& run) {
    AppStore& store = store_;
    if (store.project_ || store.opening_.isOpeningProject) {
        end(run, StartupRestorePhase::superseded);
        return;
    }
    const auto provider = targetProvider();
    const std::weak_ptr<AppStore*> weak = store.alive_;
    platform::MainQueue* mainQueue = store.environment_.mainQueue;
    store.runOpenWork([weak, mainQueue, run, provider] {
        std::optional<StartupProjectTarget> target;
        std::exception_ptr error;
        try {
            target = provider();
        } catch (...) {
            error = std::current_exception();
        }
        // Only the main queue is touched from here, never the store.
        mainQueue->post([weak, run, target, error] {
            const auto alive = weak.lock();
            if (alive && (**alive).opening_.startupRestoreTask == run)
                (**alive).defaultStartup_.targetFound(run, target, error);
        });
    });
}

void AppStore::OwnStartupRestore::targetFound(const std::shared_ptr<StartupRestoreRun>& run,
                                              std::optional<StartupProjectTarget> target, std::exception_ptr error) {
    if (error) {
        fail(run, error);
        return;
    }
    if (!target) {
        end(run, StartupRestorePhase::none);
        return;
    }
    if (!stillFirst(run)) return;
    run->target = std::move(target);
    const auto provider = contextProvider();
    const std::weak_ptr<AppStore*> weak = store_.alive_;
    platform::MainQueue* mainQueue = store_.environment_.mainQueue;
    const StartupProjectTarget found = *run->target;
    store_.runOpenWork([weak, mainQueue, run, provider, found] {
        std::shared_ptr<ActiveProjectContext> context;
        std::exception_ptr failure;
        try {
            context = provider(found);
            if (!context) throw AccessFailure::identity();
        } catch (...) {
            failure = std::current_exception();
        }
        mainQueue->post([weak, run, context, failure] {
            const auto alive = weak.lock();
            if (alive && (**alive).opening_.startupRestoreTask == run)
                (**alive).defaultStartup_.contextPrepared(run, context, failure);
        });
    });
}

void AppStore::OwnStartupRestore::contextPrepared(const std::shared_ptr<StartupRestoreRun>& run,
                                                  std::shared_ptr<ActiveProjectContext> context,
                                                  std::exception_ptr error) {
    if (error) {
        fail(run, error);
        return;
    }
    if (!stillFirst(run)) return;
    AppStore& store = store_;
    run->context = context;
    // An automatic open: it does not cancel this run. A refused open leaves the
    // token as it was, and the judgement below finds no project.
    store.open(context->root(), context, true);
    run->openToken = store.opening_.scanRequest;
    run->deadline = platform::Date::fromSecondsSince1970(store.environment_.now().secondsSince1970() + kDeadlineSeconds);
    wait(run);
}

void AppStore::OwnStartupRestore::wait(const std::shared_ptr<StartupRestoreRun>& run) {
    AppStore& store = store_;
    if (store.opening_.isOpeningProject && store.opening_.scanRequest == *run->openToken) {
        if (run->cancelled) {
            fail(run, std::make_exception_ptr(platform::CancellationError()));
            return;
        }
        if (!(store.environment_.now() < run->deadline)) {
            fail(run, std::make_exception_ptr(SelvarinAgentFailure::interrupted()));
            return;
        }
        const std::weak_ptr<AppStore*> weak = store.alive_;
        store.environment_.mainQueue->postAfter(kPollInterval, [weak, run] {
            const auto alive = weak.lock();
            if (alive && (**alive).opening_.startupRestoreTask == run) (**alive).defaultStartup_.wait(run);
        });
        return;
    }
    judge(run);
}

void AppStore::OwnStartupRestore::judge(const std::shared_ptr<StartupRestoreRun>& run) {
    AppStore& store = store_;
    const StartupProjectTarget& target = *run->target;
    const bool opened = store.opening_.scanRequest == *run->openToken && store.open_.activeContext == run->context &&
                        store.project_ && store.project_->projectID == target.projectID &&
                        store.project_->projectRootPath == target.path && !store.recovery_.catalogRecoveryOffer &&
                        !store.opening_.storageMigrationOffer;
    if (!opened) {
        fail(run, std::make_exception_ptr(SelvarinAgentFailure::interrupted()));
        return;
    }
    try {
        run->context->validateIdentity(*store.project_);
    } catch (...) {
        fail(run, std::current_exception());
        return;
    }
    store.opening_.startupRestoredProjectID = store.project_->projectID;
    store.assign(store.opening_.startupRestoreMessage, std::string(kRestored), StoreChange::startup);
    store.lightroom_.offerAutomaticLightroomCompletion(StoreLightroomHooks::Origin::open);
    store.lightroom_.queueLightroomAutoSync(false);
    end(run, StartupRestorePhase::restored);
}

bool AppStore::OwnStartupRestore::stillFirst(const std::shared_ptr<StartupRestoreRun>& run) {
    AppStore& store = store_;
    if (run->cancelled) {
        fail(run, std::make_exception_ptr(platform::CancellationError()));
        return false;
    }
    if (store.project_ || store.opening_.isOpeningProject || store.opening_.scanRequest != run->startToken) {
        end(run, StartupRestorePhase::superseded);
        return false;
    }
    return true;
}

void AppStore::OwnStartupRestore::fail(const std::shared_ptr<StartupRestoreRun>& run, std::exception_ptr error) {
    AppStore& store = store_;
    // The failure is this run's own only while nothing else took over.
    const bool own = run->openToken ? store.opening_.scanRequest == *run->openToken
                                    : !store.project_ && store.opening_.scanRequest == run->startToken;
    if (!own) {
        end(run, StartupRestorePhase::superseded);
        return;
    }
    const std::string text = std::string(kNotRestored) + describeError(error);
    store.assign(store.opening_.startupRestoreMessage, text, StoreChange::startup);
    store.setActivity(text);
    end(run, StartupRestorePhase::blocked);
}

void AppStore::OwnStartupRestore::end(const std::shared_ptr<StartupRestoreRun>& run, StartupRestorePhase phase) {
    AppStore& store = store_;
    store.assign(store.opening_.startupRestorePhase, phase, StoreChange::startup);
    if (store.opening_.startupRestoreTask == run) store.opening_.startupRestoreTask.reset();
    // The agent link held its requests back while the open project could still change.
    store.agent_.schedulePoll();
}

bool AppStore::OwnStartupRestore::rememberStartupTarget(const ProjectRecord& project,
                                                        const std::optional<platform::Uuid>& /*grantID*/) {
    AppStore& store = store_;
    // Only a folder the user chose, through its grant, is reopened unasked;
    // the sample project and contexts without a grant leave the target as it is.
    if (store.isBundledSample()) return true;
    const std::shared_ptr<ActiveProjectContext>& context = store.open_.activeContext;
    if (!context || context->role() != ActiveProjectContext::Role::external || !context->grantID()) return true;
    if (!store.environment_.persistence.defaults) return false;
    try {
        context->validateIdentity(project);
        StartupProjectTarget target;
        target.projectID = project.projectID;
        target.grantID = *context->grantID();
        target.path = context->root().string();
        StartupProjectStore::save(target, *store.environment_.persistence.defaults);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::function<std::optional<StartupProjectTarget>()> AppStore::OwnStartupRestore::targetProvider() const {
    const Environment& environment = store_.environment_;
    if (environment.startupTargetProvider) return environment.startupTargetProvider;
    const std::shared_ptr<platform::PreferenceStore> defaults = environment.persistence.defaults;
    const std::optional<std::filesystem::path> recents = environment.recentProjectsFile;
    platform::FileSystem* files = environment.persistence.files;
    return [defaults, recents, files]() -> std::optional<StartupProjectTarget> {
        if (!defaults || !files) return std::nullopt;
        return StartupProjectStore::load(*defaults, recents, *files);
    };
}

std::function<std::shared_ptr<ActiveProjectContext>(const StartupProjectTarget&)>
AppStore::OwnStartupRestore::contextProvider() const {
    const Environment& environment = store_.environment_;
    if (environment.startupContextProvider) return environment.startupContextProvider;
    const std::optional<ProjectAccessServices> access = environment.opening.folderAccess;
    const PersistenceService::Services persistence = environment.persistence;
    return [access, persistence](const StartupProjectTarget& target) {
        if (!access) throw AccessFailure::authorization();
        // A missing grants file is an empty list; a grant of another schema
        // version refuses the whole file (AccessFailure::authorization).
        const std::vector<AccessGrant> grants = access->grantStore().readAll();
        return StartupProjectStore::prepare(
            target, grants,
            [&](const AccessGrant& grant) { return ProjectAccessCoordinator::activate(grant, *access); },
            [&](const std::string& root, const platform::Uuid& projectID) {
                PersistenceService service(persistence);
                return service.findLocalValidated(root, projectID, std::nullopt);
            });
    };
}

}  // namespace selvarin
