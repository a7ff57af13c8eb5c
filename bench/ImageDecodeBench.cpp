// Preview decoding speed on a 24-megapixel shoot, single-threaded, beside
// vipsthumbnail making the same sizes from the same files, the two in turn.
// The shoot is SELVARIN_SAMPLE_SHOOT when set (made by scripts/make-sample-shoot),
// else a shoot of SELVARIN_BENCH_SHOTS (default 8) shots in a temp folder.
#include "BenchData.h"
#include "BenchSummary.h"
#include "SampleShoot.h"
#include "VipsRun.h"

#include "imaging/ImageDecoder.h"
#include "imaging/ImageError.h"
#include "imaging/JpegCodec.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Times the decoder's previews and full-size decodes over one shoot and sets the previews beside
// vipsthumbnail in a closing table. The shoot is built on the first call to shoot(), kept in a
// function-local static that all the benchmarks read, and its temporary folders go when that
// static is destroyed. previewsInTurn records wall and processor time under names made by
// figure(), and the summary registered at the bottom looks the same names up again. Names, sizes
// and tool labels therefore have to agree between the benchmarks, their registrations and the
// summary.
extern char** environ;

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Shoot {
    fs::path folder;
    // True only for a shoot written here; a folder named by the environment keeps this false, so
    // the destructor leaves the user's photos alone.
    bool temporary = false;
    SampleShootResult files;
    fs::path output;   // where vipsthumbnail writes

    ~Shoot() {
        // The error_code overload reports a failed removal instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        fs::remove_all(output, ignored);
        if (temporary) fs::remove_all(folder, ignored);
    }
};

const Shoot& shoot() {
    static Shoot s = [] {
        Shoot made;
        std::string pattern = (fs::temp_directory_path() / "selvarin-bench-XXXXXX").string();
        // mkdtemp creates the directory and replaces the X's in place, so pattern holds the real
        // path from here on.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        made.output = pattern;
        if (const char* dir = std::getenv("SELVARIN_SAMPLE_SHOOT"); dir != nullptr && *dir != '\0') {
            made.folder = dir;
            // A file counts as readable when a 96 pixel preview of it decodes; only ImageError
            // means unreadable, and any other exception passes through.
            made.files = listSampleShoot(made.folder, [](const fs::path& p) {
                try {
                    imaging::ImageDecoder::thumbnail(p, 96);
                    return true;
                } catch (const imaging::ImageError&) {
                    return false;
                }
            });
        } else {
            SampleShootOptions options;
            const char* shots = std::getenv("SELVARIN_BENCH_SHOTS");
            // atoi gives 0 for text that is not a number, so "abc" or "-3" both end as one shot.
            options.shots = shots != nullptr ? std::max(1, std::atoi(shots)) : 8;
            // A sibling of the output folder, not a child, which is why the destructor removes the
            // two separately.
            made.folder = made.output.string() + "-shoot";
            made.temporary = true;
            std::fprintf(stderr, "writing a sample shoot of %d shots to %s\n", options.shots, made.folder.c_str());
            made.files = makeSampleShoot(made.folder, options);
        }
        // Both tools read from the page cache, not the disk, whoever runs first.
        for (const auto* list : {&made.files.jpegs, &made.files.raws})
            for (const auto& path : *list) {
                std::ifstream in(path, std::ios::binary);
                std::vector<char> buffer(1 << 20);
                // A short last read sets the fail state but still has a count, so both are tested.
                // A file of 2.5 MiB takes two full reads, one of 524288 bytes, then one of 0 that
                // ends the loop; a file that did not open ends it at once.
                while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
                }
            }
        std::fprintf(stderr, "shoot %s: %zu JPEG, %zu ARW readable\n", made.folder.c_str(), made.files.jpegs.size(),
                     made.files.raws.size());
        return made;
    }();
    return s;
}

