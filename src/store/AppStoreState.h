// The store's state, grouped by concern into plain structs, and the change
// bits by which the store tells its observers which groups changed. The store
// hands these out read-only; they change only through its setters and
// operations. Main thread only, like the store.
#pragma once

#include "imaging/ImageMemoryPressureLevel.h"
#include "imaging/ImageWorkQueue.h"
#include "model/BrowsePreset.h"
#include "model/CullingShortcutConfiguration.h"
#include "model/LoupeEnums.h"
#include "model/SettingsEnums.h"
#include "model/FocusWorkflowRecord.h"
#include "model/HelpTopic.h"
#include "model/LocalViewResume.h"
#include "model/NormalizedPoint.h"
#include "model/PresentationSnapshot.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectV12Record.h"
#include "model/ScanSummary.h"
#include "platform/OperationQueue.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"
#include "project/ProjectScanCancellation.h"
#include "project/StartupRestorePhase.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "storage/recovery/CatalogRecoveryOffer.h"
#include "store/FaceDetection.h"
#include "store/OverviewSortOrder.h"
#include "store/SaveStatus.h"
#include "store/StorageMigrationOffer.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

// One bit per published group of fields; an observer is told the union of the
// bits that changed since its last notification.
enum class StoreChange : std::uint32_t {
    project = 1u << 0,           // the open project record
    companionRecords = 1u << 1,  // the extension and version-1.2 records
    localWorkflow = 1u << 2,
    displayPreferences = 1u << 3,
    view = 1u << 4,              // the per-machine view fields other than the selection
    selection = 1u << 5,         // selectedGroupID, selectedAssetIDs
    review = 1u << 6,            // the review screen's own flags
    saveStatus = 1u << 7,
    viewSaveState = 1u << 8,
    unconfirmedSaves = 1u << 9,
    activity = 1u << 10,
    errorMessage = 1u << 11,
    opening = 1u << 12,          // isOpeningProject, isRestoringLocalView, openingDetail, showingStartBoard
    scanSummary = 1u << 13,
    presentation = 1u << 14,     // presentation, inspectionAdvanceRequested
    fileOperation = 1u << 15,    // isFileOperationRunning
    startup = 1u << 16,          // startupRestorePhase, startupRestoreMessage
    recentProjects = 1u << 17,
    imageMetadata = 1u << 18,    // no field: a shown photo's size and display texts arrived
    comparisonPreparation = 1u << 19,  // the comparison preview preparation's monitor
    recoveryOffer = 1u << 20,          // catalogRecoveryOffer
    storageMessage = 1u << 21,
    faceMode = 1u << 22,               // detectedFaces, manualFaceChoices, faceStatus
    workspace = 1u << 27,              // WorkspaceCommandState's published fields
};
using StoreChanges = std::uint32_t;
constexpr StoreChanges bit(StoreChange change) { return static_cast<StoreChanges>(change); }

// The open project's companion records, access and per-machine records.
struct OpenProjectState {
    std::shared_ptr<ActiveProjectContext> activeContext;    // the open photo folder (plain)
    std::optional<ProjectExtensionRecord> extensionRecord;  // published: companionRecords
    std::optional<ProjectV12Record> v12Record;              // published: companionRecords
    std::optional<LocalViewResume> localResume;             // the view position read at open (plain)
    std::optional<FocusWorkflowRecord> localWorkflow;       // the workflow as edited here (published)
    std::optional<LocalDisplayPreferences> localDisplayPreferences;  // published
    std::optional<ScanSummary> scanSummary;                 // the last folder walk (published)
    // Renewed on every assignment of the project; a cheap change key for the
    // overview board and the inspection sidebar (plain).
    platform::Uuid overviewProjectGeneration = platform::Uuid::random();
};

// The review screen's flags (published: review).
struct ReviewScreenState {
    bool comparisonFinished = false;
    std::set<platform::Uuid> sidebarSelectedGroupIDs;
    bool onlyPendingGroups = false;
    std::string groupSearch;
    bool showingAutoKeptSingletonGroups = false;  // the sidebar lists the single-shot groups
    bool showingFinishCheck = false;
    bool showingOverviewBoard = false;
    // Clicks on a comparison photo place its alignment anchor (or, in face
    // mode, its eye point) instead of choosing a feature.
    bool anchorEditing = false;
    OverviewSortOrder overviewSortOrder = OverviewSortOrder::chronological;
    double overviewThumbnailSize = 150.0;  // the overview board's tile size
};

