// The reopening of the last project at launch and the remembering of the next
// one. A run happens once per store: it asks for the target and then for the
// access to its folder off the main thread, re-checking on the main thread
// after each answer that no open by the user and no open project came first,
// opens the folder as an automatic open, polls every 0.1 s until that open
// ends (giving up after 300 s by the wall clock, the open itself going on),
// and accepts the result only when the very context it handed over now holds
// the target's project. Whatever fails is shown in the phase, the message and
// `activity`; nothing is retried and no record is touched.
#include "store/opening/ProjectOpening.h"

#include "platform/CancellationError.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "project/StartupProjectStore.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/persistence/PersistenceService.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"
#include "store/recovery/RecordRecovery.h"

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

bool ProjectOpening::startupRestorePending() const {
    return state_.startupRestorePhase == StartupRestorePhase::scheduled ||
           state_.startupRestorePhase == StartupRestorePhase::restoring;
}

void ProjectOpening::restoreLastProjectOnLaunch() {
    core_.environment().mainQueue->assertMainThread("ProjectOpening::restoreLastProjectOnLaunch");
    if (state_.startupRestoreAttempted) return;
    state_.startupRestoreAttempted = true;
    core_.assign(state_.startupRestorePhase, StartupRestorePhase::restoring, StoreChange::startup);
    auto run = std::make_shared<StartupRestoreRun>();
    run->startToken = core_.openRequest().scanRequest;
    state_.startupRestoreTask = run;
    // The run starts once construction has returned.
    const std::weak_ptr<ProjectOpening*> weak = alive_;
    core_.environment().mainQueue->post([weak, run] {
        const auto alive = weak.lock();
        if (alive && (**alive).state_.startupRestoreTask == run) (**alive).begin(run);
    });
}

void ProjectOpening::cancelStartupRestore() {
    if (state_.startupRestoreTask) state_.startupRestoreTask->cancelled = true;
}

void ProjectOpening::begin(const std::shared_ptr<StartupRestoreRun>& run) {
    if (core_.project() || core_.openRequest().isOpeningProject) {
        end(run, StartupRestorePhase::superseded);
        return;
    }
    const auto provider = targetProvider();
    const std::weak_ptr<ProjectOpening*> weak = alive_;
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    runOpenWork([weak, mainQueue, run, provider] {
        std::optional<StartupProjectTarget> target;
        std::exception_ptr error;
        try {
            target = provider();
        } catch (...) {
            error = std::current_exception();
        }
        // Only the main queue is touched from here, never the 
        mainQueue->post([weak, run, target, error] {
            const auto alive = weak.lock();
            if (alive && (**alive).state_.startupRestoreTask == run)
                (**alive).targetFound(run, target, error);
        });
    });
}

void ProjectOpening::targetFound(const std::shared_ptr<StartupRestoreRun>& run,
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
    const std::weak_ptr<ProjectOpening*> weak = alive_;
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const StartupProjectTarget found = *run->target;
    runOpenWork([weak, mainQueue, run, provider, found] {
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
            if (alive && (**alive).state_.startupRestoreTask == run)
                (**alive).contextPrepared(run, context, failure);
        });
    });
}

void ProjectOpening::contextPrepared(const std::shared_ptr<StartupRestoreRun>& run,
                                                  std::shared_ptr<ActiveProjectContext> context,
                                                  std::exception_ptr error) {
    if (error) {
        fail(run, error);
        return;
    }
    if (!stillFirst(run)) return;
    run->context = context;
    // An automatic open: it does not cancel this run. A refused open leaves the
    // token as it was, and the judgement below finds no project.
    open(context->root(), context, true);
    run->openToken = core_.openRequest().scanRequest;
    run->deadline =
        platform::Date::fromSecondsSince1970(core_.environment().now().secondsSince1970() + kDeadlineSeconds);
    wait(run);
}

void ProjectOpening::wait(const std::shared_ptr<StartupRestoreRun>& run) {
    if (core_.openRequest().isOpeningProject && core_.openRequest().scanRequest == *run->openToken) {
        if (run->cancelled) {
            fail(run, std::make_exception_ptr(platform::CancellationError()));
            return;
        }
        if (!(core_.environment().now() < run->deadline)) {
            fail(run, std::make_exception_ptr(SelvarinAgentFailure::interrupted()));
            return;
        }
        const std::weak_ptr<ProjectOpening*> weak = alive_;
        core_.environment().mainQueue->postAfter(kPollInterval, [weak, run] {
            const auto alive = weak.lock();
            if (alive && (**alive).state_.startupRestoreTask == run) (**alive).wait(run);
        });
        return;
    }
    judge(run);
}

