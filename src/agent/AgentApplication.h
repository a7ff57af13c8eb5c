// What the agent link asks of the application: the open project and its
// folder access, what the application is busy with, the undo histories that
// replay looks into, the link's status line, the few calls the link makes
// into face review (the report an image request needs, the checks and the
// one-step application of a proposal) and project opening (the agent's own
// open and its cancellation), the AI visual
// culling state it publishes for the board, the grouping repair's plan, view
// and commit, and the inputs of the status snapshot the agent reads. The
// store's agent slice provides it (with the states of
// the services it reads, idle while a service is not built: no analysis, no
// proposal, no hand-over); tests give a fake. The link holds it weakly, so the
// application may go first. Main thread only.
#pragma once

#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "project/StartupRestorePhase.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct FaceCullProposal;
struct GroupingRepairPlan;
struct ProjectRecord;
struct ProjectV12Record;
struct VisualCullSession;
struct VisualInspectionEntry;
class ActiveProjectContext;

// The work the application is doing now, as the link's gates see it.
struct AgentWorkState {
    bool faceReviewBusy = false;           // a face and eye analysis runs
    bool faceCullProposalPending = false;  // a face cull proposal waits for confirmation
    bool singletonReview = false;          // the one-shot inspection mode is on
    bool fileOperationRunning = false;     // output or organisation runs
    bool outputPreparationRunning = false; // an output preparation runs or is being cancelled
    bool outputPlanShown = false;          // an output plan waits for confirmation
    bool finishCheckShown = false;
    bool liveExposureChanging = false;     // a live exposure change is in progress in the loupe
    bool draftUndoPending = false;         // the decision draft has undo steps
    bool explicitDecisionsStaged = false;  // choose-then-Enter decisions wait to be committed
};

// The face and eye analysis the application holds for the open project.
class AgentFaceReport {
public:
    virtual ~AgentFaceReport() = default;
    // The number of analysed photos.
    virtual std::size_t assetCount() const = 0;
    // Throws unless every analysed photo is still in `project` and its file is
    // unchanged under the context's folder (the face review's own failure, or
    // the error of reading a file's identity). Reads the disk.
    virtual void validateSources(const ProjectRecord& project, const ActiveProjectContext& context) const = 0;
    // The key a proposal built on this report must carry (hexadecimal
    // SHA-256). Throws when the report cannot be keyed.
    virtual std::string reportKey() const = 0;
    // The analyses from `offset` in report order, at most `count` of them, as
    // a JSON array of their own forms (empty past the end).
    virtual platform::Json assets(std::size_t offset, std::size_t count) const = 0;
    // The report's policy in its own JSON form.
    virtual platform::Json policy() const = 0;
};

// The proof that Lightroom Classic applied the latest decisions.
struct AgentLightroomConfirmation {
    platform::Uuid projectID;
    std::int64_t revision = 0;
    std::string catalog;
    platform::Date checkedAt;
    std::int64_t applied = 0;
    std::int64_t keep = 0;
    std::int64_t reject = 0;
    std::int64_t unreviewed = 0;
    std::int64_t hold = 0;
    std::int64_t preserved = 0;
};

// The Lightroom Classic link as the status snapshot reports it.
struct AgentLightroomState {
    std::string title;   // the current assessment's title
    std::string detail;  // and its detail
    std::optional<AgentLightroomConfirmation> confirmation;
    bool onlyWhileInteracting = false;
    std::optional<std::string> holdReason;  // why reflection is held now
    bool interactionPending = false;
    bool enabled = false;
    std::string mode = "flags";  // "flags", "stars" or "both"
    bool preserveExisting = false;
    bool explicitRequestActive = false;
    std::optional<std::int64_t> lastVerifiedRevision;  // of the monitor's last confirmation
};

// The review input on screen.
struct AgentReviewInput {
    bool attachedSheet = false;  // the key window has an attached sheet
    bool modalWindow = false;    // a modal window runs
    bool workspaceKeyboardAvailable = false;
    bool chooseThenEnter = false;
    std::string lastKeyboardOutcome;
    std::size_t pendingKeeps = 0;
    std::size_t pendingRejects = 0;
};

// The page of the one-shot inspection; read only while that mode is on.
struct AgentInspectionState {
    std::string guidance;
    std::int64_t undecided = 0;
    std::int64_t held = 0;
    std::size_t originalsPending = 0;  // kept shots not yet seen at original size
    std::string nextAction;            // the title of the page's Enter action
    std::size_t pendingRejectsOnEnter = 0;
    bool rejectUnreviewedOnEnter = false;
};