// How saving stands, and the work scheduled to save.
struct SaveState {
    SaveStatus projectSaveStatus = SaveStatus::noProject;  // published: saveStatus
    std::optional<std::string> errorMessage;                // published: errorMessage
    std::string activity;                                   // published: activity
    platform::WorkItemHandle saveWork;                      // the scheduled portable save
    std::optional<std::int64_t> lastPortableRevision;       // what the project folder is known to hold
    platform::WorkItemHandle draftSaveWork;                 // the scheduled inspection draft save
    std::optional<platform::Uuid> draftSaveToken;           // its token
};

// A recent project that could not be reached: the window asks whether to
// choose its folder again, leave it or try again.
struct RecentProjectAlert {
    static constexpr const char* kTitle = "現在この案件の場所を確認できません";
    static constexpr const char* kBody = "接続またはアクセス権を確認してください。履歴・保存済み判定は削除していません。\n";
    static constexpr const char* kChooseAgain = "フォルダを選び直す";
    static constexpr const char* kCancel = "キャンセル";
    static constexpr const char* kRetry = "再試行";

    RecentProjectEntry entry;
    std::string message;  // the body followed by the reason
    platform::Uuid id = platform::Uuid::random();  // each failure is asked anew

    friend bool operator==(const RecentProjectAlert&, const RecentProjectAlert&) = default;
};

// One run of the reopening at launch; the store's own (AppStoreStartup.cpp).
struct StartupRestoreRun;

// Opening a project and the reopening at launch.
struct OpeningState {
    bool isOpeningProject = false;      // published: opening
    bool isRestoringLocalView = false;  // published: opening
    std::string openingDetail;          // published: opening
    bool showingStartBoard = false;     // published: opening
    platform::Uuid scanRequest = platform::Uuid::random();  // the current open's token
    // The folder and, when known, the project of the open under way.
    std::optional<std::filesystem::path> openingRoot;
    std::optional<platform::Uuid> openingProjectID;
    // The cancellation flag of the open under way; none between opens (plain).
    std::shared_ptr<ProjectScanCancellation> openingCancellation;
    // The import offer an open made instead of opening (published: opening).
    std::optional<StorageMigrationOffer> storageMigrationOffer;
    StartupRestorePhase startupRestorePhase = StartupRestorePhase::idle;  // published: startup
    std::string startupRestoreMessage;                                    // published: startup
    std::optional<platform::Uuid> startupRestoredProjectID;
    bool startupRestoreAttempted = false;
    std::shared_ptr<StartupRestoreRun> startupRestoreTask;  // the run under way; none when none runs (plain)
    std::vector<RecentProjectEntry> recentProjects;  // newest first (published: recentProjects)
    std::optional<RecentProjectAlert> recentProjectAlert;  // published: recentProjects
};

// The numbered photos on screen.
struct PresentationState {
    PresentationSnapshot presentation{platform::Uuid::random(), std::nullopt, {}};  // published: presentation
    double presentationStamp = 0;          // system uptime in seconds of the last publication
    bool inspectionAdvanceRequested = false;  // published: presentation
};

// A running comparison preview preparation as the store holds it: the worker
// holds it weakly and stops once it is gone or cancelled. Any thread.
struct ComparisonPreparationOperation {
    std::atomic<bool> cancelled{false};
    bool stopped() const { return cancelled.load(); }
};

// Tokens and budgets of the image work.
struct ImageWorkState {
    static constexpr std::int64_t kDefaultPrefetchBudget = 240'000'000;
    platform::Uuid comparisonPreparationToken = platform::Uuid::random();
    std::shared_ptr<ComparisonPreparationOperation> comparisonPreparationOperation;  // the run under way
    platform::Uuid prefetchRequest = platform::Uuid::random();
    int imagePrefetchDirection = 1;
    std::int64_t prefetchMemoryBudget = kDefaultPrefetchBudget;  // 0 while memory pressure suspends prefetch
    ImageMemoryPressureLevel imageMemoryPressureLevel = ImageMemoryPressureLevel::normal;
    std::optional<std::int64_t> imageMemorySuspendedBudget;
    platform::Uuid imageMemoryRecoveryToken = platform::Uuid::random();
    platform::WorkItemHandle imageMemoryRecoveryWork;
    // The project, page count and page index the last page prefetch saw.
    struct PrefetchPage {
        platform::Uuid project;
        std::int64_t count = 0;
        std::int64_t index = 0;
        friend bool operator==(const PrefetchPage&, const PrefetchPage&) = default;
    };
    std::optional<PrefetchPage> imagePrefetchPreviousPage;
    // Prefetch decodes started beside the scheduler's; cancelled with it.
    std::vector<platform::OperationHandle> prefetchOperations;
};

