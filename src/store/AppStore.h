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
#include "store/ActionGuards.h"
#include "store/ReviewNavigationFeatures.h"
#include "store/ReviewNavigationState.h"
#include "store/WorkflowQueue.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace selvarin {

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
    // Writes the recovery snapshot in place of the persistence service when set.
    using RecoveryWriter = std::function<void(const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                                              const std::optional<ProjectV12Record>&)>;

    struct Environment {
        PersistenceService::Services persistence;
        platform::MainQueue* mainQueue = nullptr;  // must outlive the store
        AppStoreFeatures* features = nullptr;      // none: nothing plugged in; must outlive the store
        std::function<platform::Date()> now = [] { return platform::Date::now(); };
    };

    static constexpr auto kPortableSaveDelay = std::chrono::milliseconds(1200);
    static constexpr auto kInspectionDraftDelay = std::chrono::milliseconds(400);
    static constexpr std::size_t kMaxSelectedAssets = 12;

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
    // Tests replace the snapshot writer through this; the application never does.
    RecoveryWriter recoveryWriter;

    // The settings every view uses: the project's (the defaults without a
    // project) with the display preferences laid over.
    ProjectSettings displaySettings() const;
    // The effective focus workflow: the local copy, else the companion
    // record's, else the defaults.
    FocusWorkflowRecord workflow() const;
    // The open project's catalog, built on first use; none without a project.
    const ProjectReviewCatalog* reviewCatalog();

    // --- Review: counts, navigation, guards, the shown photos and edits ----------
    // Defined in AppStoreReviewCounts.cpp, AppStoreNavigation.cpp,
    // AppStoreActionGuards.cpp, AppStorePaging.cpp, AppStoreActivePhoto.cpp,
    // AppStoreGroupEdit.cpp and AppStoreExtensionEdit.cpp.

    ReviewNavigationState navigation;
    // Plugs in the comparison workflow, inspection and loupe; none: nothing
    // plugged in. `features` must outlive the store.
    void setReviewNavigationFeatures(ReviewNavigationFeatures* features) noexcept { navigationFeatures_ = features; }

    // Explicit choose-then-Enter mode holds staged keeps or rejects.
    bool hasExplicitDecisions() const;
    // The first of `guards` that fires now, in the order of ActionGuard; none when all pass.
    std::optional<ActionGuard> firingActionGuard(ActionGuards guards) const;
    // Runs `guards`: false when one fires, the staged-decision check then
    // writing its text into `activity`. Changes nothing else.
    bool passesActionGuards(ActionGuards guards);

    // Shot counts of the group (of the whole project without one); zeros without a catalog.
    ShotReviewCounts reviewCounts(const GroupRecord* group = nullptr);
    // Each shot of the group once, by its strongest decision.
    ShotReviewCounts effectiveReviewCounts(const GroupRecord& group);
    std::int64_t unreviewedShotCount(const GroupRecord& group);
    // Whether the group's photos make exactly one shot: from the catalog when
    // no project is passed, else from `project` (the open one when null).
    bool isSingletonGroup(const GroupRecord& group, const ProjectRecord* project = nullptr);
    // The sidebar's list: the single or the comparison groups that pass the
    // only-pending filter and the search, plus the highlighted group.
    std::vector<GroupRecord> filteredGroups();
    // The group the sidebar highlights: during inspection the group of the
    // batch's first shot, else the current group.
    std::optional<platform::Uuid> sidebarCurrentGroupID() const;
    // The current group of the open project; null without one. Valid until the project changes.
    const GroupRecord* selectedGroup() const;
    // The group's first representative photo; null without one.
    const AssetRecord* sidebarRepresentative(const GroupRecord& group) const;

    // Makes a group current and shows its first page; refused with the
    // staged-decision text for another group while choices are staged.
    void select(const std::optional<platform::Uuid>& groupID);
    void alignSidebarSelectionToCurrentGroup();
    // Leaves or enters the sidebar's single-shot view.
    void showDecisionGroups();
    void showAutomaticSingletonGroups();
    // Shows the next comparison page with a photo still to decide, wrapping
    // round and trying the current page last; otherwise says why not.
    void nextPendingGroup();
    // Steps `step` groups (single-shot view), batches (inspection) or pages.
    void moveGroup(std::int64_t step);
    void selectSidebarGroups(const std::set<platform::Uuid>& groupIDs);
    // Stores the order and writes it to the user defaults at once.
    void setOverviewSortOrder(OverviewSortOrder order);

    // The largest comparison page: 12 with the loupe on a second display that
    // has output (outside inspection), else 8.
    std::int64_t comparisonMaximum() const;
    // The workflow's page size limited to 1 … comparisonMaximum(); the maximum when 0.
    std::int64_t comparisonPageSize() const;
    // Every page of every comparison group with the reference photo; cached
    // until the project, the reference or the page size changes. Valid until
    // the next call.
    const std::vector<WorkflowQueue::Page>& comparisonPages();

    // The shown photo decisions act on, and making a shown photo active.
    void setActiveAsset(const platform::Uuid& assetID);
    std::optional<platform::Uuid> activeAssetID() const;
    bool showsWholePhotos() const;
    std::string undoHint() const;
    // One photo per shot of the group, ordered by capture date (undated last),
    // original name and ID.
    std::vector<platform::Uuid> representativeAssetIDs(const GroupRecord& group) const;
    // The original name of the other file of a RAW+JPEG pair.
    std::optional<std::string> pairedJPEGName(const platform::Uuid& assetID) const;
    const ComparisonPositionSet* activePositionSet() const;
    std::optional<NormalizedPoint> anchor(const platform::Uuid& assetID) const;

    // Commits an edit of the project's groups (decisions unchanged) as one
    // undoable step, choosing the group and photos shown next. Touches the disk.
    bool commitGroupEdit(ProjectRecord edited);
    // Edits of the companion record, each one undoable step; false when
    // nothing changed or the commit failed. Touch the disk.
    bool addChecklistItem(const std::string& title);
    bool renameActivePositionSet(const std::string& name);
    bool addPositionSet();
    bool applyPreset(const std::string& name);
    // Applies `edit` to a copy of the companion record and commits a changed record.
    bool updateExtension(const std::function<void(ProjectExtensionRecord&)>& edit);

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
    // Review navigation and paging.
    struct ComparisonPagesCache {
        std::optional<platform::Uuid> reference;
        std::int64_t limit = 0;
        std::vector<WorkflowQueue::Page> pages;
    };
    ReviewNavigationFeatures& navigationFeatures() noexcept {
        return navigationFeatures_ ? *navigationFeatures_ : defaultNavigationFeatures_;
    }
    const ReviewNavigationFeatures& navigationFeatures() const noexcept {
        return navigationFeatures_ ? *navigationFeatures_ : defaultNavigationFeatures_;
    }
    void setActivity(std::string text) { save.activity = std::move(text); }
    ReviewNavigationFeatures defaultNavigationFeatures_;
    ReviewNavigationFeatures* navigationFeatures_ = nullptr;
    std::optional<ComparisonPagesCache> comparisonPagesCache_;

    // Scheduled work holds this weakly and does nothing once the store is gone.
    std::shared_ptr<AppStore*> alive_;
};

}  // namespace selvarin
