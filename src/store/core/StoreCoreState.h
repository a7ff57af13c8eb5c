// The store core's state: the change bits by which the store tells its
// observers which groups of fields changed, the open project's companion and
// per-machine records, how saving stands, the numbered photos on screen and
// the open under way. The core hands these out read-only; they change only
// through its setters and operations. Main thread only, like the core.
#pragma once

#include "model/FocusWorkflowRecord.h"
#include "model/LocalViewResume.h"
#include "model/NormalizedPoint.h"
#include "model/PresentationSnapshot.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectV12Record.h"
#include "model/ScanSummary.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/core/SaveStatus.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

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
    faceReview = 1u << 23,             // the face review's report, proposal, status, progress and busy flag
    agent = 1u << 24,                  // the agent link's switch, status line and AI culling state
    overviewBoard = 1u << 25,          // the overview board's state
    lightroom = 1u << 26,              // the Lightroom link's switch, status, settings, lease, monitor and export
    workspace = 1u << 27,              // the workspace commands' and display controls' published fields
    recordTransfer = 1u << 28,         // the record transfers' progress
    inspection = 1u << 29,             // the inspection mode's fields and the coordinator's readiness counter
    guidance = 1u << 30,               // the getting-started actions' pending flag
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

// How saving stands, and the work scheduled to save.
struct SaveState {
    SaveStatus projectSaveStatus = SaveStatus::noProject;  // published: saveStatus
    std::optional<std::string> errorMessage;                // published: errorMessage
    std::string activity;                                   // published: activity
    platform::WorkItemHandle saveWork;                      // the scheduled portable save
    std::optional<std::int64_t> lastPortableRevision;       // what the project folder is known to hold
    platform::WorkItemHandle draftSaveWork;                 // the scheduled inspection draft save
    std::optional<platform::Uuid> draftSaveToken;           // its token
    std::set<std::uint64_t> savePauses;  // the busy runs holding the portable save back (plain)
    std::uint64_t lastSavePause = 0;     // (plain)
    bool saveWaitedForPauses = false;    // they stopped a save not made yet (plain)
};


// The numbered photos on screen.
struct PresentationState {
    PresentationSnapshot presentation{platform::Uuid::random(), std::nullopt, {}};  // published: presentation
    double presentationStamp = 0;          // system uptime in seconds of the last publication
    bool inspectionAdvanceRequested = false;  // published: presentation
};

// The open under way: its token voids every earlier open and scheduled save,
// and while the flag is up no commit of the project it opens is taken.
struct OpenRequestState {
    bool isOpeningProject = false;                          // published: opening
    platform::Uuid scanRequest = platform::Uuid::random();  // the current open's token
    // The folder and, when known, the project of the open under way.
    std::optional<std::filesystem::path> openingRoot;
    std::optional<platform::Uuid> openingProjectID;
};

// What the core asks of the slices built over it; the store that owns them
// answers.
class StoreCoreFollowers {
public:
    virtual ~StoreCoreFollowers() = default;
    // The page on screen was published or refreshed: prefetch around it.
    virtual void pagePresented() = 0;
    // The shown photos were replaced: the loupe's live hover is dropped.
    virtual void shownPhotosReplaced() = 0;
    // The application quits: every image job of the open project stops.
    virtual void stopImageWork() = 0;
    // The shared live loupe point on screen now; none while the loupe follows no point.
    virtual std::optional<NormalizedPoint> liveLoupePoint() const = 0;
    // An open starts the shared loupe at `point` (the live point this computer kept).
    virtual void startLiveLoupeAt(const NormalizedPoint& point) = 0;
};

// What the quit check decided. The caller acts on it: `askKeepLocalRecords`
// means the user chooses between going back and quitting with the records kept
// on this computer (then `quitKeepingLocalRecords`).
enum class QuitDecision {
    quit,
    stay,                  // refused; the reason is in the status texts
    fileOperationRunning,  // refused; tell the user "ファイル処理中です。完了後に終了してください。"
    askKeepLocalRecords,   // the final portable save did not reach the project folder
};

}  // namespace selvarin
