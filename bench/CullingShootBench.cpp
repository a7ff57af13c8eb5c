// Culling a generated wedding of 2,000 shots (RAW+JPEG pairs from one body,
// JPEGs from another, bursts, a few damaged files) through the real
// application offscreen, in the simple and in the detailed interface: the
// first open until the page's photos are drawn, each culling key ("p" and
// "x" in turn, sent to the window as a key press) until its effect is
// painted (the store's commit, every screen refreshed, the window repainted),
// the process's CPU while idle once the previews are prepared, and the
// resident memory gained per group culled, and the peak and end resident
// memory over 200 groups culled beside the image cache's budgets. Goals: each
// key within 50 ms median, idle CPU near 0 %, memory that stops growing and
// stays within the budgets above the program's fixed part.
#include "OffscreenReview.h"
#include "ProcessFigures.h"
#include "SampleShoot.h"
#include "WeddingShoot.h"
#include "Spread.h"
#include "WindowWaits.h"
#include "agent/store/AgentLink.h"
#include "app/SelvarinApp.h"
#include "faces/store/FaceReview.h"
#include "imaging/Image.h"
#include "imaging/PixelPagesPeak.h"
#include "imaging/ImageCache.h"
#include "store/images/ImageWork.h"

#include "platform/Folders.h"
#include "store/AppStore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/navigation/ReviewNavigation.h"
#include "support/TempFolder.h"
#include "ui/shell/MainWindow.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/shell/RootView.h"
#include "ui/comparison/WorkspaceView.h"
#include "ui/canvas/WorkspaceCanvases.h"
#include "workspace/canvas/SharedImageResourceStore.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What malloc holds beside the pictures (those of pages of their own are
// not malloc's): in use, free but kept in its arenas (resident until reused
// or trimmed), and in blocks mapped for one allocation each.
struct HeapNow {
    double inUse = 0, freeKept = 0, mapped = 0;
};
HeapNow heapNow() {
    constexpr double kMB = 1048576.0;
    const struct mallinfo2 info = mallinfo2();
    return {static_cast<double>(info.uordblks) / kMB, static_cast<double>(info.fordblks) / kMB,
            static_cast<double>(info.hblkhd) / kMB};
}

struct CullingScreen {
    testing::TempFolder home;
    testing::TempFolder photos;
    fs::path shoot;
    int argc = 1;
    char name[16] = "selvarin";
    char* argv[2] = {name, nullptr};
    platform::Folders folders;
    app::SelvarinApp* application = nullptr;  // kept to the end of the process
    double firstPhotosMs = 0;
    double preparedMs = 0;
    bool ready = false;
    std::string failure;  // why there is no shoot to cull

    CullingScreen() : folders(platform::Folders::under(home.path())) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        try {
            shoot = weddingShoot(photos.path());
        } catch (const std::exception& error) {
            failure = std::string("the shoot could not be made: ") + error.what();
            return;
        }
        if (QCoreApplication::instance()) return;  // another benchmark's application runs in this process
        application = new app::SelvarinApp(argc, argv, folders);
        application->window().resize(1680, 1050);
        application->window().show();
        closeSheets();
        const auto start = std::chrono::steady_clock::now();
        store().opening().openChosenFolder(shoot);
        if (!settle([this] { return store().core().project().has_value() &&
                                    !store().core().openRequest().isOpeningProject; }, 600000))
            return;
        closeSheets();
        if (store().opening().state().showingStartBoard) store().opening().setShowingStartBoard(false);
        if (!settle([this] { return tilesDrawn(); }, 600000)) return;
        firstPhotosMs = since(start);
        if (!settle([this] { return !store().images().comparisonPreparationMonitor().progress.running; }, 1200000))
            return;
        preparedMs = since(start);
        ready = true;
    }
    void closeSheets() { bench::closeSheets(*application); }
    AppStore& store() { return application->store(); }
    bool tilesDrawn() { return bench::tilesDrawn(*application); }
    void useInterface(bool simple) {
        application->session().setSimpleInterface(simple);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        application->window().activateWindow();
        application->window().setFocus();
        QApplication::processEvents();
    }
    // The main thread's CPU time of the last key(), in milliseconds.
    double lastKeyCpuMs = 0;
    // One culling key through the window until its effect is painted; the
    // milliseconds, or a negative value when the key decided nothing. Its
    // main thread's CPU time goes to lastKeyCpuMs.
    double key(char letter) {
        const auto revision = store().core().project()->revision;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &application->window();
        const Qt::Key code = letter == 'p' ? Qt::Key_P : Qt::Key_X;
        const QString text(QChar::fromLatin1(letter));
        const double cpu = threadCpuMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
        // Waiting sleeps, so that the main thread's CPU time is the key's work, not the wait's polling.
        if (!settleWaiting([&] { return store().core().project()->revision != revision; }, 60000)) return -1;
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        application->window().repaint();
        const double took = since(start);
        lastKeyCpuMs = threadCpuMilliseconds() - cpu;
        return took;
    }
    // An arrow key, without modifiers, to the focused widget as the user's key.
    void arrowKey(Qt::Key code) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &application->window();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    // The prefetch has nothing left to decode: no preview decode started for half a second.
    void restUntilPrefetched() { bench::restUntilPrefetched(store().images().imageCache()); }
    // The process's CPU share over `milliseconds` of the event loop left alone.
    double idleCpuPercent(int milliseconds) {
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        return 100.0 * (processCpuSeconds() - cpu) / (since(start) / 1000.0);
    }
};

