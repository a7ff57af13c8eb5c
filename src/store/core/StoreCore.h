// The store's core: the open project and its records, the view state, the one
// commit path by which a changed project becomes the open one and reaches
// disk, the change bits and their coalesced notification, undo recording,
// the saves and the quit check. It is the only owner of the project record;
// the slices built over it read its state through const views and change it
// through its setters, the commit path and the few named functions that
// bypass that path by design (this computer's view state, opening, closing).
// A setter stores the value, runs the field's change rule and marks a change
// bit; observers are told once per main-loop turn, so nobody sees half of a
// change. Main thread only.
#pragma once

#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/Uuid.h"
#include "store/core/CommitInstall.h"
#include "store/core/OpenRequest.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/core/SaveConfirmationGate.h"
#include "store/core/StoreCoreEnvironment.h"
#include "store/core/StoreCoreState.h"
#include "store/core/StoreObservation.h"
#include "store/core/ScreenViewState.h"
#include "store/core/UndoHistoryBound.h"
#include "store/core/WorkflowQueue.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace selvarin {

class InspectionCoordinator;
class LocalViewResumeStore;
class LocalViewResumeWriter;
class PersistenceService;
class PortableSavePause;
class StoreCoreFollowers;
class StoreLinks;
struct StoreViewState;

class StoreCore final : public StoreObservation, private SaveConfirmationSink {
public:
    using Environment = StoreCoreEnvironment;

    static constexpr auto kPortableSaveDelay = std::chrono::milliseconds(1200);
    static constexpr auto kInspectionDraftDelay = std::chrono::milliseconds(400);
    static constexpr std::size_t kMaxSelectedAssets = 12;

    // `followers` (the slices built over the core, which the core and the
    // lower slices report to) must outlive the core. Throws
    // std::invalid_argument without a main queue or a clock.
    StoreCore(Environment environment, StoreCoreFollowers& followers);
    ~StoreCore() override;
    StoreCore(const StoreCore&) = delete;
    StoreCore& operator=(const StoreCore&) = delete;

    // What the core works with (store/core/StoreCoreEnvironment.h); the
    // services of each slice are given to that slice, not kept here.
    const Environment& environment() const noexcept { return environment_; }
    platform::MainQueue& mainQueue() const noexcept { return *environment_.mainQueue; }
    // What flows up from the core and the lower slices to the slices above them.
    StoreCoreFollowers& followers() const noexcept { return followers_; }

    // --- Observation ---------------------------------------------------------------

    ObserverID subscribe(Observer observer) override;
    void unsubscribe(ObserverID id) override;
    std::uint64_t notificationNumber() const noexcept override { return notifications_; }
    // Marks `change` for the next notification. A slice publishing its own
    // fields calls it (or `assign`) after storing them.
    void markChanged(StoreChange change);
    template <class Field, class Value>
    void assign(Field& field, Value&& value, StoreChange change) {
        field = std::forward<Value>(value);
        markChanged(change);
    }

    // --- State (read) ----------------------------------------------------------------

    const std::optional<ProjectRecord>& project() const noexcept { return project_; }
    // The open project as one immutable value that readers on other threads
    // share (the view writer, the overview board's rebuild, the agent's
    // evidence load); none without a project. Made once per project
    // generation: after a commit that follows an asked one, beside that
    // commit's snapshot write, otherwise here at the first ask.
    std::shared_ptr<const ProjectRecord> projectSnapshot() const;
    const OpenProjectState& open() const noexcept { return open_; }
    const ScreenViewState& view() const noexcept { return view_; }
    const SaveState& save() const noexcept { return save_; }
    const PresentationState& presentation() const noexcept { return presentation_; }
    const OpenRequestState& openRequest() const noexcept { return openRequest_; }
    bool isFileOperationRunning() const noexcept { return isFileOperationRunning_; }
    InspectionCoordinator& inspectionCoordinator() noexcept { return *inspectionCoordinator_; }
    const InspectionCoordinator& inspectionCoordinator() const noexcept { return *inspectionCoordinator_; }
    // System uptime in seconds at which the page now on screen was presented.
    double presentationStamp() const noexcept { return presentation_.presentationStamp; }

    // The subsystems the core and its slices reach outside the store (store/links/StoreLinks.h).
    const StoreLinks& links() const noexcept { return *links_; }
    StoreLinks& links() noexcept { return *links_; }

