// The face and eye analysis of a generated wedding through the real
// application offscreen, beside culling it, in one process: the wedding
// opened and its previews prepared, 200 groups culled as a photographer
// culls them (a decision key on the page's first photo, then the next page,
// until its photos are drawn) with the resident memory's peak, then the
// analysis of every photo of the shoot started from the store as the sheet's
// button starts it (its sheet closed, every core), until it has saved its
// report: its wall and CPU time, the resident memory's peak while it runs
// (the kernel's high-water mark), at its end and after two idle seconds,
// beside the culling peak, with malloc's bytes (in use, free but kept,
// mapped one block each) and the pictures alive (on pages of their own) at
// the start, the sampled peak and the end. Then plain dlib on every core over
// the same files (PlainDlib.h: the same 3200-pixel previews, dlib's own
// detector and the 68 points of each face, its threads under the face analysis
// threads' idle policy), made before it is timed. Goals: the peak while
// analysing at most 1.25× the culling peak; after the analysis, what it held
// given back (the end and idle figures back near the culling end); the
// wedding in under 5 minutes, within 1.1× plain dlib's CPU time.
// The shoot as the culling benchmark keeps it: SELVARIN_CULLING_SHOOT names a
// folder kept between runs (made there when empty: SELVARIN_CULLING_SHOTS
// shots, 2,000, of SELVARIN_CULLING_FRAME, "6000x4000"). Runs alone in its
// process (the application is one a process): --benchmark_filter=Wedding.
#include "OffscreenReview.h"
#include "PlainDlib.h"
#include "ProcessFigures.h"
#include "SampleShoot.h"
#include "WeddingShoot.h"
#include "WindowWaits.h"
#include "app/SelvarinApp.h"
#include "faces/FaceEngine.h"
#include "faces/store/FaceReview.h"
#include "imaging/Image.h"
#include "imaging/ImageCache.h"
#include "platform/Folders.h"
#include "store/AppStore.h"
#include "store/images/ImageWork.h"
#include "support/TempFolder.h"
#include "ui/shell/MainWindow.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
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
#include <string>
#include <thread>
#include <vector>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// malloc's bytes and the pictures on pages of their own, at one moment.
struct MemoryNow {
    double resident = 0, heapInUse = 0, heapFreeKept = 0, heapMapped = 0, pictures = 0;
};
MemoryNow memoryNow() {
    constexpr double kMB = 1048576.0;
    const struct mallinfo2 info = mallinfo2();
    return {residentMegabytes(), static_cast<double>(info.uordblks) / kMB, static_cast<double>(info.fordblks) / kMB,
            static_cast<double>(info.hblkhd) / kMB, static_cast<double>(imaging::pixelpages::mappedBytes()) / kMB};
}

void report(benchmark::State& state, const std::string& when, const MemoryNow& m) {
    state.counters[when + "_rss_mb"] = m.resident;
    state.counters[when + "_heap_in_use_mb"] = m.heapInUse;
    state.counters[when + "_heap_free_kept_mb"] = m.heapFreeKept;
    state.counters[when + "_heap_mapped_mb"] = m.heapMapped;
    state.counters[when + "_pictures_mb"] = m.pictures;
}

