// The store's agent link slice: what the agent link asks of the application
// (AgentApplication) answered over the store's core and slices (the agent's
// own project opening included), the link's switch and folder choice with its
// published state, the user's choice of the photo libraries the agent may
// open projects in, the export of the agent package, the agent's status
// line, the face review's one report as the agent reads it, the AI visual
// culling state the overview board reads and its reload, and the grouping
// repair plan shown in its progress panel. An agent's change reaches the
// project only through the core's one commit path, as one undoable step whose
// label ends with the operation's marker. Made by the maker `plugInto` sets in
// the store's environment and owned by the store; the receiver holds it
// weakly. Published as `agent`. Main thread only; the visual inspection
// reload, the library checks and the package export work on background
// runners with copies.
#pragma once

#include "agent/AgentApplication.h"
#include "agent/AgentLinkSwitch.h"
#include "agent/SelvarinAutomationService.h"
#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualInspectionReport.h"
#include "faces/FaceReviewReport.h"
#include "platform/Bookmark.h"
#include "platform/OperationQueue.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"
#include "store/links/StoreHooks.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class FaceReview;
class FaceReviewStorage;
class InspectionReview;
class LoupeDisplay;
class ProjectOpening;
class RecordRecovery;
class ReviewDecisions;
class ReviewNavigation;
struct GroupingAssistanceConditions;
struct VisualReloadOutcome;
class StoreCore;
struct StoreEnvironment;
struct StoreSlices;

// The texts of the visual inspection display before and while it reloads.
namespace AgentLinkTexts {
inline constexpr const char* kInspectionNotLoaded = "確認履歴は未読込";
inline constexpr const char* kInspectionLoading = "確認履歴を照合中…";
inline constexpr const char* kInspectionShown = "採否とは別の確認履歴です。拡大確認は記録された部分だけが対象です";
inline constexpr const char* kInspectionNone =
    "AIの視覚確認履歴はまだありません。以前の採用数から確認済み枚数を推測しません";
inline constexpr const char* kInspectionUnavailable = "確認履歴を利用できません。確認済みとは扱いません";
inline constexpr const char* kSavedFaceReport = "保存済みの顔・目元の参考解析があります。写真の視覚比較は別の処理です";
inline constexpr const char* kIdentityFaceReport = "写真を見比べる準備ができました。顔・目元の数値解析は未実施です";
inline constexpr const char* kAgentDecisionsLabel = "AIの採否";
}  // namespace AgentLinkTexts

// What the slice works with beyond the store.
struct AgentLinkSliceServices {
    AgentLinkServices link;                             // the receivers' services, with their method families
    const platform::BookmarkService* bookmarks = nullptr;  // required; must outlive the slice
    // Asks for the link folder; none: the store's input hooks ask with the message.
    AgentLinkSwitch::FolderChooser chooser;
    // The saved face reports; none: no report is ever saved, the identity-only one is used.
    std::shared_ptr<FaceReviewStorage> faceReports;
    // Where the visual culling files are (the visual inspection reload reads them).
    VisualStorageServices visual;
    // Runs the reload's file reads off the main thread; none: a queue of its own.
    std::function<void(platform::Work)> runInBackground;
    // Adds the window's share of the link's status (its appearance); none: the defaults.
    std::function<void(AgentStatusInputs&)> windowStatus;
    // Runs the photo library's checks and the package export off the main
    // thread; none: a queue of their own.
    std::function<void(platform::Work)> runUserWork;
};

// The published state of the slice.
struct AgentLinkState {
    std::string agentStatus = AgentLinkSwitch::kOffStatus;
    // AI visual culling, as the overview board reads it.
    std::optional<VisualCullSession> visualCullSession;
    std::optional<platform::Uuid> visualInspectionProjectID;
    std::vector<VisualInspectionEntry> visualInspectionEntries;
    std::string visualInspectionMessage = AgentLinkTexts::kInspectionNotLoaded;
    platform::Uuid overviewEvidenceGeneration = platform::Uuid::random();
    // AI grouping repair's plan for the progress panel; kept after a commit.
    std::optional<GroupingRepairPlan> groupingRepairPlan;
};

class AgentLink final : public AgentApplication, public std::enable_shared_from_this<AgentLink> {
public:
    // Use `make`: the switch needs the slice's own weak reference.
    AgentLink(const StoreSlices& slices, FaceReview& faceReview, AgentLinkSliceServices services);
    ~AgentLink() override;
    AgentLink(const AgentLink&) = delete;
    AgentLink& operator=(const AgentLink&) = delete;

    // The slice over `slices` and `faceReview` with its switch, linked into the core as the agent link.
    static std::shared_ptr<AgentLink> make(const StoreSlices& slices, FaceReview& faceReview,
                                           AgentLinkSliceServices services);
    // Sets the environment's maker of this slice, which the store calls once its own slices stand.
    static void plugInto(StoreEnvironment& environment, AgentLinkSliceServices services);

