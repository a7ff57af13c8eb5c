// The one object of the application that holds the open project and the shared
// screen state, with the single path by which a changed project becomes the
// open one and reaches disk. Its state is grouped by concern in plain structs
// that everybody reads and only its setters and operations write; a setter
// stores the value, runs the field's change rule and marks a change bit, and
// the store tells its observers once per main-loop turn, so nobody sees half
// of a change. The features above it are plugged in through AppStoreHooks.
// Main thread only.
#pragma once

#include "imaging/ComparisonPreparationProgress.h"
#include "imaging/ComparisonPreparationRun.h"
#include "imaging/ImageCache.h"
#include "imaging/ImagePrefetchScheduler.h"
#include "imaging/ImageWorkQueue.h"
#include "imaging/MemoryPressureSource.h"
#include "imaging/PreparedPreviewStore.h"
#include "model/FacePageMemory.h"
#include "model/LocalViewResume.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "model/ScanSummary.h"
#include "platform/Date.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "platform/SerialQueue.h"
#include "platform/Uuid.h"
#include "project/StartupProjectTarget.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/persistence/LocalViewResumeWriter.h"
#include "storage/persistence/PersistenceService.h"
#include "store/ActionGuards.h"
#include "store/AppStoreHooks.h"
#include "store/AppStoreState.h"
#include "store/BrowseFavorites.h"
#include "store/ComparisonWorkflowState.h"
#include "store/CullingShortcutDraft.h"
#include "store/WorkflowKeyEvent.h"
#include "store/ExplicitDecisionDraft.h"
#include "store/FaceDetection.h"
#include "store/FileOperationState.h"
#include "store/CatalogRecoveryStoreServices.h"
#include "storage/recovery/CatalogRecoveryIssue.h"
#include "storage/recovery/CatalogRecoveryServices.h"
#include "store/InspectionCoordinator.h"
#include "store/OverviewBoardEntry.h"
#include "store/LiveLoupeState.h"
#include "store/LocalViewResumeSaving.h"
#include "store/ProjectReviewCatalog.h"
#include "store/ProjectOpenDecision.h"
#include "store/ProjectOpenServices.h"
#include "store/SaveConfirmationGate.h"
#include "store/SettingsMutation.h"
#include "store/ShotGrouping.h"
#include "store/UndoHistoryBound.h"
#include "store/WorkflowQueue.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

struct AccessGrant;

class AppServices;
class CatalogRecoveryIssue;
struct OutputServices;

// What the quit check decided. The caller acts on it: `askKeepLocalRecords`
// means the user chooses between going back and quitting with the records kept
// on this computer (then `quitKeepingLocalRecords`).
enum class QuitDecision {
    quit,
    stay,                  // refused; the reason is in the status texts
    fileOperationRunning,  // refused; tell the user "ファイル処理中です。完了後に終了してください。"
    askKeepLocalRecords,   // the final portable save did not reach the project folder
};

class AppStore final : private SaveConfirmationSink {
public:
    // Writes the recovery snapshot in place of the persistence service.
    using RecoveryWriter = std::function<void(const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                                              const std::optional<ProjectV12Record>&)>;
    using Observer = std::function<void(StoreChanges)>;
    using ObserverID = std::uint64_t;

    // What the store works with, given at construction.
    struct Environment {
        PersistenceService::Services persistence;
        platform::MainQueue* mainQueue = nullptr;  // required; must outlive the store
        AppStoreHooks hooks;                       // the features plugged in
        std::function<platform::Date()> now;       // required: the wall clock
        // The application's resource folder; none when it has none.
        std::function<std::optional<std::filesystem::path>()> resourceFolder;
        RecoveryWriter recoveryWriter;             // none: the persistence service writes the snapshot
        // Where the browse favourites are kept; none: nowhere, so every save of one fails.
        std::optional<std::filesystem::path> browseFavoritesFile;
        // The recent-projects file read at construction; none: no list.
        std::optional<std::filesystem::path> recentProjectsFile;
        RegroupServices regrouping;                // the shot grouping that regroup runs
        ProjectOpenServices opening;               // the scan and folder access of opens
        CatalogRecoveryStoreServices recovery;     // the recovery command's panels, thread and reopen
        // The reopening of the last project at launch: where its target comes
        // from and how its folder's access is prepared, both run off the main
        // thread and both may throw. None: the target stored in
        // `persistence.defaults`, else the newest entry of
        // `recentProjectsFile`; the context from the grants of
        // `opening.folderAccess`, checked against the records of `persistence`.
        std::function<std::optional<StartupProjectTarget>()> startupTargetProvider;
        std::function<std::shared_ptr<ActiveProjectContext>(const StartupProjectTarget&)> startupContextProvider;

        // The image cache the store's image work uses; none: the store makes
        // its own over the persistence's folder access, sized to this
        // machine's memory. The memory-pressure source; none: no reports.
        std::shared_ptr<imaging::ImageCache> imageCache;
        std::shared_ptr<imaging::MemoryPressureSource> memoryPressure;
        // The prepared comparison previews on disk of the current data
        // location; none: nothing is kept on disk (every write fails). The
        // image cache the store makes reads through the same.
        std::shared_ptr<imaging::PreparedPreviewStores> preparedPreviews;
        // Runs one comparison preview preparation off the main thread; none:
        // the store's own queue "Selvarin.comparison-preparation" (one at a time).
        std::function<void(platform::Work)> runComparisonPreparation;
        // Monotonic time for the preparation's progress interval; none: the system's uptime.
        std::function<std::chrono::nanoseconds()> uptime;

        // Face mode: the face analysis of the shown photos; none: no photo's
        // faces are looked for (detection requests wait). The queue its runs
        // go to, one at a time; none: the store's own "Selvarin.face-detection".
        std::shared_ptr<FaceDetection> faceDetection;
        std::shared_ptr<imaging::ImageWorkQueue> faceQueue;
        // Keep-copy and organisation: where their work runs, the free-space
        // probe and the window's answers (see FileOperationState.h).
        FileOperationRunners fileOperationRunners;

        // The application's: persistence, the wall clock, the recent-projects
        // and favourites files from `services`, the system's memory-pressure
        // source, and the prepared previews under the cache folder (the
        // external data folder's "PreviewCache" while one is in use).
        static Environment of(AppServices& services, platform::MainQueue& mainQueue, AppStoreHooks hooks = {});
    };

    static constexpr auto kPortableSaveDelay = std::chrono::milliseconds(1200);
    static constexpr auto kInspectionDraftDelay = std::chrono::milliseconds(400);
    static constexpr std::size_t kMaxSelectedAssets = 12;

    // Builds the store and, once every field is set, starts the Lightroom input
    // tracking, the agent link's restore and the reopening of the last project.
    // Throws std::invalid_argument without a main queue or a clock.
    explicit AppStore(Environment environment);
    ~AppStore() override;
    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    // --- Observation -----------------------------------------------------------

    // `observer` is called on the main thread, once per main-loop turn in which
    // published fields were assigned, with the union of their change bits.
    ObserverID subscribe(Observer observer);
    void unsubscribe(ObserverID id);

    // --- State (read) ------------------------------------------------------------

    const std::optional<ProjectRecord>& project() const noexcept { return project_; }
    const OpenProjectState& open() const noexcept { return open_; }
    const ScreenViewState& view() const noexcept { return view_; }
    const ReviewScreenState& review() const noexcept { return review_; }
    const SaveState& save() const noexcept { return save_; }
    const OpeningState& opening() const noexcept { return opening_; }
    const PresentationState& presentation() const noexcept { return presentation_; }
    const ImageWorkState& imageWork() const noexcept { return imageWork_; }
    const FaceWorkState& faceWork() const noexcept { return faceWork_; }
    bool isFileOperationRunning() const noexcept { return isFileOperationRunning_; }
    InspectionCoordinator& inspectionCoordinator() noexcept { return inspectionCoordinator_; }
    const InspectionCoordinator& inspectionCoordinator() const noexcept { return inspectionCoordinator_; }
    PersistenceService& persistence() noexcept { return *persistence_; }

    // --- Setters of the open project's records and view state -------------------

    void setActiveContext(std::shared_ptr<ActiveProjectContext> context) { open_.activeContext = std::move(context); }
    void setExtensionRecord(std::optional<ProjectExtensionRecord> record);
    void setV12Record(std::optional<ProjectV12Record> record);
    void setLocalResume(std::optional<LocalViewResume> resume) { open_.localResume = std::move(resume); }
    void setLocalWorkflow(std::optional<FocusWorkflowRecord> workflow);
    void setLocalDisplayPreferences(std::optional<LocalDisplayPreferences> preferences);
    void setScanSummary(std::optional<ScanSummary> summary);

