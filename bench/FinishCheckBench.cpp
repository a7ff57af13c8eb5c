// The finish check and the end-of-session panel at a wedding's size and at
// 10,000 photos, refreshed as the window refreshes them after a store change.
//
// The shoot: single shots only, every one kept by hand and with a confirmed
// verdict recorded with its file's fingerprint, so that every verdict is
// looked at by the summary and by the count of unconfirmed shots: a
// wedding's 2,000 shots in 3,400 files (1,400 RAW and JPEG pairs), and
// 10,000 photos in 5,000 single groups (every shot a pair). The inspection
// has ended (the finish check is shown outside it); its session and verdicts
// stay in the workflow.
//
// Timed on the main thread: the finish check's content (the summary line,
// the group rows, the checklist, the differences and the contact sheet's
// tiles), the summary line alone and the end-of-session panel, each asked for
// after one of two store changes: a decision committed on one shot (the
// project changes; the synced write is not timed) or an unrelated change (a
// status text). The looks at the recorded photos that follow a change run
// on their queue untimed, their answers delivered before the next change.
// Goal: each inside one frame (16 ms). The argument is the number of shots
// (5000: the 10,000 photos).
// Measured on the shared 15-core machine, before (the counts statting every
// recorded photo on the main thread at each change of the project and
// comparing copies of the verdicts at each ask) and after, alternately in
// the same run, load average 12-20 with the test suite running, medians:
// the summary after a decision 13.0-15.0 ms before, 3.7-4.8 ms after at
// 2,000 shots; 33.3-43.1 ms before, 9.0-12.1 ms after at 10,000 photos. The
// end-of-session panel after a decision 15.8-18.3 ms before, 3.5-5.9 ms
// after; 45.6-46.4 ms before, 9.3-16.2 ms after. After a status text both
// are kept: 0.07-0.21 ms before (the copies compared), under 0.02 ms after.
// The finish check's whole content after a decision 21.8-25.3 ms before,
// 9.5-13.0 ms after at 2,000; 56-67 ms before, 25-37 ms after at 10,000,
// and 23-31 ms after a status text at 10,000 either way: the rest is the
// group rows, the differences and the contact sheet's tiles made afresh at
// every refresh (one set of shots per group), which this change leaves.
// Then the content kept with what it was made from, and after a decision
// only the groups holding a changed file counted again: before and after in
// the same run (load average 13), medians, the content after a decision
// 13.3 ms before, 5.5 ms after at 2,000; 46.9 ms before, 15.1-16.9 ms after
// at 10,000 (p99 27-28 ms), of which the summary line alone is 12.2 ms (its
// own benchmark, same run; 5.2 ms at 2,000); after a status text 15.0 ms
// before, 0.011 ms after at 2,000, 34.6 ms before, 0.013 ms after at 10,000.
// What is left at 10,000 after a decision is the summary's count of the
// single shots against the stored verdicts, made again at each change of the
// project (InspectionReview::inspectionSummary).
// The widget's refresh after a decision (BM_FinishCheckViewAfterADecision),
// before (every group row made again) and after (rows kept by their group,
// only a changed one redrawn) in one run, load average 43-51, medians: 190 ms
// before (p99 576), 11.2 ms after (p99 19) at 2,000; at 10,000 the run
// before did not end within 15 minutes, 45.3 ms after (p99 104), not yet
// profiled: beside the content's 15 ms it compares every row and every
// contact tile with those shown, and copies the tiles when one changed.
// Profiled then (10,000 photos, the refresh alone): the summary line counted
// again 53 %, the differences' two sets of shots over every file 23 %, a
// row's redraw 12 % (its mark shown, which lays out all 5,000 rows at once),
// comparing every row with the one shown 15 %; the layout that the new texts
// asked for ran afterwards in the event loop, outside the figure. After: the
// summary kept by the files and groups (a decision is not among its inputs),
// the kept shots without a copy counted by the changed files alone, only the
// rows the model made again compared, and a row's counts and mark of a fixed
// size so that a new text lays out nothing else. Old and new binaries one
// after the other (load average 13), medians: the content after a decision
// 4.6 → 0.55 ms at 2,000, 12.5 → 1.4 ms at 10,000 (the worst, 24 ms, is the
// first build); the summary line 4.1 → 0.007 ms and 9.9 → 0.009 ms; the
// widget's refresh 12.0 → 3.5 ms (p99 13 → 4.5) and 30.0 → 6.8 ms (p99 35
// → 10.7), and what it leaves to the event loop (the counter
// events_after_median_ms, new) 1.5 ms at 2,000 and 3.3 ms (worst 15.8) at
// 10,000: the refresh and its events together about 10 ms at 10,000.
#include "Spread.h"

#include "store/AppStore.h"
#include "store/core/ReviewChangeForms.h"
#include "store/inspection/InspectionRig.h"
#include "ui/shell/FinishCheckView.h"
#include "workspace/comparison/WorkspaceControls.h"
#include "workspace/comparison/WorkspaceLayoutModel.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"
#include "workspace/shell/FinishCheckModel.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace selvarin;

// 2,000 shots in 3,400 files, or 10,000 files in 5,000 single groups.
struct FinishScreen {
    testing::InspectionRig r;
    std::string draft;
    FinishCheckModel finish;
    testing::FakeWorkspaceSeams fakes;
    WorkspaceLayoutModel layout;
    WorkspaceControls controls;

