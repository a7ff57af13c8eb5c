// What the store asks of the parts outside its layer, one small interface per
// owner: the face review, keep-copy, agent and Lightroom link slices built
// over the store's slices, which they cannot see; the photo views' shared
// image resources; the window's input state; the loupe window on a second
// display. Each owner answers every member; the store reaches them through
// its links (store/links/StoreLinks.h), which answer with
// store/links/IdleStoreHooks.h for a part nothing is plugged in for. Main
// thread only.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/Uuid.h"
#include "store/links/WorkflowKeyEvent.h"
#include "store/board/VisualCullEvidence.h"

#include <cstdint>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

// The loupe's parts outside the store: the loupe window on a second display
// (the display controller, which needs the application's displays and windows).
class StoreLoupeHooks {
public:
    virtual ~StoreLoupeHooks() = default;
    // Whether the second-display loupe window exists, is shown and stands on the chosen display.
    virtual bool loupeDisplayHasOutput() const = 0;
    // Closes the second-display loupe and forgets the chosen display.
    virtual void stopLoupeDisplay() = 0;
    // Re-attaches the second-display loupe window to the store and redraws it.
    virtual void reconnectLoupeDisplay() = 0;
};

// The Lightroom link as the core and the opening reach it, since it sits
// above them: the Lightroom link slice (lightroom/store/LightroomLink.h)
// answers.
class StoreLightroomHooks {
public:
    virtual ~StoreLightroomHooks() = default;
    enum class Origin { userEdit, open };
    // The offer to complete a hand-over for the new revision.
    virtual void offerAutomaticLightroomCompletion(Origin origin) = 0;
    // Queues the automatic sync.
    virtual void queueLightroomAutoSync(bool force) = 0;
    // Stops automatic sync after a save whose outcome is unknown; never fails.
    virtual void pauseLightroomAfterUnconfirmedSave() = 0;
    // After every assignment of the open project: releases an explicit lease
    // that does not match `project`, and when the project's identity changed
    // forgets the automatic completion already offered.
    virtual void projectAssigned(const std::optional<ProjectRecord>& project, bool identityChanged) = 0;
    // The face review's busy flag changed: whether the link must hold back while an analysis runs is decided again.
    virtual void refreshLightroomInteractionGate() = 0;
};

// Output and organisation runs: the keep-copy slice (output/store/FileOperations.h) answers.
class StoreOutputHooks {
public:
    virtual ~StoreOutputHooks() = default;
    // Stops a running keep-copy preparation; with `announce` tells the user.
    virtual void cancelOutputPreparation(bool announce) = 0;
    // Whether a keep-copy preparation is under way.
    virtual bool isPreparingOutput() const = 0;
    // Whether a prepared keep-copy plan waits for confirmation.
    virtual bool hasOutputPlan() const = 0;
    // Loads the unfinished output and organisation runs of `project` and offers to resume them.
    virtual void refreshOperationRecovery(const ProjectRecord& project) = 0;
    // Reloads the external keep-copy journals of the open project.
    virtual void refreshExternalCopies() = 0;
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
    virtual void retainOnlySharedImageResources(const std::set<std::string>& keys) = 0;
    // Prepares the exposure-adjusted images of (at most the first 8 of)
    // `requests` within `budget` bytes, then keeps only the resources of
    // `visible` and of the requests it took.
    virtual void prepareExposureLookahead(const std::vector<ExposureLookaheadRequest>& requests,
                                          const std::set<std::string>& visible, std::int64_t budget) = 0;
    // Cancels the work of every shared image resource and drops them all.
    virtual void cancelAndClearSharedImageResources() = 0;
    // Asks the loupe renderers to drop the regions they keep.
    virtual void purgeLoupeRegions() = 0;
};

// The agent link: the agent link slice (agent/store/AgentLink.h) answers.
class StoreAgentHooks {
public:
    virtual ~StoreAgentHooks() = default;
    // Reconnects the remembered link folder (`restore`: as at every launch).
    virtual void startAgentConnection(bool restore) = 0;
    // Forgets the visual-inspection entries read for the previous project.
    virtual void clearVisualInspectionEntries() = 0;
    // Looks at the link's requests again at once (the reopening at launch has
    // ended, so they need no longer wait); nothing while the link is off.
    virtual void schedulePoll() = 0;
    // The AI cull session of the open project at its current revision, and
    // the agent's acknowledged inspections recorded for the open project:
    // none and empty until the visual cull hands them to the store. The
    // session is one shared value per hand-over and project revision.
    virtual std::shared_ptr<const OverviewCullSession> currentVisualCullSession() const = 0;
    // That session's ID alone, without making the value.
    virtual std::optional<platform::Uuid> currentVisualCullSessionID() const = 0;
    virtual std::vector<OverviewInspectionEntry> currentVisualInspectionEntries() const = 0;
    // Renewed whenever that session or those inspections are handed over (and
    // when a project opens): part of the overview board's snapshot key.
    virtual platform::Uuid overviewEvidenceGeneration() const = 0;
    // Loads that session and those inspections again for the open project
    // (the review board asks for each project and revision it shows).
    virtual void refreshVisualInspection() = 0;
};

// The window's keyboard focus, sheets and menus and the folder question, as
// the views keep them (the application's folder chooser answers).
class StoreInputHooks {
public:
    virtual ~StoreInputHooks() = default;
    // Whether a text field of the key window is being edited; decision keys do nothing then.
    virtual bool isEditingText() const = 0;
    // Asks the user for one folder with `message`, starting in `start` when
    // given; `chosen` is called later on the main thread with the folder, or
    // with none when the user cancelled.
    virtual void chooseFolder(const std::string& message, const std::optional<std::filesystem::path>& start,
                              std::function<void(std::optional<std::filesystem::path>)> chosen) = 0;

    // Whether the application shows a modal window or its key window has a sheet attached.
    virtual bool hasModalWindowOrSheet() const = 0;
    // Whether a menu is open (being tracked) now.
    virtual bool isMenuTracking() const = 0;
    // The event being handled now when it is a key-down event, with the input
    // guard's verdict on it; none otherwise (a menu item chosen with the mouse).
    virtual std::optional<WorkflowKeyEvent> currentKeyDownEvent() const = 0;
};

// The face and eye review: the store's own slices reach it through this,
// since it sits above them (the face review slice in faces/ answers).
class StoreFaceHooks {
public:
    virtual ~StoreFaceHooks() = default;
    // Whether a face and eye analysis of the project runs.
    virtual bool isFaceReviewBusy() const = 0;
    // Whether a cull proposal made from the analysis waits to be applied.
    virtual bool hasFaceCullProposal() const = 0;
    // The face review's one-line status: the analysis's progress while it runs.
    virtual std::string faceReviewStatus() const = 0;
    // Another project opens: the face review's analysis is cancelled, its
    // sheet closed, and the report and proposal of the open project forgotten.
    virtual void cancelFaceWork() = 0;
};

}  // namespace selvarin
