// The face review's analysis of photo files beside plain dlib doing the same
// work on the same files: one 24-megapixel portrait (6000 × 4000 JPEG,
// decoded to its 3200-pixel preview) on one core, a page of 8 such photos on
// 8 workers at once, and every core analysing for the figure of the
// wedding's 3,414 files. The analysis finds the faces, their 68 points (seven
// times, the box moved) and its measures; plain dlib decodes the same preview
// with the same decoder, makes its grey copy, runs dlib's own HOG frontal
// face detector and predicts the 68 points of each face (PlainDlib.h). Both
// sides are made and loaded before any timing (the analysis's engine with its
// model and detector loaded and kept, plain dlib's detectors and predictor)
// and run in turn, the order swapped at each round. One verdict per
// comparison, on CPU time (the process's, every thread's), wall time beside
// it. Goals: the wedding in under 5 minutes on this machine's cores, within
// 1.1× plain dlib on every core. The previews come from the image cache's
// own decoder (imaging::decodePreview) without its memory cache, so every
// photo is decoded. The portrait is the tests' (tests/data/faces in the
// source tree, else the folder SELVARIN_SHARED_DATA names); without it every
// benchmark here says so and is skipped. Also the memory the loaded shape
// model takes.
#include "BenchSummary.h"
#include "PlainDlib.h"
#include "ProcessFigures.h"

#include "faces/DlibFaceModel.h"
#include "faces/FaceEngine.h"
#include "faces/FaceReviewAnalysis.h"
#include "imaging/ImageTransform.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "imaging/PreviewDecoder.h"
#include "model/AssetRecord.h"
#include "storage/PersistenceFakes.h"
#include "support/PhotoFixtures.h"
#include "support/SourceTree.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace selvarin::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPage = 8;
constexpr int kWeddingFiles = 3414;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// The tests' portrait: in the source tree, else in the folder SELVARIN_SHARED_DATA names.
std::optional<std::filesystem::path> portraitFile() {
    std::error_code ignored;
    const std::filesystem::path inTree = testing::sourceTree() / "tests" / "data" / "faces" / "astronaut.png";
    if (std::filesystem::exists(inTree, ignored)) return inTree;
    const char* shared = std::getenv("SELVARIN_SHARED_DATA");
    if (shared && *shared) {
        const std::filesystem::path named = std::filesystem::path(shared) / "faces" / "astronaut.png";
        if (std::filesystem::exists(named, ignored)) return named;
    }
    return std::nullopt;
}

// 24 photo files of the portrait enlarged into a 6000 × 4000 frame (the same
// bytes under other names, so that nothing is answered from a cache), and
// both sides made and loaded.
struct Shoot {
    testing::TempFolder folder;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    std::vector<AssetRecord> photos;
    std::vector<std::filesystem::path> files;
    std::shared_ptr<FaceEngine> engine = FaceEngine::shared();
    std::shared_ptr<void> keeping = engine->keepLoaded();
    std::unique_ptr<FaceReviewAnalysis> analysis;
    std::unique_ptr<PlainDlib> plain;

    explicit Shoot(const std::filesystem::path& portraitPng) {
        access->addRoot(folder.path());
        const auto png = fixtures::readFileBytes(portraitPng);
        const imaging::Image portrait = imaging::toRgba(imaging::PngCodec::decode(png.data(), png.size()));
        const imaging::Image face = imaging::resizeImage(portrait, 4000, 4000);
        const imaging::Image rest = imaging::cropImage(face, 0, 0, 2000, 4000);
        imaging::Image frame(6000, 4000, imaging::PixelFormat::rgba8);
        for (int y = 0; y < 4000; ++y) {
            std::memcpy(frame.row(y), face.row(y), face.stride());
            std::memcpy(frame.row(y) + face.stride(), rest.row(y), rest.stride());
        }
        const auto bytes = imaging::JpegCodec::encode(frame, 0.9);
        for (int i = 0; i < 24; ++i) {
            const std::string name = "DSC" + std::to_string(10000 + i) + ".JPG";
            fixtures::writeFileBytes(folder.path() / name, bytes);
            AssetRecord asset;
            asset.id = platform::Uuid::random();
            asset.currentRelativePath = name;
            photos.push_back(asset);
            files.push_back(folder.path() / name);
        }
        analysis = std::make_unique<FaceReviewAnalysis>(FaceReviewAnalysis::Services{
            access,
            [](const std::filesystem::path& file, int maxPixel) {
                return std::make_shared<const imaging::Image>(imaging::decodePreview(file, maxPixel).image);
            },
            engine});
        analysis->analyze(photos[0], folder.path());  // loads the engine's model and detector, kept
        plain = std::make_unique<PlainDlib>(cores(), FaceEngine::kDefaultModel);
    }

    std::size_t analyse(int i) {
        return analysis->analyze(photos[static_cast<std::size_t>(i) % photos.size()], folder.path()).faces.size();
    }
};

Shoot* shoot() {
    static Shoot* made = [] {
        const auto portrait = portraitFile();
        return portrait ? new Shoot(*portrait) : nullptr;  // kept to the end of the process
    }();
    return made;
}

bool usable(benchmark::State& state) {
    if (shoot()) return true;
    state.SkipWithError("the test portrait is missing: tests/data/faces/astronaut.png in the source tree "
                        "(or faces/astronaut.png in SELVARIN_SHARED_DATA)");
    return false;
}

struct Timed {
    double cpu = 0, wall = 0;
    std::size_t faces = 0;
};

