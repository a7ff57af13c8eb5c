// The inspection mode at a wedding's 2,000 shots (3,400 files, RAW and JPEG
// pairs) and at 10,000 single shots, through the store's own
// operations on the main thread: building a session, moving a page, a
// number key's saved decision and Enter's page commit (checks, verdicts,
// the step recorded and the commit with its synced snapshot write), each
// beside the disk's floor for the same snapshot bytes measured in the same
// run. Goal: a page move, a key and a commit each inside one display frame
// (16 ms), the synced write included. Report medians and 99th percentiles.
// The floors in the figures below were taken as a new file fully synced;
// "floor_ms" is now the kept-file floor the snapshot is written to, the
// fresh-file one "freshFloor_ms" beside it (bench/DiskFloor.h).
// Measured on the shared 15-core machine under load (load average 30-38):
// session start 10.6 ms (p99 14.4), page move 7.5 ms (p99 13.7); number key
// 136 ms (p99 180) beside a floor of 39 ms (p99 64); page commit 159 ms
// (p99 322) beside a floor of 58 ms (p99 103). The key and the commit miss
// the frame: each step records the workflow (session and verdicts) before
// and after, so the snapshot written grows with the session. Once the undo
// bound stopped encoding again the workflow the step before had carried, on
// the same machine (floor 26-37 ms): number key 144 ms before, 104-121 ms
// after (encode 35-38 ms, synced write 52-66 ms); page commit 146 ms
// before, 132-137 ms after.
// Once each workflow is encoded and read by the check once (its pages and
// verdicts copied from the last workflow's text) and the page is shown
// without copying the workflow or scanning every group, before and after in
// the same run (load average 42-57), medians: number key at 10,000 163 ms
// before, 77 ms after (less its write: 55 ms before, 28 ms after; floor 47 and
// 75 ms); at 2,000 53 ms before, 40 ms after (less its write 18.5 and 12.6
// ms). Page commit at 2,000: 96 ms before, 102 ms after (less its write 43
// and 45 ms); at 10,000 (an earlier run, load 25-50, the workflow copied
// whole): 253 ms before, 124 ms after (less its write 130 and 67 ms). Page
// move at 10,000: 12.5 ms before, 1.7 ms after.
// Once the commit stopped looking up every open shot in the catalog and the
// undo bound took the workflow's pretty size from its compact text, before and
// after in the same run (load average 36-42, the whole test suite running
// beside), medians less the write: page commit at 2,000 31.2 ms before, 17.0
// ms after; at 10,000 64.4 ms before, 19.8 ms after (floor 81 and 80 ms);
// number key at 2,000 12.9 ms before, 11.5 ms after; at 10,000 28.5 ms
// before, 25.7 ms after. On a quieter machine (load about 30, no suite
// beside; the before figure taken under the profiler), with the pretty size
// still read from the whole compact text rather than summed from its parts:
// commit at 10,000 32.1 ms before, 14.8 ms after; number key at 10,000 12.6 ms after.
// Once the view position stopped copying the workflow and the undo bound
// stopped copying a step's workflows to measure it, the binaries one after
// the other (the machine's load fell while they ran: before at load average
// 23-42, after at 42-16), medians less the write, before and after: number
// key at 2,000 14.9 and 5.5 ms, at 10,000 28.4 and 11.8 ms; page commit at
// 2,000 25.1 and 11.0 ms, at 10,000 24.7 and 12.6 ms; to the floor, key 1.23
// and 0.82, commit 0.96 and 0.82 at 10,000. The same before binary earlier at
// load 16-19: key 5.0 and 12.3 ms, commit 11.0 and 13.9 ms: most of the
// difference above is the load. A profile of the key at 10,000 (before, load
// about 18): 80 % of its main-thread time is the snapshot's write and sync
// (47 MB: the undo steps each carry the whole workflow before and after,
// which recovery reads), the view position 5.6 %, the undo bound 3.8 %, the
// workflow copies 3.5 %.
#include "DiskFloor.h"
#include "Spread.h"
#include "platform/LateRelease.h"
#include "store/inspection/InspectionRig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace selvarin;

constexpr int kRepetitions = 5;

double milliseconds(std::chrono::nanoseconds time) { return std::chrono::duration<double, std::milli>(time).count(); }

