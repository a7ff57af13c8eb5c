// What the benchmarks over the real window offscreen wait for: the event loop
// run until a condition holds, the sheets a start presents closed, and every
// tile of the page drawn with its photo; and what the main thread spends
// meanwhile (its CPU and its longest stretch between two waits for events).
// Main thread only.
#pragma once

#include "Spread.h"
#include "app/SelvarinApp.h"
#include "imaging/ImageCache.h"
#include "store/AppStore.h"
#include "ui/shell/MainWindow.h"
#include "ui/canvas/PhotoCanvasWidget.h"
#include "ui/comparison/PhotoGridView.h"
#include "ui/comparison/PhotoTileWidget.h"
#include "ui/shell/RootView.h"
#include "ui/comparison/WorkspaceView.h"
#include "workspace/canvas/SharedImageResource.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::bench {

// Runs the event loop until `done` answers true; false when `milliseconds` passed first.
inline bool settle(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop, sleeping while it has nothing to do (unlike settle(),
// which polls), until `done` answers true, looking every 2 ms; false when
// `milliseconds` passed first. The main thread's time then is its own work.
inline bool settleWaiting(const std::function<bool()>& done, int milliseconds) {
    if (done()) return true;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    bool met = false;
    QTimer look;
    look.setInterval(2);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) {
            met = true;
            loop.quit();
        } else if (timer.elapsed() > milliseconds) {
            loop.quit();
        }
    });
    look.start();
    loop.exec();
    return met;
}

// The CPU time of the calling thread, in milliseconds.
inline double threadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The main thread's busy stretches from start(): each from a wake-up (or the
// start) to the next time the event loop blocks for lack of events. The
// longest one is the longest the window went without answering.
class MainThreadStretches {
public:
    MainThreadStretches() {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        awake_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (!busy_) since_ = std::chrono::steady_clock::now();
            busy_ = true;
        });
        block_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { close(); });
    }
    ~MainThreadStretches() {
        QObject::disconnect(awake_);
        QObject::disconnect(block_);
    }
    MainThreadStretches(const MainThreadStretches&) = delete;
    MainThreadStretches& operator=(const MainThreadStretches&) = delete;

    // The thread is busy from now (a key sent by the caller).
    void start() {
        longest_ = 0;
        busy_ = true;
        since_ = std::chrono::steady_clock::now();
    }
    // Ends a stretch still open (the caller stopped waiting) and gives the longest, in milliseconds.
    double longestMilliseconds() {
        close();
        return longest_;
    }

private:
    void close() {
        if (!busy_) return;
        busy_ = false;
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                                since_).count());
    }
    QMetaObject::Connection awake_;
    QMetaObject::Connection block_;
    bool busy_ = false;
    std::chrono::steady_clock::time_point since_;
    double longest_ = 0;
};

// Dismisses the sheets the window presents at a start (the first-launch ones among them).
inline void closeSheets(app::SelvarinApp& application) {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        if (QDialog* sheet = application.window().root().presentedSheet()) sheet->reject();
    }
}

// Every tile on screen is one of the page now presented, has painted itself
// since it took that photo and passes `drawn` (its canvas and the plan it drew).
inline bool everyTileOfThePage(app::SelvarinApp& application,
                               const std::function<bool(const ui::PhotoCanvasWidget&, const CanvasDrawPlan&)>& drawn) {
    const auto& tiles = application.window().root().workspace()->grid()->tiles();
    const auto& presentation = application.store().core().presentation().presentation;
    if (tiles.empty() || tiles.size() != presentation.slots.size()) return false;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const ui::PhotoCanvasWidget* canvas = tiles[i]->canvas();
        if (canvas->slot() != presentation.slots[i] || canvas->view().generation != presentation.generation ||
            !canvas->drawnPlan() || !drawn(*canvas, *canvas->drawnPlan()))
            return false;
    }
    return true;
}