    // --- Setters of the open project's records and view state -----------------------
    // The decision-mode fields (batch, explicit and instant-return mode, the
    // staged keeps and rejects, the reject-all reservation, the fast-best
    // view) are written only by the staged decisions (store/decisions/StagedDecisions.h),
    // the view position read at open only by the opening: see the private part.

    void setExtensionRecord(std::optional<ProjectExtensionRecord> record);
    void setV12Record(std::optional<ProjectV12Record> record);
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
    void setViewFaceMode(bool on);
    void setViewEyesOnly(bool on);
    void setViewScopedExposurePreview(std::map<platform::Uuid, double> preview);
    void setPersonIndex(std::int64_t index);
    void setFaceMemoryKey(std::optional<std::string> key);
    void setInspectionAdvanceRequested(bool requested);

    // --- Status texts -------------------------------------------------------------------

    void setProjectSaveStatus(SaveStatus status);
    void setErrorMessage(std::optional<std::string> message);
    void setActivity(std::string text);
    // The one status line of saving.
    std::string saveStatus() const { return gate_.saveStatus(save_.projectSaveStatus); }
    // What that line tells the user about saving; screens decide on this, never on the text.
    SaveHealth saveHealth() const { return gate_.saveHealth(save_.projectSaveStatus); }

    // --- Derived views --------------------------------------------------------------------

    // The settings every view uses: the project's (the defaults without a
    // project) with the display preferences laid over.
    ProjectSettings displaySettings() const;
    // The effective focus workflow: the local copy, else the companion
    // record's, else the defaults.
    FocusWorkflowRecord workflow() const { return workflowInForce(); }
    // The same without a copy; valid until the local copy or the companion record changes.
    const FocusWorkflowRecord& workflowInForce() const noexcept;
    // Changes whenever the verdicts of the workflow in force (its inspection
    // records) or its session's pages change, and only then: what counts
    // drawn from them are kept by.
    std::uint64_t workflowVerdictsGeneration() const noexcept { return workflowVerdictsGeneration_; }
    // The open project's catalog, built on first use; none without a project.
    const ProjectReviewCatalog* reviewCatalog() const;
    // Which catalog reviewCatalog() last gave: a new number at each one built
    // from a record (0 before the first). One brought up to date in place
    // keeps its number: its groups, and the file that stands for each shot,
    // are as they were, so which shots stand alone is as it was.
    std::uint64_t reviewCatalogBuild() const noexcept { return reviewCatalogBuilds_; }
    // The catalog when it is built already (it always stands for the open project); none otherwise.
    const ProjectReviewCatalog* builtReviewCatalog() const noexcept;
    // Changes whenever the open project's files or groups change (another
    // project or none, a group edit, files added, moved or renamed), and only
    // then: what is drawn from them alone is kept by it.
    std::uint64_t filesGeneration() const noexcept { return filesGeneration_; }
    // The open project's files by ID, shared by every reader: built at the
    // first ask after the project's files or groups changed and kept across
    // every commit that leaves them alone (every decision); none without a
    // project. Its records are the open project's; valid until the project changes.
    const WorkflowQueue::AssetIndex* assetIndex() const;
    // True while the open folder is the sample project: its context is the
    // sample's read-only one, or its folder is "SampleData" among the
    // application's resources (a folder inside it does not count).
    bool isBundledSample() const;
    // The current group of the open project; null without one. Valid until the project changes.
    const GroupRecord* selectedGroup() const;
    // The current page of the inspection run in the workflow in force; null
    // without a run or a current page. Valid until the workflow changes.
    const InspectionBatch* currentInspectionBatch() const noexcept;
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
    // "<ID>:<relative path>:<size>:<modification time>" of the asset's photo
    // file in the open folder, "missing" without one. Reads file attributes.
    std::string sourceFingerprint(const AssetRecord& asset) const;
    bool externalConfigured();

    // Rebuilds the numbered slots of the page on screen and publishes them when
    // they differ from those shown (`force`: always, with a new generation);
    // then restores the inspection positions, prepares the inspection page's
    // faces and prefetches around the page. Nothing without a project. Reads
    // file attributes for the fingerprints.
    void presentationChanged(bool force);

