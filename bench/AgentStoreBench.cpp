// The agent link over the real store: a store of 10,000 photos with a long
// undo history, its agent link slice connected to a link folder on the
// temporary disk with its own transport queue (a worker thread), and the
// agent's "undo" of its own step as the decision:
// - BM_AgentStoreDecision: from the poll that finds the request file to its
//   answer being readable in "responses", through the real commit path (the
//   recovery snapshot written, the undo step moved, the screen refreshed) and
//   the two receipts and job files the method publishes. Before each request,
//   untimed, the agent's step it takes back is committed through the same
//   path. "withPollWait_ms" adds the one poll interval an agent waits at
//   most for the poll to begin (goal: under 50 ms plus that interval).
//   "diskFloor_ms": the disk's floor for the same durable writes, each as
//   the code writes it, measured after each request in the same run: the
//   recovery snapshot's bytes once over a kept file (as the snapshot is
//   written) and five small new files (two receipts, two job files and the
//   answer); "freshFloor_ms" the same with the snapshot as a new file.
// Report medians.
#include "AgentLinkFixture.h"
#include "DiskFloor.h"
#include "OpenStoreBench.h"
#include "Spread.h"

#include "agent/AgentFakes.h"
#include "agent/AgentUndoMethod.h"
#include "agent/store/AgentLink.h"
#include "platform/JsonTree.h"
#include "storage/LocationsFixtures.h"
#include "storage/locations/AppStorageLocations.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using namespace selvarin;
namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

constexpr int kPhotos = 10000;
constexpr int kUndoEntries = 200;
constexpr int kRepetitions = 5;

struct StoreLinkBench {
    StoreLinkBench() {
        AppStore::Environment environment = rig.environment();
        environment.hooks.agent = nullptr;
        // The reopening at launch finds nothing to reopen, so the link is not held back for it.
        environment.reopenLastProjectAtLaunch = true;
        environment.startupTargetProvider = [] { return std::optional<StartupProjectTarget>(); };
        environment.opening.runInBackground = [](platform::Work work) { work(); };
        AgentLinkSliceServices services;
        services.link = AgentLinkServices::of(rig.accessServices.services(), rig.loop);
        services.link.uptime = &rig.loop.clock();
        services.link.now = [this] { return wall; };
        services.link.transportQueue = [] { return std::make_shared<SerialTransportQueue>(); };
        services.link.methods.undo = std::make_shared<AgentUndoMethod>();
        services.bookmarks = &bookmarks;
        services.visual = {&rig.accessServices.services().files(),
                           AppStorageLocations::internalSupport(rig.accessServices.services().folders())};
        services.runInBackground = [](platform::Work work) { work(); };
        AgentLink::plugInto(environment, services);
        store = std::make_unique<AppStore>(std::move(environment));
        for (int i = 0; i < 4; ++i) rig.loop.runUntilIdle();
        if (store->agentLink()->startupRestorePending()) std::abort();

        ProjectRecord project = rig.makeProject("shoot", kPhotos);
        ProjectV12Record v12 = ProjectV12Record::bootstrap(project);
        for (int i = 0; i < kUndoEntries; ++i) v12.undoHistory.push_back(bench::sampleDecisionStep(project, i));
        store->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project), v12, std::nullopt,
                                    std::nullopt, false, store->core().openRequest().scanRequest,
                                    rig.contextAt(project.projectRootPath));
        if (!store->core().project()) std::abort();
        store->agentLink()->useChosenFolder(chosen.path());
        if (!store->agentLink()->linkSwitch().agentEnabled()) std::abort();
        finishPoll();
    }
    ~StoreLinkBench() { store.reset(); }

    SelvarinAutomationService& receiver() const { return *store->agentLink()->linkSwitch().automationService(); }
    fs::path root() const { return chosen.path() / "Selvarin-ChatGPT/v1"; }

    // The agent's step, committed through the store's path: the first photo's decision flipped.
    platform::Uuid commitAgentStep() {
        const platform::Uuid operation = platform::Uuid::random();
        StoreCore& core = store->core();
        ProjectRecord changed = core.editableProject();
        AssetRecord& asset = changed.assets.front();
        const ReviewChange before{asset.id, asset.review, std::nullopt, std::nullopt, std::nullopt};
        asset.review = asset.review == ReviewState::keep ? ReviewState::unreviewed : ReviewState::keep;
        const ReviewChange after{asset.id, asset.review, std::nullopt, std::nullopt, std::nullopt};
        ProjectV12Record history = core.companionForNewStep(changed);
        core.recordUndoStep(history, FastUndoEntry::recorded("AIの採否" + FastUndoEntry::agentLabelSuffix(operation),
                                                             {before}, {after}, std::nullopt, std::nullopt, {}, {}));
        if (!core.commitProjectDomainMutation(std::move(changed), std::move(history), std::nullopt, std::nullopt,
                                              std::vector<platform::Uuid>{asset.id}))
            std::abort();
        return operation;
    }

    platform::Uuid send(const std::string& method, const platform::Json& arguments) {
        return bench::sendRequest(root(), receiver(), *store->core().project(), method, arguments, wall);
    }
    void finishPoll() { bench::finishLinkPoll(rig.loop, receiver()); }
    void pollUntilAnswered(const platform::Uuid& id) { bench::pollLinkUntilAnswered(rig.loop, receiver(), root(), id); }
    bool completed(const platform::Uuid& id) const {
        const platform::Json answer = bench::linkAnswer(root(), id);
        return answer.value("ok", false) && answer.at("result").value("phase", std::string()) == "completed";
    }

    testing::StoreRig rig;
    testing::FakeBookmarks bookmarks;
    testing::TempFolder chosen;
    platform::Date wall = platform::Date::fromSecondsSince1970(1765000000);
    std::unique_ptr<AppStore> store;
};