    void setSelectedGroupID(std::optional<platform::Uuid> id);
    // A list other than the one held resets the live hover of the loupe.
    void setSelectedAssetIDs(std::vector<platform::Uuid> ids);
    void setViewReferenceAssetID(std::optional<platform::Uuid> id);
    void setViewActiveAssetID(std::optional<platform::Uuid> id);
    void setViewABMode(bool on);
    void setViewABActiveAssetID(std::optional<platform::Uuid> id);
    void setViewActivePositionSetID(std::optional<platform::Uuid> id);
    void setViewBatchMode(bool on);
    void setViewExplicitBatchMode(bool on);
    void setViewInstantReturnGroupID(std::optional<platform::Uuid> id);
    void setViewPendingRejectIDs(std::set<platform::Uuid> ids);
    void setViewFaceMode(bool on);
    void setViewEyesOnly(bool on);
    void setViewFastBestMode(bool on);
    void setViewPendingKeepIDs(std::set<platform::Uuid> ids);
    void setViewPendingRejectAll(bool on);
    void setViewScopedExposurePreview(std::map<platform::Uuid, double> preview);
    void setPersonIndex(std::int64_t index);
    void setFaceMemoryKey(std::optional<std::string> key);

    void setComparisonFinished(bool finished);
    void setSidebarSelectedGroupIDs(std::set<platform::Uuid> ids);
    void setOnlyPendingGroups(bool on);
    void setGroupSearch(std::string text);
    void setShowingAutoKeptSingletonGroups(bool on);
    void setShowingFinishCheck(bool on);
    void setShowingOverviewBoard(bool on);
    void setAnchorEditing(bool on);
    void setShowingStartBoard(bool on);
    void setInspectionAdvanceRequested(bool requested);

    // --- Status texts --------------------------------------------------------------

    void setProjectSaveStatus(SaveStatus status);
    void setErrorMessage(std::optional<std::string> message);
    void setActivity(std::string text);
    // The one status line of saving.
    std::string saveStatus() const { return gate_.saveStatus(save_.projectSaveStatus); }

    // --- Derived views ---------------------------------------------------------------

    // The settings every view uses: the project's (the defaults without a
    // project) with the display preferences laid over.
    ProjectSettings displaySettings() const;
    // The effective focus workflow: the local copy, else the companion
    // record's, else the defaults.
    FocusWorkflowRecord workflow() const;
    // The open project's catalog, built on first use; none without a project.
    const ProjectReviewCatalog* reviewCatalog();
    // True while the open folder is the sample project: its context is the
    // sample's read-only one, or its folder is "SampleData" among the
    // application's resources (a folder inside it does not count).
    bool isBundledSample() const;
    // The photos shown now, in order: the inspection page's in the inspection
    // workflow, else the selected ones. An ID listed twice gives its photo twice.
    std::vector<AssetRecord> visibleAssets() const;
    // In A/B mode the A/B photo when selected; else the active photo when
    // selected; else the first selected; none without a selection.
    std::optional<platform::Uuid> activeAssetID() const;
    // Explicit mode is on and a keep or reject is staged.
    bool hasExplicitDecisions() const;
    // The IDs to present, in order (see presentationChanged).
    std::vector<platform::Uuid> presentationAssetIDs() const;
    // Rebuilds the numbered slots of the page on screen and publishes them when
    // they differ from those shown (`force`: always, with a new generation);
    // then restores the inspection positions, prepares the inspection page's
    // faces and prefetches around the page. Nothing without a project. Reads
    // file attributes for the fingerprints.
    void presentationChanged(bool force);

    // --- File operations ----------------------------------------------------------

    // Marks a keep-copy or organisation run as under way or ended. Starting one
    // cancels the scheduled portable and inspection draft saves.
    void setStorageBusy(bool busy);
    // The recent projects, newest first.
    void setRecentProjects(std::vector<RecentProjectEntry> entries);

    // --- Review: counts, navigation, guards, the shown photos and edits ----------
    // Defined in AppStoreReviewCounts.cpp, AppStoreNavigation.cpp,
    // AppStoreActionGuards.cpp, AppStorePaging.cpp, AppStoreActivePhoto.cpp,
    // AppStoreGroupEdit.cpp and AppStoreExtensionEdit.cpp.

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
    // Whether a photo of the overview board may be opened now: a project is
    // open and settled, no file operation runs, nothing is staged, no
    // inspection session is open and the face review is not busy.
    bool canNavigateFromReviewOverview() const;
    // Whether the face review is detecting, saving or otherwise not to be left.
    bool faceReviewBusy() const { return faces_.isFaceReviewBusy(); }
    // Jumps to the entry's photo (its shot in a single-shot session, else its
    // group's page with the photo on it, active) and closes the board; a stale
    // entry, or one opened while navigation is not allowed, changes nothing.
    void openOverviewEntry(const OverviewBoardEntry& entry);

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

    // --- Group edits and comparison view edits ---------------------------------
    // Defined in AppStoreGroupOperations.cpp and AppStoreViewEdits.cpp. The
    // group edits change how photos are grouped, never a decision; the view
    // edits change this computer's view (saved with the view position) or the
    // companion record (one undoable step each).

    const GroupEditState& groupEdit() const noexcept { return groupEdit_; }
    // The window's regroup confirmation closed, whichever button was used.
    void setShowingRegroupConfirmation(bool on);

    // Gives the photo of a RAW+JPEG pair a shot of its own; not undoable.
    // Touches the disk.
    void unpairShot(const platform::Uuid& assetID);
    // Moves the shot of a photo of the current group into a new last group
    // "手動分割"; never empties the group. Touches the disk.
    void separateAsset(const platform::Uuid& assetID);
    // Appends the next group's photos to the current group and removes it. Touches the disk.
    void mergeNextGroup();
    // The regroup command: refused while choices are staged; during inspection
    // it asks first (showingRegroupConfirmation).
    void regroup();
    // The user confirmed the regroup: ends the inspection, then regroups.
    void confirmRegroup();
    // Rebuilds every group with the current grouping settings. The grouping
    // runs in the background; its result is committed on the main thread, as
    // one undoable step, only while the open project is still the one it was
    // computed from. Touches the disk when it commits.
    void performRegroup();

    // The page size (0: the largest offered), kept in this computer's workflow.
    void setComparisonCount(std::int64_t count);
    // Shows the photo first, followed by the current group's first other
    // representatives that are not excluded.
    void setReferenceAsset(const platform::Uuid& assetID);
    // Excludes the photo from comparison or admits it again (undoable), then
    // hides or shows it.
    void toggleComparisonExclusion(const platform::Uuid& assetID);
    void toggleABMode();
    // Makes a shown photo the A/B one; nothing for a photo not shown.
    void chooseABAsset(const platform::Uuid& assetID);
    // Shows or hides the photo; the last shown photo stays.
    void toggleVisible(const platform::Uuid& assetID);
    // The companion-record edits below return true when their change was committed.
    // Sets the anchor of the photo's shot in the active position set and
    // unmarks the shot as seen; in face mode stores the eye point instead.
    bool setAnchor(const NormalizedPoint& point, const platform::Uuid& assetID);
    bool resetAnchors();
    bool deleteActivePositionSet();
    bool toggleSeen(const platform::Uuid& assetID);
    bool removeChecklistItem(const platform::Uuid& itemID);
    bool toggleChecklistAssignment(const platform::Uuid& itemID, const platform::Uuid& assetID);
    // Chooses the position set this computer shows; the record is not changed.
    void choosePositionSet(const platform::Uuid& setID);
    // The kept shots ticked for the checklist item.
    std::int64_t checklistKeepCount(const platform::Uuid& itemID) const;
    // Leaves the finish check for the photo: its group current, the photo shown and active.
    void selectAssetFromFinishCheck(const platform::Uuid& assetID);
    // Applies `edit` to a copy of the workflow; a changed one becomes this
    // computer's workflow (saved with the view position), committed first as
    // the companion record's when its default-reject choice changed. False
    // without a project or when that commit failed.
    bool updateWorkflow(const std::function<void(FocusWorkflowRecord&)>& edit);
    // --- Decisions, fast choice, undo and redo -------------------------------------
    // Defined in AppStoreDecisions.cpp, AppStoreFastChoice.cpp, AppStoreUndo.cpp
    // and AppStoreComparisonProgress.cpp. Every decision applies to whole shots
    // (a RAW and its JPEG together) and is one undoable step through the commit
    // path; the outcome shows in the records, `activity` and `errorMessage`.
    // Those that commit touch the disk; none throws.

