// The store core's state: the open project's companion and per-machine
// records, how saving stands and the numbered photos on screen (the open under
// way has a header of its own, store/core/OpenRequest.h). The core hands these
// out read-only; they change only through its setters and operations. Main
// thread only, like the core.
#pragma once

#include "model/FocusWorkflowRecord.h"
#include "model/LocalViewResume.h"
#include "model/PresentationSnapshot.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectV12Record.h"
#include "model/ScanSummary.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"
#include "store/core/SaveStatus.h"
#include "store/core/StoreObservation.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace selvarin {

class ActiveProjectContext;

// The open project's companion records, access and per-machine records.
struct OpenProjectState {
    std::shared_ptr<ActiveProjectContext> activeContext;    // the open photo folder (published: project)
    std::optional<ProjectExtensionRecord> extensionRecord;  // published: companionRecords
    std::optional<ProjectV12Record> v12Record;              // published: companionRecords
    std::optional<LocalViewResume> localResume;             // the view position read at open (published: view)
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
