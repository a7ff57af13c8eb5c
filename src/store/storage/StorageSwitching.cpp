/*
 * Switches the data folder with the open project's records, and imports records of the older
 * layout into the folder in use. An operation starts on the main thread, which copies the records
 * and sets the busy state, does its file work on the worker and posts the outcome back, where a
 * weak pointer is locked before a member is touched. A switch pauses saving until endBusy(); if it
 * meets a conflict, pause and busy state last through the question and the second worker step. The
 * import pauses nothing and clears the flag itself.
 */
#include "store/storage/StorageSwitching.h"

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "storage/backup/TransferServices.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/persistence/LocalViewResumeStore.h"
#include "storage/persistence/PersistenceService.h"
#include "storage/switching/LegacyRecordMigration.h"
#include "storage/switching/DataFolderSwitch.h"
#include "storage/switching/StorageConflict.h"
#include "store/core/StoreCore.h"
#include "store/images/ImageWork.h"
#include "store/inspection/InspectionReview.h"
#include "store/links/StoreLinks.h"
#include "store/opening/ProjectOpening.h"
#include "store/recovery/RecordRecovery.h"

#include <utility>

namespace selvarin {

namespace fs = std::filesystem;

// The open project's records as the switch takes them, by value.
struct StorageSwitching::Copies {
    std::optional<ProjectRecord> project;
    std::optional<ProjectExtensionRecord> extra;
    std::optional<ProjectV12Record> history;
    std::optional<LocalViewResume> view;

    // The result points into this object, with null for a record that is absent. The object must
    // therefore stay alive and in place, not moved from, for as long as the switch reads the
    // records.
    DataFolderSwitch::OpenRecords records() const {
        return {project ? &*project : nullptr, extra ? &*extra : nullptr, history ? &*history : nullptr,
                view ? &*view : nullptr};
    }
};

namespace {

std::string mappedText(const std::exception_ptr& error) { return describeError(StorageFailure::mapped(error)); }

// An exception pointer can be inspected only by throwing it again. Anything that is not a
// StorageFailure counts as no conflict and ends as an ordinary failure.
bool isConflict(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const StorageFailure& failure) {
        return failure.which() == StorageFailure::Case::conflict;
    } catch (...) {
        return false;
    }
}

}  // namespace

StorageSwitching::StorageSwitching(StoreCore& core, RecordTransferServices services, ProjectOpening& opening,
                                   RecordRecovery& recovery, ImageWork& images, InspectionReview& inspection)
    : core_(core),
      services_(std::move(services)),
      opening_(opening),
      recovery_(recovery),
      images_(images),
      inspection_(inspection),
      alive_(std::make_shared<StorageSwitching*>(this)) {
    const RecordTransferServices& given = services_;
    // With incomplete services both switch_ and worker_ stay null. The operations test worker_
    // alone: it is set last, so when it is there, the services and switch_ are there too.
    if (!given.complete()) return;
    switch_ = std::make_shared<DataFolderSwitch>(
        *given.storage, *given.files, *given.bookmarks,
        given.freeSpace ? given.freeSpace : ExternalStorage::FreeSpaceProbe(ExternalStorage::fileSystemFreeSpace));
    worker_ = given.worker ? given.worker : std::make_shared<QueueTransferWorker>();
}

StorageSwitching::~StorageSwitching() {
    // The order matters: once alive_ is gone, a step that finishes while the worker shuts down can
    // no longer lock its weak pointer. Those steps hold plain references to the storage, the files
    // and the main queue, which must outlive them.
    alive_.reset();   // answers still on their way are dropped
    worker_.reset();  // the store's own queue finishes the steps already queued
}

void StorageSwitching::refreshLocation() {
    // A call made while a refresh is on its way is dropped, not queued, so at most one is pending.
    if (!worker_ || state_.refreshing) return;
    core_.assign(state_.refreshing, true, StoreChange::storageMessage);
    // The references are taken on the main thread, so the worker step reads no member of this
    // object.
    ExternalStorage& storage = *services_.storage;
    platform::MainQueue& main = core_.mainQueue();
    const std::weak_ptr<StorageSwitching*> weak = alive_;
    worker_->run([&storage, &main, weak] {
        StorageSwitchingState::Location location;
        location.displayPath = storage.displayPath();
        location.configured = storage.configured();
        if (!location.configured) {
            location.status = kLocalStatus;
        } else {
            try {
                // A root that cannot be had or a failed write check becomes the status text shown
                // beside the path. It is not reported as an error message.
                ExternalStorage::checkWrite(storage.root(false, 0), 0);
                location.status = kActiveStatus;
            } catch (...) {
                location.status = mappedText(std::current_exception());
            }
        }
        main.post([weak, location = std::move(location)]() mutable {
            const auto alive = weak.lock();
            if (!alive) return;
            StorageSwitching& self = **alive;
            // The location is set before the flag is cleared, so whoever reacts to the end of the
            // refresh already finds the new location.
            self.core_.assign(self.state_.location, std::optional(std::move(location)), StoreChange::storageMessage);
            self.core_.assign(self.state_.refreshing, false, StoreChange::storageMessage);
        });
    });
}

