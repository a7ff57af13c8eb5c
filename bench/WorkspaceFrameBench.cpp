// The docked review screen as the user sees it, through the real application
// offscreen over a burst of 24-megapixel photos: the frame of a live loupe
// move (the point moved, the canvas model's pass, and the repaint of the
// canvases it reports changed, every tile and loupe painted with QPainter
// from images already decoded), and a page turn until every tile of the new
// page has drawn its photo, with the store's prefetch on. The docked screen
// shows at most eight photos a page (twelve only with the loupe on a second
// display), so a page holds eight tiles and eight loupes. Goal: every frame
// inside 16 ms.
#include "OffscreenReview.h"
#include "Spread.h"
#include "WindowWaits.h"
#include "app/SelvarinApp.h"

#include "platform/Folders.h"
#include "store/AppStore.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"
#include "ui/loupe/LoupeGridView.h"
#include "ui/shell/MainWindow.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/shell/RootView.h"
#include "ui/canvas/WorkspaceCanvases.h"
#include "ui/comparison/WorkspaceView.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 16;  // two pages of eight

// A burst of 24-megapixel frames a tenth of a second apart, written once.
fs::path burst(const fs::path& parent) {
    const fs::path folder = parent / "burst24";
    fs::create_directories(folder);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([w, &folder] {
            for (int i = w; i < kPhotos; i += 4) {
                fixtures::PhotoFixtureOptions options;
                options.width = 6000;
                options.height = 4000;
                options.pattern = fixtures::FixturePattern::photographic;
                options.seed = 11;
                options.frame = i;
                char time[32];
                std::snprintf(time, sizeof time, "2024:06:15 10:00:%02d", i / 10);
                options.dateTimeOriginal = time;
                char subsec[8];
                std::snprintf(subsec, sizeof subsec, "%03d", (i % 10) * 100);
                options.subSecTimeOriginal = subsec;
                char name[32];
                std::snprintf(name, sizeof name, "DSC%05d.JPG", 3000 + i);
                fixtures::writeJpegFixture(folder / name, options);
            }
        });
    for (auto& t : writers) t.join();
    return folder;
}

struct Screen {
    testing::TempFolder home;
    testing::TempFolder photos;
    fs::path shoot;
    int argc = 1;
    char name[16] = "selvarin";
    char* argv[2] = {name, nullptr};
    platform::Folders folders;
    app::SelvarinApp* application = nullptr;  // kept to the end of the process

    Screen() : folders(platform::Folders::under(home.path())) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        shoot = burst(photos.path());
        application = new app::SelvarinApp(argc, argv, folders);
        application->window().resize(1680, 1050);
        application->window().show();
        closeSheets();
        store().opening().openChosenFolder(shoot);
        settle([this] { return store().core().project().has_value()
                       && !store().core().openRequest().isOpeningProject; }, 120000);
        closeSheets();
        if (store().opening().state().showingStartBoard) store().opening().setShowingStartBoard(false);
        settle([this] { return tilesDrawn() && loupesAtFullSize(); }, 120000);
    }
    void closeSheets() { bench::closeSheets(*application); }
    AppStore& store() { return application->store(); }
    ui::WorkspaceView& workspace() { return *application->window().root().workspace(); }
    bool tilesDrawn() { return bench::tilesDrawn(*application); }
    bool loupesAtFullSize() {
        const auto& cells = workspace().loupes()->cells();
        if (cells.empty()) return false;
        return std::all_of(cells.begin(), cells.end(), [](const ui::LoupeGridView::Cell& c) {
            const auto& plan = c.canvas->drawnPlan();
            return plan && plan->image == CanvasImage::full;
        });
    }
    std::size_t outlineOnly = 0;  // tiles that repainted only their outline, over every frame
    // One frame: the loupe point moves, the canvases are planned and the changed ones repainted.
    // Gives the milliseconds of the plan pass.
    double frame(const NormalizedPoint& point) {
        store().loupe().setDirectLoupeHover(point);
        const auto start = std::chrono::steady_clock::now();
        workspace().canvases().pass();
        const double pass = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        outlineOnly += workspace().canvases().outlineRepaints();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        return pass;
    }
};

// The screen lives to the end of the process; its folders go at exit.
Screen& screen() { return keptScreen<Screen>(); }

// Argument 1: tiles whose only change is the outline repaint just its old and
// new rectangles (the workspace's way); 0: every changed tile repaints whole.
void BM_DockedLoupeMoveFrame(benchmark::State& state) {
    Screen& s = screen();
    // The loupes come to rest at full size (their regions rendered) before the run.
    settle([&s] { return s.tilesDrawn() && s.loupesAtFullSize(); }, 60000);
    if (!s.tilesDrawn() || !s.loupesAtFullSize()) {
        state.SkipWithError("the page's photos were not drawn at full size");
        return;
    }
    const bool outline = state.range(0) != 0;
    s.workspace().canvases().setOutlineRepaint(outline);
    s.outlineOnly = 0;
    // A steady pointer path across the photos, about a point a frame in loupe pixels.
    double t = 0;
    double worst = 0, worstPass = 0;
    std::int64_t late = 0, frames = 0;
    std::vector<double> times;
    for (auto _ : state) {
        t += 0.002;
        const NormalizedPoint p{0.5 + 0.3 * std::sin(t), 0.5 + 0.2 * std::cos(0.7 * t)};
        const auto start = std::chrono::steady_clock::now();
        worstPass = std::max(worstPass, s.frame(p));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
        late += ms > 16.0;
        ++frames;
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = bench::percentile99(times);
    }
    state.counters["worst_pass_ms"] = worstPass;
    state.counters["worst_ms"] = worst;
    state.counters["over_16ms"] = static_cast<double>(late);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["canvases"] =
        static_cast<double>(s.workspace().grid()->tiles().size() + s.workspace().loupes()->cells().size());
    state.counters["mean_ms"] = times.empty() ? 0.0 : std::accumulate(times.begin(), times.end(), 0.0) /
                                                            static_cast<double>(times.size());
    state.counters["outline_only_per_frame"] =
        frames == 0 ? 0.0 : static_cast<double>(s.outlineOnly) / static_cast<double>(frames);
    s.workspace().canvases().setOutlineRepaint(true);
}
BENCHMARK(BM_DockedLoupeMoveFrame)->ArgName("outlineRepaint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_PageTurnUntilEveryTileIsDrawn(benchmark::State& state) {
    Screen& s = screen();
    std::int64_t page = 1;
    double worst = 0;
    for (auto _ : state) {
        page = page == 1 ? 2 : 1;
        const auto start = std::chrono::steady_clock::now();
        s.store().comparison().showComparisonPageNumber(page);
        if (!settle([&] { return s.tilesDrawn(); }, 60000)) {
            state.SkipWithError("the page's tiles were never drawn");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
        state.PauseTiming();
        // The loupes settle at full size before the next turn, as when a user looks at the page.
        settle([&] { return s.loupesAtFullSize(); }, 60000);
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_PageTurnUntilEveryTileIsDrawn)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

}  // namespace
}  // namespace selvarin::bench
