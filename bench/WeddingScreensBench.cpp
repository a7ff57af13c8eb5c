// Two screens through the real application offscreen (1680 × 1050, the
// detailed interface) at a 2,000-shot wedding (RAW+JPEG pairs from one body,
// JPEGs from another, about 3,400 files) of 1200 × 800 frames and at 10,000
// shots (about 17,000 files) of 600 × 400 frames (at 1200 × 800 they would
// take more than the shared machine's free disk):
// - the floating page's number key: the key sent to the window on a page
//   whose photos and lenses are drawn, until its decision is committed (the
//   recovery snapshot written and synced), the next page is shown and the
//   window repainted, each beside the disk's floor for the same snapshot
//   bytes measured right after it (bench/DiskFloor.h);
// - the settings sheet's open: a click on the toolbar's "設定" until the sheet
//   is up and painted (it writes nothing).
// Everything timed runs on the main thread; the main thread's CPU time of
// each is beside its wall time (the key's "op_cpu_ms", the open's
// "main_thread_cpu_median_ms"). Goal: each inside one display
// frame (16 ms), the key's synced write beside it. The comparison previews
// of the open may still be prepared on other threads while these run (the
// counter "preparing" says so). The application lives to the end of the
// process: run these without another application benchmark
// (--benchmark_filter=Wedding).
// The floors in the figures below were taken as a new file fully synced;
// "floor_ms" is now the kept-file floor the snapshot is written to, the
// fresh-file one "freshFloor_ms" beside it (bench/DiskFloor.h).
// First figures, Release, the shared machine under load (load average 17-25,
// the test suite and other helpers' builds beside it), medians: the floating
// page's key 208 ms (p99 467) at the wedding, its synced write 6.6 ms beside
// a floor of 11.9 ms (the main thread's CPU time is 130 ms an iteration, the
// rest off the CPU: a core taken by the load, or a wait); 853 ms (p99 1,433)
// at 10,000, write 13.6 ms, floor 29 ms, 304 ms of CPU (that run had a
// sampling profiler attached for part of it). Settings sheet open: 249 ms (p99 553) at the wedding, 262 ms
// (p99 391) at 10,000, 178 and 234 ms of CPU. Goal 16 ms: both far over.
// Where the key's time goes (a profile of the main thread at 10,000): 61 %
// in the refresh after the commit, the toolbar's header 37 % (the page
// status, the unseen count, the group's pages and the finish button, each
// indexing every photo of the project again: the index alone 22 %), the
// floating page 28 % (its page strip 21 %), the sidebar behind it 15 %; the
// commit itself 11 %. The sheet's open: building every tab's widgets at once
// (Qt's widgets, style and text shaping about 94 % of its samples).
// Then the sheet built once, at idle after the window first shows, and kept
// between opens; before and after in the same run (load average 13-20),
// medians: the open 317 ms (p99 883) before, 47 ms (p99 236) after at the
// wedding; 298 ms (p99 659) before, 135 ms (p99 575) after at 10,000. With
// the naming section drawn only when its tab is shown (a later run, load
// average 43-51; the build before measured 263 and 244 ms in it): 24.6 ms
// (p99 55, 23 ms of CPU) at the wedding, 69.6 ms (p99 668, 59 ms of CPU) at
// 10,000. A sheet not built yet (BM_WeddingSettingsSheetFirstOpen, what
// every open cost before and what the first would cost without the build at
// idle): 144-346 ms at the wedding, 183-300 ms at 10,000; the built sheet
// holds 4.7-5.5 MB of heap. Still over the frame, and not yet profiled:
// what grows with the photos is probably the window's redraw after the
// click's change of the session, beside the sheet's first paint.
// Profiled (10,000, the open and the close after it): the window's refresh
// after the click's change drew the views behind the sheet again, the
// detailed sidebar's group rows above all (every group's shots counted and
// its row made: 53 % of the refresh) and the status bar's shot counts over
// every file (12 %). With both kept by their inputs (the rows by the project,
// the folder, the list's filters and the current group; the counts by the
// project), old and new binaries side by side in one run (load average 13
// at the start, 28 at the end), medians: 28.7 ms (p99 71, 18.1 ms of CPU)
// before, 19.3 ms (p99 44, 16.9 ms of CPU) after at the wedding; 41.3 ms
// (p99 1,186, 22.7 ms of CPU) before, 16.1 ms (p99 440, 13.8 ms of CPU) after
// at 10,000: the open no longer grows with the photos. A second such run
// under heavier load (load average 55; its new binary also set the key
// editors' message style only when its colour changed, which was then left
// out again): 17.7 ms (14.8 ms of CPU) before,
// 27.0 ms (15.2 ms of CPU) after at the wedding, where the rows kept save
// little and the figure is the load's; 20.7 ms (18.4 ms of CPU) before,
// 15.8 ms (14.1 ms of CPU) after at 10,000. Where the wedding's
// open goes now (a profile of the new binary): the sheet's own paint about
// a fifth, its reopen an eighth (the key editors setting their message's
// style sheet again is most of it), the splitter's and the tabs' layout an
// eighth, the modal show, the sidebar's kept rows copied and compared with
// those shown (8 %) and the workspace's refresh (7 %).
// The key after the shared index of the files, the header's counts kept by
// their inputs, the toolbar drawn once a notification, the tiles kept from
// page to page and the sidebar's rows made from what each group keeps (the
// binary of before beside it, one after the other, load 30-47): medians of
// the operation 118 ms (before 232) at the wedding, 183 ms (before 644) at
// 10,000; main-thread CPU 57 ms (before 100) and 98 ms (before 254) an
// iteration; synced write 9.0 and 17.7 ms beside floors of 14.1 and 22.8 ms.
// Still far over 16 ms. Where it goes now (a profile of the main thread at
// the wedding): painting about two thirds (the posted update and the whole
// window's repaint that this benchmark asks for: scroll bars and fills that
// Qt's raster engine hands to its thread pool and waits for, the photos
// scaled to their tiles), the refresh after the commit about a sixth (the
// sidebar's rows first), the commit under a tenth.
// The whole-window repaint after the posted update is not what the
// application does after a key (it paints what the key changed, once): the
// key is now measured as it runs (whole_repaint:0), the old measure kept
// beside it (whole_repaint:1). A profile of the main thread's CPU during the
// timed key at the wedding, before the changes below (perf, 300 Hz, 523
// samples in weddingFloatingKey): painting 45 % (the lens canvases 16 %, of
// which the smooth scale of each new photo 12 %, handed in pieces to Qt's
// thread pool; scroll bars, labels and the lens overlay most of the rest,
// their large fills also handed to the pool and waited for), the refresh
// after the commit 29 % (the sidebar 13 %, the floating page 10 %, the status
// bar 5 %), the key's commit 9 %, layouts of word-wrapped labels 10 %.
// Then each new photo's picture sampled at once and scaled smoothly on a
// worker, the next comparison group from the groups kept by the files'
// generation, and the sidebar's rows made and compared without copies. Old
// and new binaries one after the other, medians (p99), main-thread CPU:
// - load 19-25: the wedding's key 81.8 ms (152) before, 79.9 (188) after,
//   CPU 37.9 and 36.7 ms; at 10,000 186.9 ms (1,274) and 1,010 (1,857), CPU
//   78 and 76 ms (right after the open, while the comparison previews are
//   prepared: both runs far off the CPU, the new one more, with the load
//   rising); the old measure 130.6 / 133.5 ms at the wedding, 173 / 224 ms
//   at 10,000;
// - load 26-58 (the sidebar's change in too): 71.2 ms (158) before, 89.6
//   (330) after at the wedding, CPU 35.2 and 36.2 ms; 248.2 ms (1,196) and
//   147.2 (1,203) at 10,000, CPU 66.3 and 69.2 ms; the old measure 194 / 158
//   ms at 10,000, CPU 93.1 and 84.9 ms.
// Synced write beside its floor: 5-14 ms beside 9-17 ms at the wedding,
// 14-20 ms beside 27-31 ms at 10,000. All far over 16 ms, and under this load
// the CPU time moved by no more than the noise: what is left is the
// painting of what a key changes (a new page, the sidebar's current row and
// its scroll, the filmstrip, the header), the refresh of every view after the
// commit, and the waits on Qt's raster thread pool and on a core.
// With the main thread's CPU beside each figure (op_cpu_ms, and the open's
// main_thread_cpu_median_ms), the binary before and after the changes below
// one after the other (load average 2-11 before, 8-11 after), medians: the
// floating key (whole_repaint:0) 36.7 ms (CPU 31.6) before, 30.0 ms (CPU
// 25.7) after at the wedding; 405.8 ms (CPU 62.7, write 10.2) before, 55.2 ms
// (CPU 46.5, write 10.6) after at 10,000. The old measure (whole_repaint:1)
// 47.0 / 43.7 ms at the wedding, 86.6 / 71.7 ms at 10,000. At 10,000 the key
// had waited on the folder context's lock (an off-CPU profile: 61 % of the
// main thread's time off the CPU, in ActiveProjectContext::accepting under
// the tiles' resource lookups) while a background reload of the visual
// inspection display checked every path of the record under that lock; the
// check now holds it only to read the bound project. Beside it the floating
// grid's "RAW + JPEG" word is looked up (it scanned every file for each
// tile) and the photos shown come from the files' index (a pass over every
// file at each ask). Where the key's CPU goes now at 10,000 (perf, before
// the last two): the refresh after the commit about two fifths (the detailed
// sidebar a quarter: every group's row made again and the rows copied twice
// at each change; the floating grid a tenth), painting a fifth, the commit
// with its synced write a tenth, word-wrapped labels laid out again 8 %. The
// settings sheet's open: 12.6 / 10.5 ms at the wedding, 11.4 / 17.7 ms at
// 10,000 (CPU 10.9 / 17.1) in those runs; the two binaries run again in turn
// at 10,000 alone (load average 5-10, a build beside): 14.7 ms (CPU 14.3,
// p99 292) before, 10.4 ms (CPU 10.1, p99 31) after.
// Then the status bar's shot counts and the tiles' RAW+JPEG item and saved
// decision read through the review catalog (each had walked every file), the
// prefetch reading the kept comparison pages in place (it had copied them
// all at each key), the wrapping toolbar rows telling the window's layout
// only of a new height or least width, the window's word-wrapped labels
// keeping their measured heights (the layout above the stacks of pages asked
// every page's labels, the hidden ones too, at each change of size), and the
// sidebar's list left alone while it shows the store's choice. Before and
// after in turn (load average 5-9), medians of three before and four after,
// main-thread CPU (wall): 29.9 (34.5) before, 26.8 (31.2) after at the
// wedding; 52.6 (64.1) before, 38.5 (48.9) after at 10,000; synced write
// 2.4-3.1 and 10.5-13.7 ms in both. A profile of the key at 10,000 with
// all but the last two (the saved decision, the sidebar's list): the refresh after the commit 58 % (the detailed sidebar 39 %, its
// model's rows of every group 21 % of that, the floating page 16 %),
// painting 12 %, the commit 10 %, layouts 9 % (word-wrapped labels under
// 1 %, from 11 %). The store tells the window twice a key: the sidebar's
// choice follows the new current group during the first refresh, and that
// change is told in a second round that refreshes every view again.
#include "DiskFloor.h"
#include "OffscreenReview.h"
#include "SampleShoot.h"
#include "Spread.h"
#include "WindowWaits.h"
#include "app/SelvarinApp.h"

