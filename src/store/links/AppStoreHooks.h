// What the store asks of the parts outside it, one small interface per owner.
// Two kinds: the links to the parts built over the store's slices that they
// cannot see (the face-mode, keep-copy and Lightroom link slices, the photo
// views' shared image resources, the window's input state, the loupe window on
// a second display), which the owner answers; and the seams of the subsystems
// not built yet (inspection, the agent link's store side, face review, the
// external keep-copy), each waiting for its subsystem and answering as that
// subsystem idle would: nothing running, nothing of its kind to show. Every
// member has that idle default, so a store without a part plugged in behaves
// as if that part were idle. Main thread only.
#pragma once

#include "model/FocusWorkflowRecord.h"
#include "model/IndependentLoupePosition.h"
#include "model/NormalizedPoint.h"
#include "model/PresentationSnapshot.h"
#include "model/ProjectRecord.h"
#include "model/ReviewState.h"
#include "platform/Uuid.h"
#include "store/links/WorkflowKeyEvent.h"
#include "store/core/WorkflowQueue.h"
#include "store/board/VisualCullEvidence.h"

#include <cstdint>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

// The points of one detected face in the photo's coordinates: the centre of
// its bounds, and the midpoint of the eyes with the eye of smaller and of
// larger x (all three present or all absent).
struct FacePoints {
    NormalizedPoint boundsCentre;
    std::optional<NormalizedPoint> eyes;
    std::optional<NormalizedPoint> imageLeftEye;
    std::optional<NormalizedPoint> imageRightEye;

    friend bool operator==(const FacePoints&, const FacePoints&) = default;
};

// Face mode, which follows one person's eyes across the shown photos: the
// store's other slices reach it through this, since it is built over them
// (the face-mode slice of the comparison, store/comparison/FaceMode.h, answers).
class StoreFaceModeHooks {
public:
    virtual ~StoreFaceModeHooks() = default;
    // Detects faces on the shown photos (`force`: again where already done).
    virtual void detectVisibleFaces(bool /*force*/) {}
    // Follows the person `step` places to the left or right.
    virtual void movePerson(std::int64_t /*step*/) {}
    // Stores `point` as the current person's eye position on the photo, as
    // its own undoable step.
    virtual void setEyePoint(const NormalizedPoint& /*point*/, const platform::Uuid& /*assetID*/) {}
    // Makes `key` the open face page again with its remembered choices.
    virtual void restoreFaceMemory(const std::string& /*key*/) {}
    // Another project opens: the run under way is abandoned and every result,
    // choice and page key of the open one forgotten.
    virtual void forgetFaceWork() {}

    // Face mode's points that the loupe aligns on: the photo the others are
    // matched to, the eye point the user set on a photo, and the face of the
    // followed person found on a photo; none when there is none.
    virtual std::optional<platform::Uuid> faceReferenceID() const { return std::nullopt; }
    virtual std::optional<NormalizedPoint> manualEyePoint(const platform::Uuid& /*assetID*/) const {
        return std::nullopt;
    }
    virtual std::optional<FacePoints> faceForAsset(const platform::Uuid& /*assetID*/) const { return std::nullopt; }
};

// The loupe's parts outside the store: the loupe window on a second display
// (the display controller, which needs the application's displays and
// windows; without one there is no such window: no output, and nothing to
// stop, reconnect or keep a hover of its own).
class StoreLoupeHooks {
public:
    virtual ~StoreLoupeHooks() = default;
    // Whether the second-display loupe window exists, is shown and stands on the chosen display.
    virtual bool loupeDisplayHasOutput() const { return false; }
    // Closes the second-display loupe and forgets the chosen display.
    virtual void stopLoupeDisplay() {}
    // The store dropped its pending hover and its live loupe point (it tells
    // the live loupe's listeners itself); a loupe that keeps its own hover drops it.
    virtual void resetLiveHover() {}
    // The store cleared the live loupe point.
    virtual void clearLiveLoupePoint() {}
    // Re-attaches the second-display loupe window to the store and redraws it.
    virtual void reconnectLoupeDisplay() {}
};

