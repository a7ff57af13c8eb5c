// A store over the persistence test stand-ins, a manual main loop and a
// recording set of features, with a helper that opens a sample project.
#pragma once

#include "platform/JsonReader.h"
#include "platform/ManualMainLoop.h"
#include "storage/PersistenceFakes.h"
#include "storage/access/ProjectAccessLease.h"
#include "store/AppStore.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/SteppedWorkQueue.h"
#include "support/TempFolder.h"
#include "support/TestServices.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

// Reaches the store's private project assignment, to test its change rule.
struct AppStoreTestAccess {
    static void setProject(AppStore& store, std::optional<ProjectRecord> project) {
        store.core().setProject(std::move(project));
    }
    // Gives the store's undo history a smaller bound than the records' own.
    static void boundUndoHistory(AppStore& store, std::size_t budget) {
        store.core().undoHistoryBound_ = UndoHistoryBound(budget);
    }
    // The persistence service the store writes through, for rigs that write
    // or read its records as the store would.
    static PersistenceService& persistence(StoreCore& core) { return core.persistence(); }
    // Ends the start-up restore the store schedules when it is built, as the restore would.
    static void setStartupRestorePhase(AppStore& store, StartupRestorePhase phase) {
        store.opening().state_.startupRestorePhase = phase;
    }
};

}  // namespace selvarin

