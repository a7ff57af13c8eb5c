// Key press to installed state on a project of 10,000 photos (2,500 groups of
// four shots), through the store's own operations with the view position
// saved on every key: staging a photo in choose-then-Enter mode, turning a
// comparison page, and committing a numbered batch choice (with the commit
// path's recovery snapshot). Each key is timed alone; the median and the 99th
// percentile are the counters "median_ms" and "p99_ms" (goal: one display
// frame, 16 ms); the batch commit's are "op_ms" and "op_p99_ms", beside the
// disk's floor for the same snapshot written over a kept file as the
// snapshot is ("floor_ms", "floor_p99_ms"; as a new file "freshFloor_ms"). The batch
// commit's time includes the review catalog the window reads right after it.
#include "DiskFloor.h"
#include "Spread.h"
#include "store/ComparisonWorkflowRig.h"
#include "store/core/ProjectReviewCatalog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

using namespace selvarin;

constexpr int kGroups = 2500;
constexpr int kWarmUpCommits = 5;

testing::WorkflowRig& tenThousand() {
    static testing::WorkflowRig rig(
        std::vector<testing::GroupShots>(kGroups, testing::GroupShots{{"jpg"}, {"jpg"}, {"jpg"}, {"jpg"}}));
    if (rig.project().assets.size() != 10000) std::abort();
    rig.base.hooks.keepAssignedProjects = false;  // the test hooks' copy of every project is no cost of the store's
    return rig;
}

void BM_StageKey(benchmark::State& state) {
    testing::WorkflowRig& rig = tenThousand();
    AppStore& store = rig.s();
    selvarin::AppStoreTestAccess::setViewBatchMode(store.core(), false);
    store.staged().changeExplicitDecisionMode(true, false);
    bench::timeEachAfter(state, [] {}, [&] {
        store.staged().stageExplicitDecision(ReviewState::keep, store.core().view().selectedAssetIDs.front());
        if (store.core().viewSaveState() != ViewSaveState::saved)
            state.SkipWithError("the view position was not saved");
    });
    if (!store.staged().explicitDraft().empty()) store.staged().stageExplicitDecision(ReviewState::keep,
            store.core().view().selectedAssetIDs.front());
    store.staged().changeExplicitDecisionMode(false, false);
}

void BM_PageTurnKey(benchmark::State& state) {
    testing::WorkflowRig& rig = tenThousand();
    AppStore& store = rig.s();
    std::int64_t direction = 1;
    std::int64_t turns = 0;
    bench::timeEachAfter(state, [] {}, [&] {
        // Forward through 200 pages, then back, and again.
        if (turns++ % 200 == 0) direction = -direction;
        const auto before = store.core().view().selectedAssetIDs;
        store.comparison().moveComparisonPage(direction);
        if (store.core().view().selectedAssetIDs == before) store.comparison().moveComparisonPage(-direction);
    });
}

// The batch commit writes and syncs the recovery snapshot before it installs,
// so its spread is bounded by the disk's: each commit is followed (untimed) by
// the floor for the snapshot it left, and both spreads are reported.
void BM_BatchCommitKey(benchmark::State& state) {
    testing::WorkflowRig& rig = tenThousand();
    AppStore& store = rig.s();
    selvarin::AppStoreTestAccess::setViewBatchMode(store.core(), true);
    bench::FloorComparison floor(
        PersistenceService::recoveryFile(rig.base.persistence.locations->projects(),
                                         store.core().project()->projectID));
    // The first few commits after an open take fresh memory for the buffers
    // that later commits reuse (on this machine each fresh page costs tens
    // of microseconds): they are timed apart, as "first_ms" (the slowest).
    // One commit of the choice made, timed.
    const auto commit = [&store] {
        const auto start = std::chrono::steady_clock::now();
        store.decisions().commitBatch();
        // The window reads the counts at once; a catalog made again would land in the same frame.
        benchmark::DoNotOptimize(store.core().reviewCatalog());
        return std::chrono::steady_clock::now() - start;
    };
    std::chrono::steady_clock::duration first{};
    for (int i = 0; i < kWarmUpCommits; ++i) {
        store.decisions().numberedChoice(0);
        first = std::max(first, commit());
    }
    state.counters["first_ms"] = std::chrono::duration<double, std::milli>(first).count();
    for (auto _ : state) {
        state.PauseTiming();
        store.decisions().numberedChoice(0);
        state.ResumeTiming();
        const auto revision = store.core().project()->revision;
        const auto took = commit();
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        if (store.core().project()->revision != revision + 1) state.SkipWithError("the batch committed nothing");
        state.PauseTiming();
        floor.add(took, selvarin::AppStoreTestAccess::persistence(store.core()).lastEncodingStatistics());
        state.ResumeTiming();
    }
    floor.report(state);
    selvarin::AppStoreTestAccess::setViewBatchMode(store.core(), false);
}

// The review catalog of the 10,000 photos built whole (an open, a group edit)
// and brought up to date after one decision (every decision commit).
void BM_ReviewCatalogBuild(benchmark::State& state) {
    const ProjectRecord& project = *tenThousand().s().core().project();
    for (auto _ : state) {
        ProjectReviewCatalog catalog(project);
        benchmark::DoNotOptimize(catalog);
    }
}

void BM_ReviewCatalogUpdate(benchmark::State& state) {
    ProjectRecord before = *tenThousand().s().core().project();
    ProjectRecord after = before;
    ProjectReviewCatalog catalog(before);
    std::size_t file = 0;
    for (auto _ : state) {
        file = (file + 4) % after.assets.size();
        after.assets[file].review =
            after.assets[file].review == ReviewState::keep ? ReviewState::reject : ReviewState::keep;
        if (!catalog.update(before, after)) state.SkipWithError("the catalog refused a decision");
        before.assets[file] = after.assets[file];
    }
}

BENCHMARK(BM_StageKey)->UseManualTime()->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageTurnKey)->UseManualTime()->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchCommitKey)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewCatalogBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewCatalogUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