    // --- The commit path and undo recording -------------------------------------------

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
    // A copy of the open project for an edit to commit, made in the storage of the project the
    // last commit replaced: a whole copy of a large project allocates (and faults in) megabytes otherwise.
    ProjectRecord editableProject();
    // A copy of the open companion record (there must be one), made the same way.
    ProjectV12Record editableHistory();
    // Changes the open companion record in place: a ready copy of it is no longer one.
    ProjectV12Record& historyInPlace();
    // The companion record a new step is added to: a copy of the open one, else a new one.
    ProjectV12Record companionForNewStep(const ProjectRecord& changed);
    // Appends `entry` (stamped now), empties the redo history and keeps the
    // history within its bound; returns how many old steps were dropped.
    std::size_t recordUndoStep(ProjectV12Record& history, FastUndoEntry entry);
    // Appends the note of dropped steps to the status text.
    void noteTrimmedHistory(std::size_t dropped);
    // After a commit that asked for `groupID` (none: no group change) and `assetIDs`: makes them
    // current when the commit did not, the open record naming them already; true when it moved.
    // showCommittedPage then also saves the view position and refreshes the screen.
    bool moveToCommittedPage(const std::optional<platform::Uuid>& groupID, const std::vector<platform::Uuid>& assetIDs);
    void showCommittedPage(const std::optional<platform::Uuid>& groupID, const std::vector<platform::Uuid>& assetIDs);

    // --- The recovery snapshot ---------------------------------------------------------------

    // How one write of a recovery snapshot is checked (writeRecoverySnapshot).
    struct SnapshotWrite {
        // Refuse while the project has a save of unknown outcome: every write
        // but the first snapshot of an open, which comes before its project is taken in.
        bool requireConfirmed = true;
        // Read the snapshot back and prove it holds the records written.
        bool proveUpdate = false;
        // Every photo the change may have touched, when the edit knows them:
        // the snapshot is written while the others are proven unchanged.
        std::optional<std::vector<platform::Uuid>> changedPhotos;
    };
    // The one write of a project's recovery snapshot, used by every path that
    // writes one (the commit path, the first snapshot of an open, the
    // inspection checkpoint, the explicit save and the Lightroom hand-over):
    // refuses with StorageFailure::unconfirmed while the project has a save of
    // unknown outcome (unless `how` says otherwise), lets a view position
    // being written behind land first, writes through the environment's
    // recovery writer when it has one (else the persistence service), marks
    // the project unconfirmed when the outcome is unknown, and with
    // `proveUpdate` proves the snapshot holds the records. Throws the failure
    // as it came (StorageFailure::mapped gives its storage case). Touches the disk.
    void writeRecoverySnapshot(const ProjectRecord& project, const std::optional<ProjectExtensionRecord>& extension,
                               const std::optional<ProjectV12Record>& history, SnapshotWrite how);

    // --- Saves and the save gate ---------------------------------------------------------

    // Writes the open project's record set into its records folder now (the recovery snapshot in
    // external mode), with `expectedRevision` as the guard. Reports through the status texts. Touches the disk.
    void savePortable(std::optional<std::int64_t> expectedRevision);
    // Schedules the portable save 1.2 s after the last committed change.
    void schedulePortableSave();
    // Whether schedulePortableSave would schedule now.
    bool canSchedulePortableSave();
    void cancelScheduledPortableSave() override;
    // The hold on the portable save around a busy run (store/core/PortableSavePause.h).
    void pausePortableSave(PortableSavePause& pause);
    void resumePortableSave(PortableSavePause& pause, bool recordsMoved = false);
    // Saves the current view as the open project's view position (with the live
    // loupe point as the display preferences' point while the loupe is not
    // locked). False when no project is open, the record does not fit it, or the
    // write failed (then with the error shown and the view save state `failed`).
    // Touches the disk.
    bool persistLocalViewResume();
    // Starts the shared loupe at the kept live point, unless the loupe is locked.
    void startLiveLoupeAtKeptPoint();
    // Makes `resume` and `workflow` this computer's view state of the open project and saves it at
    // once; when saving fails the earlier view state is put back. False then. Touches the disk.
    bool replaceLocalViewAndSave(LocalViewResume resume, FocusWorkflowRecord workflow);
    // Waits for this computer's view position writes queued behind the main
    // thread (external mode) and reports a failed one; true when every write
    // so far reached the disk. Touches the disk.
    bool flushViewWrites();
    // Puts back the saved inspection positions of shots whose photo is unchanged.
    void restoreLocalInspectionPositions(const std::optional<LocalViewResume>& resume);
    // Schedules the inspection draft save 0.4 s after the last draft edit.
    void scheduleInspectionDraft();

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
    void setViewSaveState(ViewSaveState state);

