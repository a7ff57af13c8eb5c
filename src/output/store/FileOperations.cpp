// The store's keep-copy and organisation operations: the refusals, the
// background runs, and the return of their results through the commit path,
// the immediate portable save and the journal's completion mark.
#include "output/store/FileOperations.h"

#include "output/store/ExternalKeepCopy.h"
#include "output/FileOperationResultMerge.h"
#include "output/LocalOperationJournal.h"
#include "output/OrganizationService.h"
#include "output/OutputService.h"
#include "output/OutputServices.h"
#include "platform/Error.h"
#include "platform/JsonTree.h"
#include "platform/MainQueue.h"
#include "platform/PosixFileSystem.h"
#include "project/ProjectScanner.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/SafeProjectPath.h"
#include "store/StoreEnvironment.h"
#include "store/StoreSlices.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"

namespace selvarin {

namespace {

// Refusals go out through setErrorMessage, progress and end states through setActivity. The one
// text here that is both an end state and an error is kCompletionFailed, because the copies exist
// but their journal could not be marked.
constexpr const char* kSampleSave = "サンプルは読み取り専用です。案件フォルダを開いてから明示保存してください。";
constexpr const char* kExternalRefusal =
    "外部データ保存モードでは写真フォルダの整理・採用コピーを実行しません。元の構造を保持しています";
constexpr const char* kSampleOrganization = "サンプルでは整理を実行できません。元写真に触れない操作確認専用です。";
constexpr const char* kSampleOutput = "サンプルでは採用コピーを作成できません。案件フォルダを開いてから実行してください。";
constexpr const char* kOrganizing = "整理実行中…";
constexpr const char* kCopying = "コピー・SHA-256検証中…";
// The same constant is public in the class, so the refusal given here and the reason shown beside
// disabled buttons stay one sentence.
constexpr const char* kOpening = FileOperations::kOpeningRefusal;
constexpr const char* kOutputLabel = "採用コピー";
// The three suffixes begin with a particle and are joined straight onto a label. "採用コピー" with
// kSavedSuffix reads "採用コピーの実ファイルとProject記録をローカル保存済み", so a new label must be a bare noun without
// its own particle.
constexpr const char* kCommitFailedSuffix = "の実ファイルは保持／Project記録保存に失敗・復旧確認が必要";
constexpr const char* kInterruptedSuffix = "を中断／完了分のProject記録はローカル保存済み";
constexpr const char* kSavedSuffix = "の実ファイルとProject記録をローカル保存済み";
constexpr const char* kCompletionFailed =
    "コピー実体と履歴は保持していますが、完了記録を確定できませんでした。次回起動時に再照合します。";
constexpr const char* kOutputDone = "採用コピーとProject記録保存が完了";
constexpr const char* kOutputLocalOnly = "採用コピーとローカルProject記録を保存／案件フォルダ未反映";

// Runs file work through the environment's runner, else on the store's own
// queue "Selvarin.file-operation" (made on first use).
void runOffMainThread(const std::function<void(platform::Work)>& runner,
                      std::unique_ptr<platform::OperationQueue>& queue, platform::Work job) {
    // A runner given by the environment takes the job over completely, and the queue is then never
    // made. The caller may not assume which thread the job runs on, so a job touches nothing of
    // the store until it has posted back to the main queue.
    if (runner) {
        runner(std::move(job));
        return;
    }
    if (!queue) queue = std::make_unique<platform::OperationQueue>("Selvarin.file-operation", 1);
    // The job takes no argument, so the queue's Operation is dropped here. File work started this
    // way cannot notice a cancellation through it and runs to its own end.
    queue->add([job = std::move(job)](const platform::Operation&) { job(); });
}

// The wording comes from StorageFailure, so the commands below refuse with the same text that
// failure case carries elsewhere.
std::string unconfirmedText() { return StorageFailure::messageFor(StorageFailure::Case::unconfirmed); }

}  // namespace

// Members are initialised in the order the header declares them, whatever this list says.
// ExternalKeepCopy receives *this before the two queues declared after it are initialised, so its
// constructor must not start work on them. alive_ holds just the address of this slice: its weak
// copies tell whether the slice still stands but do not keep it standing.
FileOperations::FileOperations(StoreCore& core, ReviewNavigation& navigation, ProjectOpening& opening,
                               LoupeDisplay& loupe, Services services)
    : core_(core),
      navigation_(navigation),
      opening_(opening),
      loupeDisplay_(loupe),
      services_(std::move(services)),
      alive_(std::make_shared<FileOperations*>(this)),
      external_(std::make_unique<ExternalKeepCopy>(core, *this)) {}

// Defined here because the header merely forward-declares ExternalKeepCopy, and unique_ptr needs
// the complete type to delete it. Members go in reverse order: the queues first, then external_,
// then alive_. Results that a finishing job still posts find the weak pointer expired and do
// nothing.
FileOperations::~FileOperations() = default;

void FileOperations::Link::refreshExternalCopies() {
    // The reload has to come before the check below, which reads the pending runs it loads. The
    // sheet is turned on here but never off, so a sheet already shown for local reports stays up
    // when no external run is pending.
    operations_.external_->refreshExternalCopies();
    // The project just opened: its unfinished external runs are offered at
    // once, in the report sheet, as its unfinished local ones are.
    if (!operations_.external_->state().records.pending.empty() && operations_.core_.project())
        operations_.setShowingOperationRecovery(true);
}

void FileOperations::plugInto(StoreEnvironment& environment) {
    // The maker captures nothing and reads the runners and folder access from the environment it
    // is called with, so values set after plugInto still count. The links are given references to
    // the new slice, not a share of it, so whoever receives the returned pointer must keep it
    // while the links are in use.
    environment.makeFileOperations = [](const StoreSlices& slices, const StoreEnvironment& made) {
        auto operations = std::make_shared<FileOperations>(slices.core, slices.navigation, slices.opening,
                                                           slices.loupe, Services{made.fileOperationRunners,
                                                                                  made.opening.folderAccess});
        slices.core.links().linkFileOperations(operations->link(), *operations);
        return operations;
    };
}

// State is changed through core_.assign rather than directly, since that is what carries the
// fileOperation change to observers. A plain write to state_ would leave an open sheet unaware
// that its plan is gone.
void FileOperations::clearOutputPlan() { core_.assign(state_.outputPlan, std::nullopt, StoreChange::fileOperation); }

void FileOperations::clearOrganizationPlan() {
    core_.assign(state_.organizationPlan, std::nullopt, StoreChange::fileOperation);
}

bool FileOperations::externalDataMode() const { return core_.externalConfigured(); }

std::optional<std::filesystem::path> FileOperations::externalCopyDestinationRoot() const {
    const auto& destination = external_->state().externalCopyDestination;
    if (!destination) return std::nullopt;
    return destination->root();
}

void FileOperations::setShowingOperationRecovery(bool on) {
    core_.assign(state_.showingOperationRecovery, on, StoreChange::fileOperation);
}

void FileOperations::setPendingRecoveryReports(std::vector<OutputRecoveryReport> reports) {
    core_.assign(state_.pendingRecoveryReports, std::move(reports), StoreChange::fileOperation);
}

// Builds a fresh set on each call. The access and location services are plain pointers into the
// environment's persistence, so a caller taking the result off the main thread also holds a copy
// of the persistence for as long as the job runs.
OutputServices FileOperations::outputServices() const {
    OutputServices services;
    services.files =
        core_.environment().persistence.files ? core_.environment().persistence.files : &platform::realFileSystem();
    services.access = core_.environment().persistence.access.get();
    services.locations = core_.environment().persistence.locations.get();
    services.now = core_.environment().now;
    services.availableSpace = services_.runners.availableSpace;
    return services;
}

void FileOperations::createPortableRecords() {
    core_.environment().mainQueue->assertMainThread("FileOperations::createPortableRecords");
    if (core_.isBundledSample()) {
        core_.setErrorMessage(kSampleSave);
        return;
    }
    if (!core_.project()) return;
    // The raised revision lives in a copy until the snapshot is written. With the project at
    // revision 12, the snapshot carries 13. If writing throws, the open project is still at 12 and
    // the status shows the failed explicit save; otherwise installSavedRevision makes 13 the open
    // one.
    ProjectRecord copy = *core_.project();
    copy.revision += 1;
    copy.updatedAt = core_.environment().now();
    try {
        core_.writeRecoverySnapshot(copy, core_.open().extensionRecord, core_.open().v12Record, {});
    } catch (...) {
        core_.setErrorMessage(describeError(std::current_exception()));
        core_.setProjectSaveStatus(SaveStatus::explicitSaveFailed);
        return;
    }
    core_.installSavedRevision(std::move(copy));
}

void FileOperations::prepareOrganization() {
    core_.environment().mainQueue->assertMainThread("FileOperations::prepareOrganization");
    // The first condition that applies decides the message, and an unconfirmed save comes before
    // the rest. Having no project open is passed over without a word.
    if (core_.hasUnconfirmedSave()) {
        core_.setErrorMessage(unconfirmedText());
        return;
    }
    if (core_.externalConfigured()) {
        core_.setErrorMessage(kExternalRefusal);
        return;
    }
    if (core_.isBundledSample()) {
        core_.setErrorMessage(kSampleOrganization);
        return;
    }
    if (!core_.project()) return;
    // The walk of the photo folder runs off the main thread; its plan is put
    // up only for the project and revision it was made from.
    const ProjectRecord copy = *core_.project();
    const auto keep = core_.environment().persistence;
    const OutputServices services = outputServices();
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<FileOperations*> weak = alive_;
    // The job works on its captured copies and uses no member of the slice. It gets back to the
    // slice through the weak pointer, locked inside the posted block, because the slice may have
    // gone while the folder was being walked.
    platform::Work job = [=] {
        std::optional<ScanSummary> summary;
        std::optional<OrganizationPlan> plan;
        std::optional<std::string> failure;
        try {
            ScanServices scan;
            scan.access = keep.access.get();
            summary = ProjectScanner::summary(copy.projectRootPath, scan, nullptr);
            plan = OrganizationService(services).makePlan(copy, *summary);
        } catch (...) {
            failure = describeError(std::current_exception());
        }
        mainQueue->post([=] {
            const auto alive = weak.lock();
            if (!alive) return;
            FileOperations& store = **alive;
            if (failure) {
                store.core_.setErrorMessage(*failure);
                return;
            }
            // An edit during the walk is enough to drop the plan. A walk begun at revision 7 that
            // returns when the project is at 8 leaves both the scan summary and the plan as they
            // were, with no message. The summary is held back too, so that it and the plan
            // describe the same state.
            if (!store.core_.project() || store.core_.project()->projectID != copy.projectID ||
                store.core_.project()->revision != copy.revision)
                return;  // the project changed meanwhile: the plan would not run
            store.core_.setScanSummary(*summary);
            store.core_.assign(store.state_.organizationPlan, *plan, StoreChange::fileOperation);
        });
    };
    runFileWork(std::move(job));
}

void FileOperations::executeOrganization() {
    core_.environment().mainQueue->assertMainThread("FileOperations::executeOrganization");
    if (core_.hasUnconfirmedSave()) {
        core_.setErrorMessage(unconfirmedText());
        return;
    }
    if (core_.externalConfigured()) {
        core_.setErrorMessage(kExternalRefusal);
        return;
    }
    // These three return silently, while an opening project gets a message. The checks must all
    // pass before storage is marked busy below, since the returns here do nothing to clear it.
    if (core_.isFileOperationRunning() || !core_.project() || !state_.organizationPlan) return;
    // An open under way would replace the project the result returns to.
    if (core_.openRequest().isOpeningProject) {
        core_.setErrorMessage(kOpening);
        return;
    }
    core_.setStorageBusy(true);  // the pending portable and draft saves stop
    core_.setActivity(kOrganizing);
    const OrganizationPlan plan = *state_.organizationPlan;
    // The plan is copied first and then withdrawn, before the job starts. A second command during
    // the run therefore finds no plan and returns.
    core_.assign(state_.organizationPlan, std::nullopt, StoreChange::fileOperation);

    // The run writes its results into this shared copy instead of the open project. It outlives an
    // exception, so the moves completed before a failure are still in it when finishFileOperation
    // folds them in.
    auto holder = std::make_shared<ProjectRecord>(*core_.project());
    const auto context = core_.open().activeContext;
    const auto keep = core_.environment().persistence;  // the services stay alive for the job
    const OutputServices services = outputServices();
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<FileOperations*> weak = alive_;
    // A default copy capture takes in just the variables the body names. The two void casts are
    // what make the lambda hold the persistence and the active context for the whole run; removing
    // them as dead code would release both early.
    platform::Work job = [=] {
        (void)keep;
        (void)context;
        std::optional<std::string> failure;
        std::optional<platform::Uuid> operation;
        try {
            operation = OrganizationService(services).execute(plan, *holder);
        } catch (...) {
            failure = describeError(std::current_exception());
        }
        mainQueue->post([weak, holder, failure, operation, services] {
            const auto alive = weak.lock();
            if (!alive) return;
            // Commits after a failure as well, under the other label. The user then reads
            // "整理を中断／完了分のProject記録はローカル保存済み". A failed run has no operation id, so the check below
            // leaves its journal open.
            const auto committed = (**alive).finishFileOperation(*holder, failure, failure ? "整理" : "初回整理");
            // The journal is closed only once the moved paths are committed; until
            // then a run cut short is offered by the recovery check.
            if (!committed || !operation) return;
            try {
                OrganizationService(services).close(*operation, *committed);
            } catch (const std::exception&) {
                // It stays unfinished and the recovery check offers it, already reflected.
            }
        });
    };
    runFileWork(std::move(job));
}

void FileOperations::runFileWork(platform::Work job) {
    runOffMainThread(services_.runners.runFileOperation, fileOperationQueue_, std::move(job));
}

// Returns the project as committed, or none when no project is open, another one is, or the commit
// fails. A given failure does not by itself lead to none: the partial result is committed and
// returned like a full one, so callers must look at the failure separately.
std::optional<ProjectRecord> FileOperations::finishFileOperation(const ProjectRecord& result,
                                                           std::optional<std::string> failure,
                                                           const std::string& label) {
    core_.environment().mainQueue->assertMainThread("FileOperations::finishFileOperation");
    // Cleared before any return below, so a result that is dropped or cannot be committed does not
    // leave file operations blocked.
    core_.setFileOperationRunning(false);
    if (!core_.project() || core_.project()->projectID != result.projectID) return std::nullopt;
    // Starts from the project as it stands now, not from the copy the run took at its start, and
    // takes over just the run's asset results. Installing the result whole would undo whatever
    // else was changed while files were being copied or moved.
    ProjectRecord merged = *core_.project();
    FileOperationResultMerge::integrated(result.assets, merged.assets);
    if (!core_.commitProjectDomainMutation(std::move(merged), core_.open().v12Record, std::nullopt, std::nullopt)) {
        core_.setActivity(label + kCommitFailedSuffix);
        return std::nullopt;
    }
    const ProjectRecord committed = *core_.project();
    // The portable records are written right here, so a save still waiting from earlier is called
    // off first. This happens after the commit, because the portable save has to carry the merged
    // project.
    core_.cancelScheduledPortableSave();
    core_.savePortable(core_.save().lastPortableRevision);
    if (failure) {
        core_.setErrorMessage(*failure);
        core_.setActivity(label + kInterruptedSuffix);
    } else {
        core_.setActivity(label + kSavedSuffix);
    }
    return committed;
}

void FileOperations::prepareOutput() {
    core_.environment().mainQueue->assertMainThread("FileOperations::prepareOutput");
    if (core_.hasUnconfirmedSave()) {
        core_.setErrorMessage(unconfirmedText());
        return;
    }
    // External mode is handled before the sample check, so in that mode the external keep-copy
    // decides about refusals itself. The empty argument means a new preparation, not the resuming
    // of a journal.
    if (core_.externalConfigured()) {
        external_->prepareExternalOutput(std::nullopt);
        return;
    }
    if (core_.isBundledSample()) {
        core_.setErrorMessage(kSampleOutput);
        return;
    }
    beginOutputPreparation(false);
}

void FileOperations::executeOutput() {
    core_.environment().mainQueue->assertMainThread("FileOperations::executeOutput");
    if (core_.hasUnconfirmedSave()) {
        core_.setErrorMessage(unconfirmedText());
        return;
    }
    if (core_.externalConfigured()) {
        external_->executeExternalOutput();
        return;
    }
    if (core_.isFileOperationRunning() || !core_.project() || !state_.outputPlan) return;
    if (core_.openRequest().isOpeningProject) {
        core_.setErrorMessage(kOpening);
        return;
    }
    core_.setStorageBusy(true);  // the pending portable and draft saves stop
    core_.setActivity(kCopying);
    const OutputPlan plan = *state_.outputPlan;
    // As with the organisation, withdrawing the plan closes its confirmation and keeps the same
    // plan from being started twice.
    core_.assign(state_.outputPlan, std::nullopt, StoreChange::fileOperation);

    auto holder = std::make_shared<ProjectRecord>(*core_.project());
    const auto context = core_.open().activeContext;
    const auto keep = core_.environment().persistence;
    const OutputServices services = outputServices();
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<FileOperations*> weak = alive_;
    // The void casts again keep the persistence and the active context captured until the copying
    // ends. The plan's generationID goes along to the main thread, because it names the journal
    // that finishOutput marks and removes.
    platform::Work job = [=] {
        (void)keep;
        (void)context;
        std::optional<std::string> failure;
        try {
            OutputService(services).execute(plan, *holder);
        } catch (...) {
            failure = describeError(std::current_exception());
        }
        mainQueue->post([weak, holder, failure, operation = plan.generationID] {
            const auto alive = weak.lock();
            if (!alive) return;
            // Both ways commit what the holder contains. After a failure the reports are refreshed
            // second, so they are drawn up against the project with the partial results already in
            // it; the empty argument stands for the open project.
            if (failure) {
                // The run's journal stays open: it is reconciled and reported now.
                (**alive).finishFileOperation(*holder, failure, kOutputLabel);
                (**alive).refreshOperationRecovery(std::nullopt);
            } else {
                (**alive).finishOutput(*holder, operation);
            }
        });
    };
    runFileWork(std::move(job));
}

void FileOperations::finishOutput(const ProjectRecord& result, const platform::Uuid& operationID) {
    core_.environment().mainQueue->assertMainThread("FileOperations::finishOutput");
    const std::optional<ProjectRecord> committed = finishFileOperation(result, std::nullopt, kOutputLabel);
    // Without a commit the completion mark is not written, so the journal still tells of files the
    // project record may not know. Refreshing the reports brings that run before the user.
    if (!committed) {
        refreshOperationRecovery(core_.project());
        return;
    }
    // The order is commit, mark, remove. The mark is given the committed project, and the journal
    // is removed only after marking succeeded. If marking throws, the function returns with the
    // journal in place, the history kept and the run reported again.
    try {
        LocalOperationJournal::markOutputCompleted(outputServices(), operationID, *committed);
    } catch (...) {
        core_.setErrorMessage(std::string(kCompletionFailed) + "\n" + describeError(std::current_exception()));
        refreshOperationRecovery(committed);
        return;
    }
    LocalOperationJournal::removeCompletedOutput(outputServices(), operationID, committed->projectID);
    // Replaces the activity finishFileOperation set. The status text tells whether the portable
    // save made there reached the project folder; any other status means the records are saved
    // locally only.
    core_.setActivity(core_.saveStatus() == saveStatusText(SaveStatus::portableSaved) ? kOutputDone : kOutputLocalOnly);
}

void FileOperations::openSelectedInFinder() {
    core_.environment().mainQueue->assertMainThread("FileOperations::openSelectedInFinder");
    if (core_.externalConfigured()) {
        external_->revealExternalOutput();
        return;
    }
    if (!core_.project() || !core_.open().activeContext) return;
    try {
        // The stored path is relative and is resolved against the root of the active lease, so it
        // follows the folder the project is open from. If resolving or opening access throws,
        // nothing is revealed and the error is shown. Without a reveal runner the command ends
        // quietly.
        const auto folder = SafeProjectPath::resolve(core_.project()->selectedRelativePath,
                                                     core_.open().activeContext->lease()->root());
        core_.environment().persistence.access->context(folder, false);
        if (services_.runners.reveal) services_.runners.reveal(folder);
    } catch (...) {
        core_.setErrorMessage(describeError(std::current_exception()));
    }
}

}  // namespace selvarin
