// Comparison preview preparation of a 2,000-shot shoot, beside vipsthumbnail,
// and the first page of a reopened, prepared project.
//
// The shoot: SELVARIN_PREPARATION_SHOOT when set (any folder of JPEGs, e.g.
// from scripts/make-sample-shoot), else 16 distinct 24 MP photograph-like
// JPEGs in a temp folder, hard-linked under 2,000 names in bursts (the
// source key names the path, so every name is its own shot and its own
// decode; the page cache holds the 16 frames, so the disk does not decide).
//
// Preparation, per file: decode a 1400-pixel preview, encode the PNG, decode
// it back and compare every pixel, write the ".spp" file atomically.
// - "app run": the preparation run exactly as the store starts it: reuse
//   checks two at a time, one preview decoded and written at a time.
// - "all cores": the same per-file work (prepareComparisonPreview) from one
//   thread per core, the image cache allowed as many decodes.
// - vipsthumbnail --size 1400x1400 over the same files with xargs -P on the
//   same number of cores, writing JPEG (its default) and PNG.
// Wall-clock files per second, best of the runs made.
//
// Reopen: a fresh image cache (nothing in memory), the first comparison page
// of eight photos asked at the display size on the decode queue, as the page
// prefetch asks it: time until all eight are there, from the prepared files
// on disk, beside the same page decoded from the photos.
#include "BenchData.h"
#include "BenchSummary.h"
#include "BenchTemp.h"

#include "imaging/ComparisonPreparationRun.h"
#include "imaging/ImageCache.h"
#include "platform/ManualMainLoop.h"
#include "platform/SystemInfo.h"
#include "storage/PersistenceFakes.h"
#include "support/PhotoFixtures.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using imaging::ImageCache;
using imaging::PreparedPreviewStore;
using imaging::PreparedPreviewStores;

constexpr int kShots = 2000;
constexpr int kFrames = 16;
constexpr int kPage = 8;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

fs::path tempFolder(const char* what) { return makeBenchFolder(what); }
int cores() { return benchCores(); }

struct Shoot {
    fs::path folder;
    std::vector<fs::path> files;
    bool temporary = false;
    ~Shoot() {
        std::error_code ignored;
        if (temporary) fs::remove_all(folder, ignored);
    }
};

const Shoot& shoot() {
    static Shoot made = [] {
        Shoot s;
        if (const char* dir = std::getenv("SELVARIN_PREPARATION_SHOOT"); dir != nullptr && *dir != '\0') {
            s.folder = dir;
            for (const auto& entry : fs::recursive_directory_iterator(s.folder)) {
                std::string ext = entry.path().extension().string();
                std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
                if (entry.is_regular_file() && (ext == ".jpg" || ext == ".jpeg")) s.files.push_back(entry.path());
            }
            std::sort(s.files.begin(), s.files.end());
            if (s.files.size() > kShots) s.files.resize(kShots);
            return s;
        }
        s.folder = tempFolder("preparation-shoot");
        s.temporary = true;
        std::vector<fs::path> frames;
        std::vector<std::future<void>> writers;
        for (int i = 0; i < kFrames; ++i) {
            const fs::path frame = s.folder / ("frame" + std::to_string(i) + ".jpeg.src");
            frames.push_back(frame);
            writers.push_back(std::async(std::launch::async, [frame, i] {
                fixtures::PhotoFixtureOptions options;
                options.width = i % 4 == 3 ? 4000 : 6000;
                options.height = i % 4 == 3 ? 6000 : 4000;
                options.pattern = fixtures::FixturePattern::photographic;
                options.seed = static_cast<std::uint32_t>(i / 4 + 1);
                options.frame = i % 4;
                options.jpegQuality = 92;
                options.dateTimeOriginal = "2024:05:01 09:30:15";
                fixtures::writeJpegFixture(frame, options);
            }));
        }
        for (auto& w : writers) w.get();
        for (int i = 0; i < kShots; ++i) {
            const fs::path file = s.folder / ("DSC" + std::to_string(10000 + i) + ".JPG");
            fs::create_hard_link(frames[static_cast<std::size_t>(i / 5 % kFrames)], file);
            s.files.push_back(file);
        }
        for (const auto& frame : frames) {  // read once: the page cache holds them
            std::ifstream in(frame, std::ios::binary);
            std::vector<char> buffer(1 << 20);
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            }
        }
        return s;
    }();
    return made;
}