    // Decides the shots of `assetIDs`; in explicit mode stages a keep or reject
    // of the shown ones instead. Never moves the page.
    void setReview(ReviewState state, const std::set<platform::Uuid>& assetIDs);
    // setReview on decisionSelectionTargets, unless a text field is being edited.
    void keyboardReview(ReviewState state);
    // A tile's button: the whole multi-selection when the tile is in it, else the tile's photo.
    void setReviewFromTile(ReviewState state, const platform::Uuid& assetID);
    // Puts every decision of the groups back to unreviewed and shows the first of them.
    void restartSelection(const std::set<platform::Uuid>& groupIDs);
    // Rejects the undecided shots of the page (other pages still untouched)
    // or of the group, and moves on to what is left to decide.
    void finishCurrentGroupAsReviewed();
    // The number keys: `index` 0 for "1", -1 for "0".
    void numberedChoice(std::int64_t index);
    void rejectAllChoice();
    // Keeps the shot of the page's photo at `index`, rejects the page's other
    // shots and shows the next page that needs work.
    void fastChoose(std::int64_t index);
    // Rejects every shot on the page and shows the next page that needs work.
    void fastRejectAll();
    // Step the drafts first, then the project's saved history.
    void undoReview();
    void redoReview();

    // The shown photos a decision key acts on: the shown part of the
    // multi-selection, else the shown active photo, else the first slot's.
    std::set<platform::Uuid> decisionSelectionTargets() const;
    // The shots on the current group's other pages that are wholly unreviewed.
    std::int64_t unseenOverflowShotCount();
    // The current group's first page in `project`, after the page showing
    // `pageAssetIDs` and wrapping round to it, with a held or unreviewed photo.
    std::optional<WorkflowQueue::Page> nextIncompleteComparisonPage(
        const ProjectRecord& project, const std::vector<platform::Uuid>& pageAssetIDs) const;
    // The first page of the next comparison group of `project` after
    // `groupID`, wrapping round and skipping it, with a held or unreviewed photo.
    std::optional<WorkflowQueue::Page> nextActionableComparison(const ProjectRecord& project,
                                                                const platform::Uuid& groupID) const;

    // --- Save confirmation -----------------------------------------------------

    // Throws StorageFailure::unconfirmed while `projectID` (the open project
    // when none) has a save of unknown outcome.
    void requireConfirmedSave(const std::optional<platform::Uuid>& projectID = std::nullopt) const {
        gate_.requireConfirmedSave(projectID);
    }
    // After a failed write: marks the project when the outcome is unknown.
    void noteUnconfirmedSave(const std::exception_ptr& error, const platform::Uuid& projectID) noexcept;
    bool hasUnconfirmedSave() const { return gate_.hasUnconfirmedSave(); }
    const std::unordered_set<platform::Uuid>& unconfirmedSaveProjects() const noexcept {
        return gate_.unconfirmedSaveProjects();
    }
    ViewSaveState viewSaveState() const noexcept { return gate_.viewSaveState(); }

    // --- The commit path ---------------------------------------------------------

    // The single path by which a changed project becomes the open one: checks
    // the generation, that no open of the same project is under way and the
    // save gate, writes the recovery snapshot with the revision raised, then
    // installs the records, moves the selection, saves the view position,
    // refreshes the screen and schedules the portable save. False, with the
    // reason in `errorMessage` (and `projectSaveStatus` for a failed write),
    // when nothing was committed. Touches the disk; never throws.
    // `changedPhotos`, when the edit knows them, names every photo it may have
    // changed: the snapshot is written while the others are proven unchanged.
    bool commitProjectDomainMutation(ProjectRecord changed, std::optional<ProjectV12Record> history,
                                     std::optional<ProjectExtensionRecord> extra,
                                     std::optional<FocusWorkflowRecord> committedWorkflow,
                                     std::optional<std::vector<platform::Uuid>> changedPhotos = std::nullopt);

    // --- The portable save ---------------------------------------------------------

    // Writes the open project's record set into its records folder now (the
    // recovery snapshot in external mode), with `expectedRevision` as the guard.
    // Reports through the status texts. Touches the disk.
    void savePortable(std::optional<std::int64_t> expectedRevision);
    // Schedules the portable save 1.2 s after the last committed change.
    void schedulePortableSave();
    // Whether schedulePortableSave would schedule now.
    bool canSchedulePortableSave();

    // --- The per-machine view position ---------------------------------------------

    // Saves the current view as the open project's view position. False when
    // no project is open, the record does not fit it, or the write failed (then
    // with the error shown and the view save state `failed`). Touches the disk.
    bool persistLocalViewResume();
    // Waits for this computer's view position writes queued behind the main
    // thread (external mode) and reports a failed one; true when every write
    // so far reached the disk. Touches the disk.
    bool flushViewWrites();
    // Puts back the saved inspection positions of shots whose photo is unchanged.
    void restoreLocalInspectionPositions(const std::optional<LocalViewResume>& resume);
    // "<ID>:<relative path>:<size>:<modification time>" of the asset's photo
    // file in the open folder, "missing" without one. Reads file attributes.
    std::string sourceFingerprint(const AssetRecord& asset) const;
    // Schedules the inspection draft save 0.4 s after the last draft edit.
    void scheduleInspectionDraft();

    // --- Opening and quitting ---------------------------------------------------------

    // An open of the folder `root` (of `projectID` when known) starts: a new
    // request token, which voids every earlier open and scheduled save, and
    // the opening flag. Until it finishes no commit of that project is taken.
    void beginOpen(std::filesystem::path root, std::optional<platform::Uuid> projectID);
    // Makes a scanned or loaded project the open one: drops a stale result,
    // writes its first recovery snapshot (keeping the previous project when that
    // fails), closes the previous project, installs the records and restores the
    // view position. Touches the disk; never throws.
    void finishOpen(ProjectRecord project, ProjectExtensionRecord extensionRecord, ProjectV12Record v12Record,
                    std::optional<ScanSummary> summary, std::optional<std::int64_t> portableRevision,
                    bool isNewProject, const platform::Uuid& request, std::shared_ptr<ActiveProjectContext> context);

    // Defined in AppStoreProjectOpen.cpp, AppStoreRecentProjects.cpp and
    // AppStoreRecoveryOffer.cpp.

    // Asks the user for a project folder (refused while choices are staged)
    // and opens the folder chosen through openChosenFolder.
    void chooseProject();
    // The user chose `folder`: makes its access grant off the main thread
    // (renewing `renewed` when given), then opens it as the user's open; a
    // refused grant is shown.
    void openChosenFolder(const std::filesystem::path& folder, const AccessGrant* renewed = nullptr);
    // Starts opening `url`, covered by `context` (`automation`: not started
    // by the user). Refuses, with the reason in the status texts, while choices
    // are staged or a file operation runs, without a context of that very
    // folder, and for one of a project's own folders. The decision work runs
    // off the main thread; its phase texts and its outcome come back on the
    // main queue and are dropped once another open or a cancellation replaced
    // this one's token (`opening().scanRequest`). Ends in finishOpen, in an
    // import offer, or with the previous project still open.
    void open(const std::filesystem::path& url, std::shared_ptr<ActiveProjectContext> context, bool automation);
    // Stops the open under way when it still runs under `generation`;
    // whatever it reports later is dropped. Any other token changes nothing.
    void cancelAutomationOpen(const platform::Uuid& generation);
    // Opens the sample project of the application's resources ("SampleData")
    // read-only, or says it is missing. Reads the folder's identity.
    void openBundledSample();
    // The reopening of the last project at launch: once per store (the
    // constructor calls it; later calls do nothing). Marks it attempted, sets
    // the phase to restoring and starts the run on the main queue, which gets
    // the target and its folder's access off the main thread, opens it as an
    // automatic open, waits for it (at most 300 s) and ends in one of
    // restored, none, blocked (the reason in the message and `activity`) or
    // superseded (an open by the user, or a project already open, came first).
    // Defined in AppStoreStartup.cpp.
    void restoreLastProjectOnLaunch();
    // Puts the opened project at the front of the recent projects (not the
    // sample), writes the list and remembers the next launch's project.
    // Touches the disk.
    void rememberRecentProject(const ProjectRecord& project);
    // Reopens a recent project through its remembered grant, as the user's
    // open (refused while choices are staged). The grant is read and activated
    // off the main thread; when that fails the project's alert is published
    // with the reason and nothing else changes.
    void openRecentProject(const RecentProjectEntry& entry);
    // Asks for the entry's folder again and opens it: with the entry's grant
    // the choice renews it (the folder must be the same one), without one the
    // choice must be the entry's very path. Failures go to `errorMessage`.
    void reauthorizeProject(const RecentProjectEntry& entry);
    // Removes every entry of the entry's path from the list and its file, and
    // forgets the next launch's project when it is that folder. The folder's
    // grant stays. Touches the disk.
    void forgetRecentProject(const RecentProjectEntry& entry);
    // The alert of an unreachable recent project was answered.
    void dismissRecentProjectAlert();
    // The user answered the import offer; it is withdrawn.
    void dismissStorageMigrationOffer();

    // The quit check. Refuses while a save is unconfirmed, a file operation
    // runs or the view position cannot be saved; writes a final portable save
    // when the project folder is behind, and asks the caller to let the user
    // choose when that save did not reach it.
    QuitDecision flushBeforeTermination();
    // The user chose to quit with the records kept on this computer.
    void quitKeepingLocalRecords();

    // --- Image work: prefetch, exposure look-ahead, memory pressure -------------------
    // Defined in AppStoreImages.cpp.