#include "platform/Folders.h"
#include "platform/LateRelease.h"
#include "store/AppStore.h"
#include "store/StoreTestRig.h"
#include "support/TempFolder.h"
#include "ui/comparison/WorkspaceToolbar.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/loupe/FloatingComparisonView.h"
#include "ui/loupe/FloatingLensCanvas.h"
#include "ui/loupe/FloatingTileWidget.h"
#include "ui/settings/SettingsSheet.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/RootView.h"
#include "workspace/shell/ShellSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <vector>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct WeddingScreens {
    testing::TempFolder home;
    testing::TempFolder photos;
    std::map<int, fs::path> shoots;  // by shots
    int argc = 1;
    char name[16] = "selvarin";
    char* argv[2] = {name, nullptr};
    platform::Folders folders;
    app::SelvarinApp* application = nullptr;  // kept to the end of the process

    WeddingScreens() : folders(platform::Folders::under(home.path())) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (QCoreApplication::instance()) return;  // another benchmark's application runs in this process
        application = new app::SelvarinApp(argc, argv, folders);
        application->session().setSimpleInterface(false);
        application->window().resize(1680, 1050);
        application->window().show();
        closeSheets(*application);
    }
    AppStore& store() { return application->store(); }
    ui::RootView& root() { return application->window().root(); }
    QWidget* mainArea() { return root().findChild<QStackedWidget*>("root.mainArea")->currentWidget(); }

    // Opens the shoot of `shots` (written the first time) unless it is open;
    // false when the open never ended.
    bool show(int shots) {
        fs::path& shoot = shoots[shots];
        if (shoot.empty()) {
            shoot = photos.path() / ("shoot-" + std::to_string(shots));
            SampleShootOptions options;
            options.shots = shots;
            options.width = shots > 2000 ? 600 : 1200;
            options.height = shots > 2000 ? 400 : 800;
            options.rawPixels = false;
            options.threads = 6;
            makeSampleShoot(shoot, options);
        }
        const auto isOpen = [&] {
            const auto& project = store().core().project();
            return project && !store().core().openRequest().isOpeningProject &&
                   fs::path(project->projectRootPath).filename() == shoot.filename();
        };
        if (isOpen()) return true;
        store().viewEdits().updateWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::docked; });
        store().opening().openChosenFolder(shoot);
        if (!settle(isOpen, 1800000)) return false;  // a hang guard: an open of 10,000 shots under load takes minutes
        closeSheets(*application);
        if (store().opening().state().showingStartBoard) store().opening().setShowingStartBoard(false);
        return settle([&] { return tilesDrawn(*application); }, 600000);
    }
    // The floating page shows the page in force and every tile drew its photo
    // (the arw files hold their previews only: their lenses have no original to wait for).
    bool floatingDrawn() {
        ui::FloatingComparisonView* floating = root().floatingComparison();
        const auto& page = store().core().view().selectedAssetIDs;
        if (!floating || mainArea() != floating || floating->tiles().size() != page.size() || page.empty()) return false;
        for (std::size_t i = 0; i < page.size(); ++i) {
            if (floating->tiles()[i]->plan().assetID != page[i]) return false;
            if (!floating->canvas(i)->lens().photoPlan().image) return false;
        }
        return true;
    }
    bool preparing() { return store().images().state().comparisonPreparationOperation != nullptr; }
    fs::path snapshot() {
        return PersistenceService::recoveryFile(AppStoreTestAccess::persistence(store().core()).locations().projects(),
                                                store().core().project()->projectID);
    }
};

