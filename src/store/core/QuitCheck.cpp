/*
 * Decides whether the program may quit, flushing unsaved state on the way: the inspection
 * position, then the view position, then the records in the project folder. A failure in either of
 * the first two answers `stay` before the later steps run. A portable save that does not catch up
 * hands the question to the user, and the second method then finishes that path.
 */
#include "store/core/StoreCore.h"

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "storage/failures/StorageFailure.h"
#include "store/core/StoreCoreFollowers.h"
#include "store/links/StoreLinks.h"

namespace selvarin {

namespace {

constexpr const char* kViewSaveFailedError = "閲覧位置をこのコンピュータに保存できません。終了を中止しました";

}  // namespace

QuitDecision StoreCore::flushBeforeTermination() {
    environment_.mainQueue->assertMainThread("StoreCore::flushBeforeTermination");
    if (hasUnconfirmedSave()) {
        setErrorMessage(StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
        return QuitDecision::stay;
    }
    links_->outputLink().cancelOutputPreparation(true);
    if (isFileOperationRunning_) return QuitDecision::fileOperationRunning;
    if (!project_) return QuitDecision::quit;
    if (save_.draftSaveWork) save_.draftSaveWork->cancel();

    if (workflowInForce().singletonReview) {
        try {
            followers_.checkpointInspectionResume(false);
        } catch (...) {
            setErrorMessage(describeError(std::current_exception()));
            setProjectSaveStatus(SaveStatus::inspectionCheckpointFailed);
            return QuitDecision::stay;
        }
    }
    // When the position cannot be handed over, `||` skips the flush; either failure keeps the
    // program open.
    if (!persistLocalViewResume() || !flushViewWrites()) {
        setErrorMessage(kViewSaveFailedError);
        setProjectSaveStatus(SaveStatus::viewPositionFailed);
        return QuitDecision::stay;
    }
    cancelScheduledPortableSave();

    if (externalConfigured() || isBundledSample() || !save_.lastPortableRevision ||
        *save_.lastPortableRevision == project_->revision) {
        followers_.stopImageWork();
        return QuitDecision::quit;
    }
    // With revision 42 open and 41 last saved, the field is read again after this call: 42 means
    // quit, anything else, none included, asks the user.
    savePortable(save_.lastPortableRevision);
    if (save_.lastPortableRevision == project_->revision) {
        followers_.stopImageWork();
        return QuitDecision::quit;
    }
    return QuitDecision::askKeepLocalRecords;
}

void StoreCore::quitKeepingLocalRecords() {
    environment_.mainQueue->assertMainThread("StoreCore::quitKeepingLocalRecords");
    // `askKeepLocalRecords` was returned with image work still running, so it is stopped here.
    followers_.stopImageWork();
}

}  // namespace selvarin