// The tiles show the page (with their pictures or without).
inline bool tilesShowPage(app::SelvarinApp& application) {
    return everyTileOfThePage(application, [](const ui::PhotoCanvasWidget&, const CanvasDrawPlan&) { return true; });
}

// Every tile of the page has drawn its photo.
inline bool tilesDrawn(app::SelvarinApp& application) {
    return everyTileOfThePage(application, [](const ui::PhotoCanvasWidget&, const CanvasDrawPlan& plan) {
        return plan.image != CanvasImage::none;
    });
}

// Every tile of the page has drawn a picture and has its photo's own display
// preview now (not a smaller one standing in while it is decoded).
inline bool tilesDrawnFinal(app::SelvarinApp& application) {
    return everyTileOfThePage(application, [](const ui::PhotoCanvasWidget& canvas, const CanvasDrawPlan& plan) {
        const auto& resource = canvas.view().resource;
        return plan.image != CanvasImage::none && resource && !resource->previewIsStandIn();
    });
}

// Runs the event loop until no preview decode of `cache` started for half a
// second: the prefetch has nothing left to decode. Gives up after two minutes.
inline void restUntilPrefetched(const imaging::ImageCache& cache) {
    std::int64_t decodes = -1;
    QElapsedTimer quiet;
    quiet.start();
    settle([&] {
        const std::int64_t now = cache.previewDecodeCount();
        if (now != decodes) {
            decodes = now;
            quiet.restart();
        }
        return quiet.elapsed() > 500;
    }, 120000);
}

// What one page move cost, from the key on.
struct PageMoveTimes {
    double mainThreadMs = 0;     // the main thread's CPU until the new page's tiles have painted
    double shownMs = 0;          // the wall time until then
    double picturesMs = 0;       // the wall time until every tile has drawn a picture of its photo
    double finalMs = 0;          // the wall time until every tile has its own display preview (no stand-in)
    double longestStretchMs = 0; // the longest the main thread went without waiting for events, until then
};

// Sends the move with `key` and waits, sleeping, until `moved` (the store is
// on another page) and the tiles show it, then until they draw their
// pictures. None when either did not come within a minute.
inline std::optional<PageMoveTimes> timePageMove(app::SelvarinApp& application, const std::function<void()>& key,
                                                 const std::function<bool()>& moved) {
    MainThreadStretches stretches;
    PageMoveTimes times;
    const double cpu = threadCpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&start] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    stretches.start();
    key();
    if (!settleWaiting([&] { return moved() && tilesShowPage(application); }, 60000)) return std::nullopt;
    times.mainThreadMs = threadCpuMilliseconds() - cpu;
    times.shownMs = since();
    if (!settleWaiting([&] { return moved() && tilesDrawn(application); }, 60000)) return std::nullopt;
    times.picturesMs = since();
    if (!settleWaiting([&] { return moved() && tilesDrawnFinal(application); }, 60000)) return std::nullopt;
    times.finalMs = since();
    times.longestStretchMs = stretches.longestMilliseconds();
    return times;
}

// Reports the median and the 99th percentile of each of the moves' figures.
template <class State>
void reportPageMoves(State& state, const std::vector<PageMoveTimes>& moves) {
    if (moves.empty()) return;
    const auto spread = [&](const char* name, double PageMoveTimes::*field) {
        std::vector<double> values;
        for (const PageMoveTimes& move : moves) values.push_back(move.*field);
        std::sort(values.begin(), values.end());
        state.counters[std::string(name) + "_median"] = values[values.size() / 2];
        state.counters[std::string(name) + "_p99"] = percentile99(values);
    };
    spread("main_thread_ms", &PageMoveTimes::mainThreadMs);
    spread("shown_ms", &PageMoveTimes::shownMs);
    spread("pictures_ms", &PageMoveTimes::picturesMs);
    spread("final_ms", &PageMoveTimes::finalMs);
    spread("longest_stretch_ms", &PageMoveTimes::longestStretchMs);
}

}  // namespace selvarin::bench