    // --- Opening, closing and the quit check ------------------------------------------------

    // An open of the folder `root` (of `projectID` when known) starts: a new
    // request token, which voids every earlier open and scheduled save, and
    // the opening flag. Until it finishes no commit of that project is taken.
    void beginOpen(std::filesystem::path root, std::optional<platform::Uuid> projectID);
    // The open under way ended, with or without a project.
    void endOpen();
    // A new token for the open under way: whatever its work posts from now on is dropped.
    void renewOpenToken() { openRequest_.scanRequest = platform::Uuid::random(); }
    // Writes the first recovery snapshot of an opened project (the one write,
    // without the confirmation check), before anything of the open one is
    // touched; false, with the reason shown, when it failed.
    bool writeFirstSnapshot(const ProjectRecord& project, const ProjectExtensionRecord& extension,
                            const ProjectV12Record& history);
    // Closing the open project for another: the inspection ends, its
    // committed changes reach its folder, the scheduled save stops, the loupe
    // on a second display closes and every image job stops.
    void closeOpenProject();
    // Installs an opened project with its records under `context` (the old
    // context stops accepting unless it is the same) and confirms its saves;
    // the view position this computer stored for it comes back (none: not stored).
    std::optional<LocalViewResume> installOpened(std::shared_ptr<ActiveProjectContext> context, ProjectRecord project,
                                                 ProjectExtensionRecord extension, ProjectV12Record history,
                                                 std::optional<ScanSummary> summary,
                                                 std::optional<std::int64_t> portableRevision);
    // Marks the storage as taken (a record install) or free again. Taking it
    // cancels the scheduled portable and inspection draft saves.
    void setStorageBusy(bool busy);
    // A keep-copy or organisation run starts (the scheduled portable save
    // stops) or ends; published as `isFileOperationRunning`.
    void setFileOperationRunning(bool running);
    // The explicit save wrote `saved`, the open project with its revision
    // raised, as the recovery snapshot: it becomes the open project, and the
    // portable save runs now in place of the scheduled one.
    void installSavedRevision(ProjectRecord saved);
    // Stops the saves scheduled on the main queue (the store is going).
    void cancelScheduledSaves() noexcept;
    // The quit check. Refuses while a save is unconfirmed, a file operation
    // runs or the view position cannot be saved; writes a final portable save
    // when the project folder is behind, and asks the caller to let the user
    // choose when that save did not reach it.
    QuitDecision flushBeforeTermination();
    // The user chose to quit with the records kept on this computer.
    void quitKeepingLocalRecords();

private:
    friend struct AppStoreTestAccess;
    // The one writer of the decision-mode fields below.
    friend class StagedDecisions;
    // The one writer of the view position read at open and of the whole view state it restores.
    friend class ProjectOpening;

    // The persistence service of the core's writes; the core alone writes through it.
    PersistenceService& persistence() noexcept { return *persistence_; }

    // The decision-mode fields (StagedDecisions).
    void setViewBatchMode(bool on);
    void setViewExplicitBatchMode(bool on);
    void setViewInstantReturnGroupID(std::optional<platform::Uuid> id);
    void setViewPendingKeepIDs(std::set<platform::Uuid> ids);
    void setViewPendingRejectIDs(std::set<platform::Uuid> ids);
    void setViewPendingRejectAll(bool on);
    void setViewFastBestMode(bool on);
    // The view position read at open, and the whole view state at once (ProjectOpening); both published as `view`.
    void setLocalResume(std::optional<LocalViewResume> resume) {
        assign(open_.localResume, std::move(resume), StoreChange::view);
    }
    // The open photo folder, published with the project it holds (`project`);
    // installOpened sets it beside the project, tests through AppStoreTestAccess.
    void setActiveContext(std::shared_ptr<ActiveProjectContext> context) {
        assign(open_.activeContext, std::move(context), StoreChange::project);
    }
    void setScreenView(ScreenViewState view);

    // SaveConfirmationSink
    std::optional<platform::Uuid> openProjectID() const override;
    void pauseLightroomAfterUnconfirmedSave() override;
    void showSaveError(const std::string& message) override { setErrorMessage(message); }

