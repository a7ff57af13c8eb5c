// Opening a new shoot: the folder walk, the metadata of every photo, the
// readability decodes and the grouping with visual signatures, on every core,
// both as the scanner alone and as the store's whole open of the folder (the
// decision work in the background, then the finishing step on the main
// thread: the first recovery snapshot, the view position, the first group),
// beside exiftool reading the capture metadata of the same folder
// (exiftool -r -fast2 -DateTimeOriginal -SubSecTimeOriginal -Model -SerialNumber),
// the three in turn (each round in another order), for sample shoots of 500
// and 2,000 shots of 24-megapixel frames (6000 × 4000, as a camera writes;
// SELVARIN_SCAN_FRAME=WIDTHxHEIGHT gives another) and, as a second case, of
// 500, 2,000 and 8,000 shots of small frames (1200 × 800). Goal: the whole
// scan in less than half of exiftool's processor time (wall time beside it),
// the time per file the same at every size.
//
// The shoots are RAW+JPEG card dumps from bench/SampleShoot, written once into
// SELVARIN_SCAN_SHOOTS (kept for later runs) or else a temporary folder
// removed at the end; arw files carry their previews but no sensor data,
// which no step of the scan reads, so that 8,000 shots fit on a small disk.
// Both tools read from the page cache: every file is read once before the
// first run.
#include "BenchData.h"
#include "BenchSummary.h"
#include "SampleShoot.h"

#include "platform/Date.h"
#include "store/StoreTestRig.h"
#include "project/ProjectScanner.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The shoots: shots and frame (0: the camera's frame, 1: small frames).
constexpr std::pair<int, int> kShoots[] = {{500, 0}, {2000, 0}, {500, 1}, {2000, 1}, {8000, 1}};

// The check every photo read makes in the application: the path must lie in
// the open folder with no link on the way (what the resource resolver does).
class OpenFolder final : public ResourceAccess, public PhotoAccessCheck {
public:
    explicit OpenFolder(fs::path root) : root_(std::move(root)), rootText_(pathtext::standardized(root_)) {}
    std::shared_ptr<const ResourceContext> context(const fs::path& file, bool) override {
        check(file);
        return std::make_shared<Context>(root_);
    }
    bool permitsReading(const fs::path& file) const override {
        try {
            check(file);
            return true;
        } catch (const Error&) {
            return false;
        }
    }

private:
    struct Context final : ResourceContext {
        explicit Context(fs::path r) : r_(std::move(r)) {}
        fs::path root() const override { return r_; }
        fs::path r_;
    };
    void check(const fs::path& file) const {
        const std::string target = pathtext::standardized(file);
        if (!pathtext::covers(rootText_, target)) throw AccessFailure::authorization();
        if (target != rootText_) SafeProjectPath::resolve(std::string_view(target).substr(rootText_.size() + 1), root_);
    }
    fs::path root_;
    std::string rootText_;
};

struct Shoots {
    fs::path base;
    bool temporary = false;
    std::map<std::pair<int, int>, long> files;  // (shots, frame) -> files in the folder

    ~Shoots() {
        std::error_code ignored;
        if (temporary) fs::remove_all(base, ignored);
    }
};

