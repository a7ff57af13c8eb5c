// The image cache's decode path beside djpeg, and paging with prefetch.
//
// Previews (1400 px) and thumbnails (96 px) of every JPEG of a shoot and of a
// noisy worst case the benchmark writes itself (24 MP, strong sensor noise,
// quality 95), each beside `djpeg -scale M/8` at the DCT scale our decoder
// picks for that size, single-threaded, in CPU time (user and system, so that
// a loaded machine does not decide the comparison); the best of five
// interleaved runs of each.
// The shoot is SELVARIN_SAMPLE_SHOOT when set (scripts/make-sample-shoot),
// else a few photograph-like 24 MP JPEGs in a temp folder.
//
// Paging: 200 groups of two 24 MP photos (eight distinct frames linked under
// 400 names, in SELVARIN_PAGING_SHOOT when set, else a temp folder) shown one page per group at four page turns a
// second, with the store's plan and scheduler prefetching around each page
// into one image cache sized to this machine: the share of page shows served
// from memory, the time from request to preview of a miss, and the peak of
// the decoded previews against their budget.
#include "BenchData.h"
#include "BenchSummary.h"
#include "SampleShoot.h"

#include "imaging/ImageCache.h"
#include "imaging/ImagePrefetchPlan.h"
#include "imaging/ImagePrefetchScheduler.h"
#include "imaging/ImageTransform.h"
#include "imaging/JpegCodec.h"
#include "imaging/PreviewDecoder.h"
#include "platform/ManualMainLoop.h"
#include "platform/SystemInfo.h"
#include "support/PhotoFixtures.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