// The application's AI visual cull session.
struct AgentVisualCullSessionState {
    platform::Uuid projectID;
    std::int64_t revision = 0;
    std::optional<std::int64_t> savedRevision;
    std::string summary;  // the compact JSON text of the session's summary object
};

// What the status snapshot reads of the application beyond the gates.
struct AgentStatusInputs {
    std::int64_t faceReviewProgress = 0;
    std::string faceReviewStatus;
    std::string lightroomAutoStatus;
    bool appearanceActive = false;
    std::string appearanceMode = "system";     // "system", "light" or "dark"
    std::optional<std::string> dockIconStyle;  // "light" or "dark"; none before the first icon
    bool hasUnconfirmedSave = false;
    StartupRestorePhase startupRestorePhase = StartupRestorePhase::idle;
    std::string startupRestoreMessage;
    std::optional<platform::Uuid> startupRestoredProjectID;
    AgentLightroomState lightroom;
    AgentReviewInput reviewInput;
    AgentInspectionState inspection;
    std::optional<AgentVisualCullSessionState> visualCullSession;
};

class AgentApplication {
public:
    virtual ~AgentApplication() = default;

    // The open project, or null.
    virtual const ProjectRecord* project() const = 0;
    // The access context of the open project's folder, or null.
    virtual std::shared_ptr<const ActiveProjectContext> activeContext() const = 0;
    virtual bool isOpeningProject() const = 0;
    // The reopening of the last project at launch is scheduled or running.
    virtual bool startupRestorePending() const = 0;
    // The open project is the built-in, read-only sample.
    virtual bool isBundledSample() const = 0;
    virtual AgentWorkState workState() const = 0;
    // The open project's undo and redo histories, or null.
    virtual const ProjectV12Record* v12Record() const = 0;

    // The link's one status line, shown to the user.
    virtual std::string agentStatus() const = 0;
    virtual void setAgentStatus(std::string status) = 0;
    // The error shown for the user's own actions.
    virtual void setErrorMessage(std::string message) = 0;

    // The latest started face analysis; cancelFaceReview ends the running one.
    virtual platform::Uuid faceReviewGeneration() const = 0;
    virtual void cancelFaceReview() = 0;
    // The face and eye analysis the application holds for the open project
    // (the face review's one report, as the user's runs and confirmations
    // leave it), or null.
    virtual const AgentFaceReport* faceReviewReport() const = 0;

    // The opening in progress; cancelAutomationOpen ends it when it is still
    // the one named.
    virtual platform::Uuid scanRequest() const = 0;
    virtual void cancelAutomationOpen(const platform::Uuid& generation) = 0;

    // Project opening, as the agent's "open" needs it.
    //
    // Starts the store's own opening of `url` covered by `context`, as an
    // automatic open (not the user's): its refusals end in the error message
    // and leave scanRequest() as it was; once started, scanRequest() names it.
    virtual void openAutomatically(const std::filesystem::path& url, std::shared_ptr<ActiveProjectContext> context) = 0;
    // An opening ended in an offer that waits for the user's answer: the
    // import of a folder's older records, or the recovery of its catalog.
    virtual bool openingOfferPending() const = 0;
    // The error shown for the user's own actions; none while none is shown.
    virtual std::optional<std::string> shownErrorMessage() const = 0;
    virtual void clearErrorMessage() = 0;
    // Closes the face and eye review sheet when it is shown.
    virtual void closeFaceReview() = 0;
    // This application, held weakly by the work that goes on after a request
    // was answered, which must find out when the application has gone.
    virtual std::weak_ptr<AgentApplication> weakReference() = 0;

    virtual AgentStatusInputs statusInputs() const = 0;