Shoots& shoots() {
    static Shoots s = [] {
        Shoots made;
        if (const char* dir = std::getenv("SELVARIN_SCAN_SHOOTS"); dir != nullptr && *dir != '\0') {
            made.base = dir;
        } else {
            std::string pattern = (fs::temp_directory_path() / "selvarin-scan-bench-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) std::abort();
            made.base = pattern;
            made.temporary = true;
        }
        return made;
    }();
    return s;
}

SampleShootOptions frameOptions(int shots, int frame) {
    SampleShootOptions options;
    options.shots = shots;
    options.width = frame == 0 ? 6000 : 1200;
    options.height = frame == 0 ? 4000 : 800;
    if (const char* text = std::getenv("SELVARIN_SCAN_FRAME"); text != nullptr && frame == 0) {
        int w = 0, h = 0;
        if (std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
            options.width = w;
            options.height = h;
        }
    }
    options.rawPixels = false;
    options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return options;
}

// The folder of a shoot of `shots` shots, written when missing, its files
// read once into the page cache.
fs::path shootFolder(int shots, int frame) {
    Shoots& all = shoots();
    const SampleShootOptions options = frameOptions(shots, frame);
    const std::string name = std::to_string(shots) + "-" + std::to_string(options.width) + "x" + std::to_string(options.height);
    const fs::path folder = all.base / name;
    const fs::path done = all.base / (name + ".complete");
    if (!fs::exists(done)) {
        std::fprintf(stderr, "writing a sample shoot of %d shots to %s\n", shots, folder.c_str());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        makeSampleShoot(folder, options);
        std::ofstream(done) << "complete\n";
    }
    if (!all.files.count({shots, frame})) {
        long count = 0;
        std::vector<char> buffer(1 << 20);
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            ++count;
            std::ifstream in(entry.path(), std::ios::binary);
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            }
        }
        all.files[{shots, frame}] = count;
    }
    return folder;
}

std::string figure(const char* who, int shots, int frame) {
    return std::string(who) + " " + std::to_string(shots) + (frame == 0 ? " camera" : " small");
}

// The folder of the benchmark's shoot, (shots, frame) from its arguments.
fs::path shootOf(const benchmark::State& state) {
    return shootFolder(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
long filesOf(const benchmark::State& state) {
    return shoots().files[{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))}];
}

// The whole scan of a new project, on a thread of its own as the open runs
// it: its wall and processor seconds (every thread of the process).
struct Scanned {
    double wall = 0, cpu = 0;
    std::size_t assets = 0, groups = 0;
};
Scanned scanOnce(const fs::path& folder, ScanServices services) {
    Scanned out;
    const double cpu = processCpuSeconds();
    const auto start = Clock::now();
    std::thread([&] {
        ProjectScanCancellation cancellation;
        const ScanSummary summary = ProjectScanner::summary(folder, services, &cancellation);
        const ProjectRecord project = ProjectScanner::newProject(folder, summary, services, cancellation);
        out.assets = project.assets.size();
        out.groups = project.groups.size();
    }).join();
    out.wall = std::chrono::duration<double>(Clock::now() - start).count();
    out.cpu = processCpuSeconds() - cpu;
    return out;
}