// Where the pictures alive (pixelpages::mappedBytes()) are at one moment:
// in the image cache, held by the photos' shared resources outside the
// cache (by kind), held by a canvas's resource the resource store has
// dropped, the full decodes under way, and the rest (the canvases' fitted
// pictures' sources, loupe regions, decodes' own buffers on those pages).
// Each picture is counted once, on pages of its own only.
struct PicturesAlive {
    double alive = 0, cacheFull = 0, cachePreviews = 0;
    double outsideFull = 0, outsideTurnedFull = 0, outsideAdjustedFull = 0;
    double outsidePreview = 0, outsideStandIn = 0, outsideTurnedOrAdjustedPreview = 0;
    double droppedResources = 0, rest = 0;
    std::int64_t resources = 0, fullDecodesInFlight = 0;
};

PicturesAlive picturesAlive(app::SelvarinApp& application, const imaging::ImageCache& cache) {
    constexpr double kMB = 1048576.0;
    PicturesAlive out;
    out.alive = static_cast<double>(imaging::pixelpages::mappedBytes()) / kMB;
    out.cacheFull = static_cast<double>(cache.cachedFullBytes()) / kMB;
    out.cachePreviews = static_cast<double>(cache.cachedPreviewOwnPagesBytes()) / kMB;
    out.fullDecodesInFlight = cache.fullDecodesInFlight();
    std::set<const imaging::Image*> counted;
    const auto count = [&](const SharedImage& image, double& into) {
        if (!image || image->byteCount() < imaging::pixelpages::kOwnPagesFrom) return;
        if (!counted.insert(image.get()).second || cache.holdsPicture(image.get())) return;
        into += static_cast<double>(image->byteCount()) / kMB;
    };
    using Kind = SharedImageResource::RotationKind;
    const auto countResource = [&](const SharedImageResource& r, bool dropped) {
        double sink = 0;
        count(r.full(), dropped ? sink : out.outsideFull);
        count(r.adjustedFull(), dropped ? sink : out.outsideAdjustedFull);
        for (const auto& [steps, image] : r.rotatedMap(Kind::full)) count(image, dropped ? sink : out.outsideTurnedFull);
        for (const auto& [steps, image] : r.rotatedMap(Kind::adjustedFull))
            count(image, dropped ? sink : out.outsideTurnedFull);
        count(r.preview(), dropped ? sink : (r.previewIsStandIn() ? out.outsideStandIn : out.outsidePreview));
        count(r.adjustedPreview(), dropped ? sink : out.outsideTurnedOrAdjustedPreview);
        for (const Kind kind : {Kind::preview, Kind::adjustedPreview})
            for (const auto& [steps, image] : r.rotatedMap(kind))
                count(image, dropped ? sink : out.outsideTurnedOrAdjustedPreview);
        out.droppedResources += sink;
    };
    ui::WorkspaceView* workspace = application.window().root().workspace();
    if (workspace) {
        const SharedImageResourceStore& store = workspace->canvases().services().resources;
        std::set<const SharedImageResource*> inStore;
        for (const auto& [key, resource] : store.entries()) {
            inStore.insert(resource.get());
            countResource(*resource, false);
        }
        out.resources = static_cast<std::int64_t>(inStore.size());
        // The canvas has no meta-object of its own: found among the window's widgets by its type.
        for (QWidget* widget : application.window().findChildren<QWidget*>())
            if (const auto* canvas = dynamic_cast<const ui::PhotoCanvasWidget*>(widget))
                if (canvas->resource() && !inStore.contains(canvas->resource().get()))
                    countResource(*canvas->resource(), true);
    }
    out.rest = out.alive - out.cacheFull - out.cachePreviews - out.outsideFull - out.outsideTurnedFull -
               out.outsideAdjustedFull - out.outsidePreview - out.outsideStandIn -
               out.outsideTurnedOrAdjustedPreview - out.droppedResources;
    return out;
}