fs::path tempFolder(const char* what) {
    std::string pattern = (fs::temp_directory_path() / (std::string("selvarin-") + what + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

void warm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

// A folder of files this benchmark made, removed at the end.
struct Made {
    fs::path folder;
    std::vector<fs::path> files;
    bool temporary = false;
    ~Made() {
        std::error_code ignored;
        if (temporary) fs::remove_all(folder, ignored);
    }
};

// 24 MP of a photograph with the noise of a high-ISO exposure, at quality 95
// with full-resolution chroma as cameras write their finest JPEGs (cjpeg,
// from the same package as djpeg).
fs::path writeNoisyWorstCase(const fs::path& folder) {
    fixtures::PhotoFixtureOptions options;
    options.width = 6000;
    options.height = 4000;
    options.pattern = fixtures::FixturePattern::photographic;
    options.seed = 7;
    std::vector<std::uint8_t> pixels = fixtures::fixturePixels(options);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 48.0f);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(std::clamp(static_cast<float>(p) + noise(rng), 0.0f, 255.0f));
    const fs::path raw = folder / "noisy.ppm";
    {
        std::ofstream out(raw, std::ios::binary);
        out << "P6\n6000 4000\n255\n";
        out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    const fs::path file = folder / "NOISY_ISO12800.JPG";
    std::vector<std::string> args = {"cjpeg", "-quality", "95", "-sample", "1x1", "-outfile", file.string(), raw.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/bin:/bin";
    char* envp[] = {path.data(), nullptr};
    pid_t pid = 0;
    int status = 1;
    if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, argv.data(), envp) == 0)
        while (waitpid(pid, &status, 0) < 0) {
        }
    fs::remove(raw);
    if (status != 0) {
        // Without cjpeg: our own encoder, with its 4:2:0 chroma (a smaller file).
        imaging::Image image = imaging::Image::uninitialized(6000, 4000, imaging::PixelFormat::rgb8);
        std::copy(pixels.begin(), pixels.end(), image.data());
        fixtures::writeFileBytes(file, imaging::JpegCodec::encode(image, 0.95));
    }
    return file;
}

const Made& comparisonFiles() {
    static Made made = [] {
        Made m;
        if (const char* dir = std::getenv("SELVARIN_SAMPLE_SHOOT"); dir != nullptr && *dir != '\0') {
            m.folder = dir;
            const auto listed = listSampleShoot(m.folder, [](const fs::path& p) {
                try {
                    imaging::decodePreview(p, 96);
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            });
            m.files = listed.jpegs;
            m.files.push_back(writeNoisyWorstCase(tempFolder("noisy")));
        } else {
            m.folder = tempFolder("djpeg-shoot");
            m.temporary = true;
            for (int i = 0; i < 4; ++i) {
                fixtures::PhotoFixtureOptions options;
                options.width = i % 2 == 0 ? 6000 : 4000;
                options.height = i % 2 == 0 ? 4000 : 6000;
                options.pattern = fixtures::FixturePattern::photographic;
                options.seed = static_cast<std::uint32_t>(i + 1);
                options.jpegQuality = 92;
                const fs::path file = m.folder / ("DSC0" + std::to_string(100 + i) + ".JPG");
                fixtures::writeJpegFixture(file, options);
                m.files.push_back(file);
            }
            m.files.push_back(writeNoisyWorstCase(m.folder));
        }
        for (const auto& f : m.files) warm(f);
        return m;
    }();
    return made;
}

// The DCT scale (numerator over 8) our JPEG decoder picks for `maxPixel`.
int dctScale(const fs::path& file, int maxPixel) {
    const auto bytes = fixtures::readFileBytes(file);
    const auto header = imaging::JpegCodec::readHeader(bytes.data(), bytes.size());
    const auto target = imaging::fitWithin(header.width, header.height, maxPixel);
    for (int m = 1; m <= 8; ++m)
        if ((header.width * m + 7) / 8 >= target.width && (header.height * m + 7) / 8 >= target.height) return m;
    return 8;
}

// CPU seconds of the calling thread: on a loaded machine wall time measures the load.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One djpeg run writing PPM to /dev/null: its CPU seconds (user and system),
// negative when djpeg is missing or failed.
double runDjpeg(const fs::path& file, int scale) {
    std::vector<std::string> args = {"djpeg", "-scale", std::to_string(scale) + "/8", "-outfile", "/dev/null",
                                     file.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/bin:/bin";
    char* envp[] = {path.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv.data(), envp) != 0) return -1;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    const double took = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

constexpr int kRuns = 5;

struct Row {
    std::string name;
    double megabytes = 0;
    double preview = 0, previewDjpeg = 0, thumbnail = 0, thumbnailDjpeg = 0;
    int previewScale = 0, thumbnailScale = 0;
};
std::vector<Row> rows;

void BM_PreviewsBesideDjpeg(benchmark::State& state) {
    if (!dataReady(state, [] { comparisonFiles(); })) return;
    const auto& files = comparisonFiles().files;
    for (auto _ : state) {
        rows.clear();
        for (const auto& file : files) {
            Row row;
            row.name = file.filename().string();
            row.megabytes = static_cast<double>(fs::file_size(file)) / 1e6;
            row.previewScale = dctScale(file, 1400);
            row.thumbnailScale = dctScale(file, 96);
            const auto ours = [&file](int size) {
                const double start = threadSeconds();
                auto decoded = imaging::decodePreview(file, size);
                benchmark::DoNotOptimize(decoded.image.data());
                return threadSeconds() - start;
            };
            // Interleaved, so that both tools meet the same load on the machine.
            row.preview = row.previewDjpeg = row.thumbnail = row.thumbnailDjpeg = 1e9;
            for (int run = 0; run < kRuns; ++run) {
                row.preview = std::min(row.preview, ours(1400));
                row.previewDjpeg = std::min(row.previewDjpeg, runDjpeg(file, row.previewScale));
                row.thumbnail = std::min(row.thumbnail, ours(96));
                row.thumbnailDjpeg = std::min(row.thumbnailDjpeg, runDjpeg(file, row.thumbnailScale));
            }
            rows.push_back(row);
        }
    }
}
BENCHMARK(BM_PreviewsBesideDjpeg)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- Paging -------------------------------------------------------------------------

constexpr int kGroups = 200;
constexpr int kPerGroup = 2;
constexpr int kDistinctFrames = 8;
constexpr auto kPageTurn = std::chrono::milliseconds(250);

const Made& pagingFiles() {
    static Made made = [] {
        Made m;
        if (const char* dir = std::getenv("SELVARIN_PAGING_SHOOT"); dir != nullptr && *dir != '\0') {
            m.folder = dir;
        } else {
            m.folder = tempFolder("paging-shoot");
            m.temporary = true;
        }
        // Eight distinct 24 MP frames, each linked under many names: every name is
        // its own file to the cache (keyed by path) and is decoded on its own.
        std::vector<fs::path> frames;
        for (int i = 0; i < kDistinctFrames; ++i) frames.push_back(m.folder / ("frame" + std::to_string(i) + ".jpg"));
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> writers;
        std::fprintf(stderr, "paging shoot in %s\n", m.folder.c_str());
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&] {
                for (std::size_t i; (i = next++) < frames.size();) {
                    if (fs::exists(frames[i])) continue;  // a shoot written earlier is reused
                    fixtures::PhotoFixtureOptions options;
                    options.width = 6000;
                    options.height = 4000;
                    options.pattern = fixtures::FixturePattern::photographic;
                    options.seed = static_cast<std::uint32_t>(i / 4 + 1);
                    options.frame = static_cast<int>(i % 4);
                    options.jpegQuality = 92;
                    fixtures::writeJpegFixture(frames[i], options);
                }
            });
        for (auto& w : writers) w.join();
        for (int i = 0; i < kGroups * kPerGroup; ++i) {
            const fs::path name = m.folder / ("PG" + std::to_string(10000 + i) + ".JPG");
            std::error_code failed;
            if (!fs::exists(name)) fs::create_hard_link(frames[static_cast<std::size_t>(i) % frames.size()], name, failed);
            if (failed) fs::copy_file(frames[static_cast<std::size_t>(i) % frames.size()], name);
            m.files.push_back(name);
        }
        for (const auto& f : frames) warm(f);
        return m;
    }();
    return made;
}

// Every folder is open in the benchmark.
class OpenEverywhere final : public ResourceAccess {
public:
    class Root final : public ResourceContext {
    public:
        fs::path root() const override { return "/"; }
    };
    std::shared_ptr<const ResourceContext> context(const fs::path&, bool) override { return std::make_shared<Root>(); }
};

struct PagingFigures {
    int shows = 0;
    int servedFromMemory = 0;  // page shows (after the first) whose photos were all decoded already
    std::vector<double> missLatency;
    std::int64_t peakPreviewBytes = 0;
    std::int64_t budget = 0;
    double seconds = 0;
} paging;

void BM_PagingWithPrefetch(benchmark::State& state) {
    if (!dataReady(state, [] { pagingFiles(); })) return;
    const auto& files = pagingFiles().files;
    for (auto _ : state) {
        platform::ManualMainLoop loop;  // this thread is the main thread
        imaging::ImageCache::Services services;
        services.access = std::make_shared<OpenEverywhere>();
        services.mainQueue = &loop;
        services.physicalMemory = platform::physicalMemoryBytes();
        imaging::ImageCache cache(std::move(services));
        imaging::ImagePrefetchScheduler scheduler(cache, loop);

        std::vector<imaging::ImagePrefetchPlan::Page> pages;
        std::unordered_map<platform::Uuid, fs::path> urls;
        for (int g = 0; g < kGroups; ++g) {
            imaging::ImagePrefetchPlan::Page page{platform::Uuid::random(), {}};
            for (int k = 0; k < kPerGroup; ++k) {
                const platform::Uuid id = platform::Uuid::random();
                page.assetIDs.push_back(id);
                urls[id] = files[static_cast<std::size_t>(g * kPerGroup + k)];
            }
            pages.push_back(page);
        }
        const std::int64_t maxRequests =
            std::min<std::int64_t>(std::max<std::int64_t>(kPerGroup, cache.previewBudget() / 7'840'000), 72);
        paging = PagingFigures{};
        paging.budget = cache.previewBudget();

        struct Miss {
            Clock::time_point asked;
            platform::OperationHandle operation;
        };
        std::vector<Miss> misses;
        const auto begin = Clock::now();
        for (int i = 0; i < kGroups; ++i) {
            const auto turn = begin + i * kPageTurn;
            std::this_thread::sleep_until(turn);
            // The page is shown: every photo view looks in the cache, a miss asks for its preview at once.
            bool allInMemory = true;
            for (const auto& id : pages[static_cast<std::size_t>(i)].assetIDs) {
                if (cache.cachedPreview(urls[id], imaging::ImageCache::kDisplayPreviewSize)) continue;
                allInMemory = false;
                const fs::path file = urls[id];
                misses.push_back(Miss{Clock::now(), cache.decodeQueue().add(
                                                        [&cache, file](const platform::Operation&) {
                                                            cache.preview(file, imaging::ImageCache::kDisplayPreviewSize);
                                                        },
                                                        platform::OperationPriority::veryHigh)});
            }
            ++paging.shows;
            if (i > 0 && allInMemory) ++paging.servedFromMemory;
            // Then the prefetch around it, as the store plans it.
            const auto plan = imaging::ImagePrefetchPlan::make(pages, i, maxRequests, 1, 1);
            std::vector<imaging::ImagePrefetchScheduler::Request> requests;
            for (const auto& item : plan.items) requests.push_back({item.assetID, urls[item.assetID], item.priority});
            scheduler.rebalance(requests, nullptr);
            // Until the next turn: the main loop runs, misses are timed, memory is sampled.
            while (Clock::now() < turn + kPageTurn) {
                loop.runUntilIdle();
                for (auto it = misses.begin(); it != misses.end();) {
                    if (!it->operation->isFinished()) {
                        ++it;
                        continue;
                    }
                    paging.missLatency.push_back(seconds(Clock::now() - it->asked));
                    it = misses.erase(it);
                }
                paging.peakPreviewBytes = std::max(paging.peakPreviewBytes, cache.cachedPreviewBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        for (auto& miss : misses) {
            miss.operation->waitUntilFinished();
            paging.missLatency.push_back(seconds(Clock::now() - miss.asked));
        }
        scheduler.cancel();
        cache.decodeQueue().waitUntilAllFinished();
        loop.runUntilIdle();
        paging.seconds = seconds(Clock::now() - begin);
    }
}
BENCHMARK(BM_PagingWithPrefetch)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string ms(double s) {
    if (s < 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", s * 1000);
    return b;
}

const bool registered = [] {
    addSummary([] {
        if (!rows.empty()) {
            std::printf("\nPreview (1400 px) and thumbnail (96 px) per file beside djpeg -scale M/8, CPU time, best of 5 "
                        "(ratio = ours / djpeg; goal <= 1.2, thumbnail faster than preview)\n");
            std::printf("%-22s %7s %9s %10s %-16s %9s %10s %-16s %6s\n", "file", "MB", "1400 ms", "djpeg ms", "verdict",
                        "96 ms", "djpeg ms", "verdict", "faster");
            for (const auto& r : rows) {
                const std::string p = ms(r.previewDjpeg) + " @" + std::to_string(r.previewScale) + "/8";
                const std::string t = ms(r.thumbnailDjpeg) + " @" + std::to_string(r.thumbnailScale) + "/8";
                // Processor times only: the one verdict of each comparison (BenchSummary.h).
                const auto judged = [](double ours, double theirs) {
                    return verdictText({-1, ours}, {-1, theirs}, 1.2);
                };
                std::printf("%-22s %7.1f %9s %10s %-16s %9s %10s %-16s %6s\n", r.name.c_str(), r.megabytes,
                            ms(r.preview).c_str(), p.c_str(), judged(r.preview, r.previewDjpeg).c_str(),
                            ms(r.thumbnail).c_str(), t.c_str(), judged(r.thumbnail, r.thumbnailDjpeg).c_str(),
                            r.thumbnail < r.preview ? "yes" : "no");
            }
        }
        if (paging.shows > 0) {
            auto latencies = paging.missLatency;
            std::sort(latencies.begin(), latencies.end());
            double mean = 0;
            for (double l : latencies) mean += l;
            if (!latencies.empty()) mean /= static_cast<double>(latencies.size());
            std::printf("\nPaging %d groups of %d photos at four page turns a second with prefetch (%.1f s)\n",
                        kGroups, kPerGroup, paging.seconds);
            std::printf("  page shows served from memory after the first: %d of %d (goal: all)\n",
                        paging.servedFromMemory, paging.shows - 1);
            std::printf("  misses: %zu photos, request to preview mean %s ms, worst %s ms\n", latencies.size(),
                        ms(latencies.empty() ? -1 : mean).c_str(), ms(latencies.empty() ? -1 : latencies.back()).c_str());
            std::printf("  decoded previews at their peak: %.1f MB of a %.1f MB budget\n",
                        static_cast<double>(paging.peakPreviewBytes) / 1e6, static_cast<double>(paging.budget) / 1e6);
        }
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
