// The overview board's filter pass: every photo of a 10,000-photo project
// tested one by one, with the default filter and with a filter that uses
// every criterion (camera, serial, capture range, media, decision, search).
#include "model/PhotoBrowseFilter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace selvarin {
namespace {

// Also the item count of each pass, so the reported rate is in photos per second.
constexpr int kAssets = 10000;

// Builds the photos from the index, so apart from the random identifiers each call gives the same
// list. Neighbours share a file number: 0 is DSC10000.JPG and 1 is DSC10000.ARW.
std::vector<AssetRecord> shoot() {
    std::vector<AssetRecord> assets;
    assets.reserve(kAssets);
    for (int i = 0; i < kAssets; ++i) {
        AssetRecord a;
        a.id = platform::Uuid::random();
        a.shotID = a.id;
        a.ext = i % 2 ? "ARW" : "JPG";
        a.originalName = "DSC" + std::to_string(10000 + i / 2) + "." + a.ext;
        // One photo a second from 09:00:00: index 3661 gives 10:01:01 and the last, 9999, gives
        // 11:46:39.
        const int second = i % 60, minute = (i / 60) % 60, hour = 9 + i / 3600;
        char raw[32];
        std::snprintf(raw, sizeof raw, "2024:05:01 %02d:%02d:%02d.25", hour, minute, second);
        a.captureTime = {raw, std::nullopt, "小数秒", "+09:00"};
        // Every third photo has its camera name padded with spaces, so the list holds uneven text
        // as well as plain.
        a.cameraModel = i % 3 ? "ILCE-7M3" : " ILCE-7RM5 ";
        a.cameraSerial = std::to_string(4012345 + i % 2);
        a.review = static_cast<ReviewState>(i % 4);
        assets.push_back(std::move(a));
    }
    return assets;
}

// The photos are made before timing starts. The count of matches is handed to DoNotOptimize so
// that the compiler cannot drop the loop as unused work.
void pass(benchmark::State& state, const PhotoBrowseFilter& filter) {
    const auto assets = shoot();
    for (auto _ : state) {
        int shown = 0;
        for (const auto& asset : assets) shown += filter.matches(asset) ? 1 : 0;
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}

void BM_BrowseFilterDefaultPass(benchmark::State& state) { pass(state, PhotoBrowseFilter{}); }
BENCHMARK(BM_BrowseFilterDefaultPass)->Unit(benchmark::kMillisecond);

void BM_BrowseFilterEveryCriterionPass(benchmark::State& state) {
    PhotoBrowseFilter filter;
    filter.camera = "ILCE-7M3";
    filter.serial = "4012345";
    filter.from = platform::parseIso8601("2024-05-01T09:10:00Z");
    filter.through = platform::parseIso8601("2024-05-01T10:40:00Z");
    filter.media = BrowseMedia::raw;
    filter.review = BrowseReview::reject;
    // The file names run from DSC10000 to DSC14999, so this text differs from their beginning only
    // in case.
    filter.search = "dsc1";
    pass(state, filter);
}
BENCHMARK(BM_BrowseFilterEveryCriterionPass)->Unit(benchmark::kMillisecond);

// Times one call over the whole list rather than a test per photo; the list has two camera names
// as written, one of them padded.
void BM_BrowseFilterCameraPicker(benchmark::State& state) {
    const auto assets = shoot();
    for (auto _ : state) benchmark::DoNotOptimize(PhotoBrowseFilter::cameras(assets));
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_BrowseFilterCameraPicker)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace selvarin