    const AgentLinkState& state() const noexcept { return state_; }
    const AgentLinkSwitch& linkSwitch() const noexcept { return *switch_; }
    // How the store's slices reach this one.
    StoreAgentHooks& link() noexcept { return hooks_; }

    // The link switch and the folder choice (AgentLinkSwitch); each publishes `agent`.
    void startAgentConnection(bool restore);
    void chooseAgentFolder();
    void useChosenFolder(const std::filesystem::path& folder);
    void stopAgentConnection();
    // The stored switch for connecting at launch, and the user's change of it.
    bool agentAutoConnect() const { return switch_->agentAutoConnect(); }
    void setAgentAutoConnect(bool on);
    // Stops the receiver for good (at quit, once the records are flushed).
    void stopReceiver();

    // Asks the user for a photo library folder the agent may open projects
    // in and adds it (AgentPhotoLibraryStore::add, off the main thread): the
    // status line then says so, a refusal goes to the error message.
    void chooseAgentPhotoLibrary();
    // Exports the agent package: without a link folder (or the application's
    // resources) the error message asks for one; else the user chooses a
    // local folder and the package is published there as "selvarin-local"
    // off the main thread, the link folder's access held until it ends; the
    // outcome goes to the status line, a failure to the error message.
    void exportCullingAgentPlugin();

    // `visualInspectionEntries` when they belong to the open project (both
    // absent counts), else none.
    const std::vector<VisualInspectionEntry>& currentVisualInspectionEntries() const;
    // The held cull session while it belongs to the open project at its
    // current revision (the one its finish saved, else its base); else none.
    const VisualCullSession* currentVisualCullSession() const;
    // The grouping repair plan while it belongs to the open project; else none.
    const GroupingRepairPlan* currentGroupingRepairPlan() const;
    // What stands in the way of asking the agent for a grouping repair now.
    GroupingAssistanceConditions groupingAssistanceConditions() const;
    // The first reason a grouping repair may not be requested now; none when it may.
    std::optional<std::string> groupingAssistanceUnavailableReason() const;
    // Reloads the open project's inspection entries and cull session off the
    // main thread and publishes them while the context is the one loaded and
    // the project gives the same outcome (a decision leaves the entries as
    // they are; a session stands only at its own revision); an outcome
    // dropped for a change is loaded again. One reload at a time: asked for
    // while one runs, that one is read again once it ends. Asked for after a
    // decision alone, nothing is read again: what is shown still holds.
    // Never throws.
    void refreshVisualInspection();

    // AgentApplication
    const ProjectRecord* project() const override;
    std::shared_ptr<const ActiveProjectContext> activeContext() const override;
    bool isOpeningProject() const override;
    bool startupRestorePending() const override;
    bool isBundledSample() const override;
    AgentWorkState workState() const override;
    const ProjectV12Record* v12Record() const override;
    std::string agentStatus() const override { return state_.agentStatus; }
    void setAgentStatus(std::string status) override;
    void setErrorMessage(std::string message) override;
    platform::Uuid faceReviewGeneration() const override;
    void cancelFaceReview() override;
    const AgentFaceReport* faceReviewReport() const override;
    platform::Uuid scanRequest() const override;
    void cancelAutomationOpen(const platform::Uuid& generation) override;
    void openAutomatically(const std::filesystem::path& url, std::shared_ptr<ActiveProjectContext> context) override;
    bool openingOfferPending() const override;
    std::optional<std::string> shownErrorMessage() const override;
    void clearErrorMessage() override;
    void closeFaceReview() override;
    std::weak_ptr<AgentApplication> weakReference() override { return shared_from_this(); }
    AgentStatusInputs statusInputs() const override;
    void prepareVisualFaceReport() override;
    void loadSavedFaceReport() override;
    void holdProjectFaceReport() override;
    FaceCullProposal planFaceCullProposal() const override;
    void analyzeAllFaces() override;
    std::optional<platform::Uuid> faceReviewLastCompletedGeneration() const override;
    void whenFaceAnalysisEnds(std::function<void()> ended) override;
    void validateFaceCullProposal(const FaceCullProposal& proposal) const override;
    bool applyFaceCullProposal(const FaceCullProposal& proposal, bool includeHolds, bool includeRejects,
                               const platform::Uuid& operationID) override;
    void setVisualCullSession(std::optional<VisualCullSession> session) override;
    void setVisualInspection(const platform::Uuid& projectID, std::vector<VisualInspectionEntry> entries,
                             std::string message) override;
    void renewOverviewEvidenceGeneration() override;
    const GroupingRepairPlan* groupingRepairPlan() const override;
    void setGroupingRepairPlan(std::optional<GroupingRepairPlan> plan) override;
    std::string saveStatus() const override;
    std::optional<platform::Uuid> selectedGroupID() const override;
    std::vector<platform::Uuid> selectedAssetIDs() const override;
    std::optional<platform::Uuid> activeAssetID() const override;
    bool commitProjectDomainMutation(ProjectRecord changed, ProjectV12Record history) override;
    void showGroup(std::optional<platform::Uuid> groupID, std::vector<platform::Uuid> photos) override;
    bool undoReview() override;

private:
    class Hooks final : public StoreAgentHooks {
    public:
        explicit Hooks(AgentLink& slice) : slice_(slice) {}
        void startAgentConnection(bool restore) override { slice_.startAgentConnection(restore); }
        void clearVisualInspectionEntries() override { slice_.projectReplaced(); }
        void schedulePoll() override;
        std::shared_ptr<const OverviewCullSession> currentVisualCullSession() const override;
        std::optional<platform::Uuid> currentVisualCullSessionID() const override;
        std::vector<OverviewInspectionEntry> currentVisualInspectionEntries() const override;
        void refreshVisualInspection() override { slice_.refreshVisualInspection(); }
        platform::Uuid overviewEvidenceGeneration() const override { return slice_.state_.overviewEvidenceGeneration; }