    using PreparedInstall = commitpath::PreparedInstall;
    using ReadyCopies = commitpath::ReadyCopies;
    // The cache work of installing `changed` in place of the open project.
    PreparedInstall prepareInstall(const ProjectRecord& changed);
    // Assigns the open project and runs its change rule. Only opening and the
    // commit path call it; `prepared` is what prepareInstall gave for this record.
    void setProject(std::optional<ProjectRecord> project, std::optional<PreparedInstall> prepared = std::nullopt);
    // Copies `from` over `copy`'s storage; the photos in a few pieces at once when `inPieces`.
    static void copyProjectInto(ProjectRecord& copy, const ProjectRecord& from, bool inPieces);
    // The spares' storage to copy into (the companion's only when `history`).
    ReadyCopies takeSpares(bool history);
    // Copies the records into `copies`' storage; reads nothing of the store, so any thread may run it.
    static void fillCopies(ReadyCopies& copies, const ProjectRecord& project,
                           const std::optional<ProjectV12Record>& history);
    // Gives back copies that were not installed as ready: their storage becomes the spares.
    void keepAsSpares(ReadyCopies copies);
    void deliverChanges();
    // `photos`, when given, answers for the open project's photos.
    bool persistLocalViewResumeBehind(const StoreViewState& state, const ProjectPhotoLookup* photos);
    // The write behind of view position `ticket` ended, with `error` when it failed.
    void finishViewWrite(std::uint64_t ticket, const std::exception_ptr& error);
    // Moves the verdicts' generation on when the workflow now in force differs from `before` in them.
    void noteWorkflowReplaced(const FocusWorkflowRecord& before);

    Environment environment_;
    std::unique_ptr<StoreLinks> links_;  // never null
    StoreCoreFollowers& followers_;

    std::optional<ProjectRecord> project_;
    std::optional<ProjectRecord> spareProject_;  // the one the last commit replaced, for `editableProject`
    std::optional<ProjectV12Record> spareHistory_;  // the one the last commit replaced, for `editableHistory`
    // Exact copies of the open project and companion record, made while the
    // commit that installed them was written; dropped whenever either changes.
    std::optional<ProjectRecord> readyProject_;
    std::optional<ProjectV12Record> readyHistory_;
    OpenProjectState open_;
    std::uint64_t workflowVerdictsGeneration_ = 0;
    // A cache: brought up to date when only decisions change, else dropped.
    mutable std::optional<ProjectReviewCatalog> reviewCatalogCache_;
    mutable std::uint64_t reviewCatalogBuilds_ = 0;
    // Builds the catalog of `project` in the cache under a new number.
    void buildReviewCatalog(const ProjectRecord& project) const;
    // A cache over `project_`'s list of files: dropped whenever the files or groups change.
    mutable std::optional<WorkflowQueue::AssetIndex> assetIndexCache_;
    std::uint64_t filesGeneration_ = 0;
    ScreenViewState view_;
    std::unique_ptr<InspectionCoordinator> inspectionCoordinator_;  // never null
    PresentationState presentation_;
    SaveState save_;
    OpenRequestState openRequest_;
    bool isFileOperationRunning_ = false;
    std::unique_ptr<PersistenceService> persistence_;
    std::unique_ptr<LocalViewResumeStore> viewStore_;  // never null
    SaveConfirmationGate gate_;
    // External mode: the view position is installed at once and written
    // behind; the project copy the writes validate against, renewed with the
    // project's generation. The writer goes before the view store.
    std::unique_ptr<LocalViewResumeWriter> viewWriter_;
    // projectSnapshot()'s value and the project generation it is of; `sharedAsked_`: asked for that generation.
    mutable std::shared_ptr<const ProjectRecord> sharedProject_;
    mutable platform::Uuid sharedGeneration_;
    mutable bool sharedAsked_ = false;

    StoreChanges pendingChanges_ = 0;
    std::uint64_t notifications_ = 0;
    std::vector<std::pair<ObserverID, Observer>> observers_;
    ObserverID nextObserverID_ = 1;
    // The sizes of the undo steps, for keeping the history within its bound.
    UndoHistoryBound undoHistoryBound_;
    // Scheduled work holds this weakly and does nothing once the core is gone.
    std::shared_ptr<StoreCore*> alive_;
};

}  // namespace selvarin