void StorageSwitching::chooseExternalStorage() {
    core_.mainQueue().assertMainThread("StorageSwitching::chooseExternalStorage");
    // These tests only decide whether the panel is shown. setExternalStorage() makes them again,
    // because a save, an open or a file operation may begin before the user has chosen.
    if (core_.hasUnconfirmedSave() || core_.openRequest().isOpeningProject || core_.isFileOperationRunning()) return;
    StorageSwitchDialogs* dialogs = dialogs_;
    if (!dialogs || !worker_) return;
    const std::weak_ptr<StorageSwitching*> weak = alive_;
    dialogs->chooseDataFolder(DataFolderPanel{kPanelMessage, kPanelPrompt},
                              [weak](std::optional<fs::path> folder) {
                                  const auto alive = weak.lock();
                                  if (!alive || !folder) return;
                                  (**alive).setExternalStorage(*folder, false);
                              });
}

void StorageSwitching::setExternalStorage(const fs::path& folder, bool testOnly) {
    core_.mainQueue().assertMainThread("StorageSwitching::setExternalStorage");
    if (!worker_) return;
    if (core_.hasUnconfirmedSave() || core_.openRequest().isOpeningProject || core_.isFileOperationRunning()) return;
    const bool projectOpen = core_.project().has_value();
    if (projectOpen) {
        // A waiting inspection draft is written now, so no edit is lost to the switch.
        const platform::WorkItemHandle& draft = core_.save().draftSaveWork;
        // The draft is written here only if cancel() returns true, so one that was already
        // cancelled is not written a second time.
        if (draft && !draft->isCancelled() && draft->cancel()) inspection_.saveInspectionDraft();
        // Leaving here needs no undoing: the save pause, the busy flag and the cancelled image
        // work all come further down.
        if (!core_.persistLocalViewResume()) return;
    }
    core_.links().outputLink().cancelOutputPreparation(true);
    images_.cancelImagePreparation();
    core_.renewOpenToken();

    // Copied after the draft and the view position were saved, so that what those saves changed is
    // included. The view is left empty here because the worker reads it back from storage.
    Copies copies{core_.project(), core_.open().extensionRecord, core_.open().v12Record, std::nullopt};
    // This pause is lifted by endBusy(), so each way a switch can end has to reach that call, or
    // portable saving stays paused.
    core_.pausePortableSave(savePause_);
    core_.setStorageBusy(true);
    recovery_.setStorageMessage(kSwitching);
    runSwitch(folder, std::move(copies), testOnly);
}

void StorageSwitching::runSwitch(const fs::path& folder, Copies copies, bool testOnly) {
    // Persistence, checkpoint and switcher are copied into the step, so the worker does not read
    // this object's members from another thread.
    const PersistenceService::Services persistence = core_.environment().persistence;
    const AtomicRecordCheckpointHook checkpoint = checkpoint_;
    const std::shared_ptr<DataFolderSwitch> switcher = switch_;
    platform::MainQueue& main = core_.mainQueue();
    const std::weak_ptr<StorageSwitching*> weak = alive_;
    worker_->run([switcher, &main, weak, persistence, checkpoint, folder, testOnly,
                  copies = std::move(copies)]() mutable {
        std::exception_ptr error;
        try {
            // The view position saved a moment ago, read back from the place it went to.
            if (copies.project) copies.view = LocalViewResumeStore(persistence).load(*copies.project);
            // The pointers from records() refer to the copies inside this lambda. These stay put
            // until select() has returned and are moved on to the main thread only afterwards, so
            // that a conflict can use the same records.
            switcher->select(folder, copies.records(), testOnly, checkpoint);
        } catch (...) {
            error = std::current_exception();
        }
        main.post([weak, error, folder, testOnly, copies = std::move(copies)]() mutable {
            const auto alive = weak.lock();
            if (!alive) return;
            StorageSwitching& self = **alive;
            if (!error) {
                self.recovery_.setStorageMessage(kSwitched);
                self.core_.setProjectSaveStatus(SaveStatus::externalSaved);
                self.endBusy(true, true);  // the records live in the external data folder now
                self.refreshLocation();
                return;
            }
            // The busy flag and the save pause stay in force here on purpose: the switch is not
            // over, and resolveStorageConflict() ends them on each of its outcomes.
            if (isConflict(error)) {
                self.resolveStorageConflict(folder, std::move(copies.project), std::move(copies.extra),
                                            std::move(copies.history), std::move(copies.view), testOnly);
                return;
            }
            const std::string text = mappedText(error);
            self.recovery_.setStorageMessage(text);
            self.core_.setErrorMessage(text);
            self.core_.setProjectSaveStatus(SaveStatus::storageSwitchFailed);
            // Image work is started again after a failure too, because setExternalStorage()
            // cancelled it before the switch began.
            self.endBusy(true);
            self.refreshLocation();
        });
    });
}

