// The inspection screens at a wedding's size and at 10,000 photos.
//
// The inspection batch sidebar at a wedding's size and at 10,000 photos:
// single shots in pages of six (334 rows at 2,000 shots, 1,667 at 10,000),
// the sidebar drawn offscreen at 280 × 900 over the store's own inspection,
// and the main-thread time of the sidebar's redraw after one number key (a
// decision on the current page) and after Enter (the page committed and the
// next one current): the model's content, the rows updated and the events
// that lay them out and paint them. The store's own work for the key and
// Enter (with its synced write) is measured in InspectionBench. Goal: the
// redraw inside one frame (16 ms) beside the store's work.
// Measured on the shared 15-core machine under load (load average 20-23),
// mean of 8 (p99): after a number key 446 ms (723) before the rows kept
// their widgets, 12.7 ms (17.9) after at 2,000 shots; 13.0 s (14.6 s) before,
// 45.5 ms (93.8; 19 ms CPU) after at 10,000. After Enter 979 ms (1.39 s)
// before, 16.8 ms (23.3) after at 2,000; 12.8 s (14.4 s) before, 50.2 ms
// (69.1; 25 ms CPU) after at 10,000. At 10,000 the rest is the session's
// catalog made again at each change (every photo looked up by shot) and the
// rows' texts; the widgets are only those in view.
// Then the catalog of a change without the files' names (they are listed
// only for a search) and without a walk of the project, and the model
// without a copy of the workflow, the two binaries one after the other
// (load average 12), mean before and after: after a number key 7.0 ms and
// 7.2 ms at 2,000 (median 7.7 and 6.0), 17.5 ms and 12.5 ms at 10,000 (p99
// 22.2 and 13.9); after Enter 9.8 and 8.5 ms at 2,000, 24.3 and 15.9 ms at
// 10,000 (p99 30.8 and 20.2).
// Runs in a process of its own (--benchmark_filter=InspectionSidebar; the summaries need none): it
// makes its QApplication when there is none.
//
// The finish check's inspection summary and the end-of-session panel's count
// of unconfirmed single shots, as the screens ask for them at each store
// change while they are shown: a shoot of single shots (2,000, and 10,000
// photos' worth) with the inspection running and a confirmed verdict recorded
// for every shot, so that every shot's verdict is looked at. Measured: the
// summary line and the pending list, each asked for after a decision changed
// the project (a store change), and asked again with nothing changed (the
// refresh that follows). Goal: inside one frame (16 ms) on the main thread.
// Measured in the same runs, mean of 10: the summary after a change 32.0 ms
// before (a scan of the photos from the start for each single group), 22.8 ms
// after at 2,000; 428 ms before, 135 ms after at 10,000 (66 ms CPU: the stat
// of every recorded shot's file stays, once per change); asked again with
// nothing changed 20.7 ms before, 0.17 ms after at 2,000 and 430 ms before,
// 5.6 ms after at 10,000. The pending count (undecided shots here, so no file
// is looked at) after a change 1.6 ms before, 4.6 ms after at 2,000 and
// 4.0 ms before, 10.8 ms after at 10,000 (the inputs are copied to be
// remembered); unchanged 0.49 to 0.10 ms and 3.65 to 0.64 ms. Since then the
// summary and the count look at no file on the main thread and are kept by
// the verdicts' generation (the looks at the files wait on the rig's queue
// here); the finish check's own figures are in FinishCheckBench.
#include "Spread.h"

#include "store/AppStore.h"
#include "store/inspection/InspectionRig.h"
#include "ui/inspection/InspectionBatchSidebarView.h"
#include "workspace/inspection/InspectionBatchSidebarModel.h"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace selvarin;

double milliseconds(std::chrono::nanoseconds time) { return std::chrono::duration<double, std::milli>(time).count(); }

void ensureApplication() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "selvarin";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives to the end of the process
}

// The median and the 99th percentile of the timed samples.
void reportSpread(benchmark::State& state, std::vector<double> times) {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = bench::percentile99(times);
}

struct SidebarScreen {
    testing::InspectionRig r;
    InspectionBatchSidebarModel model;
    std::unique_ptr<ui::InspectionBatchSidebarView> view;

    explicit SidebarScreen(int shots)
        : r(shots), model(r.core(), r.store().navigation(), r.inspection(), r.store().commands()) {
        r.rig.hooks.keepAssignedProjects = false;
        if (!r.inspection().startInspection(true, std::nullopt)) std::abort();
        view = std::make_unique<ui::InspectionBatchSidebarView>(model, r.store().images().imageCache(), r.rig.loop,
                                                                nullptr, true);
        view->resize(280, 900);
        view->show();
        settle();
    }
    void settle() {
        r.rig.loop.runUntilIdle();
        QApplication::processEvents();
    }
    // The redraw as the window does it after a store change, timed.
    double redraw() {
        const auto started = std::chrono::steady_clock::now();
        view->refresh();
        QApplication::processEvents();
        return milliseconds(std::chrono::steady_clock::now() - started);
    }
};