void reportPicturesAlive(benchmark::State& state, const std::string& when, const PicturesAlive& p) {
    state.counters[when + "_alive_mb"] = p.alive;
    state.counters[when + "_cache_full_mb"] = p.cacheFull;
    state.counters[when + "_cache_previews_mb"] = p.cachePreviews;
    state.counters[when + "_held_full_mb"] = p.outsideFull;
    state.counters[when + "_held_turned_full_mb"] = p.outsideTurnedFull;
    state.counters[when + "_held_adjusted_full_mb"] = p.outsideAdjustedFull;
    state.counters[when + "_held_preview_mb"] = p.outsidePreview;
    state.counters[when + "_held_stand_in_mb"] = p.outsideStandIn;
    state.counters[when + "_held_turned_preview_mb"] = p.outsideTurnedOrAdjustedPreview;
    state.counters[when + "_dropped_resources_mb"] = p.droppedResources;
    state.counters[when + "_rest_mb"] = p.rest;
    state.counters[when + "_resources"] = static_cast<double>(p.resources);
    state.counters[when + "_full_in_flight"] = static_cast<double>(p.fullDecodesInFlight);
}

// The screen lives to the end of the process; its folders go at exit.
CullingScreen& screen() { return keptScreen<CullingScreen>(); }

bool usable(benchmark::State& state, CullingScreen& s) {
    if (s.ready) return true;
    state.SkipWithError(!s.failure.empty() ? s.failure.c_str()
                        : s.application    ? "the shoot's photos were never drawn"
                                           : "another application runs here");
    return false;
}

