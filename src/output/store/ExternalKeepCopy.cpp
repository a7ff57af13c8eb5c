// The external keep-copy's store operations: the refusals, the destination
// panel and its checks against the preparation, the background run and its
// progress, and the run's end through the commit path and the journal's
// completion.
#include "output/store/ExternalKeepCopy.h"

#include "output/store/FileOperations.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/PosixFileSystem.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/locations/ExternalStorage.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"

namespace selvarin {

namespace {

std::string unconfirmedText() { return StorageFailure::messageFor(StorageFailure::Case::unconfirmed); }

}  // namespace

// Points at the core's own project rather than a copy, so fetch it again after anything that may
// replace the project, a commit included.
const ProjectRecord* ExternalKeepCopy::Host::openProject() const {
    return core_.project() ? &*core_.project() : nullptr;
}

// The record handed over with the merged project is the one open at the moment of the commit, not
// one remembered from the start of the run.
bool ExternalKeepCopy::Host::commitProject(const ProjectRecord& merged) {
    return core_.commitProjectDomainMutation(merged, core_.open().v12Record, std::nullopt, std::nullopt);
}

bool ExternalKeepCopy::Host::externalConfigured() const { return core_.externalConfigured(); }

// The shared pointer's only owner is this part, so weak copies held by panels and jobs expire with
// it. Copying the part is ruled out, which keeps the stored address right for as long as it can be
// reached.
ExternalKeepCopy::ExternalKeepCopy(StoreCore& core, FileOperations& operations)
    : core_(core), operations_(operations), alive_(std::make_shared<ExternalKeepCopy*>(this)) {}

// Built anew for each use from the environment and the operations' services. The file calls and
// the free-space probe have fallbacks, but folder access has none, so its absence makes the whole
// result empty and callers must check for that.
std::optional<ExternalCopyServices> ExternalKeepCopy::services() const {
    const StoreCoreEnvironment& environment = core_.environment();
    const FileOperations::Services& given = operations_.services();
    if (!given.folderAccess) return std::nullopt;
    ExternalCopyServices services;
    services.files = environment.persistence.files ? environment.persistence.files : &platform::realFileSystem();
    // A borrowed pointer: whoever uses the result beyond this call, as the background job does,
    // must also hold the environment's persistence services.
    services.locations = environment.persistence.locations.get();
    services.folders = *given.folderAccess;
    services.freeSpace = given.runners.availableSpace
                             ? given.runners.availableSpace
                             : ExternalStorage::FreeSpaceProbe(ExternalStorage::fileSystemFreeSpace);
    services.now = environment.now;
    return services;
}

void ExternalKeepCopy::setStatus(std::string text) {
    core_.assign(state_.externalCopyStatus, std::move(text), StoreChange::fileOperation);
}

void ExternalKeepCopy::setRecords(ExternalCopyRecords records) {
    core_.assign(state_.records, std::move(records), StoreChange::fileOperation);
}

// The two go together, because a journal left behind would turn the next new copy into the
// resumption of an old one. Neither is published, so no change is announced here.
void ExternalKeepCopy::forgetDestination() {
    state_.externalCopyDestination.reset();
    state_.externalCopyResume.reset();
}

std::optional<std::string> ExternalKeepCopy::resumeRefusal() const { return operations_.outputPreparationRefusal(); }

void ExternalKeepCopy::refreshExternalCopies() {
    core_.environment().mainQueue->assertMainThread("ExternalKeepCopy::refreshExternalCopies");
    // Works on a copy and publishes it once at the end, so observers don't see a half-updated
    // list.
    ExternalCopyRecords records = state_.records;
    const auto services = this->services();
    std::optional<std::string> error;
    if (services) {
        error = ExternalCopyRun::refresh(records, host_, ExternalCopyService(*services));
    } else {
        // Without folder access there is no data folder to read journals from.
        const ProjectRecord* project = host_.openProject();
        records.pending.clear();
        // Has to run before the project's id is overwritten below: the old id tells whether the
        // last path belongs to the open project. The path survives only when both ids agree; with
        // no project open it is cleared.
        if (!project || records.projectID != project->projectID) records.lastPath.clear();
        records.projectID = project ? std::optional(project->projectID) : std::nullopt;
    }
    // Published even when the refresh reported an error, so the lists show what it left in the
    // records; the error message follows.
    setRecords(std::move(records));
    if (error) core_.setErrorMessage(*error);
}

// Both refusals go to the error message and leave any earlier plan and destination alone, since
// the preparation has not begun by then.
void ExternalKeepCopy::prepareExternalOutput(const std::optional<ExternalCopyJournal>& resuming) {
    core_.environment().mainQueue->assertMainThread("ExternalKeepCopy::prepareExternalOutput");
    if (core_.hasUnconfirmedSave()) {
        core_.setErrorMessage(unconfirmedText());
        return;
    }
    if (core_.isBundledSample()) {
        core_.setErrorMessage(ExternalCopyRun::kSampleRefusal);
        return;
    }
    operations_.beginOutputPreparation(true, resuming);
}

void ExternalKeepCopy::presentExternalOutputDestination(const OutputPlan& plan, const ProjectRecord& project,
                                                        const std::optional<ExternalCopyJournal>& journal,
                                                        const std::shared_ptr<OutputPreparationCancellation>& token,
                                                        const std::shared_ptr<ActiveProjectContext>& context,
                                                        const platform::Uuid& generation) {
    core_.environment().mainQueue->assertMainThread("ExternalKeepCopy::presentExternalOutputDestination");
    const std::string message = journal ? ExternalCopyRun::kChooseAgainMessage : ExternalCopyRun::kChooseMessage;
    // A resumed copy opens the panel at its journal's destination; a new one gives no starting
    // folder.
    const std::optional<std::filesystem::path> start =
        journal ? std::optional<std::filesystem::path>(journal->destinationPath) : std::nullopt;
    // The panel's answer may come after this part is gone, so the completion holds it weakly and
    // carries its own copies of the plan, project and journal.
    const std::weak_ptr<ExternalKeepCopy*> weak = alive_;
    core_.links().input().chooseFolder(
        message, start, [weak, plan, project, journal, token, context, generation](
                            std::optional<std::filesystem::path> chosen) {
            const auto alive = weak.lock();
            if (!alive) return;
            ExternalKeepCopy& self = **alive;
            FileOperations& operations = self.operations_;
            // The project or the preparation may have changed while the panel was open. A stale
            // answer cancels the preparation only if its own token is still the current one: if
            // preparation B has replaced A, A's answer finds B's token and leaves B running.
            if (!operations.outputPreparationMatches(token, project, context, generation, true)) {
                if (operations.state_.outputPreparationCancellation == token) operations.cancelOutputPreparation(false);
                return;
            }
            // The preparation ends here whatever the panel's answer was, so closing the panel
            // without a choice also releases it, with no message.
            operations.state_.outputPreparationCancellation.reset();
            if (!chosen) return;
            const auto services = self.services();
            std::shared_ptr<const ExternalCopyDestination> destination;
            try {
                // Thrown inside the try so that missing folder access is reported through the same
                // mapping as a rejected destination.
                if (!services) throw AccessFailure::authorization();
                destination = ExternalCopyRun::chosenDestination(*chosen, project, journal ? &*journal : nullptr,
                                                                 *services);
            } catch (...) {
                self.core_.setErrorMessage(ExternalCopyRun::mappedMessage(std::current_exception()));
                return;
            }
            // Destination and journal are stored before the plan is published: the plan is what
            // asks for confirmation, and a confirmed run needs the destination already in place.
            self.state_.externalCopyDestination = std::move(destination);
            self.state_.externalCopyResume = journal;
            self.core_.assign(operations.state_.outputPlan, plan, StoreChange::fileOperation);
        });
}

void ExternalKeepCopy::executeExternalOutput() {
    core_.environment().mainQueue->assertMainThread("ExternalKeepCopy::executeExternalOutput");
    if (core_.hasUnconfirmedSave()) {
        core_.setErrorMessage(unconfirmedText());
        return;
    }
    // Each refusal says why in the status line; the plan waiting for confirmation stays.
    const char* refusal = nullptr;
    // The first match wins, so the sample project is named as the reason even while another file
    // operation is running.
    if (core_.isBundledSample()) {
        refusal = ExternalCopyRun::kSampleRefusal;
    } else if (core_.isFileOperationRunning()) {
        refusal = ExternalCopyRun::kBusyRefusal;
    } else if (!core_.project()) {
        refusal = ExternalCopyRun::kNoProjectRefusal;
    } else if (!operations_.state_.outputPlan || !state_.externalCopyDestination) {
        refusal = ExternalCopyRun::kNoPlanRefusal;
    }
    if (refusal) {
        core_.setActivity(refusal);
        return;
    }
    // Checked before the plan is taken, so a failure here leaves the plan, destination and journal
    // as they were.
    const auto services = this->services();
    if (!services) {
        core_.setErrorMessage(kNoFolderAccess);
        return;
    }
    // Copied first and then cleared, so confirming a second time finds no plan and is refused
    // instead of starting another run.
    const OutputPlan plan = *operations_.state_.outputPlan;
    core_.assign(operations_.state_.outputPlan, std::nullopt, StoreChange::fileOperation);
    std::optional<ExternalCopyJournal> resume = std::move(state_.externalCopyResume);
    // Moving from an optional leaves it engaged with a moved-from journal; the reset is what makes
    // it empty.
    state_.externalCopyResume.reset();
    auto cancellation = std::make_shared<ExternalCopyCancellation>();
    state_.externalCopyCancellation = cancellation;
    core_.setStorageBusy(true);  // the pending portable and draft saves stop
    setStatus(ExternalCopyRun::kRunning);

    const ProjectRecord project = *core_.project();
    const std::shared_ptr<const ExternalCopyDestination> destination = state_.externalCopyDestination;
    // The run's services hold a plain pointer to the data locations owned by these persistence
    // services, so the job carries its own copy of them.
    const auto keep = core_.environment().persistence;  // the services stay alive for the job
    const ExternalCopyServices runServices = *services;
    platform::MainQueue* mainQueue = core_.environment().mainQueue;
    const std::weak_ptr<ExternalKeepCopy*> weak = alive_;
    // Captures by value and uses no member of this part off the main thread. The stop flag is
    // shared on purpose, since cancelling has to reach the running job; progress and outcome
    // return through posts to the main queue.
    platform::Work job = [=] {
        (void)keep;
        const ExternalCopyService service(runServices);
        const auto progress = [mainQueue, weak, cancellation](std::int64_t finished, std::int64_t total) {
            mainQueue->post([weak, cancellation, finished, total] {
                const auto alive = weak.lock();
                if (!alive) return;
                ExternalKeepCopy& self = **alive;
                // A late report of a run that has ended, or of another run, is dropped.
                if (self.state_.externalCopyCancellation != cancellation || !self.core_.isFileOperationRunning())
                    return;
                self.setStatus(ExternalCopyRun::progressText(finished, total));
            });
        };
        ExternalCopyOutcome outcome =
            ExternalCopyRun::work(service, plan, project, resume, *destination, cancellation, progress);
        mainQueue->post([weak, outcome = std::move(outcome)] {
            const auto alive = weak.lock();
            if (!alive) return;
            (**alive).finishExternalOutput(outcome);
        });
    };
    operations_.runFileWork(std::move(job));
}

void ExternalKeepCopy::cancelExternalOutput() {
    core_.environment().mainQueue->assertMainThread("ExternalKeepCopy::cancelExternalOutput");
    // Only raises the flag. The flag object stays in the state until the run's end arrives, so
    // calling this again is harmless and without a run it does nothing.
    if (state_.externalCopyCancellation) state_.externalCopyCancellation->cancel();
}

void ExternalKeepCopy::finishExternalOutput(const ExternalCopyOutcome& outcome) {
    core_.environment().mainQueue->assertMainThread("ExternalKeepCopy::finishExternalOutput");
    // Running flag and stop flag are cleared before anything that can return early, so a new run
    // is not held up by this one. It also makes progress reports that arrive later fail their
    // check.
    core_.setFileOperationRunning(false);
    core_.assign(state_.externalCopyCancellation, nullptr, StoreChange::fileOperation);
    const auto services = this->services();
    if (!services) return;
    // The run's end updates this copy, which is then published in one go together with whatever
    // the commit through the host led to.
    ExternalCopyRecords records = state_.records;
    const ExternalCopyReport report = ExternalCopyRun::finish(outcome, host_, ExternalCopyService(*services), records);
    setRecords(std::move(records));
    // An absent status or error leaves the text shown so far in place.
    if (report.status) setStatus(*report.status);
    if (report.errorMessage) core_.setErrorMessage(*report.errorMessage);
}

void ExternalKeepCopy::revealExternalOutput() {
    core_.environment().mainQueue->assertMainThread("ExternalKeepCopy::revealExternalOutput");
    const std::optional<std::filesystem::path> start =
        state_.records.lastPath.empty() ? std::nullopt : std::optional<std::filesystem::path>(state_.records.lastPath);
    const std::weak_ptr<ExternalKeepCopy*> weak = alive_;
    core_.links().input().chooseFolder(ExternalCopyRun::kRevealMessage, start,
                                       [weak](std::optional<std::filesystem::path> chosen) {
        const auto alive = weak.lock();
        if (!alive || !chosen) return;
        ExternalKeepCopy& self = **alive;
        // The project may have been closed while the panel was open. The folder is checked against
        // the project open now, not the one open when the panel appeared.
        if (!self.core_.project()) return;
        const auto services = self.services();
        if (!services) {
            self.core_.setErrorMessage(kNoFolderAccess);
            return;
        }
        try {
            const auto destination = ExternalCopyDestination::open(*chosen, *self.core_.project(), false, *services);
            const auto& reveal = self.operations_.services().runners.reveal;
            // Without a reveal function the folder is still opened and checked, so a wrong choice
            // is reported, but nothing is shown.
            if (reveal) reveal(destination->root());
        } catch (...) {
            self.core_.setErrorMessage(describeError(std::current_exception()));
        }
    });
}

}  // namespace selvarin