    explicit FinishScreen(int shots)
        : r(shots, shots == 2000 ? 1400 : shots),
          finish(r.core(), r.store().navigation(), r.store().viewEdits(), r.inspection(), draft),
          layout(r.store().core(), r.store().navigation(), r.store().viewEdits(), r.store().display(),
                 r.store().images(), fakes, r.rig.loop),
          controls(WorkspaceControlsSlices::of(WorkspaceSlices::of(r.store())), layout, fakes.seams()) {
        r.rig.hooks.keepAssignedProjects = false;
        ProjectRecord kept = r.open();
        for (AssetRecord& asset : kept.assets) review_change::decideByHand(asset, ReviewState::keep);
        if (!r.core().commitProjectDomainMutation(kept, r.core().open().v12Record, std::nullopt, std::nullopt))
            std::abort();
        if (!r.inspection().startInspection(true, std::nullopt)) std::abort();
        r.recordConfirmedVerdicts();
        if (!r.inspection().endInspection()) std::abort();
        r.checkFiles();
    }
};

FinishScreen& finishScreen(int shots) {
    static std::map<int, FinishScreen*> made;  // kept to the end of the process
    FinishScreen*& screen = made[shots];
    if (!screen) screen = new FinishScreen(shots);
    return *screen;
}

enum class FinishChange { decision, statusText };
enum class FinishAsk { content, summary, endOfSession };

void finishRefresh(benchmark::State& state, FinishChange change, FinishAsk ask) {
    FinishScreen& s = finishScreen(static_cast<int>(state.range(0)));
    std::size_t step = 0;
    bench::timeEachAfter(
        state,
        [&] {
            ++step;
            if (change == FinishChange::decision) {
                // A kept shot rejected, then kept again.
                s.r.decide(s.r.singleShots[(step / 2) % s.r.singleShots.size()],
                           step % 2 ? ReviewState::reject : ReviewState::keep);
                s.r.core().cancelScheduledSaves();
            } else {
                s.r.core().setActivity("表示 " + std::to_string(step));
            }
            s.r.checkFiles();
        },
        [&] {
            switch (ask) {
                case FinishAsk::content: benchmark::DoNotOptimize(s.finish.content()); break;
                case FinishAsk::summary: benchmark::DoNotOptimize(s.r.inspection().inspectionSummary()); break;
                case FinishAsk::endOfSession: benchmark::DoNotOptimize(s.controls.endOfSession()); break;
            }
        });
}

#define SELVARIN_FINISH_BENCH(name, change, ask)                                           \
    void name(benchmark::State& state) { finishRefresh(state, change, ask); }             \
    BENCHMARK(name)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime()

SELVARIN_FINISH_BENCH(BM_FinishCheckContentAfterADecision, FinishChange::decision, FinishAsk::content);
SELVARIN_FINISH_BENCH(BM_FinishCheckContentAfterAStatusText, FinishChange::statusText, FinishAsk::content);
SELVARIN_FINISH_BENCH(BM_FinishCheckSummaryAfterADecision, FinishChange::decision, FinishAsk::summary);
SELVARIN_FINISH_BENCH(BM_FinishCheckSummaryAfterAStatusText, FinishChange::statusText, FinishAsk::summary);
SELVARIN_FINISH_BENCH(BM_EndOfSessionPanelAfterADecision, FinishChange::decision, FinishAsk::endOfSession);
SELVARIN_FINISH_BENCH(BM_EndOfSessionPanelAfterAStatusText, FinishChange::statusText, FinishAsk::endOfSession);

// The finish check's widget over the same shoot, shown offscreen at 1000 ×
// 720 and refreshed as the window refreshes it after a decision (a kept shot
// rejected, then kept again): the content and the redraw of what changed,
// the group rows above all (one per group: 2,000 or 5,000). Makes a plain
// application when the process has none: run it without the benchmarks of
// the whole window (--benchmark_filter=FinishCheckView).
void BM_FinishCheckViewAfterADecision(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "selvarin";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);  // kept to the end of the process
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("another kind of application runs in this process");
        return;
    }
    const int shots = static_cast<int>(state.range(0));
    FinishScreen& s = finishScreen(shots);
    static std::map<int, ui::FinishCheckView*> views;  // kept to the end of the process
    ui::FinishCheckView*& view = views[shots];
    if (!view) {
        view = new ui::FinishCheckView(s.r.core(), s.r.store().navigation(), s.r.store().viewEdits(),
                                       s.r.store().images(), s.r.inspection(), s.draft, s.r.rig.loop);
        view->resize(1000, 720);
        view->show();
        QApplication::processEvents();
    }
    std::size_t step = 0;
    // What the refresh left to the event loop (the layout it asked for, the
    // repaint of what changed), timed apart: main-thread work of the same
    // decision that the refresh's own figure leaves out.
    std::vector<double> after;
    bench::timeEachAfter(
        state,
        [&] {
            if (step > 0) {
                const auto start = std::chrono::steady_clock::now();
                QApplication::processEvents();
                after.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                                    .count());
            }
            ++step;
            s.r.decide(s.r.singleShots[(step / 2) % s.r.singleShots.size()],
                       step % 2 ? ReviewState::reject : ReviewState::keep);
            s.r.core().cancelScheduledSaves();
            s.r.checkFiles();
            QApplication::processEvents();
        },
        [&] { view->refresh(); });
    if (!after.empty()) {
        std::sort(after.begin(), after.end());
        state.counters["events_after_median_ms"] = after[after.size() / 2];
        state.counters["events_after_max_ms"] = after.back();
    }
    state.counters["goal_ms"] = 16;
}
BENCHMARK(BM_FinishCheckViewAfterADecision)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(12)
    ->UseRealTime();

}  // namespace
