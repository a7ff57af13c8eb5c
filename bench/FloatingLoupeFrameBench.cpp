// The floating-loupe arrangement as the user sees it, through the real
// application offscreen over a group of twelve 24-megapixel photos side by
// side: the frame of a live move of the lens formation (the pointer dragging
// the first lens's move handle, the live placement written to the store, and
// the repaint of the page: twelve photos and twelve lenses drawn with
// QPainter from images already decoded). Nothing decodes during the move: the
// run checks that every lens still holds its full image at the end. Goal:
// every frame inside 16 ms.
#include "OffscreenReview.h"
#include "Spread.h"
#include "WindowWaits.h"
#include "app/SelvarinApp.h"

#include "platform/Folders.h"
#include "store/AppStore.h"
#include "store/display/DisplaySettings.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/RootView.h"
#include "ui/loupe/FloatingComparisonView.h"
#include "ui/loupe/FloatingLensCanvas.h"
#include "ui/loupe/FloatingLoupeOverlay.h"
#include "ui/canvas/ImageDrawing.h"
#include "workspace/comparison/WorkspaceToolbarModel.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <vector>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 12;

// Twelve 24-megapixel frames of one burst, written once.
fs::path group(const fs::path& parent) {
    const fs::path folder = parent / "group24";
    fs::create_directories(folder);
    writeInParallel(kPhotos, [&folder](int i) {
        fixtures::PhotoFixtureOptions options;
        options.width = 6000;
        options.height = 4000;
        options.pattern = fixtures::FixturePattern::photographic;
        options.seed = 17;
        options.frame = i;
        options.dateTimeOriginal = "2024:06:15 10:00:00";
        char subsec[16];
        std::snprintf(subsec, sizeof subsec, "%03d", i * 50);
        options.subSecTimeOriginal = subsec;
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", 4000 + i);
        fixtures::writeJpegFixture(folder / name, options);
    });
    return folder;
}

struct FloatingScreen {
    testing::TempFolder home;
    testing::TempFolder photos;
    fs::path shoot;
    int argc = 1;
    char name[16] = "selvarin";
    char* argv[2] = {name, nullptr};
    platform::Folders folders;
    app::SelvarinApp* application = nullptr;  // kept to the end of the process

    FloatingScreen() : folders(platform::Folders::under(home.path())) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        shoot = group(photos.path());
        application = new app::SelvarinApp(argc, argv, folders);
        application->session().setSimpleInterface(false);
        application->window().resize(1680, 1050);
        application->window().show();
        closeSheets(*application);
        store().opening().openChosenFolder(shoot);
        settle([this] { return store().core().project().has_value()
                       && !store().core().openRequest().isOpeningProject; }, 120000);
        closeSheets(*application);
        if (store().opening().state().showingStartBoard) store().opening().setShowingStartBoard(false);
        store().viewEdits().updateWorkflow(
            [](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; });
        // Every photo of the group side by side.
        std::vector<platform::Uuid> all;
        if (store().core().project())
            for (const auto& a : store().core().project()->assets) all.push_back(a.id);
        store().core().setSelectedAssetIDs(all);
        settle([this] { return drawnAtFullSize(); }, 90000);
    }
    AppStore& store() { return application->store(); }
    ui::FloatingComparisonView& page() { return *application->window().root().floatingComparison(); }
    // Every tile shows its photo and its lens holds the full image.
    bool drawnAtFullSize() {
        if (!page().isVisible() || page().tiles().size() != static_cast<std::size_t>(kPhotos)) return false;
        for (std::size_t i = 0; i < page().tiles().size(); ++i) {
            const ui::FloatingLensCanvas* canvas = page().canvas(i);
            if (!canvas->lens().photoPlan().image || !canvas->hasFull() || canvas->lensImage().isNull()) return false;
        }
        return true;
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        ui::FloatingLoupeOverlay* overlay = page().overlay();
        QMouseEvent event(type, at, overlay->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(overlay, &event);
    }
    // The first lens's move handle, in the overlay's points.
    std::optional<QPointF> handle() {
        const ui::FloatingLensCanvas* canvas = page().canvas(0);
        const auto plan = canvas->lens().lensPlan();
        if (!plan) return std::nullopt;
        return ui::flipped(plan->moveHandle, canvas->height()).translated(canvas->frameInOverlay().topLeft()).center();
    }
};

// The screen lives to the end of the process; its folders go at exit.
FloatingScreen& floatingScreen() { return keptScreen<FloatingScreen>(); }

void BM_FloatingLoupeMoveFrame(benchmark::State& state) {
    FloatingScreen& s = floatingScreen();
    if (!s.drawnAtFullSize()) {
        std::size_t photos = 0, full = 0;
        for (std::size_t i = 0; i < s.page().tiles().size(); ++i) {
            photos += s.page().canvas(i)->lens().photoPlan().image.has_value();
            full += s.page().canvas(i)->hasFull();
        }
        std::fprintf(stderr, "floating page %s, %zu tiles, %zu photos drawn, %zu full images\n",
                     s.page().isVisible() ? "shown" : "hidden", s.page().tiles().size(), photos, full);
        state.SkipWithError("the twelve photos and lenses were not drawn at full size");
        return;
    }
    // Each repetition starts from the default placement: the drag's loop ends
    // down and to the right of where it began, and repeated runs would push the
    // formation into the window's corner, where it cannot move.
    s.store().display().commitLoupePlacement(WorkspaceToolbarModel::kDefaultPlacement);
    settle([&s] { return s.drawnAtFullSize(); }, 10000);
    const std::optional<QPointF> grip = s.handle();
    if (!grip) {
        state.SkipWithError("no lens to drag");
        return;
    }
    const NormalizedPoint before = s.store().core().displaySettings().loupePlacement;
    s.mouse(QEvent::MouseButtonPress, *grip, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    const std::size_t picturesBefore = s.page().overlay()->picturesDrawn();
    // A steady drag in a loop around the grip, a few points a frame.
    double t = 0;
    double worst = 0, handling = 0;
    std::int64_t late = 0, frames = 0;
    std::vector<double> times;
    QPointF at = *grip;
    for (auto _ : state) {
        t += 0.02;
        at = *grip + QPointF(-160 * std::sin(t), 90 * (1 - std::cos(0.7 * t)));
        const auto start = std::chrono::steady_clock::now();
        s.mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        handling += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
        late += ms > 16.0;
        ++frames;
        times.push_back(ms);
    }
    // Lens pictures drawn anew during the move (a moving formation copies the ones it has).
    state.counters["lens_pictures_drawn"] =
        static_cast<double>(s.page().overlay()->picturesDrawn() - picturesBefore);
    s.mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    if (s.store().core().displaySettings().loupePlacement == before)
        state.SkipWithError("the drag did not move the formation");
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = bench::percentile99(times);
    }
    state.counters["worst_ms"] = worst;
    // The pointer's handling (lens gesture, live placement, overlay layout) apart from the repaint.
    state.counters["handling_mean_ms"] = frames == 0 ? 0.0 : handling / static_cast<double>(frames);
    state.counters["over_16ms"] = static_cast<double>(late);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["lenses"] = static_cast<double>(s.page().tiles().size());
    state.counters["mean_ms"] = times.empty() ? 0.0 : std::accumulate(times.begin(), times.end(), 0.0) /
                                                            static_cast<double>(times.size());
    // Every lens still draws the full image it had: nothing was decoded again for the move.
    state.counters["lenses_at_full_size"] = s.drawnAtFullSize() ? static_cast<double>(kPhotos) : 0.0;
}
BENCHMARK(BM_FloatingLoupeMoveFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
}  // namespace selvarin::bench
