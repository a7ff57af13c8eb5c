// Key press to installed state on a project of 10,000 photos (2,500 groups of
// four shots), through the store's own operations with the view position
// saved on every key: staging a photo in choose-then-Enter mode, turning a
// comparison page, and committing a numbered batch choice (with the commit
// path's recovery snapshot). Each key is timed alone; the median and the 99th
// percentile are the counters "median_ms" and "p99_ms" (goal: one display
// frame, 16 ms). The batch commit's time includes the review catalog the
// window reads right after it.
#include "store/ComparisonWorkflowRig.h"
#include "store/ProjectReviewCatalog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

using namespace selvarin;

constexpr int kGroups = 2500;

testing::WorkflowRig& tenThousand() {
    static testing::WorkflowRig rig(
        std::vector<testing::GroupShots>(kGroups, testing::GroupShots{{"jpg"}, {"jpg"}, {"jpg"}, {"jpg"}}));
    if (rig.project().assets.size() != 10000) std::abort();
    rig.base.hooks.keepAssignedProjects = false;  // the test hooks' copy of every project is no cost of the store's
    return rig;
}

// Runs `key` once per iteration (with `between` untimed before it) and reports the spread of its times.
template <class Between, class Key>
void timeKeys(benchmark::State& state, Between between, Key key) {
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        between();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        key();
        const auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return;
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["max_ms"] = samples.back();
}

void BM_StageKey(benchmark::State& state) {
    testing::WorkflowRig& rig = tenThousand();
    AppStore& store = rig.s();
    store.setViewBatchMode(false);
    store.changeExplicitDecisionMode(true, false);
    timeKeys(state, [] {}, [&] {
        store.stageExplicitDecision(ReviewState::keep, store.view().selectedAssetIDs.front());
        if (store.viewSaveState() != ViewSaveState::saved) state.SkipWithError("the view position was not saved");
    });
    if (!store.explicitDraft().empty()) store.stageExplicitDecision(ReviewState::keep, store.view().selectedAssetIDs.front());
    store.changeExplicitDecisionMode(false, false);
}

void BM_PageTurnKey(benchmark::State& state) {
    testing::WorkflowRig& rig = tenThousand();
    AppStore& store = rig.s();
    std::int64_t direction = 1;
    std::int64_t turns = 0;
    timeKeys(state, [] {}, [&] {
        // Forward through 200 pages, then back, and again.
        if (turns++ % 200 == 0) direction = -direction;
        const auto before = store.view().selectedAssetIDs;
        store.moveComparisonPage(direction);
        if (store.view().selectedAssetIDs == before) store.moveComparisonPage(-direction);
    });
}

void BM_BatchCommitKey(benchmark::State& state) {
    testing::WorkflowRig& rig = tenThousand();
    AppStore& store = rig.s();
    store.setViewBatchMode(true);
    timeKeys(state, [&] { store.numberedChoice(0); }, [&] {
        const auto revision = store.project()->revision;
        store.commitBatch();
        if (store.project()->revision != revision + 1) state.SkipWithError("the batch committed nothing");
        // The window reads the counts at once; a catalog made again would land in the same frame.
        benchmark::DoNotOptimize(store.reviewCatalog());
    });
    store.setViewBatchMode(false);
}

// The review catalog of the 10,000 photos built whole (an open, a group edit)
// and brought up to date after one decision (every decision commit).
void BM_ReviewCatalogBuild(benchmark::State& state) {
    const ProjectRecord& project = *tenThousand().s().project();
    for (auto _ : state) {
        ProjectReviewCatalog catalog(project);
        benchmark::DoNotOptimize(catalog);
    }
}

void BM_ReviewCatalogUpdate(benchmark::State& state) {
    ProjectRecord before = *tenThousand().s().project();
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
BENCHMARK(BM_BatchCommitKey)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewCatalogBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewCatalogUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