// The whole open of the shoot by the store, as the user's folder choice
// starts it, until the new project is installed, on a fresh computer (no
// saved records anywhere), so that each is a new project. Its wall and
// processor seconds; an empty message, or why it brought no project.
struct Opened {
    double wall = 0, cpu = 0;
    std::size_t assets = 0;
    std::string failure;
};
Opened openOnce(const fs::path& folder, ScanServices services) {
    auto rig = std::make_unique<testing::StoreRig>();
    rig->persistence.access->addRoot(folder);
    AppStore::Environment environment = rig->environment();
    environment.opening.scan = services;
    AppStore store(std::move(environment));
    const auto context = std::make_shared<ActiveProjectContext>(
        ProjectAccessLease::make(folder, false), std::nullopt, ActiveProjectContext::Role::external, std::nullopt,
        std::nullopt, rig->accessServices.services().access());
    Opened out;
    const double cpu = processCpuSeconds();
    const auto start = Clock::now();
    store.opening().open(folder, context, false);
    while (store.core().openRequest().isOpeningProject) {
        rig->loop.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    out.wall = std::chrono::duration<double>(Clock::now() - start).count();
    out.cpu = processCpuSeconds() - cpu;
    if (!store.core().project()) out.failure = store.core().save().errorMessage.value_or("the open brought no project");
    else out.assets = store.core().project()->assets.size();
    return out;
}

bool exiftoolMissing = false;

// exiftool over the folder as a user runs it; false when it did not run.
// `cpuSeconds`: the processor time it spent.
bool runExiftool(const fs::path& folder, double& cpuSeconds) {
    std::vector<std::string> args = {"exiftool", "-r", "-fast2", "-DateTimeOriginal", "-SubSecTimeOriginal",
                                     "-Model", "-SerialNumber", folder.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "exiftool", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // exiftool exits with 1 when some file has none of the tags: it still read them all.
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

// The scan on every core, the store's whole open and exiftool in turn, each
// round in another order; the scan's wall time is the iteration's, every
// side's wall and processor time a figure of the summary.
void BM_ScanInTurnWithExiftool(benchmark::State& state) {
    const int shots = static_cast<int>(state.range(0));
    const int frame = static_cast<int>(state.range(1));
    fs::path folder;
    if (!dataReady(state, [&] { folder = shootOf(state); })) return;
    const long files = filesOf(state);
    OpenFolder access(folder);
    DecoderScanImageSource images(access);
    ScanWorkers workers;
    const ScanServices services{&access, &access, &images, &workers, [] { return platform::Date::now(); }};
    Scanned scanned;
    Opened opened;
    int round = 0;
    for (auto _ : state) {
        const auto scan = [&] {
            scanned = scanOnce(folder, services);
            recordTime(figure("selvarin", shots, frame), scanned.wall, files, scanned.cpu);
        };
        const auto open = [&] {
            opened = openOnce(folder, services);
            if (!opened.failure.empty()) state.SkipWithError(opened.failure.c_str());
            else recordTime(figure("open", shots, frame), opened.wall, files, opened.cpu);
        };
        const auto anchor = [&] {
            if (exiftoolMissing) return;
            double cpu = 0;
            const auto start = Clock::now();
            if (!runExiftool(folder, cpu)) {
                exiftoolMissing = true;
                return;
            }
            recordTime(figure("exiftool", shots, frame), std::chrono::duration<double>(Clock::now() - start).count(),
                       files, cpu);
        };
        runInTurn(round++, {scan, open, anchor});
        state.SetIterationTime(scanned.wall);
    }
    if (exiftoolMissing) state.SetLabel("exiftool did not run (install libimage-exiftool-perl: scripts/setup)");
    state.counters["photos"] = static_cast<double>(scanned.assets);
    state.counters["groups"] = static_cast<double>(scanned.groups);
    state.counters["workers"] = workers.width();
    state.counters["frame_megapixels"] = frameOptions(shots, frame).width * frameOptions(shots, frame).height / 1e6;
}

// The scan with one worker, for the scaling with the cores.
void BM_ScanNewProjectOneWorker(benchmark::State& state) {
    const int shots = static_cast<int>(state.range(0));
    const int frame = static_cast<int>(state.range(1));
    fs::path folder;
    if (!dataReady(state, [&] { folder = shootOf(state); })) return;
    OpenFolder access(folder);
    DecoderScanImageSource images(access);
    ScanWorkers workers(1);
    for (auto _ : state) {
        const Scanned scanned =
            scanOnce(folder, ScanServices{&access, &access, &images, &workers, [] { return platform::Date::now(); }});
        state.SetIterationTime(scanned.wall);
        recordTime(figure("selvarin-1", shots, frame), scanned.wall, filesOf(state), scanned.cpu);
    }
}

// The same scan step by step through the scanner's public steps, to show
// where the time goes: the walk, the metadata of every photo, the
// readability decodes and the grouping (sizes and the time walk; the
// signatures come from the readability decodes).
void BM_ScanPhases(benchmark::State& state) {
    fs::path folder;
    if (!dataReady(state, [&] { folder = shootOf(state); })) return;
    OpenFolder access(folder);
    DecoderScanImageSource images(access);
    ScanWorkers workers;
    ScanServices services{&access, &access, &images, &workers, [] { return platform::Date::now(); }};
    double walk = 0, metadata = 0, readability = 0, grouping = 0;
    for (auto _ : state) {
        std::thread([&] {
            auto t0 = Clock::now();
            const ScanSummary summary = ProjectScanner::summary(folder, services, nullptr);
            auto t1 = Clock::now();
            std::vector<AssetRecord> assets(summary.imageFiles.size());
            workers.forEach(assets.size(), {}, [&](std::size_t i) {
                assets[i] = ProjectScanner::asset(summary.imageFiles[i], folder, access);
            });
            ProjectScanner::pairShots(assets);
            auto t2 = Clock::now();
            std::vector<fs::path> files;
            for (const auto& a : assets) files.push_back(folder / a.currentRelativePath);
            const auto previews = ProjectScanner::imageReadability(files, images, workers, nullptr);
            auto t3 = Clock::now();
            const ProjectRecord project = ProjectScanner::finishProject(folder, std::move(assets), previews, services, nullptr);
            auto t4 = Clock::now();
            benchmark::DoNotOptimize(project.groups.size());
            const auto s = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
            walk += s(t0, t1);
            metadata += s(t1, t2);
            readability += s(t2, t3);
            grouping += s(t3, t4);
        }).join();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["walk_ms"] = walk / n * 1000;
    state.counters["metadata_ms"] = metadata / n * 1000;
    state.counters["readability_ms"] = readability / n * 1000;
    state.counters["grouping_ms"] = grouping / n * 1000;
}

void shootArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"shots", "small"});
    for (const auto& [shots, frame] : kShoots) b->Args({shots, frame});
}

BENCHMARK(BM_ScanInTurnWithExiftool)->Apply(shootArguments)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanPhases)->ArgNames({"shots", "small"})->Args({2000, 0})->Args({2000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanNewProjectOneWorker)->ArgNames({"shots", "small"})->Args({2000, 0})->Args({2000, 1})->Iterations(1)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

std::string fixed(double value, const char* format) {
    if (value < 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, format, value);
    return b;
}

const bool registered = [] {
    addSummary([] {
        if (std::none_of(std::begin(kShoots), std::end(kShoots), [](const auto& shoot) {
                return secondsPerItem(figure("selvarin", shoot.first, shoot.second)) >= 0;
            }))
            return;
        std::printf("\nScan of a new project beside exiftool's metadata read, in turn (ours / exiftool; goal: "
                    "cpu < 0.5, wall beside it)\n");
        std::printf("%-7s %-9s %7s %10s %10s %10s %10s %-30s %-30s %12s\n", "shots", "frame", "files", "scan s",
                    "scan cpu", "exif s", "exif cpu", "scan / exiftool", "open / exiftool", "1 worker s");
        for (const auto& [shots, frame] : kShoots) {
            const auto it = shoots().files.find({shots, frame});
            if (it == shoots().files.end()) continue;
            const double files = static_cast<double>(it->second);
            const Times ours = timesPerItem(figure("selvarin", shots, frame));
            const Times theirs = timesPerItem(figure("exiftool", shots, frame));
            const Times open = timesPerItem(figure("open", shots, frame));
            const double one = secondsPerItem(figure("selvarin-1", shots, frame));
            const SampleShootOptions options = frameOptions(shots, frame);
            const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
            const auto total = [files](double perFile) { return fixed(perFile < 0 ? -1 : perFile * files, "%.2f"); };
            std::printf("%-7d %-9s %7ld %10s %10s %10s %10s %-30s %-30s %12s\n", shots, size.c_str(), it->second,
                        total(ours.wall).c_str(), total(ours.cpu).c_str(), total(theirs.wall).c_str(),
                        total(theirs.cpu).c_str(), verdictText(ours, theirs, 0.5).c_str(),
                        verdictText(open, theirs, 0.5).c_str(), total(one).c_str());
        }
        if (exiftoolMissing) std::printf("exiftool is not installed here (Debian package libimage-exiftool-perl).\n");
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
