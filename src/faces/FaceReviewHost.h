// What the face review asks of the application, and the thread its file work
// runs on. FaceReviewHost is the store's side: the open project and its
// folder access, what the application is busy with, the undo history and the
// page shown, the one commit path of a project change, the error alert, and
// the notification that a face review field changed. The store's face review
// slice implements it over its core: project() is `project`, activeContext()
// `activeContext`, the four gates its `isOpeningProject`,
// `isFileOperationRunning`, `showingFinishCheck` and `isBundledSample`,
// singletonReview() `workflowInForce().singletonReview`, editableProject() and
// editableHistory(changed) `editableProject` and `companionForNewStep`, commit(...)
// `commitProjectDomainMutation(changed, history, no extension record, no
// workflow, changedPhotos)`, setErrorMessage `errorMessage`, changed() marks
// the face review's bit of the change mask (its notification is coalesced by
// the core), and busyChanged() calls `refreshLightroomInteractionGate`.
// FaceReviewDialogs is the window's side: the save and open panels of the AI
// hand-off, each answered once through its callback. Every member of both is
// called on the main thread only.
// FaceReviewWorker runs the face review's file steps (reads of photo stamps,
// the report file, the analysis itself, the hand-off files) off the main
// thread, one at a time in the order given; its work reports its own
// failures, nothing escapes it.
#pragma once

#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/SerialQueue.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class ActiveProjectContext;

class FaceReviewHost {
public:
    virtual ~FaceReviewHost() = default;

    // The open project, or null; valid until the next commit or open.
    virtual const ProjectRecord* project() const = 0;
    // The open project as one immutable value that file steps share (there
    // must be one open); copied only when the open one has no such value yet.
    virtual std::shared_ptr<const ProjectRecord> projectSnapshot() const = 0;
    // The access context of the open project's folder, or null. Compared by identity.
    virtual std::shared_ptr<const ActiveProjectContext> activeContext() const = 0;
    virtual bool isOpeningProject() const = 0;
    virtual bool isFileOperationRunning() const = 0;
    virtual bool showingFinishCheck() const = 0;
    // The open project is the read-only sample shipped with the application.
    virtual bool isBundledSample() const = 0;
    // The one-shot inspection mode is on.
    virtual bool singletonReview() const = 0;
    // The open project's undo history, or null when it has none yet.
    virtual const ProjectV12Record* v12Record() const = 0;
    // A copy of the open project to change (there must be one open), and one
    // of its undo history to add a step to (a fresh one for `changed` when it
    // has none yet): the copies the last commit made beside its write when
    // they are still of the open records, so that they are not copied here.
    virtual ProjectRecord editableProject() = 0;
    virtual ProjectV12Record editableHistory(const ProjectRecord& changed) = 0;
    // The current group and the photos shown for it, recorded in an undo step.
    virtual std::optional<platform::Uuid> selectedGroupID() const = 0;
    virtual std::vector<platform::Uuid> selectedAssetIDs() const = 0;

    // The single commit path: installs `changed` with `history` as its undo
    // record when its id and revision are still the open project's and the
    // recovery record is written; true when committed. On false the store has
    // shown its own refusal and nothing changed.
    virtual bool commit(ProjectRecord changed, ProjectV12Record history, std::vector<platform::Uuid> changedPhotos) = 0;

    virtual void setErrorMessage(std::string message) = 0;
    // A published field of the face review changed.
    virtual void changed() = 0;
    // The busy flag of the face review changed value.
    virtual void busyChanged() = 0;
};

// A save panel limited to JSON files.
struct FaceReviewSavePanel {
    std::string title;
    std::string proposedName;
    friend bool operator==(const FaceReviewSavePanel&, const FaceReviewSavePanel&) = default;
};

// An open panel for one JSON file, files only.
struct FaceReviewOpenPanel {
    std::string title;
    friend bool operator==(const FaceReviewOpenPanel&, const FaceReviewOpenPanel&) = default;
};

class FaceReviewDialogs {
public:
    virtual ~FaceReviewDialogs() = default;
    using Chosen = std::function<void(std::optional<std::filesystem::path>)>;
    // `chosen` gets the chosen file, or none when the panel was closed without one.
    virtual void chooseSaveLocation(const FaceReviewSavePanel& panel, Chosen chosen) = 0;
    virtual void chooseFile(const FaceReviewOpenPanel& panel, Chosen chosen) = 0;
};

class FaceReviewWorker {
public:
    virtual ~FaceReviewWorker() = default;
    virtual void run(platform::Work work) = 0;
};

// Lowers the calling thread to the priority of background work that the user
// waits for but does not watch: below the threads that draw and decode what
// is on screen. The worker's own thread runs so: it takes the analysers'
// photos one after another, and one that waited for a processor behind them
// would hold up the whole run. The analysers themselves, which fill every
// core, run under the system's idle policy (FaceReviewRun).
void lowerFaceReviewThreadPriority();

// The application's worker: the serial queue "Selvarin.face-review", its
// thread at the low priority of background work that the user waits for
// but does not watch. The destructor finishes the work already queued.
class QueueFaceReviewWorker final : public FaceReviewWorker {
public:
    void run(platform::Work work) override;

private:
    platform::SerialQueue queue_{"Selvarin.face-review"};
};

}  // namespace selvarin