    private:
        AgentLink& slice_;
        // The board's value of the current session, kept while the session
        // (its evidence generation) and the project revision stay.
        struct SharedSession {
            platform::Uuid generation;
            std::optional<platform::Uuid> projectID;
            std::int64_t revision = 0;
            std::shared_ptr<const OverviewCullSession> session;
        };
        mutable std::optional<SharedSession> shared_;
    };
    class HeldFaceReport;

    // Another project was installed: what was shown for the previous one goes
    // and the new one's is loaded.
    void projectReplaced();
    // The reload of the inspection display that is running or whose outcome is shown.
    struct VisualReload {
        std::shared_ptr<const ProjectRecord> snapshot;  // the record it loaded for
        platform::Uuid generation;                      // the project's generation then
        std::shared_ptr<ActiveProjectContext> context;
        std::uint64_t publications = 0;  // visualPublications_ then
        std::uint64_t serial = 0;  // one per reload started, never reused
        bool running = true;
        bool pending = false;  // asked for again while running: read again once it ends
        bool failed = false;                          // once ended
        std::optional<std::int64_t> sessionRevision;  // once ended: the read session's
    };
    // Clears what the display shows: no entries, no session, the loading text.
    void showInspectionLoading();
    void startVisualReload();
    void visualReloadEnded(const VisualReload& reload, VisualReloadOutcome outcome);
    // Makes `report` the face review's published report with `status`;
    // SelvarinAgentFailure::busy while the review is at work.
    void holdFaceReport(FaceReviewReport report, std::string status);
    void changed();
    void runInBackground(platform::Work work);
    void runUserWork(platform::Work work);
    // What a step off the main thread hands back: run on the main thread with the slice.
    using MainThreadStep = std::function<void(AgentLink&)>;
    // Runs `work` through `runner` (runInBackground or runUserWork), then the
    // step it returns on the main thread while the slice stands; once the
    // slice has gone the step is dropped. `work` must not throw.
    void offMainThread(void (AgentLink::*runner)(platform::Work), std::function<MainThreadStep()> work);
    // Runs `then` with the folder the user chose, on the main thread, while the slice stands.
    void askFolder(const std::string& title, const std::string& message,
                   std::function<void(AgentLink&, const std::filesystem::path&)> then);

    StoreCore& core_;
    ProjectOpening& opening_;
    RecordRecovery& recovery_;
    ReviewDecisions& decisions_;
    ReviewNavigation& navigation_;
    LoupeDisplay& loupe_;
    const InspectionReview& inspection_;
    FaceReview& faceReview_;
    // Waiting for the face analysis to end; the store's subscription that wakes them.
    std::vector<std::function<void()>> analysisWaiters_;
    std::uint64_t faceReviewObserver_ = 0;
    AgentLinkSliceServices services_;
    AgentLinkState state_;
    std::optional<VisualReload> visualReload_;
    std::uint64_t visualReloads_ = 0;  // the reloads started, for their serials
    // Counts the entries and sessions published by the link's own methods.
    std::uint64_t visualPublications_ = 0;
    Hooks hooks_{*this};
    std::unique_ptr<HeldFaceReport> heldReport_;
    std::unique_ptr<AgentLinkSwitch> switch_;
    AgentLinkSwitch::FolderChooser chooser_;  // the folder questions: the given chooser or the store's hook
    std::unique_ptr<platform::OperationQueue> ownBackground_;
    std::unique_ptr<platform::OperationQueue> ownUserWork_;
    // Tells late background results whether the slice is still there.
    std::shared_ptr<AgentLink*> alive_ = std::make_shared<AgentLink*>(this);
};

}  // namespace selvarin