    imaging::ImageCache& imageCache() noexcept { return *imageCache_; }
    imaging::ImagePrefetchScheduler& imagePrefetch() noexcept { return *imagePrefetch_; }
    // Plans and starts the preview decodes around the page on screen (the
    // comparison page, or the current inspection batch), then the exposure
    // look-ahead of the next page; with no page found, stops all prefetch and
    // keeps only the shown photos' shared image resources. Nothing without a
    // project or folder access.
    void prefetchWorkflowPage();
    // Asks the shared image resources to prepare the next page (in the paging
    // direction) of `pages` exposure-adjusted, or, while prefetch is paused or
    // no next page exists, only trims them to the photos on screen.
    void prepareNextExposurePage(const std::vector<WorkflowQueue::Page>& pages, std::int64_t current);
    // A memory-pressure report: warning and critical pause prefetch and
    // release image memory; normal resumes prefetch 2.0 s later unless another
    // report comes first.
    void handleImageMemoryPressure(ImageMemoryPressureLevel level);
    // Whether prefetch may run again now: a project and its folder access, no
    // start-up restore pending, no open, file operation, output preparation or
    // face analysis running, no unconfirmed save.
    bool canResumeImagePrefetch() const;
    // Pauses prefetch (saving its budget once) and keeps only what the page on
    // screen needs; decisions, page and view positions are untouched.
    void releasePrefetchForPressure(ImageMemoryPressureLevel level);
    // A preview decode stored the size and display texts of `url`: when it is
    // a photo shown now, the views are told to read them again.
    void refreshPreparedImageMetadata(const std::filesystem::path& url);
    // Stops all image work of the open project and empties the image cache;
    // a paused prefetch budget stays paused.
    void cancelImagePreparation();
    // A prefetch decode started outside the scheduler, cancelled with it.
    void addPrefetchOperation(platform::OperationHandle operation);
    // The start-up restore is scheduled or running.
    bool startupRestorePending() const;
    // --- Settings and the live loupe's hover ------------------------------------
    // Defined in AppStoreSettings.cpp and AppStoreLoupeHover.cpp.

    // The one path of every settings change. Runs `change` once on a copy of
    // the settings in effect (not at all without a project), normalises it and
    // sends each field where it lives: the fifteen display fields to this
    // computer's display preferences, the shown and reference photos to the
    // selection, and the nine project fields to one undoable commit labelled
    // "案件設定・明示的な表示補正", made first: when the commit is refused,
    // nothing else of the call is applied. Then saves the view position and
    // refreshes the screen. Says what the call came to, so that no caller
    // announces a change that was refused. Touches the disk when it commits.
    SettingsUpdate updateSettings(const std::function<void(ProjectSettings&)>& change);
    // The grouping time window in seconds (kept within 0 … 30).
    SettingsUpdate setGroupingTimeWindow(double seconds);
    // Turns the photos upright again (a project change) and says so when it took effect.
    SettingsUpdate resetDisplayRotation(const std::set<platform::Uuid>& assetIDs);

