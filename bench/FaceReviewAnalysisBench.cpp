// The face review's analysis of photo files: one 24-megapixel portrait
// (6000 × 4000 JPEG, decoded to its 3200-pixel preview, faces found,
// measured and checked), a page of 8 such photos on 8 workers at once (one
// detector each), and every core analysing for the figure of a 2,000-photo
// wedding, beside a plain dlib detection of the same previews (decode, grey
// copy and the HOG detector alone). Also the memory the loaded shape model
// takes. The goal: a 2,000-photo wedding analysed in under 10 minutes on this
// machine's cores. The previews come from the image cache's own decoder
// (imaging::decodePreview) without its memory cache, so every photo is
// decoded.
#include "BenchSummary.h"

#include "faces/DlibFaceModel.h"
#include "faces/FaceEngine.h"
#include "faces/FacePhotos.h"
#include "faces/FaceReviewAnalysis.h"
#include "imaging/JpegCodec.h"
#include "imaging/PreviewDecoder.h"
#include "model/AssetRecord.h"
#include "storage/PersistenceFakes.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

namespace selvarin::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPage = 8;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// 24 photo files of the portrait enlarged into a 6000 × 4000 frame (the same
// bytes under other names, so that nothing is answered from a cache).
struct Shoot {
    testing::TempFolder folder;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    std::vector<AssetRecord> photos;

    Shoot() {
        access->addRoot(folder.path());
        const imaging::Image face = imaging::resizeImage(testing::astronaut(), 4000, 4000);
        const imaging::Image frame = testing::sideBySide(face, imaging::cropImage(face, 0, 0, 2000, 4000));
        const auto bytes = imaging::JpegCodec::encode(frame, 0.9);
        for (int i = 0; i < 24; ++i) {
            const std::string name = "DSC" + std::to_string(10000 + i) + ".JPG";
            fixtures::writeFileBytes(folder.path() / name, bytes);
            AssetRecord asset;
            asset.id = platform::Uuid::random();
            asset.currentRelativePath = name;
            photos.push_back(asset);
        }
    }
};

Shoot& shoot() {
    static Shoot made;
    return made;
}

std::shared_ptr<const imaging::Image> decoded(const std::filesystem::path& file, int maxPixel) {
    return std::make_shared<const imaging::Image>(imaging::decodePreview(file, maxPixel).image);
}

FaceReviewAnalysis& analysis() {
    static FaceReviewAnalysis made({shoot().access, decoded, FaceEngine::shared()});
    return made;
}

// The plain detections' detectors, one per worker, made before any is timed.
DlibFaceDetector& plainDetector(int worker) {
    static std::vector<std::unique_ptr<DlibFaceDetector>> made = [] {
        std::vector<std::unique_ptr<DlibFaceDetector>> all;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            all.push_back(std::make_unique<DlibFaceDetector>());
        return all;
    }();
    return *made.at(static_cast<std::size_t>(worker));
}

// Analyses `count` photos of the shoot on `workers` threads at once; the wall time.
double analyseAtOnce(int workers, int count, bool plain) {
    if (plain) plainDetector(0);
    std::atomic<int> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            DlibFaceDetector& detector = plainDetector(plain ? w : 0);
            for (int i; (i = next.fetch_add(1)) < count;) {
                const AssetRecord& photo = shoot().photos[static_cast<std::size_t>(i) % shoot().photos.size()];
                if (plain) {
                    const auto preview = decoded(shoot().folder.path() / photo.currentRelativePath, 3200);
                    const DlibGreyPicture grey(*preview, false);
                    benchmark::DoNotOptimize(detector.detect(grey, 0.5).size());
                } else {
                    benchmark::DoNotOptimize(analysis().analyze(photo, shoot().folder.path()).faces.size());
                }
            }
        });
    for (auto& t : threads) t.join();
    return seconds(start);
}

void BM_FaceReviewAnalysisOf24MegapixelPortrait(benchmark::State& state) {
    analysis().analyze(shoot().photos[0], shoot().folder.path());  // loads the model
    std::size_t faces = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        faces = analysis().analyze(shoot().photos[0], shoot().folder.path()).faces.size();
        recordTime("analysis of one 24-MP portrait", seconds(start), 1);
    }
    state.counters["faces"] = static_cast<double>(faces);
}

void BM_PlainDlibDetectionOf24MegapixelPortrait(benchmark::State& state) {
    for (auto _ : state) recordTime("plain dlib detection of the same", analyseAtOnce(1, 1, true), 1);
}

void BM_FaceReviewAnalysisOfAPageOf8(benchmark::State& state) {
    analysis().analyze(shoot().photos[0], shoot().folder.path());
    for (auto _ : state) recordTime("a page of 8 on 8 workers", analyseAtOnce(kPage, kPage, false), kPage);
}

// Every core analysing: photos per second for the wedding's figure.
void BM_FaceReviewAnalysisOnEveryCore(benchmark::State& state) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const bool plain = state.range(0) != 0;
    analysis().analyze(shoot().photos[0], shoot().folder.path());
    for (auto _ : state)
        recordTime(plain ? "plain dlib detection, every core" : "analysis, every core",
                   analyseAtOnce(cores, 2 * cores, plain), 2L * cores);
    state.counters["cores"] = cores;
}

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void BM_FaceShapeModelMemory(benchmark::State& state) {
    long grown = 0;
    for (auto _ : state) {
        const long before = residentBytes();
        DlibShapeModel model(FaceEngine::kDefaultModel);
        grown = residentBytes() - before;
        benchmark::DoNotOptimize(&model);
    }
    state.counters["MiB"] = static_cast<double>(grown) / (1 << 20);
    recordTime("model memory (MiB as seconds)", static_cast<double>(grown) / (1 << 20), 1);
}

BENCHMARK(BM_FaceReviewAnalysisOf24MegapixelPortrait)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDlibDetectionOf24MegapixelPortrait)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceReviewAnalysisOfAPageOf8)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceReviewAnalysisOnEveryCore)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceShapeModelMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

const bool summary = [] {
    addSummary([] {
        const double one = secondsPerItem("analysis of one 24-MP portrait");
        if (one < 0) return;
        std::printf("\nface review analysis of 24-MP portraits (3200-px preview decode included):\n");
        std::printf("  one photo, one core                %8.0f ms (plain dlib detection %.0f ms)\n", one * 1000,
                    secondsPerItem("plain dlib detection of the same") * 1000);
        const double page = secondsPerItem("a page of 8 on 8 workers");
        if (page >= 0) std::printf("  a page of 8 on 8 workers           %8.0f ms a page\n", page * kPage * 1000);
        const double every = secondsPerItem("analysis, every core");
        const double plain = secondsPerItem("plain dlib detection, every core");
        if (every >= 0)
            std::printf("  2,000-photo wedding, every core    %8.0f s (goal under 600 s; plain dlib detection %.0f s)\n",
                        every * 2000, plain * 2000);
        const double model = secondsPerItem("model memory (MiB as seconds)");
        if (model >= 0) std::printf("  the loaded shape model             %8.0f MiB resident\n", model);
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
