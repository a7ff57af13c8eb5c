// Opening a project folder: the folder choice, the guards before an open, the
// decision work handed to the background, and the ends of an open that brings
// no project: a cancellation, a failure or the import offer. The sample
// project opens through the same road with a read-only context of its own.
#include "store/AppStore.h"

#include "platform/Error.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/recovery/CatalogRecoveryIssue.h"

#include <sys/stat.h>

#include <array>

namespace selvarin {

namespace {

namespace fs = std::filesystem;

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

// stat follows symbolic links, so a link to a folder counts. A path that is missing or cannot be
// read gives false.
bool isDirectory(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// One of the project's own folders, which would make the project import itself.
bool isOwnFolderName(const std::string& name) {
    const std::array<const char*, 3> prefixes = {ProjectRecord::kAllDataPrefix, ProjectRecord::kSelectedPrefix,
                                                 ProjectRecord::kRecordsPrefix};
    // Only the start of the name is compared, so one of these folders is recognised whatever
    // follows its prefix.
    for (const char* prefix : prefixes)
        if (name.starts_with(prefix)) return true;
    return false;
}

}  // namespace

// While a save is unconfirmed, the dialog starts at the open project's root and asks for that same
// folder again. The answer comes through a callback that may outlive the store, hence the weak
// pointer; a dismissed dialog changes nothing.
void AppStore::chooseProject() {
    environment_.mainQueue->assertMainThread("AppStore::chooseProject");
    if (!passesActionGuards(ActionGuards::stagedOnly())) return;
    const bool unconfirmed = hasUnconfirmedSave();
    std::optional<fs::path> start;
    if (unconfirmed && open_.activeContext) start = open_.activeContext->root();
    const std::weak_ptr<AppStore*> weak = alive_;
    input_.chooseFolder(unconfirmed ? kChooseAgainMessage : kChooseMessage, start,
                        [weak](std::optional<fs::path> chosen) {
                            if (!chosen) return;
                            if (const auto alive = weak.lock()) (**alive).openChosenFolder(*chosen);
                        });
}

// Obtains access to the folder in the background and returns to the main thread to open it. It
// passes on the context's own root instead of the chosen path, so the comparison of the two in
// open() holds.
void AppStore::openChosenFolder(const fs::path& folder, const AccessGrant* renewed) {
    environment_.mainQueue->assertMainThread("AppStore::openChosenFolder");
    if (!environment_.opening.folderAccess) {
        setErrorMessage(AccessFailure::authorization().message());
        return;
    }
    // The services, the grant and the folder are copied into the work, which does not touch the
    // store off the main thread. The caller's renewed pointer need not outlive this call.
    const ProjectAccessServices access = *environment_.opening.folderAccess;
    platform::MainQueue* mainQueue = environment_.mainQueue;
    const std::weak_ptr<AppStore*> weak = alive_;
    const std::optional<AccessGrant> grant = renewed ? std::optional(*renewed) : std::nullopt;
    runOpenWork([=] {
        std::shared_ptr<ActiveProjectContext> context;
        std::exception_ptr error;
        // An exception cannot cross to the main thread by itself, so it is carried there as a
        // pointer and turned into a message.
        try {
            context = ProjectAccessCoordinator::selected(folder, grant, access);
        } catch (...) {
            error = std::current_exception();
        }
        mainQueue->post([weak, context, error] {
            const auto alive = weak.lock();
            if (!alive) return;
            AppStore& store = **alive;
            // Tested first, because context is null when access failed.
            if (error) {
                store.setErrorMessage(describeError(error));
                return;
            }
            store.open(context->root(), context, false);
        });
    });
}

// The guards come first and change nothing but the error message, so a refused request leaves an
// open already under way running. After them the previous open is cancelled, a new token is drawn
// and the decision goes to the background. automation is false for an open the user asked for.
void AppStore::open(const fs::path& url, std::shared_ptr<ActiveProjectContext> context, bool automation) {
    environment_.mainQueue->assertMainThread("AppStore::open");
    if (!passesActionGuards(ActionGuards::stagedOnly())) return;
    if (isFileOperationRunning_) {
        setErrorMessage(std::string(kFileOperationRunning));
        return;
    }
    // A context grants access to one folder. Both paths are standardized first, so a mere
    // difference in spelling does not count as another folder.
    if (!context || pathtext::standardized(context->root()) != pathtext::standardized(url)) {
        setErrorMessage(AccessFailure::authorization().message());
        return;
    }
    if (isOwnFolderName(fs::path(pathtext::standardized(url)).filename().string())) {
        setErrorMessage(std::string(kOwnFolderRefused));
        return;
    }

    // A user's own choice overrides a startup restore that is still pending; an automated open
    // leaves the restore alone.
    if (!automation && startupRestorePending()) {
        startup_.cancelStartupRestore();
        assign(opening_.startupRestorePhase, StartupRestorePhase::superseded, StoreChange::startup);
    }
    output_.cancelOutputPreparation(true);
    // Asks the earlier work to stop. Should it still deliver a result, the token drawn in
    // beginOpen causes that result to be dropped.
    if (opening_.openingCancellation) opening_.openingCancellation->cancel();
    // Shared between the store, which can cancel, and the background work, which holds it through
    // its request.
    auto cancellation = std::make_shared<ProjectScanCancellation>();
    opening_.openingCancellation = cancellation;
    beginOpen(url, context->projectID());
    assign(opening_.openingDetail, std::string(ProjectOpenDecision::kPhaseChecking), StoreChange::opening);
    setActivity(kReading);

    // Must be read after beginOpen, which has just replaced the token. Progress texts and the
    // outcome both carry this value back.
    const platform::Uuid request = opening_.scanRequest;
    const ProjectOpenRequest work{url, context, cancellation, automation};
    const PersistenceService::Services persistence = environment_.persistence;
    const ScanServices scan = environment_.opening.scan;
    platform::MainQueue* mainQueue = environment_.mainQueue;
    const std::weak_ptr<AppStore*> weak = alive_;
    runOpenWork([=] {
        // Called on the background thread. The text is copied before posting, and the token is
        // checked again on arrival so that a superseded open cannot overwrite the progress of a
        // newer one.
        const auto phase = [&](const char* text) {
            mainQueue->post([weak, request, detail = std::string(text)] {
                const auto alive = weak.lock();
                if (!alive || (**alive).opening_.scanRequest != request) return;
                (**alive).assign((**alive).opening_.openingDetail, detail, StoreChange::opening);
            });
        };
        // Held by shared pointer so that the posted closure, which is not mutable, can still move
        // the records out.
        auto outcome = std::make_shared<ProjectOpenOutcome>(ProjectOpenDecision::run(work, persistence, scan, phase));
        mainQueue->post([weak, request, outcome, url, context] {
            if (const auto alive = weak.lock()) (**alive).applyOpenOutcome(request, std::move(*outcome), url, context);
        });
    });
}

// Brings an open to one of four ends, tested in this order: a project, an import offer, a
// cancellation or a failure. The last three leave the previous project open.
void AppStore::applyOpenOutcome(const platform::Uuid& request, ProjectOpenOutcome outcome, const fs::path& folder,
                                std::shared_ptr<ActiveProjectContext> context) {
    if (outcome.opened) {
        ProjectOpenResult& result = *outcome.opened;
        // finishOpen compares the token itself.
        finishOpen(std::move(result.project), std::move(result.extensionRecord), std::move(result.v12Record),
                   std::move(result.summary), result.portableRevision, result.isNewProject, request,
                   std::move(context));
        return;
    }
    // Checked before anything is cleared: a late result would otherwise wipe the root and
    // cancellation of the open that replaced it.
    if (opening_.scanRequest != request) return;
    endOpenWithoutProject();
    if (outcome.migration) {
        assign(opening_.storageMigrationOffer, std::move(outcome.migration), StoreChange::opening);
        setActivity(kAwaitingImport);
        return;
    }
    if (outcome.cancelled) {
        setActivity(kCancelled);
        return;
    }
    setErrorMessage(describeError(outcome.error));
    setActivity(kStopped);
    // Folder and context are kept so that a recovery can work on the place that failed to open.
    recovery_.recoveryPhotoRoot = folder;
    recovery_.recoveryContext = context;
    if (!outcome.externalWhenFailed) return;
    // Rethrowing is how the stored error gets its type back. A CatalogRecoveryIssue with a
    // candidate leads to a recovery offer; for other errors the message set above is all that
    // happens. outcome.error must not be null here.
    try {
        std::rethrow_exception(outcome.error);
    } catch (const CatalogRecoveryIssue& issue) {
        if (issue.candidate()) offerCatalogRecovery(issue, folder, context, nullptr);
    } catch (...) {
        // Only a record guard's refusal names a file worth offering.
    }
}

// Leaves the token alone. cancelAutomationOpen therefore replaces it itself before calling this,
// while applyOpenOutcome comes here with the work already finished.
void AppStore::endOpenWithoutProject() {
    opening_.openingCancellation.reset();
    opening_.openingRoot.reset();
    opening_.openingProjectID.reset();
    assign(opening_.isOpeningProject, false, StoreChange::opening);
    assign(opening_.openingDetail, std::string(), StoreChange::opening);
}

// The generation is the token of the open to be cancelled. If the user has started another since,
// the tokens differ and the newer open goes on.
void AppStore::cancelAutomationOpen(const platform::Uuid& generation) {
    environment_.mainQueue->assertMainThread("AppStore::cancelAutomationOpen");
    if (!opening_.isOpeningProject || opening_.scanRequest != generation) return;
    if (opening_.openingCancellation) opening_.openingCancellation->cancel();
    // A new token: whatever the cancelled work posts from now on is dropped.
    opening_.scanRequest = platform::Uuid::random();
    endOpenWithoutProject();
}

void AppStore::dismissStorageMigrationOffer() {
    assign(opening_.storageMigrationOffer, std::nullopt, StoreChange::opening);
}

// Builds the sample's context directly, without the background access step of openChosenFolder,
// and then joins the same open() with its guards.
void AppStore::openBundledSample() {
    environment_.mainQueue->assertMainThread("AppStore::openBundledSample");
    if (!passesActionGuards(ActionGuards::stagedOnly())) return;
    const auto resources = environment_.resourceFolder ? environment_.resourceFolder() : std::nullopt;
    const fs::path folder = resources ? *resources / kSampleFolder : fs::path();
    // Without a resource folder the path is empty, so the first test settles the case before the
    // disk is asked.
    if (!resources || !isDirectory(folder)) {
        setErrorMessage(std::string(kSampleMissing));
        return;
    }
    if (!environment_.opening.folderAccess) {
        setErrorMessage(AccessFailure::authorization().message());
        return;
    }
    const ProjectAccessServices& access = *environment_.opening.folderAccess;
    std::optional<std::string> identity;
    // Only the application's own Error is tolerated here; another exception type would leave this
    // method.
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
    access.resolver->registerContext(context);
    open(folder, context, false);
}

// A runner supplied by the environment takes precedence. Otherwise the store creates its own queue
// on first use and keeps it for later opens.
void AppStore::runOpenWork(platform::Work work) {
    if (environment_.opening.runInBackground) {
        environment_.opening.runInBackground(std::move(work));
        return;
    }
    if (!openQueue_) openQueue_ = std::make_unique<platform::OperationQueue>("Selvarin.open", 2);
    // The Operation argument is ignored: an open is cancelled through its ProjectScanCancellation,
    // not through the queue.
    openQueue_->add([work = std::move(work)](const platform::Operation&) { work(); });
}

}  // namespace selvarin