WeddingScreens& screens() { return keptScreen<WeddingScreens>(); }

bool ready(benchmark::State& state, WeddingScreens& s) {
    if (!s.application) {
        state.SkipWithError("another application runs in this process: run with --benchmark_filter=Wedding");
        return false;
    }
    if (!s.show(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the shoot never opened");
        return false;
    }
    return true;
}

// Counts the paint events the application's widgets receive.
class WeddingPaintCounter final : public QObject {
public:
    WeddingPaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~WeddingPaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    std::int64_t paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The key "1" sent to `target` and the events it posted run; then, unless
// none, `repainted` painted whole. Not inlined, so that a profile of the
// benchmark can tell the timed work from the waits between keys.
[[gnu::noinline]] Clock::duration weddingFloatingKey(QWidget* target, QWidget* repainted) {
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QApplication::sendEvent(target, &release);
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    if (repainted) repainted->repaint();
    return Clock::now() - start;
}

// The key as the application takes it: the key's events, then the events it
// posted (its commit's refresh and the window's update, which paints what
// changed), as the event loop would run them before it waits again. With
// `wholeRepaint` (the measure this benchmark first took) the whole window is
// then painted once more, as the application never does after a key. The
// counter "late_paints" gives the paint events that came after the timed part
// and before the next key (the tiles' smoothly scaled pictures, made on a
// worker, come then).
void BM_WeddingFloatingPageKey(benchmark::State& state) {
    WeddingScreens& s = screens();
    if (!ready(state, s)) return;
    const bool wholeRepaint = state.range(1) != 0;
    WeddingPaintCounter counter;
    std::int64_t latePaints = 0;
    bool keyed = false;
    s.store().viewEdits().updateWorkflow(
        [](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; });
    FloorComparison floor(s.snapshot());
    bool preparing = false;
    for (auto _ : state) {
        state.PauseTiming();
        // The key lands on a page the user sees whole.
        if (!settle([&] { return s.floatingDrawn(); }, 120000)) {
            state.SkipWithError("the floating page was never drawn");
            break;
        }
        s.store().core().cancelScheduledSaves();
        platform::settleLateReleases();
        preparing = preparing || s.preparing();
        const auto revision = s.store().core().project()->revision;
        if (keyed) latePaints += counter.paints;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &s.application->window();
        state.ResumeTiming();
        const double cpu = threadCpuMilliseconds();
        const auto took = weddingFloatingKey(target, wholeRepaint ? &s.application->window() : nullptr);
        const double cpuMs = threadCpuMilliseconds() - cpu;
        state.PauseTiming();
        counter.paints = 0;
        keyed = true;
        if (s.store().core().project()->revision != revision + 1) {
            state.SkipWithError("the key committed nothing");
            break;
        }
        s.store().core().cancelScheduledSaves();
        floor.add(took, AppStoreTestAccess::persistence(s.store().core()).lastEncodingStatistics(),
                  std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::duration<double, std::milli>(cpuMs)));
        state.ResumeTiming();
    }
    floor.report(state);
    state.counters["goal_ms"] = 16;
    state.counters["files"] = static_cast<double>(s.store().core().project()->assets.size());
    state.counters["preparing"] = preparing ? 1 : 0;
    state.counters["late_paints"] = static_cast<double>(latePaints);
    s.store().viewEdits().updateWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::docked; });
    settle([&] { return tilesDrawn(*s.application); }, 120000);
}