// The current inspection page as the inspection mode defines it.
struct InspectionBatchView {
    platform::Uuid id;
    std::vector<platform::Uuid> shotIDs;  // in page order
};

// The pages the prefetch plans over during an inspection run: one per batch
// from the batch before the current one to the batch after it, each with the
// batch's ID as its group and the representative photo of each of its shots,
// and the current batch's index among them.
struct InspectionPrefetchWindow {
    std::vector<WorkflowQueue::Page> pages;
    std::int64_t current = 0;
};

// The inspection mode as the core and the slices built before it reach it:
// the inspection slice answers (store/inspection/InspectionLink.h); until it
// is linked, nothing of the inspection mode is going on.
class StoreInspectionHooks {
public:
    virtual ~StoreInspectionHooks() = default;
    // Saves the inspection resume position; throws the save's error.
    virtual void checkpointInspectionResume(bool /*forUpdate*/) {}
    // Runs the scheduled inspection draft save.
    virtual void saveInspectionDraft() {}
    // Closes the open inspection run.
    virtual void endInspection() {}
    // Puts the saved run back at `shot`, else starts a new one there.
    virtual void resumeInspection(const std::optional<platform::Uuid>& /*shot*/) {}
    // The shots of the current inspection page in page order; none outside a run.
    virtual std::optional<std::vector<platform::Uuid>> inspectionBatchShotIDs() const { return std::nullopt; }
    // The current inspection page; none outside a run.
    virtual std::optional<InspectionBatchView> inspectionBatch() const { return std::nullopt; }
    // A new page was published: the original-size draws recorded so far no longer apply.
    virtual void clearDrawn() {}
    // Gives the coordinator the workflow's independent loupe positions.
    virtual void restorePositions(const std::map<platform::Uuid, IndependentLoupePosition>& /*positions*/) {}
    // Starts the face preparation of the inspection page's slots.
    virtual void prepareIndependentFaces(const std::vector<PresentationSlot>& /*slots*/) {}
    // Steps `offset` pages of the run.
    virtual void moveInspectionPage(std::int64_t /*offset*/) {}
    // Makes `shotID`, a shot of the run, the current one.
    virtual void selectInspectionShot(const platform::Uuid& /*shotID*/) {}
    // The group of the current page's first shot; none outside a run.
    virtual std::optional<platform::Uuid> inspectionBatchFirstGroupID() const { return std::nullopt; }
    // Starts the inspection run over the single-shot groups.
    virtual void startSingleShotSession() {}
    // A comparison page replaced the inspection: its shot selection, selection
    // anchor and draft history are emptied.
    virtual void clearInspectionSelection() {}

    // Whether the inspection draft holds steps its own undo would take back.
    virtual bool hasInspectionDraftUndo() const { return false; }
    // Steps the draft rejects of the open inspection page; true when the key was taken there.
    virtual bool undoInspectionDraft() { return false; }
    virtual bool redoInspectionDraft() { return false; }
    // The prefetch window around batch `current` of `session`; none when it cannot be formed.
    virtual std::optional<InspectionPrefetchWindow> inspectionPrefetchWindow(const InspectionSession& /*session*/,
                                                                              std::int64_t /*current*/) const {
        return std::nullopt;
    }

    // What the workspace commands ask of an inspection page.
    // Whether the inspection controls are open, and closing them.
    virtual bool controlsPresented() const { return false; }
    virtual void closeControls() {}
    // The shots a decision key applies to on the inspection page, by the
    // inspection's own rule; none without a page.
    virtual std::set<platform::Uuid> inspectionDecisionTargets() const { return {}; }
    // Rejects the whole shown page (the "0" key).
    virtual void rejectVisibleInspectionPage() {}
    // The number key of the shot at `index` of the page.
    virtual void toggleReject(std::int64_t /*index*/, bool /*clear*/) {}
    // Commits the shown page with its draft decisions, or says what is left to do first.
    virtual void commitInspection(bool /*skipUnready*/) {}
    // Records the decisions of the shots as the step `label` and says so.
    virtual void saveInspectionDecisions(const std::map<platform::Uuid, ReviewState>& /*decisions*/,
                                         const std::string& /*label*/) {}
    // Selects only the shot `step` places from the selected one, within the page.
    virtual void moveInspectionFocus(std::int64_t /*step*/) {}
    // Selects every shot of the shown page.
    virtual void selectAllInspectionShots() {}
};