namespace selvarin::testing {

// Records what the store asked of the features plugged into it; answers as set.
class RecordingHooks final : public StoreFaceModeHooks,
                             public StoreLoupeHooks,
                             public StoreInspectionHooks,
                             public StoreLightroomHooks,
                             public StoreOutputHooks,
                             public StoreImageHooks,
                             public StoreAgentHooks,
                             public StoreFaceHooks,
                             public StoreInputHooks {
public:
    std::vector<std::string> calls;
    bool loupeOutput = false;
    std::function<void()> checkpoint;
    std::optional<InspectionBatchView> batch;
    int drawnCleared = 0;
    std::vector<std::vector<PresentationSlot>> facePreparations;
    // What the Lightroom link was told at each project assignment.
    std::vector<std::pair<std::optional<ProjectRecord>, bool>> projectAssignments;
    bool keepAssignedProjects = true;  // false: record only whether the identity changed (benchmarks)
    // What the review navigation asked of face mode, the live loupe point and
    // the inspection run, in order; the inspection page's first group.
    std::vector<std::string> navigation;
    std::optional<platform::Uuid> batchGroup;
    // Whether the face review says it is busy.
    bool faceReviewBusy = false;
    // What the image work last handed the shared image resources; how the
    // inspection run forms its prefetch window; the busy flags it reads.
    struct Lookahead {
        std::vector<ExposureLookaheadRequest> requests;
        std::set<std::string> visible;
        std::int64_t budget = 0;
    };
    std::set<std::string> retainedImageKeys;
    std::optional<Lookahead> lookahead;
    std::function<std::optional<InspectionPrefetchWindow>(const InspectionSession&, std::int64_t)> prefetchWindow;
    bool preparingOutput = false;
    bool faceBusy = false;

    RecordingHooks();
    ~RecordingHooks() override;
    AppStoreHooks all();

    void detectVisibleFaces(bool force) override { navigation.push_back(force ? "faces!" : "faces"); }
    void setEyePoint(const NormalizedPoint&, const platform::Uuid&) override { navigation.push_back("eyePoint"); }
    void clearLiveLoupePoint() override { navigation.push_back("clearLoupe"); }
    void moveInspectionPage(std::int64_t offset) override { navigation.push_back("batch" + std::to_string(offset)); }
    void selectInspectionShot(const platform::Uuid&) override { navigation.push_back("inspectShot"); }
    void startSingleShotSession() override {
        navigation.push_back("singleShotSession");
        if (onStartSingleShotSession) onStartSingleShotSession();
    }
    // What the check does when asked to start or end; nothing unless a test says.
    std::function<void()> onStartSingleShotSession;
    std::function<void()> onEndInspection;
    bool isFaceReviewBusy() const override { return faceReviewBusy || faceBusy; }
    // How many times the agent's evidence was asked to load again.
    int visualInspectionRefreshes = 0;
    void refreshVisualInspection() override { ++visualInspectionRefreshes; }
    // Whether a face cull proposal and a keep-copy plan wait, as the face review and the output say.
    bool faceProposalWaiting = false;
    bool outputPlanWaiting = false;
    bool hasFaceCullProposal() const override { return faceProposalWaiting; }
    bool hasOutputPlan() const override { return outputPlanWaiting; }
    std::optional<platform::Uuid> inspectionBatchFirstGroupID() const override { return batchGroup; }

    bool loupeDisplayHasOutput() const override { return loupeOutput; }
    void stopLoupeDisplay() override { calls.push_back("stopLoupeDisplay"); }
    void resetLiveHover() override { calls.push_back("resetLiveHover"); }

    void checkpointInspectionResume(bool) override {
        calls.push_back("checkpointInspection");
        if (checkpoint) checkpoint();
    }
    void saveInspectionDraft() override { calls.push_back("saveInspectionDraft"); }
    void endInspection() override {
        calls.push_back("endInspection");
        if (onEndInspection) onEndInspection();
    }
    void resumeInspection(const std::optional<platform::Uuid>&) override { calls.push_back("resumeInspection"); }
    std::optional<InspectionBatchView> inspectionBatch() const override { return batch; }
    void clearDrawn() override { ++drawnCleared; }
    void prepareIndependentFaces(const std::vector<PresentationSlot>& slots) override {
        facePreparations.push_back(slots);
    }

    void offerAutomaticLightroomCompletion(Origin origin) override {
        calls.push_back(origin == Origin::open ? "offerLightroom:open" : "offerLightroom:edit");
    }
    void queueLightroomAutoSync(bool force) override { calls.push_back(force ? "lightroomSync!" : "lightroomSync"); }
    void pauseLightroomAfterUnconfirmedSave() override { calls.push_back("pauseLightroom"); }
    void projectAssigned(const std::optional<ProjectRecord>& project, bool identityChanged) override {
        projectAssignments.emplace_back(keepAssignedProjects ? project : std::nullopt, identityChanged);
    }
    void installLightroomInteractionTracking() override { calls.push_back("installLightroomTracking"); }
    void refreshLightroomInteractionGate() override { calls.push_back("refreshLightroomGate"); }

    void cancelOutputPreparation(bool) override { calls.push_back("cancelOutputPreparation"); }
    void retainOnlySharedImageResources(const std::set<std::string>& keys) override {
        calls.push_back("retainOnlyImages");
        retainedImageKeys = keys;
    }
    void prepareExposureLookahead(const std::vector<ExposureLookaheadRequest>& requests,
                                  const std::set<std::string>& visible, std::int64_t budget) override {
        calls.push_back("exposureLookahead");
        lookahead = Lookahead{requests, visible, budget};
    }
    void cancelAndClearSharedImageResources() override { calls.push_back("clearSharedImages"); }
    void purgeLoupeRegions() override { calls.push_back("purgeLoupeRegions"); }
    std::optional<InspectionPrefetchWindow> inspectionPrefetchWindow(const InspectionSession& session,
                                                                      std::int64_t current) const override {
        return prefetchWindow ? prefetchWindow(session, current) : std::nullopt;
    }
    bool isPreparingOutput() const override { return preparingOutput; }
    void startAgentConnection(bool restore) override {
        calls.push_back(restore ? "startAgent:restore" : "startAgent");
    }
    void refreshOperationRecovery(const ProjectRecord&) override { calls.push_back("refreshOperationRecovery"); }
    void refreshExternalCopies() override { calls.push_back("refreshExternalCopies"); }
    void cancelFaceWork() override { calls.push_back("cancelFaceWork"); }
    void clearVisualInspectionEntries() override { calls.push_back("clearVisualInspection"); }

    // What the decisions and undo asked of face mode, the inspection drafts
    // and the input state, in order; how the drafts answer.
    std::vector<std::string> decisions;
    bool editingText = false;
    bool inspectionDraftTakesUndo = false;
    void restoreFaceMemory(const std::string& key) override { decisions.push_back("restoreFaceMemory:" + key); }
    bool undoInspectionDraft() override {
        decisions.push_back("undoInspectionDraft");
        return inspectionDraftTakesUndo;
    }
    bool redoInspectionDraft() override {
        decisions.push_back("redoInspectionDraft");
        return inspectionDraftTakesUndo;
    }
    bool isEditingText() const override { return editingText; }

    // What the workspace commands asked of the inspection page, the loupe and
    // the window, in order; how the window and the inspection page answer.
    std::vector<std::string> commands;
    bool modalOrSheet = false;
    bool menuTracking = false;
    std::optional<WorkflowKeyEvent> keyDownEvent;
    bool inspectionControls = false;
    std::set<platform::Uuid> decisionTargets;  // what the inspection names as a decision key's shots
    std::vector<std::pair<std::map<platform::Uuid, ReviewState>, std::string>> savedInspectionDecisions;
    bool hasModalWindowOrSheet() const override { return modalOrSheet; }
    bool isMenuTracking() const override { return menuTracking; }
    std::optional<WorkflowKeyEvent> currentKeyDownEvent() const override { return keyDownEvent; }
    // The folder choices the store asked for, with their messages; the test answers them.
    struct FolderRequest {
        std::string message;
        std::function<void(std::optional<std::filesystem::path>)> chosen;
    };
    std::vector<FolderRequest> folderRequests;
    void chooseFolder(const std::string& message, const std::optional<std::filesystem::path>&,
                      std::function<void(std::optional<std::filesystem::path>)> chosen) override {
        folderRequests.push_back(FolderRequest{message, std::move(chosen)});
    }
    bool controlsPresented() const override { return inspectionControls; }
    void closeControls() override { commands.push_back("closeControls"); }
    std::set<platform::Uuid> inspectionDecisionTargets() const override { return decisionTargets; }
    void rejectVisibleInspectionPage() override { commands.push_back("rejectPage"); }
    void toggleReject(std::int64_t index, bool clear) override {
        commands.push_back("toggleReject:" + std::to_string(index) + (clear ? ":clear" : ""));
    }
    void commitInspection(bool skipUnready) override {
        commands.push_back(skipUnready ? "commitInspection:skip" : "commitInspection");
    }
    void saveInspectionDecisions(const std::map<platform::Uuid, ReviewState>& chosen,
                                 const std::string& label) override {
        commands.push_back("saveInspection:" + label);
        savedInspectionDecisions.emplace_back(chosen, label);
    }
    void moveInspectionFocus(std::int64_t step) override { commands.push_back("focus" + std::to_string(step)); }
    void selectAllInspectionShots() override { commands.push_back("selectAllInspection"); }
    void movePerson(std::int64_t step) override { navigation.push_back("person" + std::to_string(step)); }

    // Face mode's points, as the test sets them.
    std::optional<platform::Uuid> faceReference;
    std::map<platform::Uuid, NormalizedPoint> manualEyes;
    std::map<platform::Uuid, FacePoints> faces;
    std::optional<platform::Uuid> faceReferenceID() const override { return faceReference; }
    std::optional<NormalizedPoint> manualEyePoint(const platform::Uuid& id) const override {
        const auto found = manualEyes.find(id);
        return found == manualEyes.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<FacePoints> faceForAsset(const platform::Uuid& id) const override {
        const auto found = faces.find(id);
        return found == faces.end() ? std::nullopt : std::optional(found->second);
    }

    bool called(const std::string& name) const {
        for (const auto& call : calls)
            if (call == name) return true;
        return false;
    }
};

class StoreRig {
public:
    // `memory` (the machine's physical memory) sizes the image cache the store works with.
    // `adjust`, when given, changes the environment the rig's store is made with.
    explicit StoreRig(std::uint64_t memory = 8ULL << 30, std::function<void(AppStore::Environment&)> adjust = {});
    // A rig whose folders (photos, records, support) are on `medium`: a kill
    // sweep that repeats a run once for every file call it makes takes memory.
    explicit StoreRig(TempMedium medium);
    ~StoreRig();
    StoreRig(const StoreRig&) = delete;
    StoreRig& operator=(const StoreRig&) = delete;

    TempFolder folder;
    PersistenceRig persistence{folder.path()};
    platform::ManualMainLoop loop;
    RecordingHooks hooks;
    // The folder-access services of the contexts the rig makes; they outlive the store.
    TestServices accessServices;
    platform::Date clock = platform::Date::fromSecondsSince1970(1765000000);
    // The application's resources, with the sample project in "SampleData".
    std::filesystem::path resources = folder.path() / "resources";
    // While set, writes the rig's store's recovery snapshots in place of its persistence service.
    StoreEnvironment::RecoveryWriter recoveryWriter;
    // Where the rig's store keeps this computer's browse favourites.
    std::filesystem::path favoritesFile = folder.path() / "config" / "browsingFavorites.v1.json";
    // Regrouping: the grouping the store runs (none: it throws), and the
    // background work it hands off, which waits here until runBackground().
    ShotGrouping grouping;
    std::vector<platform::Work> background;
    // The recovery command: the open panels it showed with their completions,
    // and the folders it opened again with their contexts. Its background work
    // waits in `background` too.
    std::vector<std::pair<RecoveryOpenPanel, RecoveryOpenPanelDone>> recoveryPanels;
    std::vector<std::pair<std::filesystem::path, std::shared_ptr<ActiveProjectContext>>> reopened;

    // The prepared previews of the rig's stores: under "cache" in the rig's
    // folder, their file calls through `previewFiles`, at the location named
    // `previewSelection`. The comparison preview preparations the store
    // starts wait in `preparations` until a test runs them; their progress
    // interval reads `uptime`.
    testing::FaultInjectingFileSystem previewFiles{platform::realFileSystem()};
    std::filesystem::path previewRoot = folder.path() / "cache";
    std::string previewSelection = "legacy";
    std::shared_ptr<imaging::PreparedPreviewStores> preparedPreviews = std::make_shared<imaging::PreparedPreviewStores>(
        imaging::PreparedPreviewStore::Location{[this] { return previewRoot; }, [this] { return previewSelection; }},
        previewFiles);
    std::vector<platform::Work> preparations;
    std::chrono::nanoseconds uptime{0};

    // The image cache of the rig's stores, over the rig's folder access, and
    // the memory-pressure reports they hear (none until a test makes one).
    std::uint64_t physicalMemory;
    std::function<void(AppStore::Environment&)> adjustEnvironment;
    std::shared_ptr<imaging::ImageCache> imageCache = std::make_shared<imaging::ImageCache>(
        imaging::ImageCache::Services{persistence.access, &loop, physicalMemory, {}, preparedPreviews});
    std::shared_ptr<imaging::ManualMemoryPressureSource> pressure =
        std::make_shared<imaging::ManualMemoryPressureSource>();

    // What a store over this rig is made with: its persistence, loop, hooks,
    // clock, resources, image cache and memory-pressure source, with its face
    // mode and keep-copy slices; it does not reopen a project by itself.
    AppStore::Environment environment();

    // Runs the background work handed off so far, then the main loop.
    void runBackground();

    // The overview board's snapshot builds, run one at a time when a test steps them.
    std::shared_ptr<SteppedWorkQueue> overviewSnapshots = std::make_shared<SteppedWorkQueue>();

    AppStore store{withRigWriter(environment())};

    // A folder with a sample project in it, covered by the fake access.
    ProjectRecord makeProject(const std::string& name, int photos = 6);

    // Opens `project` the way a finished open does, with its fresh companion records.
    void open(const ProjectRecord& project, std::optional<std::int64_t> portableRevision = std::nullopt);

    // The open project with its first photo's decision changed, as a decision operation builds it.
    ProjectRecord decided(ReviewState review) const;
    bool commit(ReviewState review);

    // Edits the open project's workflow as edited on this computer (a copy of the effective one when none).
    void editWorkflow(const std::function<void(FocusWorkflowRecord&)>& edit);
    // Edits the open project's companion record and version history in place, outside the commit path.
    void editExtension(const std::function<void(ProjectExtensionRecord&)>& edit);
    void editHistory(const std::function<void(ProjectV12Record&)>& edit);

    // An open-folder context for `root`, created when missing.
    std::shared_ptr<ActiveProjectContext> contextAt(const std::filesystem::path& root);

    // The status line's project part as text.
    std::string status() const;

    // Kept inspection positions that make the view record too large to store.
    void makeViewUnstorable();

    // Stores `resume` as this computer's view position of its project.
    void storeView(const LocalViewResume& resume);

    // The recovery snapshot on disk, and the revision of the portable "project.json".
    RecoverySnapshot snapshot(const ProjectRecord& project);
    std::optional<std::int64_t> portableRevision(const ProjectRecord& project);

private:
    AppStore::Environment withRigWriter(AppStore::Environment environment);
};

}  // namespace selvarin::testing
