// The one object of the application that holds the open project and the shared
// screen state, with the single path by which a changed project becomes the
// open one and reaches disk. Its state is grouped by concern; each feature adds
// its operations next to its own code. The features the store calls into are
// plugged in through AppStoreFeatures. Main thread only.
#pragma once

#include "model/LocalViewResume.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "model/ScanSummary.h"
#include "platform/Date.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/LocalViewResumeSaving.h"
#include "storage/persistence/PersistenceService.h"
#include "store/SaveConfirmationGate.h"
#include "store/AppStoreFeatures.h"
#include "store/InspectionCoordinator.h"
#include "store/ProjectReviewCatalog.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

class AppServices;

// The open project's companion records, access and per-machine view records.
struct OpenProjectState {
    std::shared_ptr<ActiveProjectContext> activeContext;  // the open photo folder
    std::optional<ProjectExtensionRecord> extensionRecord;
    std::optional<ProjectV12Record> v12Record;
    std::optional<LocalViewResume> localResume;             // the current view position
    std::optional<FocusWorkflowRecord> localWorkflow;       // the workflow as edited here
    std::optional<LocalDisplayPreferences> localDisplayPreferences;
    std::optional<ScanSummary> scanSummary;
};

// How saving stands, and the work scheduled to save.
struct SaveState {
    static constexpr const char* kInitialStatus = "案件を開いてください";
    // The records are in the project folder / in the external data folder.
    static constexpr const char* kPortableSavedStatus = "案件フォルダ保存済み";
    static constexpr const char* kExternalSavedStatus = "外部データ保存先に保存済み";

    std::string projectSaveStatus = kInitialStatus;
    std::optional<std::string> errorMessage;
    std::string activity;
    bool isOpeningProject = false;
    std::string openingDetail;
    platform::WorkItemHandle saveWork;                  // the scheduled portable save
    std::optional<std::int64_t> lastPortableRevision;   // what the project folder is known to hold
    platform::Uuid scanRequest = platform::Uuid::random();  // the current open's token
    platform::WorkItemHandle draftSaveWork;             // the scheduled inspection draft save
};

class AppStore final : private SaveConfirmationSink {
public:
    // Writes the recovery snapshot in place of the persistence service.
    using RecoveryWriter = std::function<void(const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                                              const std::optional<ProjectV12Record>&)>;

    // What the store works with, given at construction.
    struct Environment {
        PersistenceService::Services persistence;
        platform::MainQueue* mainQueue = nullptr;  // required; must outlive the store
        AppStoreFeatures* features = nullptr;      // none: nothing plugged in; must outlive the store
        std::function<platform::Date()> now;       // required: the wall clock
        RecoveryWriter recoveryWriter;             // none: the persistence service writes the snapshot

        // The application's: persistence and the wall clock from `services`.
        static Environment of(AppServices& services, platform::MainQueue& mainQueue,
                              AppStoreFeatures* features = nullptr);
    };

    static constexpr auto kPortableSaveDelay = std::chrono::milliseconds(1200);
    static constexpr auto kInspectionDraftDelay = std::chrono::milliseconds(400);
    static constexpr std::size_t kMaxSelectedAssets = 12;

    // Throws std::invalid_argument without a main queue or a clock.
    explicit AppStore(Environment environment);
    ~AppStore() override;
    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    // --- State ---------------------------------------------------------------

    const std::optional<ProjectRecord>& project() const noexcept { return project_; }
    // Every assignment drops the cached review catalog; another project (another
    // ID or root path) or none also cancels the scheduled inspection draft save
    // and sets the view save state back to idle.
    void setProject(std::optional<ProjectRecord> project);

    OpenProjectState open;
    ScreenViewState view;
    SaveState save;
    InspectionCoordinator inspectionCoordinator;

    PersistenceService& persistence() noexcept { return *persistence_; }

    // The settings every view uses: the project's (the defaults without a
    // project) with the display preferences laid over.
    ProjectSettings displaySettings() const;
    // The effective focus workflow: the local copy, else the companion
    // record's, else the defaults.
    FocusWorkflowRecord workflow() const;
    // The open project's catalog, built on first use; none without a project.
    const ProjectReviewCatalog* reviewCatalog();

    // --- Save confirmation -----------------------------------------------------