// The Lightroom link as the core and the opening reach it, since it sits
// above them: the Lightroom link slice (lightroom/store/LightroomLink.h)
// answers. A store made without that slice has no link: nothing is offered,
// queued or paused.
class StoreLightroomHooks {
public:
    virtual ~StoreLightroomHooks() = default;
    enum class Origin { userEdit, open };
    // The offer to complete a hand-over for the new revision.
    virtual void offerAutomaticLightroomCompletion(Origin /*origin*/) {}
    // Queues the automatic sync.
    virtual void queueLightroomAutoSync(bool /*force*/) {}
    // Stops automatic sync after a save whose outcome is unknown; never fails.
    virtual void pauseLightroomAfterUnconfirmedSave() {}
    // After every assignment of the open project: releases an explicit lease
    // that does not match `project`, and when the project's identity changed
    // forgets the automatic completion already offered.
    virtual void projectAssigned(const std::optional<ProjectRecord>& /*project*/, bool /*identityChanged*/) {}
    // Installs the tracking of user input the interaction gate reads.
    virtual void installLightroomInteractionTracking() {}
    // The face review's busy flag changed: whether the link must hold back while an analysis runs is decided again.
    virtual void refreshLightroomInteractionGate() {}
};

// Output and organisation runs.
class StoreOutputHooks {
public:
    virtual ~StoreOutputHooks() = default;
    // Stops a running keep-copy preparation; with `announce` tells the user.
    virtual void cancelOutputPreparation(bool /*announce*/) {}
    // Whether a keep-copy preparation is under way.
    virtual bool isPreparingOutput() const { return false; }
    // Whether a prepared keep-copy plan waits for confirmation.
    virtual bool hasOutputPlan() const { return false; }
    // Loads the unfinished output and organisation runs of `project` and offers to resume them.
    virtual void refreshOperationRecovery(const ProjectRecord& /*project*/) {}
    // Reloads the external keep-copy journals of the open project.
    virtual void refreshExternalCopies() {}
};

// One photo whose exposure-adjusted, turned display image the shared image
// resources of the photo views should prepare ahead of the next page.
struct ExposureLookaheadRequest {
    std::filesystem::path url;
    std::string fingerprint;  // the photo's source fingerprint: the key of its shared resource
    double exposure = 0;      // the display exposure of the page's group, in stops
    std::int64_t rotation = 0;  // display quarter turns

    friend bool operator==(const ExposureLookaheadRequest&, const ExposureLookaheadRequest&) = default;
};

// What the store's image work asks of the parts built over it: the shared
// image resources and loupe regions of the photo views (the canvas services
// answer).
class StoreImageHooks {
public:
    virtual ~StoreImageHooks() = default;
    // Keeps only the shared image resources whose keys are in `keys`,
    // cancelling the pending work of the others and forgetting the look-ahead plan.
    virtual void retainOnlySharedImageResources(const std::set<std::string>& /*keys*/) {}
    // Prepares the exposure-adjusted images of (at most the first 8 of)
    // `requests` within `budget` bytes, then keeps only the resources of
    // `visible` and of the requests it took.
    virtual void prepareExposureLookahead(const std::vector<ExposureLookaheadRequest>& /*requests*/,
                                          const std::set<std::string>& /*visible*/, std::int64_t /*budget*/) {}
    // Cancels the work of every shared image resource and drops them all.
    virtual void cancelAndClearSharedImageResources() {}
    // Asks the loupe renderers to drop the regions they keep.
    virtual void purgeLoupeRegions() {}
};