SidebarScreen& screen(int shots) {
    ensureApplication();
    static std::map<int, SidebarScreen*> screens;  // kept to the end of the process, as the application is
    SidebarScreen*& made = screens[shots];
    if (!made) made = new SidebarScreen(shots);
    return *made;
}

void BM_InspectionSidebarAfterNumberKey(benchmark::State& state) {
    SidebarScreen& s = screen(static_cast<int>(state.range(0)));
    std::vector<double> times;
    std::int64_t position = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.r.inspection().toggleReject(position++ % 6, false);
        s.r.core().cancelScheduledSaves();
        s.r.rig.loop.runUntilIdle();
        state.ResumeTiming();
        times.push_back(s.redraw());
    }
    state.counters["rows"] = static_cast<double>(s.view->batchList()->count());
    reportSpread(state, std::move(times));
}

void BM_InspectionSidebarAfterEnter(benchmark::State& state) {
    SidebarScreen& s = screen(static_cast<int>(state.range(0)));
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        if (s.r.workflow().inspectionSession->completed || !s.r.inspection().inspecting())
            s.r.inspection().startInspection(true, std::nullopt);
        const auto batch = s.r.inspection().inspectionBatch();
        s.r.inspection().applyInspectionDecisions(
            std::set<platform::Uuid>(batch->shotIDs.begin(), batch->shotIDs.end()), {}, "採用");
        s.r.drawPage();
        s.r.inspection().commitInspection(false);
        s.r.core().cancelScheduledSaves();
        s.r.rig.loop.runUntilIdle();
        if (s.r.inspection().inspectionBatch() && s.r.inspection().inspectionBatch()->id == batch->id)
            state.SkipWithError("the page was not committed");
        state.ResumeTiming();
        times.push_back(s.redraw());
    }
    state.counters["rows"] = static_cast<double>(s.view->batchList()->count());
    reportSpread(state, std::move(times));
}

BENCHMARK(BM_InspectionSidebarAfterNumberKey)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->UseRealTime();
BENCHMARK(BM_InspectionSidebarAfterEnter)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->UseRealTime();

struct SummaryStore {
    testing::InspectionRig r;
    explicit SummaryStore(int shots) : r(shots) {
        r.rig.hooks.keepAssignedProjects = false;
        if (!r.inspection().startInspection(true, std::nullopt)) std::abort();
        r.recordConfirmedVerdicts();
        r.rig.loop.runUntilIdle();
    }
};

SummaryStore& store(int shots) {
    static std::map<int, SummaryStore*> made;  // kept to the end of the process
    SummaryStore*& s = made[shots];
    if (!s) s = new SummaryStore(shots);
    return *s;
}

template <class Ask>
void askAfterAChange(benchmark::State& state, Ask ask, bool change) {
    SummaryStore& s = store(static_cast<int>(state.range(0)));
    std::int64_t position = 0;
    bench::timeEachAfter(
        state,
        [&] {
            if (!change) return;
            s.r.inspection().toggleReject(position++ % 6, false);
            s.r.core().cancelScheduledSaves();
            s.r.rig.loop.runUntilIdle();
        },
        [&] { benchmark::DoNotOptimize(ask(s)); });
}

void BM_InspectionSummaryAfterAChange(benchmark::State& state) {
    askAfterAChange(state, [](SummaryStore& s) { return s.r.inspection().inspectionSummary(); }, true);
}
void BM_InspectionSummaryUnchanged(benchmark::State& state) {
    askAfterAChange(state, [](SummaryStore& s) { return s.r.inspection().inspectionSummary(); }, false);
}
void BM_InspectionPendingShotsAfterAChange(benchmark::State& state) {
    askAfterAChange(state, [](SummaryStore& s) { return s.r.inspection().inspectionPendingShotCount(); }, true);
}
void BM_InspectionPendingShotsUnchanged(benchmark::State& state) {
    askAfterAChange(state, [](SummaryStore& s) { return s.r.inspection().inspectionPendingShotCount(); }, false);
}

#define SELVARIN_SUMMARY_BENCH(name) \
    BENCHMARK(name)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime()

SELVARIN_SUMMARY_BENCH(BM_InspectionSummaryAfterAChange);
SELVARIN_SUMMARY_BENCH(BM_InspectionSummaryUnchanged);
SELVARIN_SUMMARY_BENCH(BM_InspectionPendingShotsAfterAChange);
SELVARIN_SUMMARY_BENCH(BM_InspectionPendingShotsUnchanged);

}  // namespace
