// The inspection page as the user moves through it, through the real
// application offscreen over single shots (24 of 24 megapixels; 2,000 and
// 10,000 of 1200 × 800, a wedding's count and ten thousand photos, with the
// session's batch sidebar drawn beside the page) with the store's prefetch on: from the page key (Ctrl+→ or Ctrl+←, sent to the window and
// routed as the user's key is) until every tile of the new page has drawn
// its photo. Before each move the screen rests until the prefetch has no
// decode left to start, so the next page was prefetched; the counter
// `decodes_in_move` says how many previews were still decoded inside the
// timed move (0 when the prefetch had them all). Goal: inside 100 ms from the
// key when the next page was prefetched. Beside it, as the culling page move
// reports them: the main thread's CPU until the new page's tiles have painted
// (goal 16 ms), the wall time until then and until every tile has a picture,
// and the longest the main thread went without waiting for events.
// Measured with the main thread's figures, the binary before and after the
// change run one after the other (load average 11-26, a build and other
// benchmarks beside): at 2,000 shots the main thread's CPU per move, median,
// 90.0 ms before, 78.5 ms after (the tiles drawn 148 ms and 193 ms after the
// key, the load doubled meanwhile); at 10,000, 162 ms before, 103 ms after.
// The main thread decodes nothing in a move (the decodes_in_move are the
// new page's face detection, off the main thread); the rest is the widgets
// of the page made and laid out again (tile rows, decision strips, text
// layout, style sheet rules) and the first drawing of each new preview. Then,
// the binary before and after the page's tiles were kept across a move (a
// tile of a photo that left takes a new one), the tiles' pictures scaled
// smoothly on a worker (drawn sampled meanwhile), the photos found through
// the catalog's index, the re-check note read from the photo as last seen
// and the loupe bar made again only when what it shows changed, run side by
// side (load average about 40, a test suite beside): the main thread's CPU
// per move, median, at 2,000 shots 78.3 ms before, 32.5 ms after (tiles
// drawn 208 and 81 ms after the key); at 10,000, 103 ms before, 50.8 ms
// after (251 and 150 ms). Still above the frame: the batch sidebar's rows
// and thumbnails, the simple selection bar's page status (the project's
// files indexed three times per refresh), the key filter's menus, and each tile's
// resource looked up through the folder's path. Then, the binary before and
// after the folder's answer kept per file, the sidebar's old and new current
// rows changed in place (the list moved only for a current row out of view)
// and its catalog kept across a page move, run side by side (load average
// 25-45 at 2,000, 37-13 at 10,000, a test suite beside): the main thread's
// CPU per move, median, at 2,000 shots 26.5 ms before, 24.4 ms after; at
// 10,000, 29.5 ms before, 27.3 ms after. Still above the frame (a profile of
// the new binary at 2,000): the drawing of the page (about a third: the new
// previews, the sidebar), the sidebar model's rows of every page made again as
// text at each refresh (about a tenth), the tiles given their new photos and
// the store's page move itself. Then, the binary before and after the
// store's shown photos and presented slots found through the files' index
// kept across decisions (a pass over every file of the project at each ask
// before), one after the other (load average 8-11 before, 9-6 after): the
// main thread's CPU per move, median, at 2,000 shots 20.8 ms before, 15.7 ms
// after (tiles shown 38.6 and 19.3 ms after the key); at 10,000, 20.5 ms
// before, 16.4 ms after (23.5 and 19.7 ms; p99 28.5 and 24.4 ms). One shoot
// per process: run each size
// with its own filter (--benchmark_filter=InspectionPageMove.*/2000).
// Measured on the shared 15-core machine under load (load average 19-20),
// pages of eight tiles: median 84.8 ms, worst 118.5 ms (p99 of 12 moves),
// no preview decoded inside a move; an earlier run: median 85.7 ms, worst
// 196 ms, with one preview still decoded inside one move. At 2,000 shots
// (load average 20-23): median 880 ms, worst 1.46 s with the sidebar's rows
// all made again at each change; 280 ms, worst 356 ms once only the changed
// rows are; in both about nine previews were still decoded inside each move
// (decodes_in_move 102 and 107 over 12 moves): the rest is the decoding.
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
#include <string>
#include <vector>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kPageSize = 8;