// The event loop left alone for `milliseconds`.
void idle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct WeddingScreen {
    testing::TempFolder home;
    testing::TempFolder photos;
    fs::path shoot;
    int argc = 1;
    char name[16] = "selvarin";
    char* argv[2] = {name, nullptr};
    platform::Folders folders;
    app::SelvarinApp* application = nullptr;  // kept to the end of the process
    bool ready = false;

    WeddingScreen() : folders(platform::Folders::under(home.path())) {
        shoot = weddingShoot(photos.path());
        if (QCoreApplication::instance()) return;  // another benchmark's application runs in this process
        application = openForReview(argc, argv, folders, shoot);
        if (!store().core().project()) return;
        if (!settle([this] { return tilesDrawn(*application); }, 600000)) return;
        if (!settle([this] { return !store().images().comparisonPreparationMonitor().progress.running; }, 1200000))
            return;
        ready = true;
    }
    AppStore& store() { return application->store(); }
    void useSimpleInterface() {
        application->session().setSimpleInterface(true);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        application->window().activateWindow();
        application->window().setFocus();
        QApplication::processEvents();
    }
    // A decision key on the page's first photo that changes its decision, until its effect is painted.
    bool decide() {
        const auto& project = *store().core().project();
        const auto& selected = store().core().view().selectedAssetIDs;
        bool rejected = false;
        for (const AssetRecord& asset : project.assets)
            if (!selected.empty() && asset.id == selected.front()) rejected = asset.review == ReviewState::reject;
        const auto revision = project.revision;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &application->window();
        const Qt::Key code = rejected ? Qt::Key_P : Qt::Key_X;
        const QString text = rejected ? QStringLiteral("p") : QStringLiteral("x");
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
        if (!settle([&] { return store().core().project()->revision != revision; }, 60000)) return false;
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        application->window().repaint();
        return true;
    }
};

WeddingScreen& screen() { return keptScreen<WeddingScreen>(); }