    // Throws StorageFailure::unconfirmed while `projectID` (the open project
    // when none) has a save of unknown outcome.
    void requireConfirmedSave(const std::optional<platform::Uuid>& projectID = std::nullopt) const {
        gate_.requireConfirmedSave(projectID);
    }
    // After a failed write: marks the project when the outcome is unknown.
    void noteUnconfirmedSave(const std::exception_ptr& error, const platform::Uuid& projectID) noexcept {
        gate_.noteUnconfirmedSave(error, projectID);
    }
    bool hasUnconfirmedSave() const { return gate_.hasUnconfirmedSave(); }
    const std::unordered_set<platform::Uuid>& unconfirmedSaveProjects() const noexcept {
        return gate_.unconfirmedSaveProjects();
    }
    ViewSaveState viewSaveState() const noexcept { return gate_.viewSaveState(); }
    // The one status line of saving.
    std::string saveStatus() const { return gate_.saveStatus(save.projectSaveStatus); }

    // --- The commit path ---------------------------------------------------------

    // The single path by which a changed project becomes the open one: checks
    // the generation and the save gate, writes the recovery snapshot with the
    // revision raised, then installs the records, moves the selection, saves
    // the view position, refreshes the screen and schedules the portable save.
    // False, with the reason in `errorMessage` (and `projectSaveStatus` for a
    // failed write), when nothing was committed. Touches the disk; never throws.
    bool commitProjectDomainMutation(ProjectRecord changed, std::optional<ProjectV12Record> history,
                                     std::optional<ProjectExtensionRecord> extra,
                                     std::optional<FocusWorkflowRecord> committedWorkflow);

    // --- The portable save ---------------------------------------------------------

    // Writes the open project's record set into its records folder now (the
    // recovery snapshot in external mode), with `expectedRevision` as the guard.
    // Reports through the status texts. Touches the disk.
    void savePortable(std::optional<std::int64_t> expectedRevision);
    // Schedules the portable save 1.2 s after the last committed change.
    void schedulePortableSave();

    // --- The per-machine view position ---------------------------------------------

    // Saves the current view as the open project's view position. False when
    // no project is open, the record does not fit it, or the write failed (then
    // with the error shown and the view save state `failed`). Touches the disk.
    bool persistLocalViewResume();
    // Puts back the saved inspection positions of shots whose photo is unchanged.
    void restoreLocalInspectionPositions(const std::optional<LocalViewResume>& resume);
    // "<ID>:<relative path>:<size>:<modification time>" of the asset's photo
    // file in the open folder, "missing" without one. Reads file attributes.
    std::string sourceFingerprint(const AssetRecord& asset) const;
    // Schedules the inspection draft save 0.4 s after the last draft edit.
    void scheduleInspectionDraft();

    // --- Opening and quitting ---------------------------------------------------------

    // Makes a scanned or loaded project the open one: drops a stale result,
    // writes its first recovery snapshot (keeping the previous project when that
    // fails), closes the previous project, installs the records and restores the
    // view position. Touches the disk; never throws.
    void finishOpen(ProjectRecord project, ProjectExtensionRecord extensionRecord, ProjectV12Record v12Record,
                    std::optional<ScanSummary> summary, std::optional<std::int64_t> portableRevision,
                    bool isNewProject, const platform::Uuid& request, std::shared_ptr<ActiveProjectContext> context);

    // The quit check: false keeps the application running. Refuses while a
    // save is unconfirmed, a file operation runs or the view position cannot be
    // saved; writes a final portable save when the project folder is behind.
    bool flushBeforeTermination();

private:
    // SaveConfirmationSink
    std::optional<platform::Uuid> openProjectID() const override;
    void cancelScheduledPortableSave() override;
    void pauseLightroomAfterUnconfirmedSave() override;
    void setErrorMessage(const std::string& message) override { save.errorMessage = message; }

    bool externalConfigured();
    void restoreViewPosition(const LocalViewResume& resume);
    void selectFirstGroup(const LocalViewResume& resume);

    Environment environment_;
    AppStoreFeatures defaultFeatures_;
    AppStoreFeatures& features_;
    std::unique_ptr<PersistenceService> persistence_;
    LocalViewResumeStore viewStore_;
    SaveConfirmationGate gate_;
    std::optional<ProjectRecord> project_;
    std::optional<ProjectReviewCatalog> reviewCatalogCache_;
    // Scheduled work holds this weakly and does nothing once the store is gone.
    std::shared_ptr<AppStore*> alive_;
};

}  // namespace selvarin