// Runs in up to three steps: the worker gains access and sums up what the folder holds, the main
// thread asks the question, and the worker saves both only after a yes. The busy state of the
// failed switch is expected to be in force, and each answer ends it.
void StorageSwitching::resolveStorageConflict(const fs::path& folder, std::optional<ProjectRecord> project,
                                              std::optional<ProjectExtensionRecord> extra,
                                              std::optional<ProjectV12Record> history,
                                              std::optional<LocalViewResume> view, bool testOnly) {
    core_.mainQueue().assertMainThread("StorageSwitching::resolveStorageConflict");
    if (!worker_) return;
    const RecordTransferServices& services = services_;
    ExternalStorage& storage = *services.storage;
    platform::FileSystem& files = *services.files;
    const platform::BookmarkService& bookmarks = *services.bookmarks;
    const std::shared_ptr<DataFolderSwitch> switcher = switch_;
    platform::MainQueue& main = core_.mainQueue();
    const std::weak_ptr<StorageSwitching*> weak = alive_;
    // Shared so that the steps and the answer callback, which has to be copyable, use one set of
    // records. The object does not move, so pointers from records() stay valid while both sides
    // are being saved.
    auto copies = std::make_shared<Copies>(Copies{std::move(project), std::move(extra), std::move(history),
                                                  std::move(view)});

    // Off the main thread: access to the folder, and what it holds of the project.
    worker_->run([&storage, &files, &bookmarks, &main, switcher, weak, folder, testOnly, copies] {
        std::exception_ptr refused;
        std::shared_ptr<ProjectAccessLease> lease;
        std::string destination;
        // A test-only run does not start access and makes its lease with false. Otherwise the
        // lease is made only after startAccess() has succeeded, and a refusal is carried to the
        // main thread as an error.
        if (testOnly) {
            lease = ProjectAccessLease::make(folder, false);
        } else if (bookmarks.startAccess(folder)) {
            lease = ProjectAccessLease::make(folder, true);
        } else {
            refused = std::make_exception_ptr(AccessFailure::authorization());
        }
        if (!refused) {
            destination = StorageConflictSummary::destination(files, folder,
                                                              copies->project ? &*copies->project : nullptr);
        }
        main.post([&storage, &files, &main, switcher, weak, folder, testOnly, copies, refused, lease, destination] {
            const auto alive = weak.lock();
            if (!alive) return;
            StorageSwitching& self = **alive;
            if (refused) return self.fail(refused);
            StorageSwitchDialogs* dialogs = self.dialogs_;
            const StorageConflictQuestion question{
                StorageConflict::kMessage,
                StorageConflict::informativeText(copies->project ? &*copies->project : nullptr, destination),
                StorageConflict::kKeepBoth, StorageConflict::kKeepPrevious};
            // The callback holds the lease, so access to the folder lasts while the question waits
            // for its answer, however long that takes.
            auto answered = [&storage, &files, &main, switcher, weak, folder, testOnly, copies, lease](bool keepBoth) {
                const auto answerer = weak.lock();
                if (!answerer) return;
                StorageSwitching& store = **answerer;
                // Keeping the previous records writes nothing, so only the pause and the busy
                // state are ended. The data folder has not changed, and the location needs no
                // refresh.
                if (!keepBoth) {
                    store.recovery_.setStorageMessage(kConflictCancelled);
                    store.endBusy(true);
                    return;
                }
                // Nothing may have changed while the question was up.
                if (store.core_.project() != copies->project || store.core_.hasUnconfirmedSave()) {
                    // Going through fail() ends the busy state and the pause, as a write error
                    // does. The second worker step has not been queued, so nothing of the
                    // keep-both save has been written.
                    return store.fail(std::make_exception_ptr(StorageFailure::interrupted()));
                }
                store.recovery_.setStorageMessage(kSavingBoth);
                const AtomicRecordCheckpointHook checkpoint = store.checkpoint_;
                store.worker_->run([&storage, &files, &main, switcher, weak, folder, testOnly, copies, lease,
                                    checkpoint] {
                    std::exception_ptr error;
                    fs::path saved;
                    try {
                        saved = StorageConflict::saveBoth(storage, *switcher, files, folder, copies->records(),
                                                          testOnly, checkpoint);
                    } catch (...) {
                        error = std::current_exception();
                    }
                    // The lease goes along once more, so access lasts at least until the outcome
                    // has been applied.
                    main.post([weak, error, saved, lease] {
                        const auto last = weak.lock();
                        if (!last) return;
                        StorageSwitching& done = **last;
                        if (error) return done.fail(error);
                        done.recovery_.setStorageMessage(kSavedBothPrefix + saved.string() + kSavedBothSuffix);
                        done.core_.setProjectSaveStatus(SaveStatus::keptBothRecords);
                        // The second argument is true, as after a switch without conflict, because
                        // here too the records have gone into the chosen folder.
                        done.endBusy(true, true);
                        done.refreshLocation();
                    });
                });
            };
            // Without a window to ask, the previous records are kept, exactly as if the user had
            // chosen that answer.
            if (!dialogs) return answered(false);
            dialogs->askStorageConflict(question, std::move(answered));
        });
    });
}