    // The live loupe state every photo view and loupe redraws from.
    LiveLoupeState& liveLoupe() noexcept { return liveLoupe_; }
    const LiveLoupeState& liveLoupe() const noexcept { return liveLoupe_; }
    const LoupeHoverState& loupeHover() const noexcept { return hover_; }
    // Hover points reach the live loupe point at most once per this interval.
    static constexpr platform::Clock::Duration kHoverDeliveryInterval =
        std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(1.0 / 60.0));
    // Keeps `point` as the newest hover point and, unless a delivery is
    // already scheduled, delivers the newest point one interval from now.
    void deliverHover(const NormalizedPoint& point);
    // Drops the scheduled delivery and sets the live point now.
    void setDirectLoupeHover(const NormalizedPoint& point);
    // Drops the scheduled delivery and the pending and live points.
    void resetLiveHover();
    // resetLiveHover, then redraws every photo and the loupe.
    void refreshLoupe();

    // --- Comparison pages, the explicit draft and batch choices ----------------
    // Defined in AppStoreComparisonPages.cpp, AppStoreExplicitDraft.cpp,
    // AppStoreExplicitCommit.cpp and AppStoreBatchChoices.cpp. Refusals and
    // results go to `activity`; every change of a decision mode, of the draft
    // or of the shown page saves the view position at once, and where a
    // change is rolled back on a failed save it says so.

    const ComparisonWorkflowState& comparisonWorkflow() const noexcept { return workflowState_; }
    // Pages of 9 to 12 photos may be offered (the loupe on a second display with output).
    bool supportsExtendedComparison() const;
    // 1 … comparisonMaximum(), then 0 (automatic).
    std::vector<std::int64_t> comparisonCountChoices() const;
    // The pages of the current group; none for a group of a single shot.
    std::vector<WorkflowQueue::Page> comparisonGroupPages();
    // The page `offset` pages from the shown one among all comparison pages.
    std::optional<WorkflowQueue::Page> adjacentPage(std::int64_t offset);
    // Shows the adjacent page, or says that the end is reached.
    void moveComparisonPage(std::int64_t offset);
    // Shows page `number` (1-based) of the current group.
    void showComparisonPageNumber(std::int64_t number);
    // Makes `page` the one on screen and saves the view position; when that
    // save fails, puts every value back and says so. False when refused.
    bool showComparisonPage(const WorkflowQueue::Page& page);
    std::optional<ComparisonPageStatus> comparisonPageStatus();
    CompletionNextAction completionNextAction();
    // The next pending group, the single-shot inspection or the completion sheet.
    void routeAfterSelectionSessionCompletion();
    void setShowingSelectionCompletion(bool on);

    // The draft of explicit (choose-then-Enter) mode.
    ExplicitDecisionDraft explicitDraft() const;
    // Sets the draft and clears the reject-all reservation.
    void setExplicitDraft(ExplicitDecisionDraft draft);
    bool canChangeDecisionMode() const;
    std::optional<ReviewState> pendingExplicitDecision(const platform::Uuid& assetID) const;
    ReviewPresentation reviewPresentation(const platform::Uuid& assetID) const;
    // Before `groupID` becomes current: leaves explicit mode that was switched
    // on automatically for the group being left.
    void prepareDecisionModeForGroup(const platform::Uuid& groupID);
    void changeExplicitDecisionMode(bool explicitMode, bool automatic);
    // Stages keep or reject for a shown photo; the same decision again unstages it.
    void stageExplicitDecision(ReviewState decision, const platform::Uuid& assetID);
    // Stages `decision` for every shown photo, dropping every other staged photo.
    void stageAllExplicit(ReviewState decision);
    void cancelExplicitDecisions();
    // Step the draft; true when the request was taken here.
    bool undoExplicitDraft();
    bool redoExplicitDraft();
    void clearExplicitDraftHistory();
    // The shown photos a commit of the draft turns into rejects besides the staged ones.
    std::set<platform::Uuid> explicitCompletionRejectIDs() const;
    // The user preference, written to "Selvarin.preferInstantDecisions".
    void setPreferInstantDecisions(bool on);
    // Enter in explicit mode: the draft becomes decisions of whole shots as one
    // undoable step and the view moves to the next page. Touches the disk.
    void commitExplicitDecisions();

    // Batch mode: chooses or unchooses the shown photo at `index`.
    void togglePendingKeep(std::int64_t index);
    // Batch mode: reserves the rejection of every shown photo (key 0).
    void reserveBatchRejectAll();
    // Enter: in explicit mode commits the draft; in batch mode the chosen shots
    // become keeps (the other shown shots rejects when reject-unchosen is on)
    // as one undoable step and the view moves on. Touches the disk.
    void commitBatch();
    // The pending keeps among the shown photos.
    std::int64_t visiblePendingCount() const;
    // Stores the reject-unchosen option in the companion record. Touches the disk.
    void setRejectUnchosen(bool on);
    // The arrow keys: the next or previous page (the person in face mode).
    void navigateArrow(std::int64_t step);


    // --- Comparison preview preparation ---------------------------------------------
    // Defined in AppStoreComparisonPreparation.cpp. Prepares, in the
    // background, one display-size preview per shot of the open project into
    // the prepared-preview store; progress is published as
    // `comparisonPreparation`. Never changes a decision or a photo.

    const imaging::ComparisonPreparationMonitor& comparisonPreparationMonitor() const noexcept {
        return comparisonPreparationMonitor_;
    }
    // Cancels a running preparation, then, with a project, folder access and
    // not the sample project, starts one over a representative file of every
    // shot (the RAW, else the JPEG, else the first), sorted by relative path.
    // Without `reuseProvider` the image cache's stored-preview check is used,
    // without `provider` its preparation into the current prepared-preview
    // store; the application passes neither. The open calls it when it finishes.
    void startComparisonPreparation(imaging::ComparisonPreparationRun::ReuseProvider reuseProvider = {},
                                    imaging::ComparisonPreparationRun::Provider provider = {});
    // Stops the run: no later update of it is applied; a running progress
    // becomes cancelled and is recorded in the companion record.
    void cancelComparisonPreparation();
    // Stops the run, empties the progress and the recorded state, removes
    // every prepared preview and says how that went in `activity`. Touches the disk.
    void clearComparisonPreparationCache();
    // The current prepared-preview store; null without one.
    std::shared_ptr<imaging::PreparedPreviewStore> preparedPreviewStore() const;
    // --- Browse filter and favourites -------------------------------------------
    // Defined in AppStoreBrowseFilter.cpp. Display only: nothing here changes a
    // decision, a record or a photo. Changes are published as `review`.

    const BrowseState& browse() const noexcept { return browse_; }
    // The favourites of this computer, read when the store was built.
    const BrowseFavorites& browseFavorites() const noexcept { return *browseFavorites_; }
    // The overview board takes the filter and the category of `value` (a
    // favourite's or its popover's); its other fields keep their values.
    void setOverviewBrowse(const BrowsePresetValue& value);
    // The favourites' save and remove, with the list and message published.
    // Touch the disk.
    bool saveBrowseFavorite(std::string_view name, const BrowsePresetValue& value);
    bool removeBrowseFavorite(const platform::Uuid& id);

    // --- Record recovery ----------------------------------------------------------
    // Defined in AppStoreRecoveryOffer.cpp. Works only while an external data
    // folder is configured; the candidate is proposed and installed off the main
    // thread and the outcome applied here.

    const RecoveryOfferState& recovery() const noexcept { return recovery_; }
    const std::optional<CatalogRecoveryOffer>& catalogRecoveryOffer() const noexcept {
        return recovery_.catalogRecoveryOffer;
    }
    const std::string& storageMessage() const noexcept { return recovery_.storageMessage; }
    // Publishes `offer` (none: drops the one waiting, which writes nothing and
    // ends access to its chosen file).
    void setCatalogRecoveryOffer(std::optional<CatalogRecoveryOffer> offer);
    // Remembers the photo folder and context of a failed open or install for
    // the recovery command while no project is open.
    void rememberRecoveryTarget(std::filesystem::path photo, std::shared_ptr<ActiveProjectContext> context);
    void setStorageMessage(std::string text);
    // The recovery command: asks for a file in the external data folder, checks
    // it against the open (or last failed) photo folder and publishes a valid
    // candidate; a refusal goes to `errorMessage`. Does nothing while a project
    // opens or a file operation runs, and in plain local mode.
    void chooseCatalogRecovery();
    // The sheet's confirmation: installs the offer at once, or, for a candidate
    // that carries an external copy journal, after the user chose that copy's
    // destination folder again. Does nothing while a project opens or a file
    // operation runs; the offer then stays.
    void acceptCatalogRecovery(const CatalogRecoveryOffer& offer);
    // An open of `photo` stopped on saved records with `issue`: when it names a
    // candidate and an external data folder is configured, the candidate is
    // proposed off the main thread (known ID: the context's project) and
    // published as an offer with `lease`; a refusal is added to `errorMessage`
    // as a line "候補の検証：…".
    void offerCatalogRecovery(const CatalogRecoveryIssue& issue, const std::filesystem::path& photo,
                              std::shared_ptr<ActiveProjectContext> context, std::shared_ptr<ProjectAccessLease> lease);

    // --- Workspace commands and keys ---------------------------------------------
    // Defined in AppStoreCommandRouting.cpp and AppStoreWorkspaceKeys.cpp. Every
    // workflow action of a key, a menu item or a shortcut button is named by a
    // short command token and run here; a refused command does nothing, and the
    // operations reached report in `activity`.

    const WorkspaceCommandState& workspace() const noexcept { return workspace_; }
    // Runs one token at once (tokens are compared exactly; others are ignored).
    void workflowCommand(const std::string& token);
    // A key-derived token: refused (false) by the input guard or while the
    // workspace takes no keys, passed on (false) when the key was pressed
    // before the page on screen was presented, otherwise run (true: the key
    // is swallowed). Records the outcome in lastWorkflowKeyboardOutcome().
    bool workflowKeyboardCommand(const std::string& token, const WorkflowKeyEvent& event);
    // A menu item: through the keyboard entry when a key equivalent chose it,
    // else at once.
    void workflowMenuCommand(const std::string& token);
    // No file operation, open, inspection controls, help centre, settings,
    // Lightroom settings, save health, review guide, finish check, overview
    // board, face review or start board holds the workspace.
    bool workspaceKeyboardAvailable() const;
    bool canOpenHelpCenter() const;
    // Locks or unlocks the loupe point of one inspected shot (the centre when it has none).
    void lockInspection(const platform::Uuid& shotID);
    // System uptime in seconds at which the page now on screen was presented.
    double presentationStamp() const noexcept { return presentation_.presentationStamp; }
    const std::string& lastWorkflowKeyboardOutcome() const noexcept { return workspace_.lastWorkflowKeyboardOutcome; }
    // The inspection page's decision targets: its picked shots, else the
    // session's selected shot on the page, else its first shot.
    std::set<platform::Uuid> inspectionDecisionTargets() const;
    // Records keep for `keep` and reject for `reject` on the inspection page
    // as the step `label`; overlapping sets change nothing.
    void applyInspectionDecisions(const std::set<platform::Uuid>& keep, const std::set<platform::Uuid>& reject,
                                  const std::string& label);

    void setFocusMode(bool on);
    // The focus-mode shortcut: nothing without a project or during the finish check.
    void toggleFocusMode();
    // Command+A on a comparison page: every photo on screen becomes the selection.
    void selectAllVisibleForDecision();
    // Command+A on an inspection page: every shot of the page.
    void selectAllInspectionShots();
    // The sidebar's two session buttons (nothing without a project or while an
    // open runs; refused while choices are staged). The duplicate session
    // leaves the single-shot check and shows a comparison group that still
    // needs work; the single-shot session starts the check over the single shots.
    void startDuplicateSession();
    void startSingleShotSession();
    void setShowingHelpCenter(bool on);
    void setHelpInitialTopic(HelpTopic topic);
    void setShowingSettings(bool on);
    void setShowingLightroomSettings(bool on);
    void setShowingSaveHealth(bool on);
    void setShowingReviewGuide(bool on);

    // The culling letter keys and the focus-mode shortcut, read from the user
    // defaults when the store is built and written there on every change.
    const CullingShortcutConfiguration& cullingShortcuts() const noexcept { return workspace_.cullingShortcuts; }
    FocusModeShortcut focusShortcut() const noexcept { return workspace_.focusShortcut; }
    void setFocusShortcut(FocusModeShortcut shortcut);
    // "P / Z" for the default keep keys; "未設定" for a decision without keys.
    std::string cullingShortcutHint(CullingShortcutAction action) const;
    // Validates the typed keys, gives them to the action (taking them from the
    // others), stores and reports; invalid text only says why in `activity`.
    void setCullingShortcutText(const std::string& text, CullingShortcutAction action);
    // The commit of a settings row; false, with the draft's error set, for invalid text.
    bool commitCullingShortcutDraft(CullingShortcutDraft& draft, CullingShortcutAction action);

    // --- Display rotation and the photo information overlay ----------------------
    // Defined in AppStoreDisplayRotation.cpp. The turns are a project setting
    // applied only when drawing; the photo files are never changed.

    // Turns each photo a quarter turn (an undoable settings change) and says so
    // when it took effect. Nothing for an empty list.
    SettingsUpdate rotateDisplay(const std::vector<platform::Uuid>& assetIDs, bool clockwise);
    void toggleDisplayRotationSelection(const platform::Uuid& assetID);
    void selectDisplayRotationRange(const platform::Uuid& assetID, bool adding);
    void setDisplayRotationSelection(std::set<platform::Uuid> ids);
    const std::set<platform::Uuid>& displayRotationSelection() const noexcept {
        return workspace_.displayRotationSelection;
    }
    const std::optional<platform::Uuid>& displayRotationSelectionAnchorAssetID() const noexcept {
        return workspace_.displayRotationSelectionAnchorAssetID;
    }
    // A plain click: the photo becomes the anchor of range selections.
    void setDisplayRotationSelectionAnchor(std::optional<platform::Uuid> assetID);
    // The shown part of the selection when it holds `contextAssetID` and more, else that photo alone.
    std::vector<platform::Uuid> displayRotationTargets(const platform::Uuid& contextAssetID) const;
    // The quarter turns the photo is shown with (0 … 3 for a sound record).
    std::int64_t displayRotationSteps(const platform::Uuid& assetID) const;
    PhotoInfoOverlayMode photoInfoOverlayMode() const noexcept { return workspace_.photoInfoOverlayMode; }
    void cyclePhotoInfoOverlay();
    // The overlay text of a shown photo in the current mode; none when off.
    std::optional<std::string> photoInfoOverlayText(const AssetRecord& asset, std::int64_t number) const;
    SettingsUpdate setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner corner);

    // --- The loupe reference point ------------------------------------------------
    // Defined in AppStoreLoupeReference.cpp. Pointer rate: reads pixel sizes
    // only from the image cache, never decodes.

    // The shared loupe point for `point` on the photo `assetID`: aligned on the
    // eye in face mode (none when a feature is missing), on the anchors under
    // anchor sync (the point itself when one is missing), else the point itself.
    std::optional<NormalizedPoint> loupeReferencePoint(const NormalizedPoint& point, const platform::Uuid& assetID);
    // Between the photo's own coordinates and those it is drawn in, under its display rotation.
    NormalizedPoint displayPoint(const NormalizedPoint& point, const platform::Uuid& assetID) const;
    NormalizedPoint sourcePoint(const NormalizedPoint& point, const platform::Uuid& assetID) const;

    // --- Display adjustments ----------------------------------------------------------
    // Defined in AppStoreDisplayAdjustments.cpp. While a control is dragged its
    // value goes only to the live loupe state; the commit stores it through
    // updateSettings and clears the live value. Nothing is saved while dragging.

    void previewLoupeSize(double size);
    void previewLoupePlacement(const NormalizedPoint& placement);
    void previewPhotoScale(double scale);
    void previewMagnification(double magnification);
    void setExposurePreview(std::optional<double> exposure);
    void commitLoupeSize(double size);
    void commitLoupePlacement(const NormalizedPoint& placement);
    void commitPhotoScale(double scale);
    void commitMagnification(double magnification);
    // The docked loupe split shown while its divider is dragged (the commit is the layout's).
    void setDockFractionPreview(std::optional<double> fraction);
    const std::optional<double>& dockFractionPreview() const noexcept { return dockFractionPreview_; }
    // The exposure the photos are drawn with, in stops.
    double displayedExposure() const;
    void commitExposure(double exposure);
    void setExposureAppliesToAllGroups(bool on);

