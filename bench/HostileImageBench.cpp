// What a hostile file of a few kilobytes costs to thumbnail (or to open in
// the loupe) beside a 24-megapixel camera JPEG: time per call, and the rise of
// the process's peak resident memory during one call. Goal: no hostile file
// under 64 KB costs more than 4 times the camera JPEG's thumbnail time, or
// more than 64 MB. The files are written into a temporary folder first.
#include "BenchSummary.h"

#include "imaging/ImageDecoder.h"
#include "imaging/ImageError.h"
#include "support/HostileImages.h"
#include "support/PhotoFixtures.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct BenchFile {
    std::string name;
    fs::path path;
    std::size_t bytes = 0;
};

struct Files {
    fixtures::TempFolder folder;
    BenchFile camera;
    std::vector<BenchFile> hostile;
};

const Files& files() {
    static Files out;
    static const bool written = [] {
        fixtures::PhotoFixtureOptions photo;
        photo.width = 6000;
        photo.height = 4000;
        photo.pattern = fixtures::FixturePattern::photographic;
        photo.dateTimeOriginal = "2024:05:01 09:30:15";
        photo.model = "ILCE-7M3";
        out.camera = {"camera_jpeg_24mp", out.folder / "DSC00001.JPG"};
        fixtures::writeJpegFixture(out.camera.path, photo);
        out.camera.bytes = fs::file_size(out.camera.path);
        for (const auto& image : fixtures::hostileImages()) {
            const fixtures::Bytes bytes = image.bytes();
            BenchFile file{image.name, out.folder / image.fileName, bytes.size()};
            fixtures::writeFileBytes(file.path, bytes);
            out.hostile.push_back(file);
        }
        return true;
    }();
    (void)written;
    return out;
}

// The process's resident kilobytes: now ("VmRSS") or at their peak ("VmHWM").
long residentKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

// How far one call raises the peak resident memory, in bytes; -1 where the
// kernel cannot reset the peak.
long peakRise(const std::function<void()>& call) {
    malloc_trim(0);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        if (!reset) return -1;
    }
    const long before = residentKilobytes("VmRSS:");
    call();
    const long peak = residentKilobytes("VmHWM:");
    return before < 0 || peak < 0 ? -1 : (peak - before) * 1024;
}

void decodeOnce(const fs::path& path, int maxPixel) {
    try {
        if (maxPixel > 0) {
            auto image = imaging::ImageDecoder::thumbnail(path, maxPixel);
            benchmark::DoNotOptimize(image.data());
        } else {
            auto full = imaging::ImageDecoder::full(path);
            benchmark::DoNotOptimize(full.image.data());
        }
    } catch (const imaging::ImageError&) {
        // A refused file costs what it took to refuse it.
    }
}

std::map<std::string, long>& peaks() {
    static std::map<std::string, long> all;
    return all;
}

std::string figureOf(const std::string& name, int maxPixel) {
    return name + (maxPixel > 0 ? " thumbnail " + std::to_string(maxPixel) : std::string(" full"));
}

void decodeFile(benchmark::State& state, const BenchFile& file, int maxPixel) {
    const std::string figure = figureOf(file.name, maxPixel);
    for (auto _ : state) {
        const double cpu = threadCpuSeconds();
        const auto start = Clock::now();
        decodeOnce(file.path, maxPixel);
        recordTime(figure, std::chrono::duration<double>(Clock::now() - start).count(), 1, threadCpuSeconds() - cpu);
    }
    peaks()[figure] = peakRise([&] { decodeOnce(file.path, maxPixel); });
}

std::string millis(double seconds) {
    char b[32];
    std::snprintf(b, sizeof b, "%8.2f ms", seconds * 1000);
    return b;
}

std::string megabytes(long bytes) {
    if (bytes < 0) return "       -";
    char b[32];
    std::snprintf(b, sizeof b, "%6.1f MB", static_cast<double>(bytes) / (1 << 20));
    return b;
}

void summary() {
    const Files& all = files();
    for (const int maxPixel : {96, 512, 0}) {
        const std::string reference = figureOf(all.camera.name, maxPixel);
        const Times base = timesPerItem(reference);
        if (base.wall < 0) continue;
        std::printf("\n%s (%zu bytes): %s (cpu %s), peak +%s\n", reference.c_str(), all.camera.bytes,
                    millis(base.wall).c_str(), millis(base.cpu).c_str(), megabytes(peaks()[reference]).c_str());
        std::printf("  %-34s %9s %12s %12s %-26s %10s %s\n", "hostile file", "bytes", "time", "cpu", "x JPEG (goal 4)",
                    "peak", "goal");
        for (const auto& file : all.hostile) {
            const std::string figure = figureOf(file.name, maxPixel);
            const Times times = timesPerItem(figure);
            const long peak = peaks()[figure];
            const bool small = file.bytes < 64 * 1024;
            // The time's verdict is the comparison's one (processor time); the memory's its own.
            const bool within = met(times, base, 4) && peak >= 0 && peak <= 64L << 20;
            std::printf("  %-34s %9zu %12s %12s %-26s %10s %s\n", file.name.c_str(), file.bytes, millis(times.wall).c_str(),
                        millis(times.cpu).c_str(), verdictText(times, base, 4).c_str(), megabytes(peak).c_str(),
                        maxPixel == 0 ? "(loupe, for reference)" : !small ? "(64 KB or more)" : within ? "met" : "MISSED");
        }
    }
}

void registerAll() {
    addSummary(summary);
    for (const int maxPixel : {96, 512, 0}) {
        const std::string suffix = maxPixel > 0 ? "Thumbnail/" + std::to_string(maxPixel) : std::string("Full");
        benchmark::RegisterBenchmark(("BM_HostileImage" + suffix + "/camera_jpeg_24mp").c_str(),
                                     [maxPixel](benchmark::State& s) { decodeFile(s, files().camera, maxPixel); })
            ->Iterations(maxPixel > 0 ? 20 : 3)
            ->Unit(benchmark::kMillisecond);
        const auto shapes = fixtures::hostileImages();
        for (std::size_t i = 0; i < shapes.size(); ++i)
            benchmark::RegisterBenchmark(("BM_HostileImage" + suffix + "/" + shapes[i].name).c_str(),
                                         [maxPixel, i](benchmark::State& s) { decodeFile(s, files().hostile[i], maxPixel); })
                ->Iterations(maxPixel > 0 ? 20 : 3)
                ->Unit(benchmark::kMillisecond);
    }
}

const bool registered = (registerAll(), true);

}  // namespace
}  // namespace selvarin::bench
