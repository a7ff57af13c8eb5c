// The inspection page as the user moves through it, through the real
// application offscreen over single shots of 24 megapixels with the store's
// prefetch on: from the page key (Ctrl+→ or Ctrl+←, sent to the window and
// routed as the user's key is) until every tile of the new page has drawn
// its photo. Before each move the screen rests until the prefetch has no
// decode left to start, so the next page was prefetched; the counter
// `decodes_in_move` says how many previews were still decoded inside the
// timed move (0 when the prefetch had them all). Goal: inside 100 ms from the
// key when the next page was prefetched.
// Measured on the shared 15-core machine under load (load average 19-20),
// pages of eight tiles: median 84.8 ms, worst 118.5 ms (p99 of 12 moves),
// no preview decoded inside a move; an earlier run: median 85.7 ms, worst
// 196 ms, with one preview still decoded inside one move.
#include "OffscreenReview.h"
#include "Spread.h"
#include "WindowWaits.h"
#include "app/SelvarinApp.h"

#include "platform/Folders.h"
#include "store/AppStore.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"
#include "ui/shell/MainWindow.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/shell/RootView.h"
#include "ui/comparison/WorkspaceView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kShots = 24;  // three pages of eight
constexpr std::int64_t kPageSize = 8;

// 24-megapixel frames a minute apart, each a single shot, written once.
fs::path singles(const fs::path& parent) {
    const fs::path folder = parent / "singles24";
    fs::create_directories(folder);
    writeInParallel(kShots, [&folder](int i) {
        fixtures::PhotoFixtureOptions options;
        options.width = 6000;
        options.height = 4000;
        options.pattern = fixtures::FixturePattern::photographic;
        options.seed = 17 + i;
        char time[32];
        std::snprintf(time, sizeof time, "2024:06:15 10:%02d:00", i);
        options.dateTimeOriginal = time;
        options.subSecTimeOriginal = "000";
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", 4000 + i);
        fixtures::writeJpegFixture(folder / name, options);
    });
    return folder;
}

struct Screen {
    testing::TempFolder home;
    testing::TempFolder photos;
    int argc = 1;
    char name[16] = "selvarin";
    char* argv[2] = {name, nullptr};
    platform::Folders folders;
    app::SelvarinApp* application = nullptr;  // kept to the end of the process

    Screen() : folders(platform::Folders::under(home.path())) {
        application = openForReview(argc, argv, folders, singles(photos.path()));
        store().inspection().startInspection(true, std::nullopt);
        store().inspection().resizeInspectionBatch(kPageSize);
        settle([this] { return tilesDrawn(*application); }, 120000);
    }
    AppStore& store() { return application->store(); }
    ui::WorkspaceView& workspace() { return *application->window().root().workspace(); }
    // The prefetch has nothing left to decode: no preview decode started for half a second.
    void restUntilPrefetched() {
        std::int64_t decodes = -1;
        QElapsedTimer quiet;
        quiet.start();
        settle([&] {
            const std::int64_t now = store().images().imageCache().previewDecodeCount();
            if (now != decodes) {
                decodes = now;
                quiet.restart();
            }
            return quiet.elapsed() > 500;
        }, 120000);
    }
    void pageKey(bool forward) {
        QWidget* to = workspace().grid()->tiles().front()->canvas();
        const int key = forward ? Qt::Key_Right : Qt::Key_Left;
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::sendEvent(to, &release);
    }
};

Screen& screen() {
    static Screen* s = new Screen();
    return *s;
}

void BM_InspectionPageMoveUntilEveryTileIsDrawn(benchmark::State& state) {
    Screen& s = screen();
    if (!s.store().inspection().inspecting() || !tilesDrawn(*s.application)) {
        state.SkipWithError("the inspection page was never drawn");
        return;
    }
    std::vector<double> times;
    std::int64_t decodesInMoves = 0;
    bool forward = true;
    for (auto _ : state) {
        state.PauseTiming();
        s.restUntilPrefetched();
        const auto before = s.store().inspection().inspectionBatch()->id;
        const auto session = *s.store().core().workflow().inspectionSession;
        const std::int64_t index = batchIndex(session, before);
        if (forward && index + 1 >= static_cast<std::int64_t>(session.batches.size())) forward = false;
        if (!forward && index == 0) forward = true;
        const std::int64_t decodes = s.store().images().imageCache().previewDecodeCount();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        s.pageKey(forward);
        if (!settle([&] { return s.store().inspection().inspectionBatch()->id != before && tilesDrawn(*s.application); },
                    60000)) {
            state.SkipWithError("the new page's tiles were never drawn");
            return;
        }
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        decodesInMoves += s.store().images().imageCache().previewDecodeCount() - decodes;
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["p99_ms"] = percentile99(times);
    state.counters["tiles"] = static_cast<double>(s.workspace().grid()->tiles().size());
    state.counters["decodes_in_move"] = static_cast<double>(decodesInMoves);
}
BENCHMARK(BM_InspectionPageMoveUntilEveryTileIsDrawn)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();

}  // namespace
}  // namespace selvarin::bench
