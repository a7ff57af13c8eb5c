#include "store/core/StoreCore.h"

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "storage/failures/StorageFailure.h"
#include "storage/persistence/LocalViewResumeWriter.h"
#include "storage/persistence/PersistenceService.h"
#include "store/core/PortableSavePause.h"

#include <utility>

namespace selvarin {

void StoreCore::savePortable(std::optional<std::int64_t> expectedRevision) {
    environment_.mainQueue->assertMainThread("StoreCore::savePortable");
    if (!project_ || hasUnconfirmedSave()) return;
    try {
        if (viewWriter_) viewWriter_->flush();
        persistence_->savePortable(*project_, open_.extensionRecord, open_.v12Record, expectedRevision);
    } catch (...) {
        const auto error = std::current_exception();
        // A step after the install failed: the folder holds this revision now.
        if (persistence_->installedPortableRevision() == project_->revision)
            save_.lastPortableRevision = project_->revision;
        noteUnconfirmedSave(error, project_->projectID);
        setErrorMessage(StorageFailure::userText(error, externalConfigured()));
        setProjectSaveStatus(SaveStatus::portableFailed);
        return;
    }
    save_.lastPortableRevision = project_->revision;
    setProjectSaveStatus(externalConfigured() ? SaveStatus::externalSaved : SaveStatus::portableSaved);
}

bool StoreCore::canSchedulePortableSave() {
    return !hasUnconfirmedSave() && !externalConfigured() && project_ && save_.lastPortableRevision;
}

void StoreCore::schedulePortableSave() {
    environment_.mainQueue->assertMainThread("StoreCore::schedulePortableSave");
    if (!canSchedulePortableSave()) return;
    if (save_.saveWork) save_.saveWork->cancel();

    const std::weak_ptr<StoreCore*> weak = alive_;
    const platform::Uuid token = openRequest_.scanRequest;
    const platform::Uuid projectID = project_->projectID;
    const std::optional<std::int64_t> expected = save_.lastPortableRevision;
    save_.saveWork = environment_.mainQueue->postAfter(kPortableSaveDelay, [weak, token, projectID, expected] {
        const auto alive = weak.lock();
        if (!alive) return;
        StoreCore& store = **alive;
        if (!store.project_ || store.project_->projectID != projectID) return;
        if (store.openRequest_.scanRequest != token) return;
        if (store.save_.lastPortableRevision != expected) return;
        store.savePortable(expected);
    });
}

void StoreCore::pausePortableSave(PortableSavePause& pause) {
    environment_.mainQueue->assertMainThread("StoreCore::pausePortableSave");
    // A save that never ran, whether still scheduled or stopped before, waits:
    // the records are written again once the runs end rather than left behind.
    if (save_.saveWork && save_.saveWork->cancel()) save_.saveWaitedForPauses = true;
    if (pause.holding()) return;
    pause.id_ = ++save_.lastSavePause;
    save_.savePauses.insert(pause.id_);
}

void StoreCore::resumePortableSave(PortableSavePause& pause, bool recordsMoved) {
    environment_.mainQueue->assertMainThread("StoreCore::resumePortableSave");
    if (!pause.holding()) return;
    // Only the pause's own hold ends; one from another store core is not here.
    if (save_.savePauses.erase(std::exchange(pause.id_, 0)) == 0) return;
    if (recordsMoved) {
        save_.saveWaitedForPauses = false;
        cancelScheduledPortableSave();
    }
    if (!save_.savePauses.empty()) return;
    if (std::exchange(save_.saveWaitedForPauses, false)) schedulePortableSave();
}

}  // namespace selvarin
