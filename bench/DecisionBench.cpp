// A decision key and an undo on a project of 10,000 photos with 200 undo
// steps, through the store's own operations: the whole main-thread time of
// the key (shots found, step recorded, commit with its snapshot write, view
// position saved, screen refreshed) and of the undo, beside the disk's floor
// for the same snapshot bytes measured in the same run (after every key and
// undo, and on its own): as the snapshot is written, over a kept file, and
// as a new file beside it. Report medians.
#include "DiskFloor.h"
#include "OpenStoreBench.h"
#include "platform/LateRelease.h"
#include "storage/persistence/StateMigration.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace selvarin;
namespace fs = std::filesystem;

constexpr int kUndoEntries = 200;
constexpr int kRepetitions = 5;

// A store with the project open and its first group's page shown.
struct DecisionStore : bench::OpenStore {
    explicit DecisionStore(int photos) : bench::OpenStore(photos, kUndoEntries) {
        rig.store.navigation().select(rig.store.core().project()->groups.front().id);
        if (rig.store.core().view().selectedAssetIDs.empty()) std::abort();
    }
};

// The keep or the reject key, whichever changes the page's first photo.
ReviewState changingKey(const bench::OpenStore& open) {
    const AppStore& store = open.rig.store;
    const platform::Uuid first = store.core().view().selectedAssetIDs.front();
    const auto& assets = store.core().project()->assets;
    const auto asset = std::find_if(assets.begin(), assets.end(), [&](const AssetRecord& a) { return a.id == first; });
    return asset->review == ReviewState::keep ? ReviewState::reject : ReviewState::keep;
}

void pressDecisionKey(bench::OpenStore& open) { open.rig.store.decisions().keyboardReview(changingKey(open)); }

void BM_DecisionKey(benchmark::State& state) {
    DecisionStore open(static_cast<int>(state.range(0)));
    bench::FloorComparison floor(open.snapshotFile());
    for (auto _ : state) {
        const auto revision = open.rig.store.core().project()->revision;
        // Which key to press is the benchmark's choice, made before the key.
        state.PauseTiming();
        const ReviewState key = changingKey(open);
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        open.rig.store.decisions().keyboardReview(key);
        const auto took = std::chrono::steady_clock::now() - started;
        if (open.rig.store.core().project()->revision != revision + 1) state.SkipWithError("the key committed nothing");
        state.PauseTiming();
        floor.add(took, selvarin::AppStoreTestAccess::persistence(open.rig.store.core()).lastEncodingStatistics());
        state.ResumeTiming();
    }
    floor.report(state);
    state.counters["bytes"] = static_cast<double>(fs::file_size(open.snapshotFile()));
}

void BM_UndoDecision(benchmark::State& state) {
    DecisionStore open(static_cast<int>(state.range(0)));
    bench::FloorComparison floor(open.snapshotFile());
    for (auto _ : state) {
        state.PauseTiming();
        pressDecisionKey(open);
        platform::settleLateReleases();
        const auto revision = open.rig.store.core().project()->revision;
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        open.rig.store.decisions().undoReview();
        const auto took = std::chrono::steady_clock::now() - started;
        if (open.rig.store.core().project()->revision != revision + 1)
            state.SkipWithError("the undo committed nothing");
        state.PauseTiming();
        floor.add(took, selvarin::AppStoreTestAccess::persistence(open.rig.store.core()).lastEncodingStatistics());
        state.ResumeTiming();
    }
    floor.report(state);
    state.counters["bytes"] = static_cast<double>(fs::file_size(open.snapshotFile()));
}

// The disk's floor for the snapshot a decision writes, as the snapshot is
// written (over a kept file; the iteration's time), and as a new file
// ("freshFloor_ms", median), in turn.
void BM_DecisionDiskFloor(benchmark::State& state) {
    DecisionStore open(static_cast<int>(state.range(0)));
    pressDecisionKey(open);
    const fs::path target = open.snapshotFile();
    const std::string bytes = StateMigration::checkedRead(platform::realFileSystem(), target);
    bench::KeptFileFloor floor(target.parent_path());
    floor.warm(bytes);
    std::vector<double> fresh;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        floor.write(bytes);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        const auto freshStarted = std::chrono::steady_clock::now();
        bench::writeFreshLikeTheFloor(bytes, target.parent_path(), floor.folder());
        fresh.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - freshStarted).count());
    }
    std::sort(fresh.begin(), fresh.end());
    if (!fresh.empty()) state.counters["freshFloor_ms"] = fresh[fresh.size() / 2];
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

#define SELVARIN_DECISION_SIZES(name) \
    BENCHMARK(name)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)

SELVARIN_DECISION_SIZES(BM_DecisionKey);
SELVARIN_DECISION_SIZES(BM_UndoDecision);
BENCHMARK(BM_DecisionDiskFloor)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

}  // namespace
