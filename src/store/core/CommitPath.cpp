#include "store/core/StoreCore.h"

#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/QuickWorkers.h"
#include "storage/failures/StorageFailure.h"
#include "storage/persistence/LocalViewResumeWriter.h"
#include "storage/persistence/PersistenceService.h"
#include "store/links/StoreLinks.h"

#include <algorithm>
#include <system_error>

namespace selvarin {

namespace {

constexpr const char* kGenerationMismatch = "保存元の案件世代が一致しません。変更を中止しました";
constexpr const char* kOpenInProgress = "同じ案件を読み込み中です。読み込みの完了後に操作してください。変更を中止しました";

// Whether two paths name the same folder, spelled with "." or ".." parts or a trailing "/" or not.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto normal = [](const std::filesystem::path& path) {
        std::error_code ignored;  // without a working folder the path is compared as given
        const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
        std::filesystem::path out = (absolute.empty() ? path : absolute).lexically_normal();
        if (!out.has_filename()) out = out.parent_path();
        return out;
    };
    return normal(a) == normal(b);
}

}  // namespace

bool StoreCore::commitProjectDomainMutation(ProjectRecord changed, std::optional<ProjectV12Record> history,
                                           std::optional<ProjectExtensionRecord> extra,
                                           std::optional<FocusWorkflowRecord> committedWorkflow,
                                           std::optional<std::vector<platform::Uuid>> changedPhotos) {
    environment_.mainQueue->assertMainThread("StoreCore::commitProjectDomainMutation");
    if (!project_ || project_->projectID != changed.projectID || project_->revision != changed.revision) {
        setErrorMessage(kGenerationMismatch);
        return false;
    }
    // An open of this same project is under way: what it installs would drop this change.
    if (openRequest_.isOpeningProject &&
        ((openRequest_.openingProjectID && *openRequest_.openingProjectID == changed.projectID) ||
         (openRequest_.openingRoot && sameFolder(*openRequest_.openingRoot, project_->projectRootPath)))) {
        setErrorMessage(kOpenInProgress);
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

    changed.settings.referenceAssetID = openSettings.referenceAssetID;
    changed.settings.visibleAssetIDs = openSettings.visibleAssetIDs;
    changed.settings.lastGroupID = openSettings.lastGroupID;
    changed.settings.loupePoint = openSettings.loupePoint;
    changed.revision = project_->revision + 1;
    changed.updatedAt = environment_.now();

    std::optional<ProjectExtensionRecord> extension = extra ? std::move(extra) : open_.extensionRecord;
    if (extension) extension->coreRevision = changed.revision;
    if (history) {
        history->coreRevision = changed.revision;
        if (history->focusWorkflow && history->focusWorkflow->destination == LoupeDestination::secondaryDisplay &&
            !links_->loupeScreen().loupeDisplayHasOutput())
            history->focusWorkflow->destination = LoupeDestination::docked;
    }

    try {
        requireConfirmedSave(changed.projectID);
    } catch (const StorageFailure& failure) {
        setErrorMessage(failure.what());
        setProjectSaveStatus(SaveStatus::unconfirmed);
        return false;
    }
    // The caches' share of installing the change only reads the two records:
    // it runs while the snapshot is written and synced. Nothing on this thread
    // touches the project or the catalog until it has finished.
    platform::Beside preparing([this, &changed] { return prepareInstall(changed); });
    // A preparation that failed (out of memory) leaves the caches to be made again.
    const auto prepared = [&preparing]() -> PreparedInstall {
        try {
            return preparing.get();
        } catch (...) {
            return PreparedInstall{false, true, false};
        }
    };
    // The next edit's copies of the records installed below are made on a
    // worker while the snapshot is written, in the spares' storage.
    platform::Beside copying([copies = takeSpares(history.has_value()), &changed, &history]() mutable {
        fillCopies(copies, changed, history);
        return std::move(copies);
    });
    // A copy that failed (out of memory) is simply not there: the next edit copies the open records.
    const auto copied = [&copying]() -> std::optional<ReadyCopies> {
        try {
            return copying.get();
        } catch (...) {
            return std::nullopt;
        }
    };
    try {
        SnapshotWrite how;
        how.changedPhotos = std::move(changedPhotos);
        writeRecoverySnapshot(changed, extension, history, std::move(how));
    } catch (...) {
        // An unknown outcome is marked by the write itself.
        const auto error = StorageFailure::mapped(std::current_exception());
        // The open project stays: a catalog already brought forward to the refused change is dropped.
        if (prepared().catalogTouched) reviewCatalogCache_.reset();
        if (auto copies = copied()) keepAsSpares(std::move(*copies));
        setErrorMessage(StorageFailure::userText(error, externalConfigured()));
        setProjectSaveStatus(SaveConfirmationGate::isUnconfirmed(error) ? SaveStatus::unconfirmed
                                                                        : SaveStatus::writeFailed);
        return false;
    }

    // The preparation and the copies read `changed`: they have finished before the record is moved.
    PreparedInstall ready = prepared();
    std::optional<ReadyCopies> copies = copied();
    setProject(std::move(changed), std::move(ready));
    setV12Record(std::move(history));
    if (copies) {
        readyProject_ = std::move(copies->project);
        readyHistory_ = std::move(copies->history);
        // What the readers asked for before, ready for this generation without a copy here.
        if (copies->shared) {
            sharedProject_ = std::move(copies->shared);
            sharedGeneration_ = open_.overviewProjectGeneration;
        }
    }
    setExtensionRecord(std::move(extension));
    if (committedWorkflow) setLocalWorkflow(std::move(committedWorkflow));
    if (workflowInForce().destination != LoupeDestination::secondaryDisplay) links_->loupeScreen().stopLoupeDisplay();
    if (requestedGroup) {
        const auto& groups = project_->groups;
        if (std::any_of(groups.begin(), groups.end(), [&](const GroupRecord& g) { return g.id == *requestedGroup; }))
            setSelectedGroupID(requestedGroup);
    }
    if (requestedVisible) {
        if (requestedVisible->size() > kMaxSelectedAssets) requestedVisible->resize(kMaxSelectedAssets);
        setSelectedAssetIDs(std::move(*requestedVisible));
    }

    const bool viewSaved = persistLocalViewResume();
    presentationChanged(false);
    // A project folder without records yet waits too: its first explicit save writes them.
    if (viewSaved) setProjectSaveStatus(externalConfigured() ? SaveStatus::externalSaved : SaveStatus::localSaved);
    schedulePortableSave();
    links_->lightroom().offerAutomaticLightroomCompletion(StoreLightroomHooks::Origin::userEdit);
    links_->lightroom().queueLightroomAutoSync(false);
    return true;
}

void StoreCore::writeRecoverySnapshot(const ProjectRecord& project,
                                      const std::optional<ProjectExtensionRecord>& extension,
                                      const std::optional<ProjectV12Record>& history, SnapshotWrite how) {
    if (how.requireConfirmed) requireConfirmedSave(project.projectID);
    // The snapshot reads and embeds the view position in external mode: one being written behind lands first.
    if (viewWriter_) viewWriter_->flush();
    try {
        persistence_->expectRecoveryChanges(project.projectID, project.revision, std::move(how.changedPhotos));
        if (environment_.recoveryWriter) {
            environment_.recoveryWriter(project, extension, history);
        } else {
            persistence_->saveRecovery(project, extension, history);
        }
    } catch (...) {
        noteUnconfirmedSave(std::current_exception(), project.projectID);
        throw;
    }
    if (how.proveUpdate) persistence_->checkedUpdateProofs(project, extension, history, false);
}

}  // namespace selvarin