struct Rig {
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    fs::path cacheRoot;
    std::shared_ptr<PreparedPreviewStores> stores;

    explicit Rig(const fs::path& cache) : cacheRoot(cache) {
        access->addRoot(shoot().folder);
        stores = std::make_shared<PreparedPreviewStores>(
            PreparedPreviewStore::Location{[this] { return cacheRoot; }, [] { return std::string("legacy"); }},
            platform::realFileSystem());
    }
    std::unique_ptr<ImageCache> cache(int decodes, bool prepared = true) {
        ImageCache::Services services;
        services.access = access;
        services.mainQueue = &loop;
        services.physicalMemory = platform::physicalMemoryBytes();
        services.preparedPreviews = prepared ? stores : nullptr;
        services.previewDecodeConcurrency = decodes;
        return std::make_unique<ImageCache>(std::move(services));
    }
};

// Runs `program` with `args`; its exit status (-1 when it cannot start).
int run(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// vipsthumbnail over every file of the shoot, `cores` processes at once: seconds, negative on failure.
double vipsthumbnail(const std::string& format) {
    const fs::path out = tempFolder("vips-out");
    const fs::path list = out / "files.txt";
    {
        std::ofstream names(list);
        for (const auto& f : shoot().files) names << f.string() << '\n';
    }
    const std::string command = "xargs -a '" + list.string() + "' -d '\\n' -P " + std::to_string(cores()) +
                                " -n 25 vipsthumbnail --size 1400x1400 -o '" + out.string() + "/%s." + format + "'";
    const auto start = Clock::now();
    const int status = run({"sh", "-c", command});
    const double took = seconds(Clock::now() - start);
    std::error_code ignored;
    fs::remove_all(out, ignored);
    return status == 0 ? took : -1;
}

struct Figures {
    double appRun = -1, allCores = -1, vipsJpeg = -1, vipsPng = -1;
    long appReady = 0, allReady = 0;
    double firstPagePrepared = -1, firstPageDecoded = -1;
    double readOne = -1;
} figures;

void BM_ComparisonPreparation(benchmark::State& state) {
    if (!dataReady(state, [] { shoot(); })) return;
    const auto& files = shoot().files;
    for (auto _ : state) {
        // The app's run.
        {
            const fs::path cacheDir = tempFolder("prepared-app");
            Rig rig(cacheDir);
            const auto cache = rig.cache(0);
            const auto store = rig.stores->shared();
            imaging::ComparisonPreparationRun::Options options;
            for (std::size_t i = 0; i < files.size(); ++i)
                options.candidates.push_back({platform::Uuid::random(), files[i].filename().string(), files[i]});
            options.reuse = [&](const fs::path& url, const auto& cancelled) {
                return cache->cachedComparisonPreview(url, cancelled, store.get());
            };
            options.provider = [&](const fs::path& url, const auto& cancelled) {
                return cache->prepareComparisonPreview(url, cancelled, *store);
            };
            options.initial.total = static_cast<std::int64_t>(files.size());
            options.initial.running = true;
            options.stopped = [] { return false; };
            imaging::ComparisonPreparationProgress last;
            options.publish = [&](const imaging::ComparisonPreparationProgress& p) { last = p; };
            imaging::ComparisonPreparationRun preparation(std::move(options));
            const auto start = Clock::now();
            auto done = std::async(std::launch::async, [&] { preparation.run(); });
            done.get();
            figures.appRun = seconds(Clock::now() - start);
            figures.appReady = static_cast<long>(last.ready);
            std::error_code ignored;
            fs::remove_all(cacheDir, ignored);
        }
        // The same work on every core; the prepared files are kept for the reopen.
        const fs::path cacheDir = tempFolder("prepared-all");
        {
            Rig rig(cacheDir);
            const auto cache = rig.cache(cores());
            const auto store = rig.stores->shared();
            std::atomic<std::size_t> next{0};
            std::atomic<long> ready{0};
            const auto start = Clock::now();
            std::vector<std::thread> workers;
            for (int w = 0; w < cores(); ++w)
                workers.emplace_back([&] {
                    for (std::size_t i; (i = next.fetch_add(1)) < files.size();)
                        if (cache->prepareComparisonPreview(files[i], {}, *store).kind ==
                            imaging::ComparisonPreviewPreparationResult::Kind::ready)
                            ready.fetch_add(1);
                });
            for (auto& t : workers) t.join();
            figures.allCores = seconds(Clock::now() - start);
            figures.allReady = ready.load();
        }
        figures.vipsJpeg = vipsthumbnail("jpg");
        figures.vipsPng = vipsthumbnail("png");

        // Reopening: the first page from disk, then decoded.
        std::vector<fs::path> page(files.begin(), files.begin() + std::min<std::size_t>(kPage, files.size()));
        const auto firstPage = [&](bool prepared) {
            Rig rig(cacheDir);
            const auto cache = rig.cache(0, prepared);  // this machine's decode width
            const auto start = Clock::now();
            std::vector<platform::OperationHandle> ops;
            std::atomic<int> shown{0};
            for (const auto& file : page)
                ops.push_back(cache->decodeQueue().add([&, file](const platform::Operation&) {
                    if (cache->preview(file, ImageCache::kDisplayPreviewSize)) shown.fetch_add(1);
                }));
            cache->decodeQueue().waitUntilAllFinished();
            const double took = seconds(Clock::now() - start);
            if (prepared && cache->preparedPreviewHits() != static_cast<std::int64_t>(page.size())) return -1.0;
            return shown.load() == static_cast<int>(page.size()) ? took : -1.0;
        };
        figures.firstPagePrepared = firstPage(true);
        figures.firstPageDecoded = firstPage(false);
        {
            Rig rig(cacheDir);
            const auto store = rig.stores->shared();
            const auto key = PreparedPreviewStore::sourceKey(files.back());
            const auto start = Clock::now();
            int read = 0;
            for (int i = 0; i < 20; ++i) read += store->image(*key) ? 1 : 0;
            figures.readOne = read == 20 ? seconds(Clock::now() - start) / 20 : -1;
        }
        std::error_code ignored;
        fs::remove_all(cacheDir, ignored);
    }
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_ComparisonPreparation)->Iterations(1)->Unit(benchmark::kSecond);

const bool registered = [] {
    addSummary([] {
        // Nothing to print when the preparation benchmark did not run.
        if (figures.appRun < 0 && figures.allCores < 0 && figures.vipsJpeg < 0 && figures.vipsPng < 0 &&
            figures.firstPagePrepared < 0 && figures.firstPageDecoded < 0)
            return;
        const double n = static_cast<double>(shoot().files.size());
        const auto rate = [n](double s) { return s > 0 ? n / s : -1.0; };
        std::printf("\nComparison preview preparation, %zu shots (24 MP JPEG), %d cores\n", shoot().files.size(), cores());
        std::printf("  app run (one decode at a time):     %7.1f files/s  (%ld ready, %.1f s)\n", rate(figures.appRun),
                    figures.appReady, figures.appRun);
        std::printf("  same work on all cores:              %7.1f files/s  (%ld ready, %.1f s)\n",
                    rate(figures.allCores), figures.allReady, figures.allCores);
        std::printf("  vipsthumbnail -> JPEG, xargs -P %d:   %7.1f files/s  (%.1f s)\n", cores(), rate(figures.vipsJpeg),
                    figures.vipsJpeg);
        std::printf("  vipsthumbnail -> PNG,  xargs -P %d:   %7.1f files/s  (%.1f s)\n", cores(), rate(figures.vipsPng),
                    figures.vipsPng);
        std::printf("Reopening a prepared project: first page of %d photos at 1400 px, empty memory\n", kPage);
        std::printf("  every preview from the prepared files: %7.1f ms\n", figures.firstPagePrepared * 1e3);
        std::printf("  decoded from the photos:               %7.1f ms\n", figures.firstPageDecoded * 1e3);
        std::printf("  one prepared file read and verified:    %7.1f ms\n", figures.readOne * 1e3);
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
