/*
 * Keeps the set of marked projects and answers from it: a failed write may add a mark, later
 * writes are refused while it stands, and the status line puts it before everything else. Text and
 * health of that line are decided by two parallel chains of tests.
 */
#include "store/core/SaveConfirmationGate.h"

#include "storage/failures/StorageFailure.h"

namespace selvarin {

const char* const SaveConfirmationGate::kViewFailedStatus = "表示・編集位置の保存失敗／未保存の表示があります";
const char* const SaveConfirmationGate::kViewPendingNote = "／閲覧位置の保存待ち";

bool SaveConfirmationGate::isUnconfirmed(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        // The error is mapped first, so a failure that arrives as another exception type is still
        // recognised once it maps to `StorageFailure`.
        std::rethrow_exception(StorageFailure::mapped(error));
    } catch (const StorageFailure& failure) {
        return failure.which() == StorageFailure::Case::unconfirmed;
    } catch (...) {
        return false;
    }
}

void SaveConfirmationGate::noteUnconfirmedSave(const std::exception_ptr& error,
                                               const platform::Uuid& projectID) noexcept {
    if (!isUnconfirmed(error)) return;
    try {
        unconfirmed_.insert(projectID);
        sink_.cancelScheduledPortableSave();
        sink_.pauseLightroomAfterUnconfirmedSave();
        sink_.showSaveError(StorageFailure::messageFor(StorageFailure::Case::unconfirmed));
    } catch (...) {
        // The mark is in place before anything else; the rest only informs.
    }
}

void SaveConfirmationGate::requireConfirmedSave(const std::optional<platform::Uuid>& projectID) const {
    // A given ID wins over the open project, so a project can be checked while another one is
    // open.
    const auto id = projectID ? projectID : sink_.openProjectID();
    if (id && unconfirmed_.count(*id)) throw StorageFailure::unconfirmed();
}

bool SaveConfirmationGate::hasUnconfirmedSave() const {
    const auto open = sink_.openProjectID();
    return open && unconfirmed_.count(*open) != 0;
}

// Its tests must stay in the same order as those of `saveHealth`, or the text and its state would
// contradict each other.
std::string SaveConfirmationGate::saveStatus(SaveStatus projectSaveStatus) const {
    if (hasUnconfirmedSave()) return std::string(saveStatusText(SaveStatus::unconfirmed));
    const std::string text(saveStatusText(projectSaveStatus));
    const SaveHealth health = saveStatusHealth(projectSaveStatus);
    if (isAlarm(health)) return text;
    if (viewSaveState_ == ViewSaveState::failed) return kViewFailedStatus;
    if (isInProgress(health)) return text;
    // `portableSaved` with a waiting view save gets the note; `localSaved` is itself pending and
    // has already returned its plain text above.
    if (viewSaveState_ == ViewSaveState::pending) return text + kViewPendingNote;
    return text;
}

SaveHealth SaveConfirmationGate::saveHealth(SaveStatus projectSaveStatus) const {
    if (hasUnconfirmedSave()) return SaveHealth::unconfirmed;
    const SaveHealth health = saveStatusHealth(projectSaveStatus);
    if (isAlarm(health)) return health;
    if (viewSaveState_ == ViewSaveState::failed) return SaveHealth::failed;
    if (isInProgress(health)) return health;
    if (viewSaveState_ == ViewSaveState::pending) return SaveHealth::pending;
    return health;
}

}  // namespace selvarin
