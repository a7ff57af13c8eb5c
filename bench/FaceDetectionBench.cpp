// Face mode's analysis of one 2400-pixel preview (the largest it is given):
// the detector and landmarks alone on one core, the same with one detector per
// core analysing at once, and a whole detect() of a 2400-pixel JPEG file
// (no-link open, decode, analysis). The picture is the shared portrait with
// one frontal face, enlarged into a 2400 × 1600 frame beside its own crop.
#include "BenchData.h"
#include "BenchSummary.h"

#include "faces/DlibFaceDetection.h"
#include "faces/FacePhotos.h"
#include "platform/PosixFileSystem.h"
#include "storage/PersistenceFakes.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace selvarin::bench {
namespace {

using Clock = std::chrono::steady_clock;

const imaging::Image& preview() {
    static const imaging::Image image = [] {
        const imaging::Image face = imaging::resizeImage(testing::astronaut(), 1600, 1600);
        return testing::sideBySide(face, imaging::cropImage(face, 0, 0, 800, 1600));
    }();
    return image;
}

struct Detectors {
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    platform::PosixFileSystem files;
    std::vector<std::unique_ptr<DlibFaceDetection>> all;
    DlibFaceDetection& at(std::size_t i) {
        while (all.size() <= i) all.push_back(std::make_unique<DlibFaceDetection>(DlibFaceDetection::Services{access, &files}));
        return *all[i];
    }
};
Detectors& detectors() {
    static Detectors made;
    return made;
}

void BM_FaceAnalysisOneCore(benchmark::State& state) {
    DlibFaceDetection& detection = detectors().at(0);
    if (!dataReady(state, [&] { detection.analyse(preview()); })) return;  // loads the model
    std::size_t faces = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        faces = detection.analyse(preview()).size();
        recordTime("face analysis, one core", std::chrono::duration<double>(Clock::now() - start).count(), 1);
    }
    state.counters["faces"] = static_cast<double>(faces);
    state.SetItemsProcessed(state.iterations());
}

// One detector per core, each analysing the preview at the same time; the
// figure is the wall time per preview of the whole batch.
void BM_FaceAnalysisAllCores(benchmark::State& state) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (!dataReady(state, [&] {
            for (unsigned i = 0; i < cores; ++i) detectors().at(i).analyse(preview());
        }))
        return;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<std::thread> workers;
        for (unsigned i = 0; i < cores; ++i)
            workers.emplace_back([i] { benchmark::DoNotOptimize(detectors().at(i).analyse(preview()).size()); });
        for (auto& worker : workers) worker.join();
        recordTime("face analysis, all cores", std::chrono::duration<double>(Clock::now() - start).count(),
                   static_cast<long>(cores));
    }
    state.counters["cores"] = cores;
    state.SetItemsProcessed(state.iterations() * cores);
}

// The file is touched before each run, so the cache never answers.
void BM_FaceDetectFileOneCore(benchmark::State& state) {
    static testing::TempFolder folder;
    const auto file = folder.path() / "portrait.jpg";
    if (!dataReady(state, [&] { testing::writePhoto(file, preview()); })) return;
    detectors().access->addRoot(folder.path());
    DlibFaceDetection& detection = detectors().at(0);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
        state.ResumeTiming();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(detection.detect(file).size());
        recordTime("face detect of a 2400-px JPEG, one core",
                   std::chrono::duration<double>(Clock::now() - start).count(), 1);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FaceAnalysisOneCore)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceAnalysisAllCores)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceDetectFileOneCore)->Iterations(10)->Unit(benchmark::kMillisecond);

const bool summary = [] {
    addSummary([] {
        const auto names = {"face analysis, one core", "face analysis, all cores",
                            "face detect of a 2400-px JPEG, one core"};
        if (std::none_of(names.begin(), names.end(), [](const char* name) { return secondsPerItem(name) >= 0; }))
            return;
        std::printf("\nface analysis of one 2400 x 1600 preview:\n");
        for (const char* name : names) {
            const double seconds = secondsPerItem(name);
            if (seconds >= 0) std::printf("  %-42s %8.1f ms per preview\n", name, seconds * 1000);
        }
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