const std::vector<fs::path>& filesOf(bool raw) { return raw ? shoot().files.raws : shoot().files.jpegs; }
// The key that joins recording and summary, such as "selvarin arw 1400".
std::string figure(const char* who, bool raw, int size) {
    return std::string(who) + (raw ? " arw " : " jpeg ") + std::to_string(size);
}

// Our previews of every file of the kind, one after another on this thread,
// encoded as JPEG too with `encode`: wall and processor seconds.
Times ourPreviews(const std::vector<fs::path>& files, int size, bool encode) {
    const double cpu = threadCpuSeconds();
    const auto start = Clock::now();
    for (const auto& path : files) {
        auto image = imaging::ImageDecoder::thumbnail(path, size);
        if (encode) {
            auto bytes = imaging::JpegCodec::encode(image, 0.75);
            // Keeps the compiler from dropping an encode whose bytes nobody reads.
            benchmark::DoNotOptimize(bytes.data());
        }
        benchmark::DoNotOptimize(image.data());
    }
    // Braced values are evaluated left to right, so the wall clock stops first and the processor
    // interval encloses the wall one.
    return {std::chrono::duration<double>(Clock::now() - start).count(), threadCpuSeconds() - cpu};
}

// Set by a failed vipsthumbnail run over ARW files and never cleared; the summary reads it to
// explain the gap.
bool vipsRefusedArw = false;

// One vipsthumbnail process for all files, on one thread, as a user would
// run it: wall and processor seconds, none when it failed.
std::optional<Times> runVips(const std::vector<fs::path>& files, int size) {
    // vipsthumbnail puts the input's base name in place of %s, and the size in the name keeps the
    // 1400 and 96 outputs apart. Q=75 matches the 0.75 given to our own encoder.
    std::vector<std::string> args = {"vipsthumbnail", "--size=" + std::to_string(size),
                                     "-o", (shoot().output / ("%s_" + std::to_string(size) + ".jpg[Q=75]")).string()};
    for (const auto& f : files) args.push_back(f.string());
    double cpu = 0;
    const auto start = Clock::now();
    // The wall time includes starting the process, spread over all the files because they share
    // one command.
    if (!runTool(std::move(args), {"VIPS_CONCURRENCY=1"}, "/dev/null", &cpu)) return std::nullopt;
    return Times{std::chrono::duration<double>(Clock::now() - start).count(), cpu};
}

// Our previews, the same encoded, and vipsthumbnail over the same files, in
// turn (each round in another order); our decode's wall time is the
// iteration's.
void previewsInTurn(benchmark::State& state, bool raw) {
    if (!dataReady(state, [] { shoot(); })) return;
    const int size = static_cast<int>(state.range(0));
    const auto& files = filesOf(raw);
    if (files.empty()) {
        state.SkipWithError("no files of this kind in the shoot");
        return;
    }
    const long count = static_cast<long>(files.size());
    // After the first failure the later rounds skip vipsthumbnail, while our own two measurements
    // go on.
    bool vipsRan = true;
    int round = 0;
    for (auto _ : state) {
        // Filled by the first of the three tasks, whatever place it has in the round's order, and
        // read once all have run.
        double ours = 0;
        runInTurn(round++, {
            [&] {
                const Times t = ourPreviews(files, size, false);
                ours = t.wall;
                recordTime(figure("selvarin", raw, size), t.wall, count, t.cpu);
            },
            [&] {
                const Times t = ourPreviews(files, size, true);
                recordTime(figure("selvarin+encode", raw, size), t.wall, count, t.cpu);
            },
            [&] {
                if (!vipsRan) return;
                const auto t = runVips(files, size);
                if (!t) {
                    vipsRan = false;
                    if (raw) vipsRefusedArw = true;
                    return;
                }
                recordTime(figure("vipsthumbnail", raw, size), t->wall, count, t->cpu);
            }});
        // The benchmarks are registered with UseManualTime, so only this value is reported;
        // otherwise the encode and vipsthumbnail runs would count too. It covers the whole list of
        // files, not one.
        state.SetIterationTime(ours);
    }
    if (!vipsRan) state.SetLabel("vipsthumbnail cannot make these thumbnails");
    state.SetItemsProcessed(state.iterations() * count);
}