// The agent link.
class StoreAgentHooks {
public:
    virtual ~StoreAgentHooks() = default;
    // Reconnects the remembered link folder (`restore`: as at every launch).
    virtual void startAgentConnection(bool /*restore*/) {}
    // Forgets the visual-inspection entries read for the previous project.
    virtual void clearVisualInspectionEntries() {}
    // Looks at the link's requests again at once (the reopening at launch has
    // ended, so they need no longer wait); nothing while the link is off.
    virtual void schedulePoll() {}
    // The AI cull session of the open project at its current revision, and
    // the agent's acknowledged inspections recorded for the open project:
    // none and empty until the visual cull hands them to the store. The
    // session is one shared value per hand-over and project revision.
    virtual std::shared_ptr<const OverviewCullSession> currentVisualCullSession() const { return nullptr; }
    // That session's ID alone, without making the value.
    virtual std::optional<platform::Uuid> currentVisualCullSessionID() const { return std::nullopt; }
    virtual std::vector<OverviewInspectionEntry> currentVisualInspectionEntries() const { return {}; }
    // Renewed whenever that session or those inspections are handed over (and
    // when a project opens): part of the overview board's snapshot key.
    virtual platform::Uuid overviewEvidenceGeneration() const { return {}; }
    // Loads that session and those inspections again for the open project
    // (the review board asks for each project and revision it shows).
    virtual void refreshVisualInspection() {}
};

// The window's keyboard focus, sheets and menus and the folder question, as
// the views keep them (the application's folder chooser answers).
class StoreInputHooks {
public:
    virtual ~StoreInputHooks() = default;
    // Whether a text field of the key window is being edited; decision keys do nothing then.
    virtual bool isEditingText() const { return false; }
    // Asks the user for one folder with `message`, starting in `start` when
    // given; `chosen` is called later on the main thread with the folder, or
    // with none when the user cancelled. Without a window nothing is asked.
    virtual void chooseFolder(const std::string& /*message*/, const std::optional<std::filesystem::path>& /*start*/,
                              std::function<void(std::optional<std::filesystem::path>)> /*chosen*/) {}

    // Whether the application shows a modal window or its key window has a sheet attached.
    virtual bool hasModalWindowOrSheet() const { return false; }
    // Whether a menu is open (being tracked) now.
    virtual bool isMenuTracking() const { return false; }
    // The event being handled now when it is a key-down event, with the input
    // guard's verdict on it; none otherwise (a menu item chosen with the mouse).
    virtual std::optional<WorkflowKeyEvent> currentKeyDownEvent() const { return std::nullopt; }
};

// The face and eye review: the store's own slices reach it through this,
// since it sits above them (the face review slice in faces/ answers).
class StoreFaceHooks {
public:
    virtual ~StoreFaceHooks() = default;
    // Whether a face and eye analysis of the project runs.
    virtual bool isFaceReviewBusy() const { return false; }
    // Whether a cull proposal made from the analysis waits to be applied.
    virtual bool hasFaceCullProposal() const { return false; }
    // Another project opens: the face review's analysis is cancelled, its
    // sheet closed, and the report and proposal of the open project forgotten.
    virtual void cancelFaceWork() {}
};

// The hooks a store is built with; a null member: that feature is not plugged in.
// Each must outlive the store.
// A null `output`, `faceMode` or `faces`: the store's own keep-copy, face-mode or face review slice.
struct AppStoreHooks {
    StoreLoupeHooks* loupe = nullptr;
    StoreInspectionHooks* inspection = nullptr;
    StoreLightroomHooks* lightroom = nullptr;
    StoreOutputHooks* output = nullptr;
    StoreImageHooks* images = nullptr;
    StoreAgentHooks* agent = nullptr;
    StoreFaceModeHooks* faceMode = nullptr;
    StoreFaceHooks* faces = nullptr;
    StoreInputHooks* input = nullptr;
};

}  // namespace selvarin