void BM_ShootFirstOpen(benchmark::State& state) {
    CullingScreen& s = screen();
    if (!usable(state, s)) return;
    for (auto _ : state) benchmark::DoNotOptimize(s.firstPhotosMs);
    state.counters["photos_shown_ms"] = s.firstPhotosMs;
    state.counters["previews_prepared_ms"] = s.preparedMs;
    state.counters["shots"] = weddingShots();
    state.counters["files"] = static_cast<double>(s.store().core().project()->assets.size());
    state.counters["frame_width"] = weddingFrame().first;
    state.counters["frame_height"] = weddingFrame().second;
}
BENCHMARK(BM_ShootFirstOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

// The culling keys' times, "p" and "x" in turn, with their median, 99th
// percentile and worst, and the main thread's CPU time of each (median and
// 99th percentile): what the key's own work took, apart from the waits on a
// core, a worker or the disk that the wall time holds too.
void cullingKeys(benchmark::State& state, CullingScreen& s) {
    std::vector<double> times;
    std::vector<double> cpu;
    char next = 'p';
    for (auto _ : state) {
        const double ms = s.key(next);
        if (ms < 0) {
            state.SkipWithError("the key decided nothing");
            return;
        }
        times.push_back(ms);
        cpu.push_back(s.lastKeyCpuMs);
        next = next == 'p' ? 'x' : 'p';
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["main_thread_cpu_median_ms"] = cpu[cpu.size() / 2];
    state.counters["main_thread_cpu_p99_ms"] = percentile99(cpu);
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = percentile99(times);
    state.counters["worst_ms"] = times.back();
}

// Argument 1: the simple interface; 0: the detailed one.
void BM_ShootCullingKey(benchmark::State& state) {
    CullingScreen& s = screen();
    if (!usable(state, s)) return;
    s.useInterface(state.range(0) != 0);
    cullingKeys(state, s);
}
BENCHMARK(BM_ShootCullingKey)->ArgName("simple")->Arg(1)->Arg(0)->Iterations(40)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same keys while the face and eye analysis of the whole shoot runs on
// every core in the background, its sheet closed (the run started from the
// store as the sheet's button does, stopped at the end); beside the keys
// without it above, in the same run. Argument 1: the simple interface; 0: the detailed one.
// Measured with the analysers ahead under the idle scheduling policy (the
// binary before and after, in turn, load average 5 to 13 from other work on
// the machine), median wall (main-thread CPU) ms, beside / alone: at 2,000
// simple 26.2 (14.8) / 14.1, 37.8 (20.5) / 19.5, 34.2 (19.0) / 14.0 before
// (1.86x, 1.94x, 2.44x), 27.4 (19.5) / 22.2, 28.4 (18.9) / 20.1, 26.7 (19.2)
// / 18.4 after (1.23x, 1.41x, 1.45x); detailed 1.01x, 1.34x, 1.13x before,
// 0.99x, 1.02x, 1.45x after. At 10,000 simple 43.6 (27.0) / 29.6 and 45.1
// (28.9) / 27.2 before (1.47x, 1.66x), 31.0 (19.0) / 24.6 and 37.0 (26.3) /
// 25.5 after (1.26x, 1.45x); detailed 1.33x, 1.19x before, 0.79x, 1.20x
// after. What is left of the simple interface's excess: the main thread's
// own CPU beside the analysis (1 to 6 ms more; presumably the cache and
// memory shared with the analysis on every other core, which no priority
// gives back) and 4 to 7 ms more off its processor; a build without the
// analysis's partial saves measured 24.0 (17.5) / 15.9, 1.51x: not the saves.
void BM_ShootCullingKeyBesideFaceAnalysis(benchmark::State& state) {
    CullingScreen& s = screen();
    if (!usable(state, s)) return;
    s.useInterface(state.range(0) != 0);
    FaceReview& faces = s.store().faceReview();
    faces.openFaceReview();
    if (!settle([&] { return faces.state().report != nullptr; }, 60000)) {
        state.SkipWithError("the face review did not open");
        return;
    }
    faces.analyzeAllFaces();
    faces.closeFaceReview();
    s.closeSheets();
    s.useInterface(state.range(0) != 0);
    // Under way: the first photos handed back.
    if (!settle([&] { return faces.state().progress >= 1; }, 600000)) {
        state.SkipWithError("the analysis did not start");
        return;
    }
    const std::int64_t before = faces.state().progress;
    cullingKeys(state, s);
    state.counters["photos_analysed_meanwhile"] = static_cast<double>(faces.state().progress - before);
    state.counters["still_running"] = faces.state().busy ? 1 : 0;
    faces.cancelFaceReview();
    QApplication::processEvents();
}
BENCHMARK(BM_ShootCullingKeyBesideFaceAnalysis)->ArgName("simple")->Arg(1)->Arg(0)->Iterations(40)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 1: the simple interface; 0: the detailed one.
void BM_ShootIdleCpu(benchmark::State& state) {
    CullingScreen& s = screen();
    if (!usable(state, s)) return;
    s.useInterface(state.range(0) != 0);
    s.idleCpuPercent(1000);  // what the switch itself started settles first
    double percent = 0;
    for (auto _ : state) percent = s.idleCpuPercent(3000);
    state.counters["idle_cpu_percent"] = percent;
}
BENCHMARK(BM_ShootIdleCpu)->ArgName("simple")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Decisions while the review board is shown, one every `range(0)`
// milliseconds, 20 of them: the board asks the AI inspection display to load
// again at every revision it shows. Reported: the process's CPU share over
// the decisions (wall time beside it) and whether the display still showed
// its loading text after the last one (1) or had ended its reload (0).
// Measured at 10,000 (SELVARIN_CULLING_SHOTS=5860 SELVARIN_CULLING_FRAME=600x400:
// 9,955 files, a kept shoot), the binary before and after the display's
// reload kept across decisions that leave what it reads alone, in turn, twice
// (load average 7 then 3): the process's CPU 79.8 % and 69.6 % before, 18.7 %
// and 19.8 % after, over 6.2 s of wall time each; the main thread's CPU 504
// and 437 ms before, 355 ms both times after.
void BM_ShootDecisionsOverBoardCpu(benchmark::State& state) {
    CullingScreen& s = screen();
    if (!usable(state, s)) return;
    AppStore& store = s.store();
    const AgentLink* link = store.agentLink();
    if (!link) {
        state.SkipWithError("no agent link in this application");
        return;
    }
    const auto loaded = [link] {
        return link->state().visualInspectionMessage != std::string(AgentLinkTexts::kInspectionLoading);
    };
    store.navigation().setShowingOverviewBoard(true);
    if (!settle(loaded, 600000)) {
        state.SkipWithError("the inspection display never loaded");
        return;
    }
    s.idleCpuPercent(1000);
    const platform::Uuid photo = store.core().project()->assets.front().id;
    double percent = 0, wallMs = 0;
    bool loadingAtEnd = false;
    for (auto _ : state) {
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) {
            store.decisions().setReview(i % 2 != 0 ? ReviewState::reject : ReviewState::keep, {photo});
            s.idleCpuPercent(static_cast<int>(state.range(0)));
        }
        wallMs = since(start);
        percent = 100.0 * (processCpuSeconds() - cpu) / (wallMs / 1000.0);
        loadingAtEnd = !loaded();
    }
    settle(loaded, 600000);
    store.navigation().setShowingOverviewBoard(false);
    QApplication::processEvents();
    state.counters["process_cpu_percent"] = percent;
    state.counters["wall_ms"] = wallMs;
    state.counters["display_loading_at_end"] = loadingAtEnd ? 1 : 0;
}
BENCHMARK(BM_ShootDecisionsOverBoardCpu)->ArgName("pace_ms")->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The page move of culling: the next group (→, sent to the window as the
// user's key), in the simple (argument 1) and the detailed (0) interface,
// after the screen rested until the prefetch had nothing left to decode, as
// when the photographer looks at a page before moving on. Reported: the main
// thread's CPU from the key until the new page's tiles have painted (goal:
// one frame, 16 ms), the wall time until then and until every tile has a
// picture, the longest the main thread went without waiting for events, and
// the previews still decoded inside the moves. Measured, the binary before
// and after the stand-in previews, the in-place workflow reads and the tile
// pictures scaled once, one after the other (load average 19-22, a test
// suite beside): the main thread's CPU per move, median, 75.4 ms before and
// 66.7 ms after in the simple interface, 61.1 ms and 52.9 ms in the detailed
// one; the new page's tiles painted 159 and 177 ms (simple), 148 and 140 ms
// (detailed) after the key. Still above the frame: the page's widgets are
// made and laid out again at each move (tile rows, decision strips, text
// layout, style sheet rules) and each new preview is scaled at its first drawing.
// Then, the binary before and after the simple sidebar's rows kept between
// refreshes (measured once for all, icons set only when they change) and the
// loupe grid's cells handed to the next page's photos, run side by side
// (load average 25-45, a test suite and other benchmarks beside): the main
// thread's CPU per move, median, 35.7 ms before and 17.2 ms after in the
// simple interface, 23.5 ms and 22.2 ms in the detailed one. At 10,000 photos
// (SELVARIN_CULLING_SHOTS=5860 SELVARIN_CULLING_FRAME=600x400: 9,955 files),
// the binary before only (load average 41): 82.2 ms simple, 36.9 ms detailed.
// The culling keys and the page moves, the binary before and after the
// store's shown photos from the files' index, the floating grid's twin lookup
// and the folder check off the context's lock, one after the other (load
// average 7-12; a wedding of 1200 x 800 frames, SELVARIN_CULLING_FRAME), wall
// (main-thread CPU), medians, before / after: at the wedding the key 17.8
// (14.8) / 20.0 (17.9) ms simple, 17.6 (14.5) / 18.0 (15.3) ms detailed;
// beside the face analysis 31.1 (18.3) / 31.6 (18.5) ms simple, 27.2 (23.3) /
// 24.2 (20.6) ms detailed; the page move's CPU 14.9 / 16.7 ms simple, 14.6 /
// 16.9 ms detailed: at the wedding all within the noise. At 10,000 (5,860
// shots, 9,955 files): the key 36.2 (30.1) / 30.5 (24.3) ms simple, 34.9
// (28.6) / 34.9 (28.6) ms detailed; beside the analysis 54.9 (33.7) / 46.8
// (30.7) ms simple, 52.1 (30.3) / 37.7 (30.0) ms detailed; the page move's
// CPU 25.3 / 20.3 ms simple, 23.5 / 22.8 ms detailed. Beside the analysis the
// key's own CPU grows by a fifth at most; the rest of its wall time is off
// the CPU (a profile at the wedding, simple interface: the paint's fills
// handed to Qt's thread pool and waited for, three fifths; the snapshot's
// fdatasync behind the analysis's own synced saves, three tenths).
void BM_ShootPageMove(benchmark::State& state) {
    CullingScreen& s = screen();
    if (!usable(state, s)) return;
    s.useInterface(state.range(0) != 0);
    std::vector<PageMoveTimes> moves;
    std::int64_t decodesInMoves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.restUntilPrefetched();
        const auto before = s.store().core().view().selectedGroupID;
        const std::int64_t decodes = s.store().images().imageCache().previewDecodeCount();
        state.ResumeTiming();
        const auto move = timePageMove(
            *s.application, [&s] { s.arrowKey(Qt::Key_Right); },
            [&s, &before] { return s.store().core().view().selectedGroupID != before; });
        if (!move) {
            state.SkipWithError("the next group's tiles were never drawn");
            return;
        }
        moves.push_back(*move);
        state.PauseTiming();
        decodesInMoves += s.store().images().imageCache().previewDecodeCount() - decodes;
        state.ResumeTiming();
    }
    reportPageMoves(state, moves);
    state.counters["decodes_in_moves"] = static_cast<double>(decodesInMoves);
}
BENCHMARK(BM_ShootPageMove)->ArgName("simple")->Arg(1)->Arg(0)->Iterations(12)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Keeps the first photo of each group and moves to the next page, as a
// photographer culls, in the simple interface: the resident memory gained per
// group once the image cache's bounded caches (decoded previews, full
// images) are full, beside what those caches hold, so that growth outside
// them shows.
void BM_ShootMemoryPerGroupCulled(benchmark::State& state) {
    CullingScreen& s = screen();
    if (!usable(state, s)) return;
    s.useInterface(true);
    constexpr int kWarmGroups = 80, kGroups = 80;
    const imaging::ImageCache& cache = s.store().images().imageCache();
    const auto cull = [&s] {
        s.key('p');
        s.store().navigation().moveGroup(1);
        settle([&] { return s.tilesDrawn(); }, 60000);
    };
    double before = 0, after = 0, cachedBefore = 0, cachedAfter = 0;
    for (auto _ : state) {
        for (int i = 0; i < kWarmGroups; ++i) cull();
        before = residentMegabytes();
        cachedBefore = static_cast<double>(cache.cachedPreviewBytes() + cache.cachedFullBytes()) / 1048576.0;
        for (int i = 0; i < kGroups; ++i) cull();
        after = residentMegabytes();
        cachedAfter = static_cast<double>(cache.cachedPreviewBytes() + cache.cachedFullBytes()) / 1048576.0;
    }
    state.counters["rss_start_mb"] = before;
    state.counters["rss_end_mb"] = after;
    state.counters["mb_per_group"] = (after - before) / kGroups;
    state.counters["image_cache_mb"] = cachedAfter;
    state.counters["outside_caches_mb_per_group"] = ((after - before) - (cachedAfter - cachedBefore)) / kGroups;
}
BENCHMARK(BM_ShootMemoryPerGroupCulled)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Culls 200 groups of the wedding from its first group, as a photographer
// does (a decision key on the page's first photo, then the next page, until
// its photos are drawn), in the simple (argument 1) or the detailed (0)
// interface: the resident memory before, its peak while culling, at the end
// and after two idle seconds, beside the image cache's two budgets (full
// images and decoded previews), what they hold and every picture alive. The simple pass rejects
// and the detailed pass keeps, so that every key changes a decision whichever
// runs first.
// Reported too: where the pictures alive were at the end and at the page
// (sampled after each group's tiles were drawn) when the most were alive
// (end_* and sampled_peak_*: kept by the cache, held by the photos' shared
// resources outside it by kind, the full decodes under way, the rest).
// Reported too: malloc's bytes (heap_*), in use and free but kept, at the
// start, the end and the group when it held the most.
// Measured at 24-megapixel frames (SELVARIN_CULLING_FRAME=6000x4000), 2,000
// shots (3,391 files, the shoot kept in SELVARIN_CULLING_SHOOT), 200 groups,
// simple / detailed, budgets 744 MB, load average 2-3.
// The cache's old rule (full images kept within the budget by themselves),
// in one process with the rule below before the group lists let rows far out
// of view go, fixed part 242 MB: peak 1,251 / 1,278 MB, end 1,072 / 1,078;
// pictures alive peak 1,000 / 998 MB; 2.3 / 0.4 MB a group.
// The full-image rule over every picture alive, turned copies reserved, and
// the group lists keeping only the rows about the view (as the code stands),
// fixed part 199 MB (goal 943 MB): peak 940 / 953 MB, end 833 / 813, idle end
// 868 / 885; pictures alive peak 724 / 727, end 651 / 655; image cache end
// 583 / 514; 526 / 478 full decodes; 1.27 / -0.10 MB a group. The pictures
// stay within the budgets; the resident peak is 3 MB under / 10 MB over the
// fixed part and the budgets, by malloc's bytes: in use 47 -> 62 (simple) and
// 62 -> 78 MB (detailed, run second), free but kept 75 -> 84 / 85 MB. Of what
// stays in use, a heap profile of 10 against 200 groups finds 5.6 / 8.7 MB
// more: the undo history (within its byte bound), the rows the lists keep
// about the view, the small previews (within the preview budget) and the
// recovery snapshot's layout; the rest is the work under way at the moment.
void BM_ShootMemoryCulling200Groups(benchmark::State& state) {
    CullingScreen& s = screen();
    if (!usable(state, s)) return;
    const bool simple = state.range(0) != 0;
    s.useInterface(simple);
    const int groupsToCull = weddingNumber("SELVARIN_CULLING_GROUPS", 200);
    const imaging::ImageCache& cache = s.store().images().imageCache();
    const auto cachedMegabytes = [&cache] {
        return static_cast<double>(cache.cachedPreviewBytes() + cache.cachedFullBytes()) / 1048576.0;
    };
    const auto pixelMegabytes = [] { return static_cast<double>(imaging::pixelpages::mappedBytes()) / 1048576.0; };
    // What the program holds besides its images: the resident size before the
    // first culling pass of the process less the images alive then.
    static double fixedPart = -1;
    double start = 0, peak = 0, end = 0, idle = 0, cachedStart = 0, cachedEnd = 0, pixelsEnd = 0, pixelsPeak = 0;
    std::int64_t fullDecodesStart = 0, fullDecodes = 0;
    int culled = 0;
    PicturesAlive mostAlive, aliveAtEnd;
    HeapNow heapAtStart, heapAtEnd, heapMost;
    for (auto _ : state) {
        const auto groups = s.store().navigation().filteredGroups();
        if (groups.empty()) {
            state.SkipWithError("the wedding has no groups to cull");
            return;
        }
        s.store().navigation().select(groups.front().id);
        settle([&] { return s.tilesDrawn(); }, 60000);
        start = residentMegabytes();
        cachedStart = cachedMegabytes();
        if (fixedPart < 0) fixedPart = start - pixelMegabytes();
        resetResidentPeak();
        imaging::pixelpages::resetPeakMappedBytes();
        fullDecodesStart = cache.fullDecodeCount();
        peak = start;
        heapAtStart = heapNow();
        for (culled = 0; culled < groupsToCull; ++culled) {
            if (s.key(simple ? 'x' : 'p') < 0) break;
            s.store().navigation().moveGroup(1);
            settle([&] { return s.tilesDrawn(); }, 60000);
            peak = std::max(peak, residentMegabytes());
            const PicturesAlive now = picturesAlive(*s.application, cache);
            if (now.alive > mostAlive.alive) mostAlive = now;
            const HeapNow heap = heapNow();
            if (heap.inUse + heap.freeKept + heap.mapped > heapMost.inUse + heapMost.freeKept + heapMost.mapped)
                heapMost = heap;
        }
        heapAtEnd = heapNow();
        end = residentMegabytes();
        aliveAtEnd = picturesAlive(*s.application, cache);
        cachedEnd = cachedMegabytes();
        pixelsEnd = pixelMegabytes();
        pixelsPeak = static_cast<double>(imaging::pixelpages::peakMappedBytes()) / 1048576.0;
        fullDecodes = cache.fullDecodeCount() - fullDecodesStart;
        peak = std::max(peak, residentPeakMegabytes());
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        idle = residentMegabytes();
    }
    const auto& limits = cache.limits();
    const double budgets = static_cast<double>(limits.fullCostLimit + limits.previewBudget) / 1048576.0;
    const double fixed = fixedPart;
    state.counters["groups_culled"] = culled;
    const auto [frameWidth, frameHeight] = weddingFrame();
    state.counters["frame_megapixels"] = frameWidth * frameHeight / 1e6;
    state.counters["rss_start_mb"] = start;
    state.counters["rss_peak_mb"] = peak;
    state.counters["rss_end_mb"] = end;
    state.counters["rss_idle_end_mb"] = idle;
    state.counters["image_cache_end_mb"] = cachedEnd;
    // Every picture alive at the end (cached, on screen or held elsewhere), beside what the cache holds.
    state.counters["images_alive_end_mb"] = pixelsEnd;
    // The most pictures alive at once while culling (decodes in flight
    // included), and the full-resolution decodes the pass made.
    state.counters["images_alive_peak_mb"] = pixelsPeak;
    state.counters["full_decodes"] = static_cast<double>(fullDecodes);
    state.counters["budgets_mb"] = budgets;
    state.counters["fixed_part_mb"] = fixed;
    state.counters["peak_over_budget_mb"] = peak - fixed - budgets;
    state.counters["end_over_budget_mb"] = end - fixed - budgets;
    state.counters["mb_per_group"] = culled > 0 ? (end - start) / culled : 0;
    state.counters["outside_caches_mb_per_group"] =
        culled > 0 ? ((end - start) - (cachedEnd - cachedStart)) / culled : 0;
    // Where the pictures were at the end and at the page (sampled after each
    // group's tiles were drawn) when the most of them were alive.
    // malloc's bytes at the start, the end and the group when it held the most.
    for (const auto& [when, heap] : {std::pair{"start", heapAtStart}, {"end", heapAtEnd}, {"sampled_most", heapMost}}) {
        state.counters[std::string("heap_") + when + "_in_use_mb"] = heap.inUse;
        state.counters[std::string("heap_") + when + "_free_kept_mb"] = heap.freeKept;
        state.counters[std::string("heap_") + when + "_mapped_mb"] = heap.mapped;
    }
    reportPicturesAlive(state, "end", aliveAtEnd);
    reportPicturesAlive(state, "sampled_peak", mostAlive);
    if (culled < groupsToCull) state.SkipWithError("a key decided nothing before every group asked for was culled");
}
BENCHMARK(BM_ShootMemoryCulling200Groups)->ArgName("simple")->Arg(1)->Arg(0)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace selvarin::bench