// The display-only browse settings the store keeps for its screens
// (published: review); the favourites are the store's BrowseFavorites.
struct BrowseState {
    // The overview board's setting: scope overview, its filter and category;
    // the face review's fields stay at "全写真" and off.
    BrowsePresetValue overviewBrowse;
};

// The face work and the visual-inspection evidence of the open project; every
// open starts them afresh.
struct FaceWorkState {
    static constexpr const char* kEvidenceNotLoaded = "確認履歴は未読込";
    // Face detection started under another value is dropped when it reports (plain).
    platform::Uuid faceRequest = platform::Uuid::random();
    std::optional<std::string> faceWorkSignature;  // what the last face run covered (plain)
    bool showingFaceReview = false;                // published: review
    std::string visualInspectionMessage = kEvidenceNotLoaded;  // published: review
    platform::Uuid overviewEvidenceGeneration = platform::Uuid::random();  // plain
};

// External copy, sheets and recovery offers: the recovery of saved records.
struct RecoveryOfferState {
    std::optional<CatalogRecoveryOffer> catalogRecoveryOffer;  // published: recoveryOffer
    // The photo folder and access context of the last failed open or install,
    // for the recovery command while no project is open (plain). Nothing
    // clears them; the next failure overwrites them.
    std::optional<std::filesystem::path> recoveryPhotoRoot;
    std::shared_ptr<ActiveProjectContext> recoveryContext;
    std::string storageMessage;  // progress and outcome of an install (published: storageMessage)
    // The proposal awaited from background work; a newer choice or offer voids it (plain).
    std::optional<platform::Uuid> proposalRequest;
};

// --- Group edits ---------------------------------------------------------------

// Regrouping: the confirmation asked during inspection and the grouping under
// way in the background.
struct GroupEditState {
    bool showingRegroupConfirmation = false;  // published: review
    bool isRegrouping = false;                // published: review
    // The regroup whose result is awaited; a newer one voids it (plain).
    std::optional<platform::Uuid> regroupRequest;
};

// --- Workspace commands and keys, display rotation and the overlay -------------

// What became of the last key-derived command.
namespace keyboard_outcome {
inline constexpr const char* kNotReceived = "not_received";
inline constexpr const char* kAccepted = "accepted";
inline constexpr const char* kStale = "stale_event_passed_through";
inline constexpr const char* kBlocked = "blocked_by_focus_or_modal";
}  // namespace keyboard_outcome

// The workspace's focus mode, the sheets that keep keys from it, the key
// preferences, the rotation selection and the overlay mode.
struct WorkspaceCommandState {
    bool focusMode = false;                 // published: workspace; not stored
    bool showingHelpCenter = false;         // published: workspace
    bool showingSettings = false;           // published: workspace
    HelpTopic helpInitialTopic = HelpTopic::start;  // published: workspace; where the help centre opens
    bool showingLightroomSettings = false;  // published: workspace
    bool showingSaveHealth = false;         // published: workspace
    bool showingReviewGuide = false;        // published: workspace
    std::string lastWorkflowKeyboardOutcome = keyboard_outcome::kNotReceived;  // plain; not stored
    CullingShortcutConfiguration cullingShortcuts;             // published: workspace
    FocusModeShortcut focusShortcut = FocusModeShortcut::tab;  // published: workspace
    std::set<platform::Uuid> displayRotationSelection;         // published: workspace; memory only
    std::optional<platform::Uuid> displayRotationSelectionAnchorAssetID;  // plain; memory only
    PhotoInfoOverlayMode photoInfoOverlayMode = PhotoInfoOverlayMode::off;  // published: workspace
};

// --- Face mode on comparison pages ------------------------------------------------

// What face mode found on the shown photos and the run that finds it. The
// request token and the page key of the latest run are FaceWorkState's;
// the current person and the installed page key are the view's.
struct FaceModeState {
    static constexpr const char* kOff = "顔確認 OFF";
    // The latest results, per shown photo, each in face order (published: faceMode).
    std::map<platform::Uuid, std::vector<DetectedFace>> detectedFaces;
    // The user's face choices for the current person on the shown photos (published: faceMode).
    std::map<platform::Uuid, std::int64_t> manualFaceChoices;
    std::string faceStatus = kOff;  // published: faceMode
    imaging::ImageJobHandle faceOperation;  // the latest run (plain)
};

}  // namespace selvarin
