// Opening a project folder: the folder choice, the guards before an open, the
// decision work handed to the background, and the ends of an open that brings
// no project: a cancellation, a failure or the import offer. The sample
// project opens through the same road with a read-only context of its own.
#include "store/opening/ProjectOpening.h"

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/PathText.h"
#include "storage/recovery/CatalogRecoveryIssue.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/recovery/RecordRecovery.h"

#include <sys/stat.h>

#include <array>

namespace selvarin {

namespace {

namespace fs = std::filesystem;

// The picker message explains that choosing a folder does not by itself move or rename anything,
// which fits chooseProject: a dismissed dialog returns without touching any state.
constexpr const char* kChooseMessage = "撮影案件フォルダを選択（この操作だけでは移動・改名しません）";
constexpr const char* kChooseAgainMessage =
    "保存結果を確認するため、現在と同じ撮影案件フォルダを選び直してください。元の記録は削除しません。";
constexpr const char* kFileOperationRunning = "ファイル操作の完了まで案件を切り替えられません";
constexpr const char* kOwnFolderRefused =
    "管理フォルダではなく、その1階層上の案件ルートを選んでください。自己取り込みを防止しました。";
constexpr const char* kReading = "読み取り中…";
constexpr const char* kCancelled = "読込を中止しました。前の案件を保持しています";
constexpr const char* kStopped = "読込停止／旧記録を保持";
constexpr const char* kAwaitingImport = "旧記録の取込み確認待ち。元記録は変更していません";
constexpr const char* kSampleMissing = "操作説明用サンプルが見つかりません。自分のフォルダを開いて試してください。";
constexpr const char* kSampleFolder = "SampleData";

// stat follows links, so a link to a directory counts as one. A failed call, such as one for a
// missing path, reads as false.
bool isDirectory(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// One of the project's own folders, which would make the project import itself.
bool isOwnFolderName(const std::string& name) {
    const std::array<const char*, 3> prefixes = {ProjectRecord::kAllDataPrefix, ProjectRecord::kSelectedPrefix,
                                                 ProjectRecord::kRecordsPrefix};
    // The name only has to begin with a prefix, whatever follows it. The comparison is exact, so a
    // different letter case does not match.
    for (const char* prefix : prefixes)
        if (name.starts_with(prefix)) return true;
    return false;
}

}  // namespace

// With an unconfirmed save, only the message and the dialog's starting folder change. The choice
// then takes the same way through openChosenFolder.
void ProjectOpening::chooseProject() {
    core_.environment().mainQueue->assertMainThread("ProjectOpening::chooseProject");
    if (!navigation_.passesActionGuards(ActionGuards::stagedOnly())) return;
    const bool unconfirmed = core_.hasUnconfirmedSave();
    std::optional<fs::path> start;
    if (unconfirmed && core_.open().activeContext) start = core_.open().activeContext->root();
    // The dialog may answer after this object is gone. alive_ is a shared pointer to a plain
    // pointer to this object, so a failed lock means there is nothing left to call, and a
    // successful one needs two dereferences.
    const std::weak_ptr<ProjectOpening*> weak = alive_;
    core_.links().input().chooseFolder(unconfirmed ? kChooseAgainMessage : kChooseMessage, start,
                        [weak](std::optional<fs::path> chosen) {
                            if (!chosen) return;
                            if (const auto alive = weak.lock()) (**alive).openChosenFolder(*chosen);
                        });
}

// Prepares the access context in the background and comes back to the main thread to open with it.
// `renewed` is copied into `grant` because the caller's pointer need not outlive this call, while
// the work runs later.
void ProjectOpening::openChosenFolder(const fs::path& folder, const AccessGrant* renewed) {
    core_.environment().mainQueue->assertMainThread("ProjectOpening::openChosenFolder");
    if (!services_.opening.folderAccess) {
        core_.setErrorMessage(AccessFailure::authorization().message());
        return;
    }
    // Copied into a local so the work does not read services_ through `this`. Naming a member
    // inside the [=] lambda would capture the bare pointer, which could dangle by the time the
    // work runs.
    const ProjectAccessServices access = *services_.opening.folderAccess;
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<ProjectOpening*> weak = alive_;
    const std::optional<AccessGrant> grant = renewed ? std::optional(*renewed) : std::nullopt;
    runOpenWork([=] {
        std::shared_ptr<ActiveProjectContext> context;
        std::exception_ptr error;
        try {
            context = ProjectAccessCoordinator::selected(folder, grant, access);
        } catch (...) {
            // An exception cannot leave the work and reach the main thread by itself, so it is
            // carried there as a pointer and turned into text in the posted step.
            error = std::current_exception();
        }
        mainQueue->post([weak, context, error] {
            const auto alive = weak.lock();
            if (!alive) return;
            ProjectOpening& store = **alive;
            if (error) {
                store.core_.setErrorMessage(describeError(error));
                return;
            }
            // open() runs the action guards again, because a file operation or staged work may
            // have begun while the context was being prepared. Passing false marks this as the
            // user's own open.
            store.open(context->root(), context, false);
        });
    });
}

// Every refusal comes before the first change of state, so a refused call leaves an open already
// under way running with its token and cancellation intact. After the guards, the order is: stop
// older work, begin the new open, read its token, hand over the work.
void ProjectOpening::open(const fs::path& url, std::shared_ptr<ActiveProjectContext> context, bool automation) {
    core_.environment().mainQueue->assertMainThread("ProjectOpening::open");
    if (!navigation_.passesActionGuards(ActionGuards::stagedOnly())) return;
    if (core_.isFileOperationRunning()) {
        core_.setErrorMessage(std::string(kFileOperationRunning));
        return;
    }
    // Both paths are compared in standardized form, so a mere difference in spelling is no
    // mismatch. Without this check the work could run on one folder under the access granted for
    // another.
    if (!context || pathtext::standardized(context->root()) != pathtext::standardized(url)) {
        core_.setErrorMessage(AccessFailure::authorization().message());
        return;
    }
    if (isOwnFolderName(fs::path(pathtext::standardized(url)).filename().string())) {
        core_.setErrorMessage(std::string(kOwnFolderRefused));
        return;
    }

    // An open by the user takes precedence over a restore still pending from startup. An open with
    // `automation` set skips this and leaves the startup phase as it is.
    if (!automation && startupRestorePending()) {
        cancelStartupRestore();
        core_.assign(state_.startupRestorePhase, StartupRestorePhase::superseded, StoreChange::startup);
    }
    core_.links().outputLink().cancelOutputPreparation(true);
    // The older open is asked to stop, but it may still post a result, which its outdated token
    // then rejects. Each open gets a new cancellation object, since reusing a cancelled one would
    // stop the new work at its first check.
    if (state_.openingCancellation) state_.openingCancellation->cancel();
    auto cancellation = std::make_shared<ProjectScanCancellation>();
    state_.openingCancellation = cancellation;
    core_.beginOpen(url, context->projectID());
    core_.assign(state_.openingDetail, std::string(ProjectOpenDecision::kPhaseChecking), StoreChange::opening);
    core_.setActivity(kReading);

    // Read after beginOpen and captured by value. The posted steps compare this copy with the
    // store's current token to tell whether their open is still the one that counts.
    const platform::Uuid request = core_.openRequest().scanRequest;
    const ProjectOpenRequest work{url, context, cancellation, automation};
    const PersistenceService::Services persistence = core_.environment().persistence;
    const ScanServices scan = services_.opening.scan;
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<ProjectOpening*> weak = alive_;
    runOpenWork([=] {
        // Capturing by reference works here because run calls this only while the enclosing work
        // is still executing. The post inside outlives that, so it takes copies, including the
        // text.
        const auto phase = [&](const char* text) {
            mainQueue->post([weak, request, detail = std::string(text)] {
                const auto alive = weak.lock();
                // A phase text from an overtaken open must not replace the text of the newer one.
                if (!alive || (**alive).core_.openRequest().scanRequest != request) return;
                (**alive).core_.assign((**alive).state_.openingDetail, detail, StoreChange::opening);
            });
        };
        // The outcome is held by a shared pointer so that the posted callable stays copyable and
        // can still move the records out, although its own captures are const.
        auto outcome = std::make_shared<ProjectOpenOutcome>(ProjectOpenDecision::run(work, persistence, scan, phase));
        mainQueue->post([weak, request, outcome, url, context] {
            if (const auto alive = weak.lock()) (**alive).applyOpenOutcome(request, std::move(*outcome), url, context);
        });
    });
}

// Tests the outcome in a fixed order: a project, an import offer, a cancellation, and otherwise an
// error. The last branch therefore relies on `error` being set whenever the other three are not.
void ProjectOpening::applyOpenOutcome(const platform::Uuid& request, ProjectOpenOutcome outcome, const fs::path& folder,
                                std::shared_ptr<ActiveProjectContext> context) {
    if (outcome.opened) {
        ProjectOpenResult& result = *outcome.opened;
        // finishOpen compares the token itself.
        finishOpen(std::move(result.project), std::move(result.extensionRecord), std::move(result.v12Record),
                   std::move(result.summary), result.portableRevision, result.isNewProject, request,
                   std::move(context));
        return;
    }
    // This must come before endOpenWithoutProject. A late outcome would otherwise drop the
    // cancellation object of the newer open and mark that open as ended.
    if (core_.openRequest().scanRequest != request) return;
    endOpenWithoutProject();
    if (outcome.migration) {
        core_.assign(state_.storageMigrationOffer, std::move(outcome.migration), StoreChange::opening);
        core_.setActivity(kAwaitingImport);
        return;
    }
    if (outcome.cancelled) {
        core_.setActivity(kCancelled);
        return;
    }
    // A full or write-protected disk names the external data folder only when one is in use.
    core_.setErrorMessage(StorageFailure::userText(outcome.error, outcome.externalWhenFailed));
    core_.setActivity(kStopped);
    recovery_.rememberRecoveryTarget(folder, context);
    if (!outcome.externalWhenFailed) return;
    try {
        // Rethrowing is how the stored exception's type is found. The handlers below keep every
        // exception inside this function, as the error has already been shown.
        std::rethrow_exception(outcome.error);
    } catch (const CatalogRecoveryIssue& issue) {
        if (issue.candidate()) recovery_.offerCatalogRecovery(issue, folder, context, nullptr);
    } catch (...) {
        // Only a record guard's refusal names a file worth offering.
    }
}

// Only lets go of the cancellation object and does not trigger it. A caller that wants running
// work to stop has to cancel first, as cancelAutomationOpen does.
void ProjectOpening::endOpenWithoutProject() {
    state_.openingCancellation.reset();
    core_.endOpen();
    core_.assign(state_.openingDetail, std::string(), StoreChange::opening);
}

// Acts only while the open that carries `generation` is still current. If the user has opened
// another folder since, the token differs and the newer open is left alone.
void ProjectOpening::cancelAutomationOpen(const platform::Uuid& generation) {
    core_.environment().mainQueue->assertMainThread("ProjectOpening::cancelAutomationOpen");
    if (!core_.openRequest().isOpeningProject || core_.openRequest().scanRequest != generation) return;
    if (state_.openingCancellation) state_.openingCancellation->cancel();
    // A new token: whatever the cancelled work posts from now on is dropped.
    core_.renewOpenToken();
    endOpenWithoutProject();
}

// Clears the offer held in the store's state and does nothing to the records it described.
void ProjectOpening::dismissStorageMigrationOffer() {
    core_.assign(state_.storageMigrationOffer, std::nullopt, StoreChange::opening);
}

void ProjectOpening::openBundledSample() {
    core_.environment().mainQueue->assertMainThread("ProjectOpening::openBundledSample");
    if (!navigation_.passesActionGuards(ActionGuards::stagedOnly())) return;
    // resourceFolder is itself a function that may be unset, and calling an empty std::function
    // would throw, so it is tested first. An unset function and an empty answer both end in the
    // message for a missing sample.
    const auto resources = core_.environment().resourceFolder ? core_.environment().resourceFolder() : std::nullopt;
    const fs::path folder = resources ? *resources / kSampleFolder : fs::path();
    if (!resources || !isDirectory(folder)) {
        core_.setErrorMessage(std::string(kSampleMissing));
        return;
    }
    if (!services_.opening.folderAccess) {
        core_.setErrorMessage(AccessFailure::authorization().message());
        return;
    }
    // A reference is enough here, unlike in openChosenFolder, because it is used only before this
    // call returns.
    const ProjectAccessServices& access = *services_.opening.folderAccess;
    std::optional<std::string> identity;
    try {
        identity = ProjectAccessCoordinator::identity(folder);
    } catch (const Error&) {
        // An unusual volume: the sample opens without a remembered identity.
    }
    // The folder lies inside the application: no access is started for it, and
    // its context refuses every write.
    auto context = std::make_shared<ActiveProjectContext>(ProjectAccessLease::make(folder, false), std::nullopt,
                                                          ActiveProjectContext::Role::bundleSample, std::nullopt,
                                                          std::move(identity), access);
    // Registered before open(), whose background work may start at once and should find the
    // context already known.
    access.resolver->registerContext(context);
    open(folder, context, false);
}

// The queue is created on first use, so it never exists when runInBackground is supplied. Creation
// needs no lock because the callers here are on the main thread. The queue's own operation
// argument is ignored, since an open is stopped through its ProjectScanCancellation.
void ProjectOpening::runOpenWork(platform::Work work) {
    if (services_.opening.runInBackground) {
        services_.opening.runInBackground(std::move(work));
        return;
    }
    if (!openQueue_) openQueue_ = std::make_unique<platform::OperationQueue>("Selvarin.open", 2);
    openQueue_->add([work = std::move(work)](const platform::Operation&) { work(); });
}

}  // namespace selvarin