// The shoots: 24 frames of 24 megapixels (three pages of eight), and a
// wedding's 2,000 and 10,000 photos' worth of single shots at 1200 × 800 (the
// size keeps the writing of the shoot to minutes; the page's previews are
// decoded from the same files either way).
struct ShootSize {
    int shots;
    int width;
    int height;
};
ShootSize sizeOf(int shots) { return shots <= 24 ? ShootSize{shots, 6000, 4000} : ShootSize{shots, 1200, 800}; }

// Frames a minute apart, each a single shot, written once.
fs::path singles(const fs::path& parent, const ShootSize& size) {
    const fs::path folder = parent / ("singles" + std::to_string(size.shots));
    fs::create_directories(folder);
    writeInParallel(size.shots, [&folder, &size](int i) {
        fixtures::PhotoFixtureOptions options;
        options.width = size.width;
        options.height = size.height;
        options.pattern = fixtures::FixturePattern::photographic;
        options.seed = 17 + i;
        char time[32];
        std::snprintf(time, sizeof time, "2024:06:%02d %02d:%02d:00", 1 + i / 1440, (i / 60) % 24, i % 60);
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

    explicit Screen(int shots) : folders(platform::Folders::under(home.path())) {
        application = openForReview(argc, argv, folders, singles(photos.path(), sizeOf(shots)));
        store().inspection().startInspection(true, std::nullopt);
        store().inspection().resizeInspectionBatch(kPageSize);
        settle([this] { return tilesDrawn(*application); }, 600000);
    }
    AppStore& store() { return application->store(); }
    ui::WorkspaceView& workspace() { return *application->window().root().workspace(); }
    // The prefetch has nothing left to decode: no preview decode started for half a second.
    void restUntilPrefetched() { bench::restUntilPrefetched(store().images().imageCache()); }
    void pageKey(bool forward) {
        QWidget* to = workspace().grid()->tiles().front()->canvas();
        const int key = forward ? Qt::Key_Right : Qt::Key_Left;
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::sendEvent(to, &release);
    }
};

// One application per process: the first size asked for; none for another.
Screen* screen(int shots) {
    static int made = 0;
    static Screen* s = nullptr;
    if (!s) {
        made = shots;
        s = new Screen(shots);
        // The screen lives to the end of the process; its folders (the shoot among them) go at exit.
        removeAtExit({s->home.path(), s->photos.path()});
    }
    return made == shots ? s : nullptr;
}

void BM_InspectionPageMoveUntilEveryTileIsDrawn(benchmark::State& state) {
    Screen* made = screen(static_cast<int>(state.range(0)));
    if (!made) {
        state.SkipWithError("one shoot per process: filter by /24, /2000 or /10000");
        return;
    }
    Screen& s = *made;
    if (!s.store().inspection().inspecting() || !tilesDrawn(*s.application)) {
        state.SkipWithError("the inspection page was never drawn");
        return;
    }
    std::vector<double> times;
    std::vector<PageMoveTimes> moves;
    std::int64_t decodesInMoves = 0;
    bool forward = true;
    for (auto _ : state) {
        state.PauseTiming();
        s.restUntilPrefetched();
        const auto before = s.store().inspection().inspectionBatch()->id;
        const InspectionSession session = *s.store().core().workflow().inspectionSession;
        const std::int64_t index = batchIndex(session, before);
        if (forward && index + 1 >= static_cast<std::int64_t>(session.batches.size())) forward = false;
        if (!forward && index == 0) forward = true;
        const std::int64_t decodes = s.store().images().imageCache().previewDecodeCount();
        state.ResumeTiming();
        const auto move = timePageMove(
            *s.application, [&s, forward] { s.pageKey(forward); },
            [&s, &before] { return s.store().inspection().inspectionBatch()->id != before; });
        if (!move) {
            state.SkipWithError("the new page's tiles were never drawn");
            return;
        }
        moves.push_back(*move);
        times.push_back(move->picturesMs);
        state.PauseTiming();
        decodesInMoves += s.store().images().imageCache().previewDecodeCount() - decodes;
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["p99_ms"] = percentile99(times);
    reportPageMoves(state, moves);
    state.counters["tiles"] = static_cast<double>(s.workspace().grid()->tiles().size());
    state.counters["decodes_in_move"] = static_cast<double>(decodesInMoves);
}
BENCHMARK(BM_InspectionPageMoveUntilEveryTileIsDrawn)
    ->Arg(24)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12)
    ->UseRealTime();

}  // namespace
}  // namespace selvarin::bench