void BM_AgentStoreDecision(benchmark::State& state) {
    StoreLinkBench bench;
    const fs::path floor = bench.chosen.path() / "floor";
    fs::create_directories(floor);
    bench::KeptFileFloor keptFloor(floor);
    const int floorDescriptor = keptFloor.folder();
    const fs::path snapshot = PersistenceService::recoveryFile(bench.rig.persistence.locations->projects(),
                                                               bench.store->core().project()->projectID);
    std::vector<double> times, floors, freshFloors;
    platform::Uuid id;
    for (auto _ : state) {
        state.PauseTiming();
        const platform::Uuid operation = bench.commitAgentStep();
        bench.rig.loop.runUntilIdle();
        id = bench.send("undo", platform::Json{{"targetOperationID", operation.text()}});
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        bench.pollUntilAnswered(id);
        const double took = Seconds(std::chrono::steady_clock::now() - started).count();
        state.PauseTiming();
        times.push_back(took);
        if (!bench.completed(id)) state.SkipWithError("the undo was not completed");
        const std::string snapshotBytes(static_cast<std::size_t>(fs::file_size(snapshot)), 'x');
        const std::string small(512, 'x');
        keptFloor.warm(snapshotBytes);
        const auto floorStarted = std::chrono::steady_clock::now();
        keptFloor.write(snapshotBytes);
        for (int i = 0; i < 5; ++i) bench::writeFreshLikeTheFloor(small, floor, floorDescriptor);
        floors.push_back(Seconds(std::chrono::steady_clock::now() - floorStarted).count());
        const auto freshStarted = std::chrono::steady_clock::now();
        bench::writeFreshLikeTheFloor(snapshotBytes, floor, floorDescriptor);
        for (int i = 0; i < 5; ++i) bench::writeFreshLikeTheFloor(small, floor, floorDescriptor);
        freshFloors.push_back(Seconds(std::chrono::steady_clock::now() - freshStarted).count());
        state.ResumeTiming();
    }
    const double poll = Seconds(SelvarinAutomationService::kPollInterval).count();
    state.counters["median_ms"] = 1000.0 * bench::median(times);
    state.counters["p99_ms"] = 1000.0 * bench::percentile99(times);
    state.counters["withPollWait_ms"] = 1000.0 * (bench::median(times) + poll);
    state.counters["diskFloor_ms"] = 1000.0 * bench::median(floors);
    state.counters["freshFloor_ms"] = 1000.0 * bench::median(freshFloors);
}

BENCHMARK(BM_AgentStoreDecision)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

}  // namespace