private:
    WorkspaceCommandState workspace_;
    std::optional<double> dockFractionPreview_;
    void loadWorkspacePreferences();
    // Empties the inspection coordinator's drawn marks and tells the inspection mode.
    void forgetDrawnMarks();
    // The inspection page's branch of workflowCommand.
    void runInspectionCommand(const std::string& token);
    void runComparisonCommand(const std::string& token);
    const AssetRecord* projectAsset(const platform::Uuid& id) const;
    imaging::PixelSize cachedPixelSize(const std::filesystem::path& root, const AssetRecord& asset) const;

public:
    // --- Keep-copy and organisation --------------------------------------------------
    // Defined with the output feature (src/output/AppStoreFileOperations.cpp,
    // AppStoreOutputPreparation.cpp, AppStoreOperationRecovery.cpp); nothing in
    // the store's own files calls them.

    const FileOperationState& fileOperations() const noexcept { return fileOperations_; }
    // The services the keep-copy and organisation runs work with, over the persistence's files and access.
    OutputServices outputServices() const;
    // Explicit save of the open project's records: a recovery snapshot with the
    // revision raised, then the portable records. Touches the disk.
    void createPortableRecords();
    // Scans the photo folder and puts up the organisation plan. Reads the disk.
    void prepareOrganization();
    // Runs the organisation plan in the background.
    void executeOrganization();
    // The keep-copy command: refuses or starts the plan's preparation.
    void prepareOutput();
    // Runs the confirmed keep-copy plan in the background.
    void executeOutput();
    // Folds a background run's result into the open project and commits it;
    // the committed project, or none. Touches the disk.
    std::optional<ProjectRecord> finishFileOperation(const ProjectRecord& result, std::optional<std::string> failure,
                                                     const std::string& label);
    // The end of a keep-copy that returned without error: commit, portable
    // save and the journal's completion mark. Touches the disk.
    void finishOutput(const ProjectRecord& result, const platform::Uuid& operationID);
    // Reveals the kept-output folder.
    void openSelectedInFinder();
    // Starts the keep-copy preparation (local when `external` is false).
    void beginOutputPreparation(bool external);
    // Stops the preparation under way; with `announce` says so.
    void cancelOutputPreparation(bool announce);
    bool outputPreparationMatches(const std::shared_ptr<OutputPreparationCancellation>& token,
                                  const ProjectRecord& project, const std::shared_ptr<ActiveProjectContext>& context,
                                  const platform::Uuid& generation, bool external);
    bool hasUnconfirmedOutputEdits() const;
    bool mayPresentOutputPreparation() const;
    // Reloads the recovery reports of `project` (the open one when none): its
    // unfinished keep-copies reconciled with the disk, or with no project at
    // all the keep-copies waiting for theirs, and its interrupted
    // organisations. With a project, the recovery sheet is shown exactly when
    // a keep-copy report is left. A keep-copy of the open, saved project that
    // reconciles as complete is closed on the way. Reads the disk.
    void refreshOperationRecovery(const std::optional<ProjectRecord>& project);
    // Resumes the unfinished keep-copy `operationID` of the open project,
    // commits the output records it adds and closes its journal when nothing
    // is left; reports through errorMessage and activity. Touches the disk.
    void recoverOutputTransaction(const platform::Uuid& operationID);
    // Sets the unfinished keep-copy `operationID` of the open project aside
    // after the user reviewed it: its journal stays on disk, marked as no
    // longer tracked, and is not reported again. Moves no file.
    void stopTrackingOutputTransaction(const platform::Uuid& operationID);
    // Drops the plan awaiting confirmation, which closes its sheet; nothing
    // on disk changes.
    void clearOutputPlan() { assign(fileOperations_.outputPlan, std::nullopt, StoreChange::fileOperation); }
    void clearOrganizationPlan() {
        assign(fileOperations_.organizationPlan, std::nullopt, StoreChange::fileOperation);
    }
    // Shows or hides the recovery sheet; its reports stay.
    void setShowingOperationRecovery(bool on) {
        assign(fileOperations_.showingOperationRecovery, on, StoreChange::fileOperation);
    }
    // Publishes the reports the recovery sheet lists.
    void setPendingRecoveryReports(std::vector<OutputRecoveryReport> reports) {
        assign(fileOperations_.pendingRecoveryReports, std::move(reports), StoreChange::fileOperation);
    }
    // Carries the completed moves of the interrupted organisation
    // `operationID` into the project record through the commit path; moves no file.
    void applyOrganizationRecovery(const platform::Uuid& operationID);

private:
    // Closes the sheet, stops the image work, holds the storage-busy flag and
    // installs in the background; on success opens the photo folder again, on
    // failure remembers it and shows both messages.
    void installCatalogRecovery(const CatalogRecoveryOffer& offer,
                                std::shared_ptr<const CatalogRecoveryDestination> output);
    // Proposes `source` in the background and publishes the offer built by
    // `offer` from it, unless a newer proposal was asked meanwhile; `refused`
    // takes the error's message.
    void proposeInBackground(std::filesystem::path source, std::filesystem::path photo,
                             std::optional<platform::Uuid> knownID,
                             std::function<CatalogRecoveryOffer(CatalogRecoveryProposal)> offer,
                             std::function<void(const std::string&)> refused);
    void runRecoveryWork(platform::Work work);
    CatalogRecoveryServices recoveryServices();

public:
    // --- Face mode on comparison pages -----------------------------------------------
    // Defined in AppStoreFaceMode.cpp and AppStoreFaceMatching.cpp. In face
    // mode the loupe follows one person's eyes across the shown photos: the
    // faces are found off the main thread, once per distinct page, on the
    // face queue; results that come back for a page no longer asked for are
    // dropped. The user's face choices and hand-set eye points are kept per
    // page in the companion record, each change one undoable step. None of
    // these reports an error to its caller.

    const FaceModeState& faceModeState() const noexcept { return faceMode_; }
    // The page's reference photo: the view's reference photo when shown, else
    // the first shown photo; none when nothing is shown.
    std::optional<platform::Uuid> faceReferenceID() const;
    // The faces found on the reference photo; the persons of the page.
    std::vector<DetectedFace> referenceFaces() const;
    // Turns face mode on (loupe at 1:1 on the eyes, detection asked) or off
    // (the run under way abandoned). Nothing without a project.
    void setFaceMode(bool on);
    // Asks for the faces of the shown page unless its key is the latest run's
    // (`force`: always). Nothing during the single-shot inspection, outside
    // face mode, without an open folder or without a face analysis.
    void detectVisibleFaces(bool force);
    // Installs `key` as the page whose results are shown, with its person and face choices.
    void restoreFaceMemory(const std::string& key);
    // Steps the current person `step` places, wrapping round the reference photo's faces.
    void movePerson(std::int64_t step);
    // "<person>:<asset UUID>".
    std::string choiceKey(const platform::Uuid& assetID) const;
    // "<person>:<shot UUID>:<eye target>"; none without a project or an asset of that ID.
    std::optional<std::string> eyeKey(const platform::Uuid& assetID) const;

    // The current person's face on the photo: the user's choice, else an
    // automatic match that holds both ways on a photo with as many faces as
    // the reference photo.
    std::optional<DetectedFace> faceForAsset(const platform::Uuid& assetID) const;
    std::optional<NormalizedPoint> manualEyePoint(const platform::Uuid& assetID) const;
    // Where the photo's loupe looks: its eye point moved by the loupe's offset
    // from the reference photo's eye, in pixels. Reads sizes only from the
    // image cache's dimension cache; never decodes.
    std::optional<NormalizedPoint> eyeDisplayPoint(const platform::Uuid& assetID) const;
    std::string faceCaption(const platform::Uuid& assetID) const;
    // The page-memory edits, each one undoable step. Touch the disk.
    void chooseFace(std::optional<std::int64_t> faceID, const platform::Uuid& assetID);
    void setEyePoint(const NormalizedPoint& point, const platform::Uuid& assetID);
    void clearEyePoint(const platform::Uuid& assetID);
    void selectEyeNear(const NormalizedPoint& point, const platform::Uuid& assetID);
    // Commits `pages` as the companion record's face pages, one undo step `label`.
    void commitFacePages(std::map<std::string, FacePageMemory> pages, const std::string& label,
                         const ProjectRecord& project);

