/*
 * Decides whether the application may quit, saving what is outstanding on the way. An unconfirmed
 * save or a running file operation refuses at once; then the inspection and view positions are
 * stored, and last the project folder is brought up to date. A false result keeps the project
 * open.
 */
#include "store/AppStore.h"

#include "platform/Error.h"
#include "storage/failures/StorageFailure.h"

namespace selvarin {

namespace {

constexpr const char* kInspectionCheckpointFailedStatus = "確認位置を保存できないため終了を中止／採否を保持しています";
constexpr const char* kViewSaveFailedError = "閲覧位置をこのコンピュータに保存できません。終了を中止しました";
constexpr const char* kViewSaveFailedStatus = "閲覧位置の保存失敗／操作状態を保持しています";

}  // namespace

bool AppStore::flushBeforeTermination() {
    environment_.mainQueue->assertMainThread("AppStore::flushBeforeTermination");
    if (hasUnconfirmedSave()) {
        save.errorMessage = StorageFailure::messageFor(StorageFailure::Case::unconfirmed);
        return false;
    }
    features_.cancelOutputPreparation(true);
    if (features_.isFileOperationRunning()) {
        features_.showFileOperationRunningAlert();
        return false;
    }
    if (!project_) return true;
    if (save.draftSaveWork) save.draftSaveWork->cancel();

    if (workflow().singletonReview) {
        try {
            features_.checkpointInspectionResume(false);
        } catch (...) {
            save.errorMessage = describeError(std::current_exception());
            save.projectSaveStatus = kInspectionCheckpointFailedStatus;
            return false;
        }
    }
    if (!persistLocalViewResume()) {
        save.errorMessage = kViewSaveFailedError;
        save.projectSaveStatus = kViewSaveFailedStatus;
        return false;
    }
    cancelScheduledPortableSave();

    // The folder needs no write when storage is external, the sample is open, it never received a
    // save or it already holds this revision.
    if (externalConfigured() || features_.isBundledSample() || !save.lastPortableRevision ||
        *save.lastPortableRevision == project_->revision) {
        features_.cancelImagePreparation();
        return true;
    }
    savePortable(save.lastPortableRevision);
    // savePortable returns nothing, so success is read from the revision: still 7 with the project
    // at 9 means the user is asked.
    if (save.lastPortableRevision == project_->revision || features_.confirmQuitWithProjectFolderBehind()) {
        features_.cancelImagePreparation();
        return true;
    }
    return false;
}

}  // namespace selvarin