// Full-resolution upright decodes (the loupe and detail crops), for reference.
void selvarinFull(benchmark::State& state, bool raw) {
    if (!dataReady(state, [] { shoot(); })) return;
    const auto& all = filesOf(raw);
    // At most the first three files; the min keeps the end iterator inside a shorter list.
    const std::vector<fs::path> files(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, all.size())));
    if (files.empty()) {
        state.SkipWithError("no files of this kind in the shoot");
        return;
    }
    for (auto _ : state)
        for (const auto& path : files) {
            auto full = imaging::ImageDecoder::full(path);
            benchmark::DoNotOptimize(full.image.data());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(files.size()));
}

void BM_SelvarinFullJpeg(benchmark::State& s) { selvarinFull(s, false); }
void BM_SelvarinFullArw(benchmark::State& s) { selvarinFull(s, true); }
BENCHMARK(BM_SelvarinFullJpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelvarinFullArw)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PreviewsInTurnWithVipsthumbnailJpeg(benchmark::State& s) { previewsInTurn(s, false); }
void BM_PreviewsInTurnWithVipsthumbnailArw(benchmark::State& s) { previewsInTurn(s, true); }

// The argument is the preview size, and the summary looks up just 1400 and 96, so a size added
// here needs adding there. Three iterations give three rounds.
BENCHMARK(BM_PreviewsInTurnWithVipsthumbnailJpeg)->Arg(1400)->Arg(96)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewsInTurnWithVipsthumbnailArw)->Arg(1400)->Arg(96)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string millis(double seconds) {
    // A negative time stands for no measurement; 0.01234 seconds prints as "12.3".
    if (seconds < 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", seconds * 1000);
    return b;
}

// The variable exists for its initialiser, which registers the summary during static
// initialisation.
const bool registered = [] {
    addSummary([] {
        bool any = false;
        for (bool raw : {false, true})
            for (int size : {1400, 96}) any = any || secondsPerItem(figure("selvarin", raw, size)) >= 0;
        // Prints no table when a benchmark filter left out all the preview runs.
        if (!any) return;
        std::printf("\nPreviews per file, single-threaded, in turn with vipsthumbnail (selvarin / vipsthumbnail; "
                    "goal: cpu <= 1.0, wall beside it)\n");
        std::printf("%-10s %12s %12s %12s %12s %-28s %-28s\n", "files", "selvarin ms", "cpu ms", "vips ms", "cpu ms",
                    "selvarin", "selvarin + encode");
        for (bool raw : {false, true})
            for (int size : {1400, 96}) {
                const Times ours = timesPerItem(figure("selvarin", raw, size));
                const Times encoded = timesPerItem(figure("selvarin+encode", raw, size));
                const Times vips = timesPerItem(figure("vipsthumbnail", raw, size));
                const std::string name = std::string(raw ? "arw " : "jpeg ") + std::to_string(size);
                // The first verdict sets decoding alone against vipsthumbnail, which also writes a
                // JPEG; the second adds our encoding and is the closer match in work done.
                std::printf("%-10s %12s %12s %12s %12s %-28s %-28s\n", name.c_str(), millis(ours.wall).c_str(),
                            millis(ours.cpu).c_str(), vips.wall > 0 ? millis(vips.wall).c_str() : "n/a",
                            millis(vips.cpu).c_str(), verdictText(ours, vips, 1.0).c_str(),
                            verdictText(encoded, vips, 1.0).c_str());
            }
        if (vipsRefusedArw)
            std::printf("vipsthumbnail cannot read arw files here (no RAW loader in this libvips build).\n");
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
