// The naming settings' preview of the first copy names, as the settings
// sheet asks for it at every change while it is open: at a 2,000-shot
// wedding (3,400 files: 1,400 RAW+JPEG pairs and 600 single JPEGs) and at
// 10,000 single photos, half of them kept, stored out of capture order.
// Goal: inside one display frame (16 ms) on the main thread, far less in
// practice since the sheet asks again at every store change. Beside it, the
// same lines found by composing and sorting every kept photo's path, as a
// plain sort would (the preview's own way until it kept only the photos no
// later than the third earliest). Report medians and 99th percentiles.
// Measured on the shared 15-core machine, load 20-30: 0.034 ms (p99 0.057)
// at the wedding and 0.12 ms (p99 0.32) at 10,000, beside the whole sort's
// 0.70 ms (p99 4.8) and 2.8 ms (p99 6.3).
#include "Spread.h"
#include "model/ProjectRecord.h"
#include "output/OutputNamingSettings.h"
#include "platform/Date.h"
#include "platform/UnicodeText.h"
#include "platform/Uuid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace selvarin;

double milliseconds(std::chrono::nanoseconds time) { return std::chrono::duration<double, std::milli>(time).count(); }

// `files` photos in `pairs` RAW+JPEG shots and single JPEGs, every other shot
// kept, their capture times shuffled against the order they are stored in.
ProjectRecord shoot(int files, int pairs) {
    ProjectRecord project = ProjectRecord::makeNew("/撮影/結婚式", platform::Date::fromSecondsSince1970(1714555800));
    project.originalProjectName = "結婚式";
    const int shots = files - pairs;
    for (int s = 0; s < shots; ++s) {
        const platform::Uuid shot = platform::Uuid::random();
        // A stored order unlike the capture order: a stride prime to the count.
        const int taken = static_cast<int>((static_cast<long long>(s) * 7919) % shots);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2024-06-15T%02d:%02d:%02dZ", 9 + taken / 3600, taken / 60 % 60, taken % 60);
        for (const char* ext : {"JPG", "ARW"}) {
            if (std::string(ext) == "ARW" && s >= pairs) break;
            AssetRecord asset;
            asset.id = platform::Uuid::random();
            asset.shotID = shot;
            char name[32];
            std::snprintf(name, sizeof name, "DSC%05d.%s", taken, ext);
            asset.originalName = name;
            asset.originalRelativePath = std::string("全データ/") + name;
            asset.currentRelativePath = asset.originalRelativePath;
            asset.ext = ext;
            asset.captureTime.parsed = platform::parseIso8601(stamp);
            asset.review = s % 2 == 0 ? ReviewState::keep : ReviewState::unreviewed;
            project.assets.push_back(std::move(asset));
        }
    }
    return project;
}

const OutputNamingOptions kRule{"{案件名}_{撮影日}_{連番}", 1, 4, 1};

void BM_NamingPreview(benchmark::State& state) {
    const ProjectRecord project = shoot(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<double> times;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        std::string lines = OutputNamingSettings::preview(&project, OutputNamingMode::custom, kRule);
        times.push_back(milliseconds(std::chrono::steady_clock::now() - started));
        benchmark::DoNotOptimize(lines);
    }
    state.counters["p99_ms"] = bench::percentile99(times);
}

// The contender: every kept photo's path composed and the whole list sorted.
void BM_NamingPreviewBySortingEveryKeptPhoto(benchmark::State& state) {
    const ProjectRecord project = shoot(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<double> times;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        struct Kept {
            const AssetRecord* asset;
            platform::Date when;
            std::string path;
        };
        std::vector<Kept> kept;
        for (const auto& asset : project.assets)
            if (asset.review == ReviewState::keep)
                kept.push_back({&asset, *asset.captureTime.parsed, platform::normalizeNfc(asset.currentRelativePath)});
        std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
            if (a.when != b.when) return a.when < b.when;
            return a.path < b.path;
        });
        kept.resize(3);
        times.push_back(milliseconds(std::chrono::steady_clock::now() - started));
        benchmark::DoNotOptimize(kept);
    }
    state.counters["p99_ms"] = bench::percentile99(times);
}

}  // namespace

BENCHMARK(BM_NamingPreview)->Args({3400, 1400})->Args({10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamingPreviewBySortingEveryKeptPhoto)->Args({3400, 1400})->Args({10000, 0})->Unit(benchmark::kMillisecond);
