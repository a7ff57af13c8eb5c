// A store over the persistence test stand-ins, a manual main loop and a
// recording set of features, with a helper that opens a sample project.
#pragma once

#include "platform/JsonReader.h"
#include "platform/ManualMainLoop.h"
#include "storage/PersistenceFakes.h"
#include "storage/access/ProjectAccessLease.h"
#include "store/AppStore.h"
#include "store/links/IdleStoreHooks.h"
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
    static void setProject(StoreCore& core, std::optional<ProjectRecord> project) {
        core.setProject(std::move(project));
    }
    // Gives the store's undo history a smaller bound than the records' own.
    static void boundUndoHistory(AppStore& store, std::size_t budget) {
        store.core().undoHistoryBound_ = UndoHistoryBound(budget);
    }
    // The core's fields that one slice writes (the staged decisions, the
    // opening), set as a test's starting point.
    static void setViewBatchMode(StoreCore& core, bool on) { core.setViewBatchMode(on); }
    static void setViewExplicitBatchMode(StoreCore& core, bool on) { core.setViewExplicitBatchMode(on); }
    static void setViewInstantReturnGroupID(StoreCore& core, std::optional<platform::Uuid> id) {
        core.setViewInstantReturnGroupID(std::move(id));
    }
    static void setViewPendingKeepIDs(StoreCore& core, std::set<platform::Uuid> ids) {
        core.setViewPendingKeepIDs(std::move(ids));
    }
    static void setViewPendingRejectIDs(StoreCore& core, std::set<platform::Uuid> ids) {
        core.setViewPendingRejectIDs(std::move(ids));
    }
    static void setViewPendingRejectAll(StoreCore& core, bool on) { core.setViewPendingRejectAll(on); }
    static void setViewFastBestMode(StoreCore& core, bool on) { core.setViewFastBestMode(on); }
    static void setLocalResume(StoreCore& core, std::optional<LocalViewResume> resume) {
        core.setLocalResume(std::move(resume));
    }
    static void setScreenView(StoreCore& core, ScreenViewState view) { core.setScreenView(std::move(view)); }
    // The open folder's context, set outside an open (the core's own opens install it).
    static void setActiveContext(StoreCore& core, std::shared_ptr<ActiveProjectContext> context) {
        core.setActiveContext(std::move(context));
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

// Records what the store asked of the parts outside its layer plugged into
// it; answers as set, and idle for what it does not watch.
class RecordingHooks final : public IdleLoupeHooks,
                             public IdleLightroomHooks,
                             public IdleOutputHooks,
                             public IdleImageHooks,
                             public IdleAgentHooks,
                             public IdleFaceHooks,
                             public IdleInputHooks {
public:
    std::vector<std::string> calls;
    bool loupeOutput = false;
    // What the Lightroom link was told at each project assignment.
    std::vector<std::pair<std::optional<ProjectRecord>, bool>> projectAssignments;
    bool keepAssignedProjects = true;  // false: record only whether the identity changed (benchmarks)
    // Whether the face review says it is busy.
    bool faceReviewBusy = false;
    // What the image work last handed the shared image resources; the busy flags it reads.
    struct Lookahead {
        std::vector<ExposureLookaheadRequest> requests;
        std::set<std::string> visible;
        std::int64_t budget = 0;
    };
    std::set<std::string> retainedImageKeys;
    std::optional<Lookahead> lookahead;
    bool preparingOutput = false;
    bool faceBusy = false;

    RecordingHooks();
    ~RecordingHooks() override;
    AppStoreHooks all();

    bool isFaceReviewBusy() const override { return faceReviewBusy || faceBusy; }
    // How many times the agent's evidence was asked to load again.
    int visualInspectionRefreshes = 0;
    void refreshVisualInspection() override { ++visualInspectionRefreshes; }
    // Whether a face cull proposal and a keep-copy plan wait, as the face review and the output say.
    bool faceProposalWaiting = false;
    bool outputPlanWaiting = false;
    bool hasFaceCullProposal() const override { return faceProposalWaiting; }
    bool hasOutputPlan() const override { return outputPlanWaiting; }

    bool loupeDisplayHasOutput() const override { return loupeOutput; }
    void stopLoupeDisplay() override { calls.push_back("stopLoupeDisplay"); }

    void offerAutomaticLightroomCompletion(Origin origin) override {
        calls.push_back(origin == Origin::open ? "offerLightroom:open" : "offerLightroom:edit");
    }
    void queueLightroomAutoSync(bool force) override { calls.push_back(force ? "lightroomSync!" : "lightroomSync"); }
    void pauseLightroomAfterUnconfirmedSave() override { calls.push_back("pauseLightroom"); }
    void projectAssigned(const std::optional<ProjectRecord>& project, bool identityChanged) override {
        projectAssignments.emplace_back(keepAssignedProjects ? project : std::nullopt, identityChanged);
    }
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
    bool isPreparingOutput() const override { return preparingOutput; }
    void startAgentConnection(bool restore) override {
        calls.push_back(restore ? "startAgent:restore" : "startAgent");
    }
    void refreshOperationRecovery(const ProjectRecord&) override { calls.push_back("refreshOperationRecovery"); }
    void refreshExternalCopies() override { calls.push_back("refreshExternalCopies"); }
    void cancelFaceWork() override { calls.push_back("cancelFaceWork"); }
    void clearVisualInspectionEntries() override { calls.push_back("clearVisualInspection"); }

    // The input state: how the window answers.
    bool editingText = false;
    bool modalOrSheet = false;
    bool menuTracking = false;
    std::optional<WorkflowKeyEvent> keyDownEvent;
    bool isEditingText() const override { return editingText; }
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

    bool called(const std::string& name) const {
        for (const auto& call : calls)
            if (call == name) return true;
        return false;
    }
};

// A face analysis for a rig whose test watches face mode ask for faces: no
// photo has a face, each page is keyed by its group and photos, and every run
// waits on `queue` until the test runs it. A run asked for shows as a new
// token in FaceMode::run().faceRequest. The detector the runs hold does not
// hold the queue that holds the runs.
class NoFaceAnalysis final {
public:
    class Detector final : public FaceDetection {
    public:
        std::vector<DetectedFace> detect(const std::filesystem::path&) override { return {}; }
        std::string pageKey(const std::optional<platform::Uuid>& group, const std::optional<platform::Uuid>&,
                            const std::vector<PagePhoto>& photos) const override {
            std::string key = group ? group->text() : std::string();
            for (const auto& photo : photos) key += "|" + photo.assetID.text();
            return key;
        }
    };
    std::shared_ptr<SteppedWorkQueue> queue = std::make_shared<SteppedWorkQueue>();

    // Gives `environment` this analysis's detector and its queue.
    static void plugInto(AppStore::Environment& environment, const std::shared_ptr<NoFaceAnalysis>& analysis) {
        environment.faceDetection = std::make_shared<Detector>();
        environment.faceQueue = analysis->queue;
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