private:
    // Rebuilds manualFaceChoices from the installed page's memory.
    void restoreCurrentFaceChoices();
    // The results of the run `token` for page `key` of `projectID` under `context`, back on the main thread.
    void deliverFaces(const platform::Uuid& token, const platform::Uuid& projectID,
                      const std::shared_ptr<ActiveProjectContext>& context,
                      std::map<platform::Uuid, std::vector<DetectedFace>> faces, const std::string& key,
                      std::int64_t failures);
    void setDetectedFaces(std::map<platform::Uuid, std::vector<DetectedFace>> faces);
    void setManualFaceChoices(std::map<platform::Uuid, std::int64_t> choices);
    void setFaceStatus(std::string text);
    // The photo's file in the open folder; none without one.
    std::optional<std::filesystem::path> faceFileURL(const AssetRecord& asset) const;
    // The shown page's key; none without a face analysis or an open folder.
    std::optional<std::string> shownFacePageKey() const;
    // The hand-set eye point, else the matched face's point for the eye target.
    std::optional<NormalizedPoint> facePagePoint(const platform::Uuid& assetID) const;
    // The installed page's memory: its choices and eye points (empty when none).
    FacePageMemory installedFacePage() const;
    imaging::ImageWorkQueue& faceQueue();
    FaceModeState faceMode_;
    std::unique_ptr<imaging::OperationWorkQueue> ownFaceQueue_;  // made on first use; stopped first

private:
    BrowseState browse_;
    std::unique_ptr<BrowseFavorites> browseFavorites_;  // made in the constructor's body, never null after

