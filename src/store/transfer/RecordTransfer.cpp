/*
 * Builds the two action objects that carry out record transfers and answers what they ask of the
 * store. The constructor builds both or, without complete services or a clock, neither, and then
 * each public transfer call ends in a refusal message. Once built, the calls are handed to these
 * objects, which come back through the TransferHost overrides to read the open project and to
 * report messages, the busy flag and progress. The overrides pass most of this on to the core,
 * opening and recovery slices; the progress is kept here.
 */
#include "store/transfer/RecordTransfer.h"

#include "storage/backup/DataFolderAdoption.h"
#include "storage/backup/TransferTexts.h"
#include "storage/failures/StorageFailure.h"
#include "store/core/StoreCore.h"
#include "store/decisions/StagedDecisions.h"
#include "store/display/LoupeDisplay.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"
#include "store/links/StoreLinks.h"
#include "store/recovery/RecordRecovery.h"

#include <utility>

namespace selvarin {

// Without a window nothing is chosen and nothing confirmed.
class RecordTransfer::NoDialogs final : public TransferDialogs {
public:
    void chooseLocation(const LocationPanel& /*panel*/,
                        std::function<void(std::optional<std::filesystem::path>)> chosen) override {
        // The answer is given before this call returns, so the caller's callback runs inside its
        // own call.
        chosen(std::nullopt);
    }
    void confirm(const ConfirmationAlert& /*alert*/, std::function<void(bool)> answered) override { answered(false); }
};

RecordTransfer::RecordTransfer(StoreCore& core, const RecordTransferServices& given, ProjectOpening& opening,
                               RecordRecovery& recovery, ReviewNavigation& navigation, StagedDecisions& staged,
                               LoupeDisplay& loupe)
    : core_(core),
      opening_(opening),
      recovery_(recovery),
      navigation_(navigation),
      staged_(staged),
      loupe_(loupe) {
    const auto& now = core_.environment().now;
    // Returning here leaves worker_, catalog_ and actions_ empty, which is what available() and
    // the refusals below test.
    if (!given.complete() || !now) return;
    TransferDialogs* dialogs = given.dialogs;
    if (!dialogs) {
        ownDialogs_ = std::make_unique<NoDialogs>();
        dialogs = ownDialogs_.get();
    }
    CatalogAdoption* adoption = given.adoption;
    if (!adoption) {
        ownAdoption_ = std::make_unique<DataFolderAdoption>(
            *given.storage, *given.files, *given.bookmarks,
            given.freeSpace ? given.freeSpace : ExternalStorage::FreeSpaceProbe(ExternalStorage::fileSystemFreeSpace));
        adoption = ownAdoption_.get();
    }
    // Set before `services`, which is built from the object worker_ points to.
    worker_ = given.worker ? given.worker : std::make_shared<QueueTransferWorker>();
    TransferServices services{*given.files, *given.storage, *given.preferences, *given.bookmarks,
                              core_.mainQueue(), *worker_, now};
    if (given.freeSpace) services.freeSpace = given.freeSpace;
    // The base is private, so the conversion to TransferHost works only inside this class; emplace
    // could not make it from *this.
    TransferHost& host = *this;
    // Comes before actions_, which is given *catalog_.
    catalog_.emplace(services, host, *dialogs, *adoption);
    actions_.emplace(services, host, *dialogs, *catalog_);
}

RecordTransfer::~RecordTransfer() {
    // Goes before catalog_, because it was built with a reference to it.
    actions_.reset();
    catalog_.reset();
    worker_.reset();  // the store's own queue finishes the steps already queued
}

// Collects a fresh snapshot on each call and keeps nothing, so a caller that waits must ask again
// before acting on it.
TransferConditions RecordTransfer::conditions() const {
    const StoreLinks& links = core_.links();
    TransferConditions c;
    c.hasUnconfirmedSave = core_.hasUnconfirmedSave();
    c.startupRestorePending = opening_.startupRestorePending();
    c.isOpeningProject = core_.openRequest().isOpeningProject;
    c.isFileOperationRunning = core_.isFileOperationRunning();
    c.faceReviewBusy = links.faceReview().isFaceReviewBusy();
    c.hasFaceCullProposal = links.faceReview().hasFaceCullProposal();
    c.isPreparingOutput = links.outputLink().isPreparingOutput();
    c.hasOutputPlan = links.outputLink().hasOutputPlan();
    c.showingFinishCheck = navigation_.state().showingFinishCheck;
    c.hasLiveExposureChange = loupe_.liveLoupe().exposure().has_value();
    c.hasDraftUndo = !staged_.state().explicitDraftUndo.empty();
    c.hasExplicitDecisions = core_.hasExplicitDecisions();
    // The workflow is asked for only with a project open; without one this is false.
    c.singletonReview = core_.project() && core_.workflowInForce().singletonReview;
    c.hasStorageMigrationOffer = opening_.state().storageMigrationOffer.has_value();
    c.hasCatalogRecoveryOffer = recovery_.state().catalogRecoveryOffer.has_value();
    return c;
}

bool RecordTransfer::canTransferSavedRecords() const {
    // The qualified name picks the free function that judges the conditions; unqualified, the
    // member of the same name would hide it.
    return available() && selvarin::canTransferSavedRecords(conditions());
}

void RecordTransfer::exportStateBackup() {
    if (!actions_) return setErrorMessage(TransferTexts::kExportRefused);
    actions_->exportStateBackup();
}

void RecordTransfer::importStateBackup() {
    if (!actions_) return setErrorMessage(TransferTexts::kStateImportRefused);
    actions_->importStateBackup();
}

void RecordTransfer::importLegacyProjects() {
    if (!actions_) return setErrorMessage(TransferTexts::kLegacyImportRefused);
    actions_->importLegacyProjects();
}

void RecordTransfer::importLegacyRecents() {
    if (!actions_) return setErrorMessage(TransferTexts::kLegacyRecentsBusy);
    actions_->importLegacyRecents();
}

void RecordTransfer::exportExternalCatalogBackup(const std::filesystem::path& to) {
    // Testing catalog_ here is equal to testing actions_, since the constructor fills both or
    // neither.
    if (!catalog_) return setErrorMessage(TransferTexts::kExportRefused);
    catalog_->exportExternalCatalogBackup(to);
}

void RecordTransfer::importExternalCatalogBackup(const std::filesystem::path& package) {
    if (!catalog_) return setErrorMessage(TransferTexts::kCatalogImportRefused);
    catalog_->importExternalCatalogBackup(package);
}

// --- TransferHost -------------------------------------------------------------------

bool RecordTransfer::hasOpenProject() const { return core_.project().has_value(); }

bool RecordTransfer::isOpeningProject() const { return core_.openRequest().isOpeningProject; }

bool RecordTransfer::isFileOperationRunning() const { return core_.isFileOperationRunning(); }

std::optional<std::filesystem::path> RecordTransfer::openProjectFolder() const {
    const auto& context = core_.open().activeContext;
    // Both are needed: a context left without a project, or a project without a context, gives no
    // folder.
    if (!core_.project() || !context) return std::nullopt;
    return context->root();
}

std::vector<RecentProjectEntry> RecordTransfer::recentProjects() const { return opening_.state().recentProjects; }

void RecordTransfer::setRecentProjects(std::vector<RecentProjectEntry> entries) {
    opening_.setRecentProjects(std::move(entries));
}

void RecordTransfer::setErrorMessage(std::string message) { core_.setErrorMessage(std::move(message)); }

void RecordTransfer::setActivity(std::string text) { core_.setActivity(std::move(text)); }

void RecordTransfer::setStorageMessage(std::string text) { recovery_.setStorageMessage(std::move(text)); }

void RecordTransfer::setFileOperationRunning(bool running) {
    // Taking the flag stops the scheduled save of the open project's folder;
    // a save that was still waiting is scheduled again once the transfer ends.
    if (running) core_.pausePortableSave(savePause_);
    // The pause comes before the flag is raised and the resume after it is lowered, so the waiting
    // save is scheduled again only once the core is no longer marked busy. savePause_ carries the
    // pause from the first call to the second.
    core_.setFileOperationRunning(running);
    if (!running) core_.resumePortableSave(savePause_);
}

void RecordTransfer::setTransferProgress(std::optional<StateMigration::Progress> progress) {
    // An empty value clears the progress, as when no step is reporting.
    core_.assign(state_.progress, progress, StoreChange::recordTransfer);
}

}  // namespace selvarin
