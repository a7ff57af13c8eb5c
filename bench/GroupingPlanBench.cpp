// The AI grouping repair's work over a 10,000-shot project (JPEG stand-ins in
// groups of eight, one second apart): making a plan (its background step,
// which reads every file's stamp), the project fingerprint and the plan check
// that each grouping request runs on the main thread (first with the
// structural rules, then cached with one page's photos re-read), the status
// summary, and the revised groups with their impact preview on a complete
// plan. Goal for the main-thread steps: under 16 ms at 10,000 photos.
#include "agent/grouping/GroupingImpactPreview.h"
#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/grouping/GroupingShoot.h"
#include "agent/grouping/GroupingValidationCache.h"
#include "platform/JsonTree.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace selvarin::bench {
namespace {

using platform::Uuid;

constexpr std::size_t kShots = 10'000;
constexpr std::size_t kGroupSize = 8;

const testing::GroupingShoot& shoot() {
    static const std::unique_ptr<testing::GroupingShoot> made =
        std::make_unique<testing::GroupingShoot>(std::vector<std::size_t>(kShots / kGroupSize, kGroupSize));
    return *made;
}

// The plan with its whole overview acknowledged, every 40th boundary named
// and judged: joined where it splits a group, else uncertain.
const GroupingRepairPlan& reviewedPlan() {
    static const GroupingRepairPlan plan = [] {
        GroupingRepairPlan p = shoot().make();
        std::set<std::int64_t> named;
        for (std::int64_t boundary = 40; boundary <= static_cast<std::int64_t>(kShots); boundary += 40) named.insert(boundary);
        testing::acknowledgeAll(p, named);
        std::vector<GroupingRepairDecision> batch;
        for (const std::int64_t boundary : named) {
            batch.push_back(testing::verdict(p, boundary, boundary % 80 == 0 ? "different_scene" : "uncertain"));
        }
        p.stage(batch);
        return p;
    }();
    return plan;
}

void BM_GroupingPlanMake(benchmark::State& state) {
    const testing::GroupingShoot& s = shoot();
    for (auto _ : state) benchmark::DoNotOptimize(s.make());
    state.SetLabel("background step, 10,000 files' stamps read");
}
BENCHMARK(BM_GroupingPlanMake)->Unit(benchmark::kMillisecond);

void BM_GroupingFingerprint(benchmark::State& state) {
    const ProjectRecord& project = shoot().project;
    for (auto _ : state) benchmark::DoNotOptimize(GroupingRepairPlan::fingerprint(project));
}
BENCHMARK(BM_GroupingFingerprint)->Unit(benchmark::kMillisecond);

// A request's plan check with a fresh cache: fingerprint, structural rules
// and replay, no photo file read.
void BM_GroupingPlanCheckFirst(benchmark::State& state) {
    const testing::GroupingShoot& s = shoot();
    const GroupingRepairPlan& plan = reviewedPlan();
    for (auto _ : state) {
        GroupingValidationCache cache;
        cache.validate(plan, s.project, s.root(), std::set<Uuid>());
        benchmark::DoNotOptimize(cache.structuralValidations());
    }
    state.SetLabel("main thread, goal < 16 ms");
}
BENCHMARK(BM_GroupingPlanCheckFirst)->Unit(benchmark::kMillisecond);

// The check of a later request on the cached plan, re-reading one page's photos.
void BM_GroupingPlanCheckCached(benchmark::State& state) {
    const testing::GroupingShoot& s = shoot();
    const GroupingRepairPlan& plan = reviewedPlan();
    GroupingValidationCache cache;
    cache.validate(plan, s.project, s.root(), std::set<Uuid>());
    std::set<Uuid> page;
    for (std::size_t i = 0; i < 16; ++i) page.insert(s.project.assets[i].id);
    for (auto _ : state) {
        cache.validate(plan, s.project, s.root(), page);
        benchmark::DoNotOptimize(cache.sourceReads());
    }
    state.SetLabel("main thread, goal < 16 ms");
}
BENCHMARK(BM_GroupingPlanCheckCached)->Unit(benchmark::kMillisecond);

void BM_GroupingSummary(benchmark::State& state) {
    const GroupingRepairPlan& plan = reviewedPlan();
    for (auto _ : state) benchmark::DoNotOptimize(plan.summary());
    state.SetLabel("main thread, goal < 16 ms");
}
BENCHMARK(BM_GroupingSummary)->Unit(benchmark::kMillisecond);

void BM_GroupingRevisedGroupsAndPreview(benchmark::State& state) {
    const ProjectRecord& project = shoot().project;
    const GroupingRepairPlan& plan = reviewedPlan();
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan.revised(project));
        benchmark::DoNotOptimize(GroupingImpactPreview::make(plan, project));
    }
    state.SetLabel("main thread (status and apply), goal < 16 ms");
}
BENCHMARK(BM_GroupingRevisedGroupsAndPreview)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace selvarin::bench