void BM_WeddingFaceAnalysisBesideCulling(benchmark::State& state) {
    WeddingScreen& s = screen();
    if (!s.ready) {
        state.SkipWithError(s.application ? "the wedding's photos were never drawn" : "another application runs here");
        return;
    }
    s.useSimpleInterface();
    const int groupsToCull = weddingNumber("SELVARIN_CULLING_GROUPS", 200);
    const imaging::ImageCache& cache = s.store().images().imageCache();
    FaceReview& faces = s.store().faceReview();
    MemoryNow cullStart, cullEnd, analysisStart, analysisMost, analysisEnd, idleEnd;
    double cullPeak = 0, analysisPeak = 0, analysisWall = 0, analysisCpu = 0, plainWall = 0, plainCpu = 0;
    int culled = 0;
    std::size_t files = 0, analysed = 0, failed = 0, withFaces = 0, plainFaces = 0, analysisFaces = 0;
    bool completed = false;
    for (auto _ : state) {
        // Culling.
        const auto groups = s.store().navigation().filteredGroups();
        if (groups.empty()) {
            state.SkipWithError("the wedding has no groups to cull");
            return;
        }
        s.store().navigation().select(groups.front().id);
        settle([&] { return tilesDrawn(*s.application); }, 60000);
        cullStart = memoryNow();
        resetResidentPeak();
        for (culled = 0; culled < groupsToCull; ++culled) {
            if (!s.decide()) break;
            s.store().navigation().moveGroup(1);
            settle([&] { return tilesDrawn(*s.application); }, 60000);
        }
        cullPeak = std::max(residentPeakMegabytes(), residentMegabytes());
        cullEnd = memoryNow();
        std::fprintf(stderr, "wedding: %d groups culled, resident peak %.0f MB, end %.0f MB\n", culled, cullPeak,
                     cullEnd.resident);
        idle(2000);

        // The analysis of the whole wedding, its sheet closed.
        faces.openFaceReview();
        if (!settle([&] { return faces.state().report != nullptr; }, 60000)) {
            state.SkipWithError("the face review did not open");
            return;
        }
        analysisStart = memoryNow();
        analysisMost = analysisStart;
        resetResidentPeak();
        const double cpu = processCpuSeconds();
        const auto start = Clock::now();
        faces.analyzeAllFaces();
        faces.closeFaceReview();
        closeSheets(*s.application);
        auto sampled = Clock::now();
        settle([&] {
            if (secondsSince(sampled) >= 0.25) {
                sampled = Clock::now();
                const MemoryNow now = memoryNow();
                if (now.resident > analysisMost.resident) analysisMost = now;
            }
            return !faces.state().busy;
        }, 3600000);  // a hang guard
        analysisWall = secondsSince(start);
        analysisCpu = processCpuSeconds() - cpu;
        analysisPeak = std::max(residentPeakMegabytes(), analysisMost.resident);
        completed = faces.state().lastCompletedGeneration == faces.state().generation;
        analysisEnd = memoryNow();
        idle(2000);
        idleEnd = memoryNow();
        if (const auto& done = faces.state().report) {
            analysed = done->assets.size();
            for (const FaceAssetReview& photo : done->assets) {
                if (photo.failure) ++failed;
                if (!photo.faces.empty()) ++withFaces;
                analysisFaces += photo.faces.size();
            }
        }
        // Told as soon as they are known: the plain side after them needs memory of its own.
        std::fprintf(stderr,
                     "wedding: %zu photos analysed in %.0f s (CPU %.0f s), resident peak %.0f MB (%.2fx the culling "
                     "peak), end %.0f MB, after two idle seconds %.0f MB; heap in use %.0f, free but kept %.0f MB\n",
                     analysed, analysisWall, analysisCpu, analysisPeak, cullPeak > 0 ? analysisPeak / cullPeak : 0.0,
                     analysisEnd.resident, idleEnd.resident, idleEnd.heapInUse, idleEnd.heapFreeKept);

        // Plain dlib over the same files, on every core.
        std::vector<fs::path> paths;
        const fs::path root = s.shoot;
        for (const AssetRecord& asset : s.store().core().project()->assets)
            paths.push_back(root / asset.currentRelativePath);
        files = paths.size();
        PlainDlib plain(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())),
                        FaceEngine::kDefaultModel);
        const double plainCpuStart = processCpuSeconds();
        const auto plainStart = Clock::now();
        plainFaces = plain.analyseAll(paths, true);
        plainWall = secondsSince(plainStart);
        plainCpu = processCpuSeconds() - plainCpuStart;
        std::fprintf(stderr, "wedding: plain dlib over the %zu files in %.0f s (CPU %.0f s)\n", files, plainWall,
                     plainCpu);
    }
    const auto& limits = cache.limits();
    state.counters["budgets_mb"] = static_cast<double>(limits.fullCostLimit + limits.previewBudget) / 1048576.0;
    state.counters["groups_culled"] = culled;
    state.counters["culling_peak_mb"] = cullPeak;
    state.counters["analysis_peak_mb"] = analysisPeak;
    state.counters["peak_over_culling_peak"] = cullPeak > 0 ? analysisPeak / cullPeak : 0;
    report(state, "cull_start", cullStart);
    report(state, "cull_end", cullEnd);
    report(state, "analysis_start", analysisStart);
    report(state, "analysis_sampled_most", analysisMost);
    report(state, "analysis_end", analysisEnd);
    report(state, "after_idle", idleEnd);
    state.counters["files"] = static_cast<double>(files);
    state.counters["analysed"] = static_cast<double>(analysed);
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["photos_with_faces"] = static_cast<double>(withFaces);
    state.counters["analysis_faces"] = static_cast<double>(analysisFaces);
    state.counters["plain_faces"] = static_cast<double>(plainFaces);
    state.counters["analysis_wall_s"] = analysisWall;
    state.counters["analysis_cpu_s"] = analysisCpu;
    state.counters["plain_wall_s"] = plainWall;
    state.counters["plain_cpu_s"] = plainCpu;
    state.counters["cpu_over_plain"] = plainCpu > 0 ? analysisCpu / plainCpu : 0;
    state.counters["wall_over_plain"] = plainWall > 0 ? analysisWall / plainWall : 0;
    state.counters["completed"] = completed ? 1 : 0;
    if (culled < groupsToCull) state.SkipWithError("a key decided nothing before every group asked for was culled");
    else if (!completed) state.SkipWithError("the analysis did not complete");
}
BENCHMARK(BM_WeddingFaceAnalysisBesideCulling)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace selvarin::bench