std::filesystem::path snapshotOf(testing::InspectionRig& r) {
    return PersistenceService::recoveryFile(r.rig.persistence.locations->projects(), r.open().projectID);
}

// A shoot of single shots with the inspection running on its first page:
// 2,000 shots in 3,400 files, or 10,000 shots a third of them pairs.
struct InspectionStore {
    testing::InspectionRig r;
    explicit InspectionStore(int shots) : r(shots, shots == 2000 ? 1400 : (shots + 2) / 3) {
        r.rig.hooks.keepAssignedProjects = false;
        if (!r.inspection().startInspection(true, std::nullopt)) std::abort();
    }
};

void BM_InspectionSessionStart(benchmark::State& state) {
    InspectionStore open(static_cast<int>(state.range(0)));
    std::vector<double> times;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const bool opened = open.r.inspection().startInspection(true, std::nullopt);
        times.push_back(milliseconds(std::chrono::steady_clock::now() - started));
        if (!opened) state.SkipWithError("no session");
    }
    state.counters["p99_ms"] = bench::percentile99(times);
}

void BM_InspectionPageMove(benchmark::State& state) {
    InspectionStore open(static_cast<int>(state.range(0)));
    std::vector<double> times;
    std::int64_t step = 1;
    for (auto _ : state) {
        const auto before = open.r.workflow().inspectionSession->currentBatchID;
        const auto started = std::chrono::steady_clock::now();
        open.r.inspection().moveInspectionPage(step);
        times.push_back(milliseconds(std::chrono::steady_clock::now() - started));
        if (open.r.workflow().inspectionSession->currentBatchID == before) state.SkipWithError("the page did not move");
        step = -step;
    }
    state.counters["p99_ms"] = bench::percentile99(times);
}

void BM_InspectionNumberKey(benchmark::State& state) {
    InspectionStore open(static_cast<int>(state.range(0)));
    bench::FloorComparison floor(snapshotOf(open.r));
    for (auto _ : state) {
        const auto revision = open.r.open().revision;
        const auto started = std::chrono::steady_clock::now();
        open.r.inspection().toggleReject(0, false);
        const auto took = std::chrono::steady_clock::now() - started;
        if (open.r.open().revision != revision + 1) state.SkipWithError("the key committed nothing");
        state.PauseTiming();
        open.r.core().cancelScheduledSaves();
        floor.add(took, selvarin::AppStoreTestAccess::persistence(open.r.core()).lastEncodingStatistics());
        state.ResumeTiming();
    }
    floor.report(state);
}

void BM_InspectionPageCommit(benchmark::State& state) {
    InspectionStore open(static_cast<int>(state.range(0)));
    bench::FloorComparison floor(snapshotOf(open.r));
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh session when every page is confirmed; the page kept and seen at original size.
        if (open.r.workflow().inspectionSession->completed || !open.r.inspection().inspecting())
            open.r.inspection().startInspection(true, std::nullopt);
        const auto batch = open.r.inspection().inspectionBatch();
        open.r.inspection().applyInspectionDecisions(std::set<platform::Uuid>(batch->shotIDs.begin(), batch->shotIDs.end()),
                                                     {}, "採用");
        open.r.drawPage();
        open.r.core().cancelScheduledSaves();
        platform::settleLateReleases();
        const auto revision = open.r.open().revision;
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        open.r.inspection().commitInspection(false);
        const auto took = std::chrono::steady_clock::now() - started;
        if (open.r.open().revision != revision + 1) state.SkipWithError("the page was not committed");
        state.PauseTiming();
        open.r.core().cancelScheduledSaves();
        floor.add(took, selvarin::AppStoreTestAccess::persistence(open.r.core()).lastEncodingStatistics());
        state.ResumeTiming();
    }
    floor.report(state);
}

#define SELVARIN_INSPECTION_BENCH(name) \
    BENCHMARK(name)                     \
        ->Arg(2000)                     \
        ->Arg(10000)                    \
        ->Unit(benchmark::kMillisecond) \
        ->Repetitions(kRepetitions)     \
        ->ReportAggregatesOnly(true)

SELVARIN_INSPECTION_BENCH(BM_InspectionSessionStart);
SELVARIN_INSPECTION_BENCH(BM_InspectionPageMove);
SELVARIN_INSPECTION_BENCH(BM_InspectionNumberKey);
SELVARIN_INSPECTION_BENCH(BM_InspectionPageCommit);

}  // namespace