// The common end of a conflict that could not be resolved: access refused, the project changed
// during the question, or the save of both failed. Both messages get the same text, and image work
// starts again.
void StorageSwitching::fail(const std::exception_ptr& error) {
    const std::string text = kSaveBothFailed + mappedText(error);
    recovery_.setStorageMessage(text);
    core_.setErrorMessage(text);
    endBusy(true);
    refreshLocation();
}

void StorageSwitching::acceptStorageMigration(const StorageMigrationOffer& offer) {
    core_.mainQueue().assertMainThread("StorageSwitching::acceptStorageMigration");
    if (!worker_ || core_.isFileOperationRunning()) return;
    // Copied first, because `offer` may be the one held by the opening, which the next line drops.
    const StorageMigrationOffer taken = offer;
    opening_.dismissStorageMigrationOffer();
    // Portable saving is not paused here, so the outcome clears the running flag directly.
    // endBusy() would resume a pause that was never made.
    core_.setStorageBusy(true);
    recovery_.setStorageMessage(kMigrating);

    ExternalStorage& storage = *services_.storage;
    platform::FileSystem& files = *services_.files;
    const PersistenceService::Services persistence = core_.environment().persistence;
    platform::MainQueue& main = core_.mainQueue();
    const std::weak_ptr<StorageSwitching*> weak = alive_;
    worker_->run([&storage, &files, &main, weak, persistence, taken] {
        std::exception_ptr error;
        try {
            // The view position is read from the older layout before the import and handed to it,
            // so the import can bring it along with the records.
            const std::optional<LocalViewResume> view = LocalViewResumeStore(persistence).legacyLoad(taken.project);
            PersistenceService service(persistence);
            LegacyRecordMigration::migrate({service, storage, files, storage.internalSupport()},
                                           {taken.project, taken.extra, taken.history, taken.root}, view);
        } catch (...) {
            error = std::current_exception();
        }
        main.post([weak, error, taken] {
            const auto alive = weak.lock();
            if (!alive) return;
            StorageSwitching& self = **alive;
            // Cleared before the folder is opened again, so the open does not meet the flag of the
            // import itself.
            self.core_.setFileOperationRunning(false);
            if (error) {
                const std::string text = mappedText(error);
                self.recovery_.setStorageMessage(text);
                self.core_.setErrorMessage(text);
                self.core_.setProjectSaveStatus(SaveStatus::legacyImportFailed);
                // The offer was dismissed at the start, so after a failure the folder has to be
                // opened again before it can be made once more.
                return;
            }
            self.recovery_.setStorageMessage(kMigrated);
            self.opening_.open(taken.root, taken.context, false);
        });
    });
}

// Ends what setExternalStorage() began, on success, failure and cancellation alike: first the
// running flag, then the save pause, last the image work. `recordsMoved` is true only where the
// records were written to the chosen folder.
void StorageSwitching::endBusy(bool restartImageWork, bool recordsMoved) {
    core_.setFileOperationRunning(false);
    core_.resumePortableSave(savePause_, recordsMoved);
    // The parameter hides the method of the same name, so the call needs `this->`.
    if (restartImageWork) this->restartImageWork();
}

void StorageSwitching::restartImageWork() {
    // A switch can also run with no project open, and then there is no image work to take up
    // again.
    if (!core_.project()) return;
    images_.prefetchWorkflowPage();
    images_.startComparisonPreparation();
}

}  // namespace selvarin