private:
    friend struct AppStoreTestAccess;

    // SaveConfirmationSink
    std::optional<platform::Uuid> openProjectID() const override;
    void cancelScheduledPortableSave() override;
    void pauseLightroomAfterUnconfirmedSave() override;
    void showSaveError(const std::string& message) override { setErrorMessage(message); }

    // The cache work of installing a changed record in place of the open one
    // (are its comparison pages the same, the review catalog brought up to
    // date). It reads the two records and writes only the catalog, so the
    // commit path runs it beside the snapshot write.
    struct PreparedInstall {
        bool samePages = false;
        bool catalogTouched = false;  // the catalog was changed: it no longer describes the open project
        bool catalogCurrent = false;  // the catalog describes the changed record
    };
    PreparedInstall prepareInstall(const ProjectRecord& changed);
    // Assigns the open project and runs its change rule. Only opening and the
    // commit path call it; `prepared` is what prepareInstall gave for this record.
    void setProject(std::optional<ProjectRecord> project, std::optional<PreparedInstall> prepared = std::nullopt);
    // A copy of the open project for an edit to commit, made in the storage of
    // the project the last commit replaced: a whole copy of a large project
    // allocates (and faults in) megabytes otherwise.
    ProjectRecord editableProject();
    // A copy of the open companion record (there must be one), made the same way.
    ProjectV12Record editableHistory();
    // Copies `from` over `copy`'s storage; the photos in a few pieces at once when `inPieces`.
    static void copyProjectInto(ProjectRecord& copy, const ProjectRecord& from, bool inPieces);
    // Copies of the records a commit is about to install, made on a worker
    // while its snapshot is written, so that the next edit starts from them
    // instead of copying the open records on the key's own time.
    struct ReadyCopies {
        std::optional<ProjectRecord> project;
        std::optional<ProjectV12Record> history;
    };
    // The spares' storage to copy into (the companion's only when `history`).
    ReadyCopies takeSpares(bool history);
    // Copies the records into `copies`' storage; reads nothing of the store, so any thread may run it.
    static void fillCopies(ReadyCopies& copies, const ProjectRecord& project,
                           const std::optional<ProjectV12Record>& history);
    // Gives back copies that were not installed as ready: their storage becomes the spares.
    void keepAsSpares(ReadyCopies copies);
    // Changes the open companion record in place: a ready copy of it is no longer one.
    ProjectV12Record& historyInPlace();
    void setViewSaveState(ViewSaveState state);
    void markChanged(StoreChange change);
    void deliverChanges();
    template <class Field, class Value>
    void assign(Field& field, Value&& value, StoreChange change) {
        field = std::forward<Value>(value);
        markChanged(change);
    }

    // Decisions, fast choice, undo and redo (private part).
    // The companion record a new step is added to: a copy of the open one, else a new one.
    ProjectV12Record companionForNewStep(const ProjectRecord& changed);
    // Appends `entry` (stamped now), empties the redo history and keeps the
    // history within its bound; returns how many old steps were dropped.
    std::size_t recordUndoStep(ProjectV12Record& history, FastUndoEntry entry);
    // After a commit that asked for `groupID` (none: no group change) and
    // `assetIDs`: makes them current when the commit did not, the open record
    // naming them already; true when it moved. showCommittedPage then also
    // saves the view position and refreshes the screen.
    bool moveToCommittedPage(const std::optional<platform::Uuid>& groupID, const std::vector<platform::Uuid>& assetIDs);
    void showCommittedPage(const std::optional<platform::Uuid>& groupID, const std::vector<platform::Uuid>& assetIDs);
    // Appends the note of dropped steps to the status text.
    void noteTrimmedHistory(std::size_t dropped);
    // The end of a fast choice or reject-all on `page` of `group`: records the
    // step `label` and commits `changed` with the screen on the next page that
    // needs work, then says `movedOnText`, or `finishedText` when none is left.
    // False when the commit was refused.
    bool commitPageDecision(ProjectRecord changed, const GroupRecord& group, const std::vector<platform::Uuid>& page,
                            const std::string& label, std::vector<ReviewChange> before,
                            std::vector<ReviewChange> after, bool clearPendingRejectAll,
                            const std::string& movedOnText, const std::string& finishedText);
    void stepHistory(bool undo);
    // The staged-decision refusal: its text (the unconfirmed-save one while a
    // save is unconfirmed) into `activity`.
    void refuseForStagedDecisions();
    // The single-shot inspection runs, or a file operation or the finish check holds the store.
    bool inspectionRunning() const;
    bool busyForDecisions() const;
    // Clears the live loupe point, telling its listeners when one was set.
    void clearLiveLoupePoint();

    bool externalConfigured();
    const ProjectReviewCatalog* cachedReviewCatalog() const;
    void restoreViewPosition(const LocalViewResume& resume);
    void selectFirstGroup(const LocalViewResume& resume);
    void resetFaceAndEvidenceWork();
    void redirectFromSingletonGroup();
    // The first compared group with photos to decide, else the first compared group.
    std::optional<platform::Uuid> decisionGroupInPlaceOfSingleton();
    // The outcome of the open `request` of `folder`, back on the main thread.
    void applyOpenOutcome(const platform::Uuid& request, ProjectOpenOutcome outcome, const std::filesystem::path& folder,
                          std::shared_ptr<ActiveProjectContext> context);
    // Clears the opening flags and the phase text of an open that ended without a project.
    void endOpenWithoutProject();
    // Runs work of an open off the main thread; the work catches everything it throws.
    void runOpenWork(platform::Work work);

    Environment environment_;
    StoreLoupeHooks defaultLoupe_;
    StoreInspectionHooks defaultInspection_;
    StoreLightroomHooks defaultLightroom_;
    StoreOutputHooks defaultOutput_;
    StoreImageHooks defaultImages_;
    StoreAgentHooks defaultAgent_;
    // With no start-up feature plugged in, the store reopens the last project
    // itself and remembers the next one (AppStoreStartup.cpp).
    class OwnStartupRestore final : public StoreStartupHooks {
    public:
        explicit OwnStartupRestore(AppStore& store) : store_(store) {}
        void restoreLastProjectOnLaunch() override;
        void cancelStartupRestore() override;
        bool rememberStartupTarget(const ProjectRecord& project, const std::optional<platform::Uuid>& grantID) override;

    private:
        // The steps of one run, each on the main thread.
        void begin(const std::shared_ptr<StartupRestoreRun>& run);
        void targetFound(const std::shared_ptr<StartupRestoreRun>& run, std::optional<StartupProjectTarget> target,
                         std::exception_ptr error);
        void contextPrepared(const std::shared_ptr<StartupRestoreRun>& run,
                             std::shared_ptr<ActiveProjectContext> context, std::exception_ptr error);
        void wait(const std::shared_ptr<StartupRestoreRun>& run);
        void judge(const std::shared_ptr<StartupRestoreRun>& run);
        // False, with the run ended, once it was cancelled or another open or project came first.
        bool stillFirst(const std::shared_ptr<StartupRestoreRun>& run);
        void fail(const std::shared_ptr<StartupRestoreRun>& run, std::exception_ptr error);
        void end(const std::shared_ptr<StartupRestoreRun>& run, StartupRestorePhase phase);
        std::function<std::optional<StartupProjectTarget>()> targetProvider() const;
        std::function<std::shared_ptr<ActiveProjectContext>(const StartupProjectTarget&)> contextProvider() const;

        AppStore& store_;
    };
    OwnStartupRestore defaultStartup_{*this};
    // Reads the fields whose initial value is stored in the user defaults or
    // in the recent-projects file.
    void loadStoredPreferences();

    // With no comparison workflow or settings feature plugged in, the store
    // runs its own operations in their place.
    class OwnComparisonWorkflow final : public StoreComparisonHooks {
    public:
        explicit OwnComparisonWorkflow(AppStore& store) : store_(store) {}
        void prepareDecisionModeForGroup(const platform::Uuid& groupID) override;
        bool showComparisonPage(const WorkflowQueue::Page& page) override;
        void moveComparisonPage(std::int64_t offset) override;
        void stageExplicitDecision(ReviewState state, const platform::Uuid& assetID) override;
        void stageExplicitRejectAll() override;
        void toggleBatchPendingKeep(std::int64_t index) override;
        void markBatchPendingRejectAll() override;
        bool undoExplicitDraft() override;
        bool redoExplicitDraft() override;
        void clearExplicitDrafts() override;
        void routeAfterSelectionSessionCompletion() override;
        // Face mode (AppStoreFaceMode.cpp, AppStoreFaceMatching.cpp).
        void detectVisibleFaces(bool force) override;
        void movePerson(std::int64_t step) override;
        void setEyePoint(const NormalizedPoint& point, const platform::Uuid& assetID) override;
        void restoreFaceMemory(const std::string& key) override;

    private:
        AppStore& store_;
    };
    class OwnSettings final : public StoreSettingsHooks {
    public:
        explicit OwnSettings(AppStore& store) : store_(store) {}
        void updateVisibleAssetIDs(const std::vector<platform::Uuid>& ids) override;

    private:
        AppStore& store_;
    };
    OwnComparisonWorkflow defaultComparison_{*this};
    OwnSettings defaultSettings_{*this};
    StoreFaceHooks defaultFaces_;
    StoreInputHooks defaultInput_;
    StoreLoupeHooks& loupe_;
    StoreInspectionHooks& inspection_;
    StoreLightroomHooks& lightroom_;
    StoreOutputHooks& output_;
    StoreImageHooks& images_;
    StoreAgentHooks& agent_;
    StoreStartupHooks& startup_;
    StoreComparisonHooks& comparison_;
    StoreSettingsHooks& settings_;
    StoreFaceHooks& faces_;
    StoreInputHooks& input_;

    std::optional<ProjectRecord> project_;
    std::optional<ProjectRecord> spareProject_;  // the one the last commit replaced, for `editableProject`
    std::optional<ProjectV12Record> spareHistory_;  // the one the last commit replaced, for `editableHistory`
    // Exact copies of the open project and companion record, made while the
    // commit that installed them was written; dropped whenever either changes.
    std::optional<ProjectRecord> readyProject_;
    std::optional<ProjectV12Record> readyHistory_;
    OpenProjectState open_;
    // A cache: brought up to date when only decisions change, else dropped.
    mutable std::optional<ProjectReviewCatalog> reviewCatalogCache_;
    ScreenViewState view_;
    ReviewScreenState review_;
    InspectionCoordinator inspectionCoordinator_;
    PresentationState presentation_;
    SaveState save_;
    OpeningState opening_;
    bool isFileOperationRunning_ = false;
    ImageWorkState imageWork_;
    ComparisonWorkflowState workflowState_;
    LoupeHoverState hover_;
    LiveLoupeState liveLoupe_;
    std::unique_ptr<PersistenceService> persistence_;
    LocalViewResumeStore viewStore_;
    SaveConfirmationGate gate_;
    // External mode: the view position is installed at once and written
    // behind; the project copy the writes validate against, renewed with the
    // project's generation. The writer goes before the view store.
    std::unique_ptr<LocalViewResumeWriter> viewWriter_;
    std::shared_ptr<const ProjectRecord> viewWriteProject_;
    platform::Uuid viewWriteGeneration_;
    // `photos`, when given, answers for the open project's photos.
    bool persistLocalViewResumeBehind(const StoreViewState& state, const ProjectPhotoLookup* photos);
    void finishViewWrite(const LocalViewResumeWriter::Outcome& outcome);

    StoreChanges pendingChanges_ = 0;
    std::vector<std::pair<ObserverID, Observer>> observers_;
    ObserverID nextObserverID_ = 1;
    // The comparison pages and what they were built with; dropped with every project.
    struct ComparisonPagesCache {
        std::optional<platform::Uuid> reference;
        std::int64_t limit = 0;
        std::vector<WorkflowQueue::Page> pages;
    };
    std::optional<ComparisonPagesCache> comparisonPagesCache_;
    // The sizes of the undo steps, for keeping the history within its bound.
    UndoHistoryBound undoHistoryBound_;
    // Scheduled work holds this weakly and does nothing once the store is gone.
    std::shared_ptr<AppStore*> alive_;

    // --- Group edits ---
    // Commits a finished grouping of the regroup `request` computed from `original`.
    void finishRegroup(const platform::Uuid& request, const ProjectRecord& original, const platform::Uuid& generation,
                       std::vector<AssetRecord> grouped, std::vector<GroupRecord> groups, bool failed);
    GroupEditState groupEdit_;
    FaceWorkState faceWork_;
    // The queue the decision work of opens runs on when none is given; made
    // on first use and destroyed first, its work cancelled and finished.
    std::unique_ptr<platform::OperationQueue> openQueue_;
    // The queue regrouping runs on when none is given; made on first use and
    // destroyed first, finishing its work while the rest of the store stands.
    std::unique_ptr<platform::SerialQueue> regroupQueue_;
    // The image work (AppStoreImages.cpp): the cache, the scheduler on its
    // decode queue and the memory-pressure source. The scheduler goes before the cache.
    void installImageWork();
    void tearDownImageWork() noexcept;
    void keepOnlyPresentedImageResources();
    std::shared_ptr<imaging::ImageCache> imageCache_;
    std::unique_ptr<imaging::ImagePrefetchScheduler> imagePrefetch_;
    std::shared_ptr<imaging::MemoryPressureSource> pressureSource_;
    imaging::ImageCache::ListenerID metadataListener_ = 0;

    // Comparison preview preparation (AppStoreComparisonPreparation.cpp).
    // Applies a worker's progress of the run `token` of `projectID`.
    void applyComparisonPreparation(const imaging::ComparisonPreparationProgress& progress, const platform::Uuid& token,
                                    const platform::Uuid& projectID);
    void commitPreparationMetadata(const imaging::ComparisonPreparationProgress& progress,
                                   const std::optional<platform::Uuid>& projectID);
    void setComparisonPreparationProgress(imaging::ComparisonPreparationProgress progress);
    imaging::ComparisonPreparationMonitor comparisonPreparationMonitor_;
    std::shared_ptr<imaging::PreparedPreviewStores> preparedPreviews_;
    // Made on first use; stopped (its run cancelled first) before the rest of the store goes.
    std::unique_ptr<platform::OperationQueue> comparisonPreparationQueue_;
    // --- Record recovery ---
    RecoveryOfferState recovery_;
    // The queue recovery work runs on when none is given; made on first use and
    // destroyed first, finishing its work while the rest of the store stands.
    std::unique_ptr<platform::SerialQueue> recoveryQueue_;
    // --- Keep-copy and organisation ---
    FileOperationState fileOperations_;
    // Made on first use; destroyed first, their work finished while the rest of the store stands.
    std::unique_ptr<platform::OperationQueue> outputPreparationQueue_;
    std::unique_ptr<platform::OperationQueue> fileOperationQueue_;
};

}  // namespace selvarin
