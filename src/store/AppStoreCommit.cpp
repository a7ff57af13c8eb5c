/*
 * Applies one change of the project as a single step: check, stamp, write, and only then replace
 * what is in memory. Callers pass an edited copy of the record with its companions, and a refusal
 * or failed write returns false with the open project untouched. After the write, the view follows
 * the group and photos the copy asked for, and the follow-up saves and Lightroom work are queued.
 */
#include "store/AppStore.h"

#include "platform/Error.h"
#include "storage/failures/StorageFailure.h"

#include <algorithm>

namespace selvarin {

namespace {

constexpr const char* kGenerationMismatch = "保存元の案件世代が一致しません。変更を中止しました";
constexpr const char* kWriteFailedStatus = "保存失敗／操作前の状態を維持しています";
constexpr const char* kLocalSavedStatus = "ローカル保存済み／案件フォルダへの保存待ち";

}  // namespace

bool AppStore::commitProjectDomainMutation(ProjectRecord changed, std::optional<ProjectV12Record> history,
                                           std::optional<ProjectExtensionRecord> extra,
                                           std::optional<FocusWorkflowRecord> committedWorkflow) {
    environment_.mainQueue->assertMainThread("AppStore::commitProjectDomainMutation");
    // The copy must come from the revision now open. A copy taken at revision 7 is refused once
    // another commit has made it 8.
    if (!project_ || project_->projectID != changed.projectID || project_->revision != changed.revision) {
        save.errorMessage = kGenerationMismatch;
        return false;
    }
    const ProjectSettings& openSettings = project_->settings;

    // A changed view position in the record asks to move the selection; the
    // record itself keeps the open one.
    std::optional<platform::Uuid> requestedGroup;
    if (changed.settings.lastGroupID && changed.settings.lastGroupID != openSettings.lastGroupID)
        requestedGroup = changed.settings.lastGroupID;
    std::optional<std::vector<platform::Uuid>> requestedVisible;
    if (changed.settings.visibleAssetIDs != openSettings.visibleAssetIDs)
        requestedVisible = changed.settings.visibleAssetIDs;

    // These four fields go back to the open values, so a commit cannot alter them in the record.
    // The group and the visible photos live on as the requests taken above.
    changed.settings.referenceAssetID = openSettings.referenceAssetID;
    changed.settings.visibleAssetIDs = openSettings.visibleAssetIDs;
    changed.settings.lastGroupID = openSettings.lastGroupID;
    changed.settings.loupePoint = openSettings.loupePoint;
    changed.revision = project_->revision + 1;
    changed.updatedAt = environment_.now();

    // Without a new extension the open one is carried over. The history has no such fallback:
    // passing none leaves the project without one.
    std::optional<ProjectExtensionRecord> extension = extra ? std::move(extra) : open.extensionRecord;
    // Record, extension and history must carry the same revision: a commit on 7 stamps 8 on each
    // one present.
    if (extension) extension->coreRevision = changed.revision;
    if (history) {
        history->coreRevision = changed.revision;
        if (history->focusWorkflow && history->focusWorkflow->destination == LoupeDestination::secondaryDisplay &&
            !features_.loupeDisplayHasOutput())
            history->focusWorkflow->destination = LoupeDestination::docked;
    }

    try {
        requireConfirmedSave(changed.projectID);
    } catch (const StorageFailure& failure) {
        save.errorMessage = failure.what();
        save.projectSaveStatus = SaveConfirmationGate::kUnconfirmedStatus;
        return false;
    }
    try {
        if (recoveryWriter) {
            recoveryWriter(changed, extension, history);
        } else {
            persistence_->saveRecovery(changed, extension, history);
        }
    } catch (...) {
        // Nothing in memory has been replaced yet, so returning here keeps the old project,
        // history and extension.
        const auto error = StorageFailure::mapped(std::current_exception());
        noteUnconfirmedSave(error, changed.projectID);
        save.errorMessage = StorageFailure::userText(error, externalConfigured());
        save.projectSaveStatus =
            SaveConfirmationGate::isUnconfirmed(error) ? SaveConfirmationGate::kUnconfirmedStatus : kWriteFailedStatus;
        return false;
    }

    // openSettings refers into the project replaced here, so the old settings cannot be read
    // through it after this line.
    setProject(std::move(changed));
    open.v12Record = std::move(history);
    open.extensionRecord = std::move(extension);
    if (committedWorkflow) open.localWorkflow = std::move(committedWorkflow);
    if (workflow().destination != LoupeDestination::secondaryDisplay) features_.stopLoupeDisplay();
    if (requestedGroup) {
        const auto& groups = project_->groups;
        // A requested group that is not in the new project is ignored, and the selection stays.
        if (std::any_of(groups.begin(), groups.end(), [&](const GroupRecord& g) { return g.id == *requestedGroup; }))
            view.selectedGroupID = requestedGroup;
    }
    if (requestedVisible) {
        if (requestedVisible->size() > kMaxSelectedAssets) requestedVisible->resize(kMaxSelectedAssets);
        view.selectedAssetIDs = std::move(*requestedVisible);
    }

    const bool viewSaved = persistLocalViewResume();
    features_.presentationChanged(false);
    // A failed view save does not undo the commit: the saved status is withheld, but the result is
    // still true.
    if (viewSaved)
        save.projectSaveStatus = externalConfigured() ? SaveState::kExternalSavedStatus : kLocalSavedStatus;
    schedulePortableSave();
    features_.offerAutomaticLightroomCompletion(AppStoreFeatures::LightroomOrigin::userEdit);
    features_.queueLightroomAutoSync(false);
    return true;
}

}  // namespace selvarin