    // Face review, as the visual and proposal methods need it.
    //
    // Makes sure a face report of the open project is held: when none is, or
    // the held one is another project's, the saved report is loaded (its
    // status "保存済みの顔・目元の参考解析があります。写真の視覚比較は別の処理です",
    // its progress the number of its photos), else the identity-only report
    // (VisualFaceIdentity.h) is installed (status
    // "写真を見比べる準備ができました。顔・目元の数値解析は未実施です"). Throws the
    // load's or a stamp read's failure before anything is changed, and
    // SelvarinAgentFailure::busy while the face review is at work.
    virtual void prepareVisualFaceReport() = 0;
    // With no face report held: the saved one of the open project is loaded
    // into the application when there is one. Throws the load's failure (and
    // busy, as above).
    virtual void loadSavedFaceReport() = 0;
    // Makes sure a face report of the open project is held: when none is, or
    // the held one is another project's, the saved report is loaded, else an
    // empty report of the project (no photo analysed) is held. Throws the
    // load's failure, or FaceReviewFailure::staleProposal without a project
    // or folder access, before anything is changed (and busy, as above).
    virtual void holdProjectFaceReport() = 0;
    // The face planner's proposal for the open project's undecided shots
    // from the held report, after checking every analysed photo file against
    // it (their failures thrown). Changes nothing.
    virtual FaceCullProposal planFaceCullProposal() const = 0;
    // Starts the face review's analysis of every photo of the open project
    // (the run under way cancelled, a new faceReviewGeneration); when it
    // completes, its report is saved and faceReviewLastCompletedGeneration
    // becomes its generation.
    virtual void analyzeAllFaces() = 0;
    virtual std::optional<platform::Uuid> faceReviewLastCompletedGeneration() const = 0;
    // Runs `ended` on the main thread, later, once no face analysis runs.
    virtual void whenFaceAnalysisEnds(std::function<void()> ended) = 0;
    // The face planner's checks of `proposal` against the open project, the
    // held report and the photo files (FaceReviewFailure when refused).
    virtual void validateFaceCullProposal(const FaceCullProposal& proposal) const = 0;
    // Holds `proposal` as the pending proposal and applies its keep
    // decisions (holds and rejects only when included) to the undecided
    // shots as one undoable step whose label ends with the operation marker
    // of `operationID`, through the single commit path; the pending proposal
    // is cleared either way. False, with the reason as the face review's
    // status text, when the application declined.
    virtual bool applyFaceCullProposal(const FaceCullProposal& proposal, bool includeHolds, bool includeRejects,
                                       const platform::Uuid& operationID) = 0;

    // The AI visual culling state the board shows.
    //
    // The open project's cull session (none: no usable session).
    virtual void setVisualCullSession(std::optional<VisualCullSession> session) = 0;
    // The current inspection entries of `projectID` and the display's status text.
    virtual void setVisualInspection(const platform::Uuid& projectID, std::vector<VisualInspectionEntry> entries,
                                     std::string message) = 0;
    // Tells the board that the evidence it shows changed.
    virtual void renewOverviewEvidenceGeneration() = 0;

    // AI grouping repair, as the grouping commands need the store.
    //
    // The plan published for the board's progress panel
    // (`groupingRepairPlan`), or null; kept after a commit.
    virtual const GroupingRepairPlan* groupingRepairPlan() const = 0;
    virtual void setGroupingRepairPlan(std::optional<GroupingRepairPlan> plan) = 0;
    // The save status line the user sees (`saveStatus`).
    virtual std::string saveStatus() const = 0;
    // The current group, the photos shown side by side in their order, and
    // the photo the keys act on (`selectedGroupID`, `selectedAssetIDs`,
    // `activeAssetID`).
    virtual std::optional<platform::Uuid> selectedGroupID() const = 0;
    virtual std::vector<platform::Uuid> selectedAssetIDs() const = 0;
    virtual std::optional<platform::Uuid> activeAssetID() const = 0;
    // The single commit path with `history` as the companion record and
    // neither an extension nor a workflow record
    // (`commitProjectDomainMutation(changed, history, none, none)`): installs
    // `changed` with its revision raised when its id and revision are still
    // the open project's and the save gate and recovery write allow it. True
    // when committed; on false the store has shown its own refusal in its
    // status and error texts and nothing changed. The grouping commit hands
    // it a project it has proven to differ only in groups and exposures.
    virtual bool commitProjectDomainMutation(ProjectRecord changed, ProjectV12Record history) = 0;
    // After a committed change: makes `groupID` the current group and
    // `photos` the shown ones (with the handling every new selection gets),
    // saves this computer's view position and redraws the page
    // (`presentationChanged(force: false)`).
    virtual void showGroup(std::optional<platform::Uuid> groupID, std::vector<platform::Uuid> photos) = 0;

    // The user's undo: takes back the newest step of the project's saved
    // history through the single commit path (`undoReview`). True when a
    // step was taken back and committed.
    virtual bool undoReview() = 0;
};

}  // namespace selvarin