void ProjectOpening::judge(const std::shared_ptr<StartupRestoreRun>& run) {
    const StartupProjectTarget& target = *run->target;
    const bool opened =
        core_.openRequest().scanRequest == *run->openToken && core_.open().activeContext == run->context &&
                        core_.project() && core_.project()->projectID == target.projectID &&
                        core_.project()->projectRootPath == target.path && !recovery_.state().catalogRecoveryOffer &&
                        !state_.storageMigrationOffer;
    if (!opened) {
        fail(run, std::make_exception_ptr(SelvarinAgentFailure::interrupted()));
        return;
    }
    try {
        run->context->validateIdentity(*core_.project());
    } catch (...) {
        fail(run, std::current_exception());
        return;
    }
    state_.startupRestoredProjectID = core_.project()->projectID;
    core_.assign(state_.startupRestoreMessage, std::string(kRestored), StoreChange::startup);
    core_.links().lightroom().offerAutomaticLightroomCompletion(StoreLightroomHooks::Origin::open);
    core_.links().lightroom().queueLightroomAutoSync(false);
    end(run, StartupRestorePhase::restored);
}

bool ProjectOpening::stillFirst(const std::shared_ptr<StartupRestoreRun>& run) {
    if (run->cancelled) {
        fail(run, std::make_exception_ptr(platform::CancellationError()));
        return false;
    }
    if (core_.project() || core_.openRequest().isOpeningProject || core_.openRequest().scanRequest != run->startToken) {
        end(run, StartupRestorePhase::superseded);
        return false;
    }
    return true;
}

void ProjectOpening::fail(const std::shared_ptr<StartupRestoreRun>& run, std::exception_ptr error) {
    // The failure is this run's own only while nothing else took over.
    const bool own = run->openToken ? core_.openRequest().scanRequest == *run->openToken
                                    : !core_.project() && core_.openRequest().scanRequest == run->startToken;
    if (!own) {
        end(run, StartupRestorePhase::superseded);
        return;
    }
    const std::string text = std::string(kNotRestored) + describeError(error);
    core_.assign(state_.startupRestoreMessage, text, StoreChange::startup);
    core_.setActivity(text);
    end(run, StartupRestorePhase::blocked);
}

void ProjectOpening::end(const std::shared_ptr<StartupRestoreRun>& run, StartupRestorePhase phase) {
    core_.assign(state_.startupRestorePhase, phase, StoreChange::startup);
    if (state_.startupRestoreTask == run) state_.startupRestoreTask.reset();
    // The agent link held its requests back while the open project could still change.
    core_.links().agent().schedulePoll();
}

bool ProjectOpening::rememberStartupTarget(const ProjectRecord& project,
                                                        const std::optional<platform::Uuid>& /*grantID*/) {
    // Only a folder the user chose, through its grant, is reopened unasked;
    // the sample project and contexts without a grant leave the target as it is.
    if (core_.isBundledSample()) return true;
    const std::shared_ptr<ActiveProjectContext>& context = core_.open().activeContext;
    if (!context || context->role() != ActiveProjectContext::Role::external || !context->grantID()) return true;
    if (!core_.environment().persistence.defaults) return false;
    try {
        context->validateIdentity(project);
        StartupProjectTarget target;
        target.projectID = project.projectID;
        target.grantID = *context->grantID();
        target.path = context->root().string();
        StartupProjectStore::save(target, *core_.environment().persistence.defaults);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::function<std::optional<StartupProjectTarget>()> ProjectOpening::targetProvider() const {
    if (services_.startupTargetProvider) return services_.startupTargetProvider;
    const std::shared_ptr<platform::PreferenceStore> defaults = core_.environment().persistence.defaults;
    const std::optional<std::filesystem::path> recents = services_.recentProjectsFile;
    platform::FileSystem* files = core_.environment().persistence.files;
    return [defaults, recents, files]() -> std::optional<StartupProjectTarget> {
        if (!defaults || !files) return std::nullopt;
        return StartupProjectStore::load(*defaults, recents, *files);
    };
}

std::function<std::shared_ptr<ActiveProjectContext>(const StartupProjectTarget&)> ProjectOpening::contextProvider() const {
    if (services_.startupContextProvider) return services_.startupContextProvider;
    const std::optional<ProjectAccessServices> access = services_.opening.folderAccess;
    const PersistenceService::Services persistence = core_.environment().persistence;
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