// `count` photos of the shoot on `workers` threads at once, each taking the
// next photo: the process's CPU and the wall time.
Timed atOnce(int workers, int count, bool plain) {
    Shoot& s = *shoot();
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < count; ++i) files.push_back(s.files[static_cast<std::size_t>(i) % s.files.size()]);
    std::atomic<int> next{0};
    std::atomic<std::size_t> faces{0};
    const double cpu = processCpuSeconds();
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (int i; (i = next.fetch_add(1)) < count;)
                faces += plain ? s.plain->analyse(w, files[static_cast<std::size_t>(i)]) : s.analyse(i);
        });
    for (auto& t : threads) t.join();
    return {processCpuSeconds() - cpu, seconds(start), faces.load()};
}

// Both sides in turn, `rounds` times, the order swapped at each round; the
// figures per photo recorded under `name`.
void inTurn(benchmark::State& state, const std::string& name, int workers, int count) {
    Timed analysis, plain;
    int round = 0;
    for (auto _ : state) {
        for (const bool plainSide : {round % 2 == 1, round % 2 == 0}) {
            const Timed t = atOnce(workers, count, plainSide);
            Timed& into = plainSide ? plain : analysis;
            into.cpu += t.cpu;
            into.wall += t.wall;
            into.faces += t.faces;
        }
        ++round;
    }
    const double photos = static_cast<double>(round) * count;
    recordTime(name + " analysis cpu", analysis.cpu, static_cast<long>(photos));
    recordTime(name + " analysis wall", analysis.wall, static_cast<long>(photos));
    recordTime(name + " plain cpu", plain.cpu, static_cast<long>(photos));
    recordTime(name + " plain wall", plain.wall, static_cast<long>(photos));
    state.counters["analysis_cpu_ms_a_photo"] = 1000 * analysis.cpu / photos;
    state.counters["analysis_wall_ms_a_photo"] = 1000 * analysis.wall / photos;
    state.counters["plain_cpu_ms_a_photo"] = 1000 * plain.cpu / photos;
    state.counters["plain_wall_ms_a_photo"] = 1000 * plain.wall / photos;
    state.counters["cpu_ratio"] = plain.cpu > 0 ? analysis.cpu / plain.cpu : 0;
    state.counters["wall_ratio"] = plain.wall > 0 ? analysis.wall / plain.wall : 0;
    state.counters["faces_a_photo_analysis"] = static_cast<double>(analysis.faces) / photos;
    state.counters["faces_a_photo_plain"] = static_cast<double>(plain.faces) / photos;
    state.counters["workers"] = workers;
}

void BM_FaceReviewAnalysisOf24MegapixelPortrait(benchmark::State& state) {
    if (!usable(state)) return;
    inTurn(state, "one photo, one core", 1, 1);
}

void BM_FaceReviewAnalysisOfAPageOf8(benchmark::State& state) {
    if (!usable(state)) return;
    inTurn(state, "a page of 8 on 8 workers", kPage, kPage);
}

// Every core analysing, twice as many photos as cores a round.
void BM_FaceReviewAnalysisOnEveryCore(benchmark::State& state) {
    if (!usable(state)) return;
    inTurn(state, "every core", cores(), 2 * cores());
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

BENCHMARK(BM_FaceReviewAnalysisOf24MegapixelPortrait)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceReviewAnalysisOfAPageOf8)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceReviewAnalysisOnEveryCore)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceShapeModelMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void printComparison(const std::string& name, double photosScale, const char* unit) {
    const double cpu = secondsPerItem(name + " analysis cpu"), plainCpu = secondsPerItem(name + " plain cpu");
    const double wall = secondsPerItem(name + " analysis wall"), plainWall = secondsPerItem(name + " plain wall");
    if (cpu < 0 || plainCpu <= 0) return;
    std::printf("  %-26s CPU %8.1f %s against %8.1f (%.2fx)   wall %8.1f against %8.1f (%.2fx)\n", name.c_str(),
                cpu * photosScale, unit, plainCpu * photosScale, cpu / plainCpu, wall * photosScale,
                plainWall * photosScale, plainWall > 0 ? wall / plainWall : 0.0);
}

const bool summary = [] {
    addSummary([] {
        if (secondsPerItem("one photo, one core analysis cpu") < 0 && secondsPerItem("every core analysis cpu") < 0)
            return;
        std::printf("\nface review analysis of 24-MP portraits beside plain dlib (decode, HOG and 68 points), "
                    "in turn, per photo:\n");
        printComparison("one photo, one core", 1000, "ms");
        printComparison("a page of 8 on 8 workers", 1000, "ms");
        printComparison("every core", 1000, "ms");
        const double every = secondsPerItem("every core analysis wall");
        const double everyCpu = secondsPerItem("every core analysis cpu");
        const double plainCpu = secondsPerItem("every core plain cpu");
        if (every >= 0)
            std::printf("  the wedding's %d files, every core: %.0f s wall (goal under 300 s); on CPU %.2fx plain "
                        "dlib (goal at most 1.10x): %s\n",
                        kWeddingFiles, every * kWeddingFiles, plainCpu > 0 ? everyCpu / plainCpu : 0.0,
                        plainCpu > 0 && everyCpu / plainCpu <= 1.10 ? "met" : "not met");
        const double model = secondsPerItem("model memory (MiB as seconds)");
        if (model >= 0) std::printf("  the loaded shape model             %8.0f MiB resident\n", model);
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
