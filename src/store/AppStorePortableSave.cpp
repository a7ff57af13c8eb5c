/*
 * Writes the open project to its folder, at once through savePortable or after a delay through
 * schedulePortableSave. Both work from the last revision known to be in the folder and pass it on
 * as the expected one. That number advances when the folder has received the project's current
 * revision, and an unconfirmed save holds back both routes.
 */
#include "store/AppStore.h"

#include "platform/Error.h"
#include "storage/failures/StorageFailure.h"

namespace selvarin {

namespace {

constexpr const char* kPortableFailedStatus = "ローカル保存済み／案件フォルダ未反映";

}  // namespace

void AppStore::savePortable(std::optional<std::int64_t> expectedRevision) {
    environment_.mainQueue->assertMainThread("AppStore::savePortable");
    if (!project_ || hasUnconfirmedSave()) return;
    try {
        persistence_->savePortable(*project_, open.extensionRecord, open.v12Record, expectedRevision);
    } catch (...) {
        const auto error = std::current_exception();
        // A step after the install failed: the folder holds this revision now.
        if (persistence_->installedPortableRevision() == project_->revision)
            save.lastPortableRevision = project_->revision;
        noteUnconfirmedSave(error, project_->projectID);
        save.errorMessage = StorageFailure::userText(error, externalConfigured());
        save.projectSaveStatus = kPortableFailedStatus;
        return;
    }
    save.lastPortableRevision = project_->revision;
    save.projectSaveStatus =
        externalConfigured() ? SaveState::kExternalSavedStatus : SaveState::kPortableSavedStatus;
}

void AppStore::schedulePortableSave() {
    environment_.mainQueue->assertMainThread("AppStore::schedulePortableSave");
    if (hasUnconfirmedSave() || externalConfigured() || !project_ || !save.lastPortableRevision) return;
    // Each call restarts the delay, so a burst of edits ends in one write.
    if (save.saveWork) save.saveWork->cancel();

    const std::weak_ptr<AppStore*> weak = alive_;
    // Captured now and compared when the timer fires, because another project may be open by then.
    const platform::Uuid token = save.scanRequest;
    const platform::Uuid projectID = project_->projectID;
    const std::optional<std::int64_t> expected = save.lastPortableRevision;
    save.saveWork = environment_.mainQueue->postAfter(kPortableSaveDelay, [weak, token, projectID, expected] {
        const auto alive = weak.lock();
        if (!alive) return;
        AppStore& store = **alive;
        if (!store.project_ || store.project_->projectID != projectID) return;
        if (store.save.scanRequest != token) return;
        // If 7 was captured and a direct save has since brought the folder to 9, this delayed save
        // has nothing left to do.
        if (store.save.lastPortableRevision != expected) return;
        store.savePortable(expected);
    });
}

}  // namespace selvarin