// A click on the toolbar's "設定" until the sheet is up and painted. With
// `unbuilt`, the open of a sheet not built yet, as each open was before the
// window kept the sheet (and as the first one would be without the build at
// idle after the window first shows): the kept sheet is deleted first, and
// the heap the built sheet holds (malloc's bytes in use with the sheet up
// less those before it was built) is what keeping it costs.
void settingsSheetOpen(benchmark::State& state, bool unbuilt) {
    WeddingScreens& s = screens();
    if (!ready(state, s)) return;
    QAbstractButton* button = s.root().workspace()->toolbar()->button(QStringLiteral("設定"));
    if (!button) {
        state.SkipWithError("the toolbar has no settings button");
        return;
    }
    std::vector<double> times;
    std::vector<double> cpus;
    std::vector<double> heldBytes;
    bool preparing = false;
    for (auto _ : state) {
        state.PauseTiming();
        preparing = preparing || s.preparing();
        std::size_t before = 0;
        if (unbuilt) {
            for (ui::SettingsSheet* kept : s.root().findChildren<ui::SettingsSheet*>()) delete kept;
            QApplication::processEvents();
            malloc_trim(0);
            before = mallinfo2().uordblks;
        }
        state.ResumeTiming();
        const double cpu = threadCpuMilliseconds();
        const auto start = Clock::now();
        button->click();
        auto* sheet = qobject_cast<ui::SettingsSheet*>(s.root().presentedSheet());
        while (!sheet || !sheet->isVisible()) {
            QApplication::processEvents();
            sheet = qobject_cast<ui::SettingsSheet*>(s.root().presentedSheet());
        }
        sheet->repaint();
        times.push_back(milliseconds(Clock::now() - start));
        cpus.push_back(threadCpuMilliseconds() - cpu);
        state.PauseTiming();
        if (unbuilt) heldBytes.push_back(static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before));
        s.application->session().setShowingSettings(false);
        if (!settle([&] { return s.root().presentedSheet() == nullptr; }, 60000)) {
            state.SkipWithError("the sheet never closed");
            break;
        }
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    std::sort(cpus.begin(), cpus.end());
    if (times.empty()) return;
    state.counters["main_thread_cpu_median_ms"] = cpus[cpus.size() / 2];
    state.counters["main_thread_cpu_p99_ms"] = percentile99(cpus);
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = percentile99(times);
    state.counters["worst_ms"] = times.back();
    if (!heldBytes.empty()) {
        std::sort(heldBytes.begin(), heldBytes.end());
        state.counters["held_MB"] = heldBytes[heldBytes.size() / 2] / 1e6;
    }
    state.counters["goal_ms"] = 16;
    state.counters["files"] = static_cast<double>(s.store().core().project()->assets.size());
    state.counters["preparing"] = preparing ? 1 : 0;
}

void BM_WeddingSettingsSheetOpen(benchmark::State& state) { settingsSheetOpen(state, false); }
void BM_WeddingSettingsSheetFirstOpen(benchmark::State& state) { settingsSheetOpen(state, true); }

// Each screen at the wedding, then each at 10,000 shots: one open of each shoot.
BENCHMARK(BM_WeddingFloatingPageKey)->ArgNames({"shots", "whole_repaint"})->Args({2000, 0})->Args({2000, 1})
    ->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WeddingSettingsSheetOpen)->ArgName("shots")->Arg(2000)->Iterations(30)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WeddingSettingsSheetFirstOpen)->ArgName("shots")->Arg(2000)->Iterations(10)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WeddingFloatingPageKey)->ArgNames({"shots", "whole_repaint"})->Args({10000, 0})->Args({10000, 1})
    ->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WeddingSettingsSheetOpen)->ArgName("shots")->Arg(10000)->Iterations(30)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WeddingSettingsSheetFirstOpen)->ArgName("shots")->Arg(10000)->Iterations(10)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace selvarin::bench
