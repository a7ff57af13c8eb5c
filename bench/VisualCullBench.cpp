// AI visual culling's two images on 24-megapixel photos: the contact sheet of
// a page of 16 shots (goal: under 1.5 s, decoding included) beside
// vipsthumbnail and "vips arrayjoin" making the same sheet from the same
// files, and one original-pixel detail crop (goal: under 300 ms, its
// full-resolution decode included). Each run starts from an empty image
// cache; the drawing runs off the benchmark's main thread, as in the
// application.
#include "BenchSummary.h"
#include "VipsRun.h"

#include "agent/visual/VisualDetail.h"
#include "agent/visual/VisualSelection.h"
#include "imaging/ImageCache.h"
#include "model/ProjectRecord.h"
#include "platform/ManualMainLoop.h"
#include "storage/PersistenceFakes.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kShots = 16;

struct Shoot {
    testing::TempFolder folder;
    testing::TempFolder output;
    ProjectRecord project;
    std::vector<fs::path> files;
    std::unique_ptr<QGuiApplication> application;
    int argc = 1;
    char name[16] = "selvarin_bench";
    char* argv[2] = {name, nullptr};

    Shoot() : project(ProjectRecord::makeNew(folder.path().string(), platform::Date::fromSecondsSince1970(1.75e9))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
        GroupRecord group{platform::Uuid::random(), "G", {}};
        for (int i = 0; i < kShots; ++i) {
            AssetRecord asset;
            asset.id = platform::Uuid::random();
            asset.shotID = platform::Uuid::random();
            asset.currentRelativePath = "DSC_" + std::to_string(1000 + i) + ".JPG";
            asset.ext = "JPG";
            asset.groupID = group.id;
            group.assetIDs.push_back(asset.id);
            project.assets.push_back(asset);
            files.push_back(folder.path() / asset.currentRelativePath);
        }
        project.groups.push_back(group);
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t) {
            writers.emplace_back([this, t] {
                for (int i = t; i < kShots; i += 4) {
                    fixtures::PhotoFixtureOptions options;
                    options.width = 6000;
                    options.height = 4000;
                    options.pattern = fixtures::FixturePattern::photographic;
                    options.frame = i;
                    fixtures::writeJpegFixture(files[static_cast<std::size_t>(i)], options);
                }
            });
        }
        for (std::thread& writer : writers) writer.join();
    }
};

Shoot& shoot() {
    static Shoot s;
    return s;
}

// A fresh cache over the shoot's folder.
struct Cache {
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    std::unique_ptr<imaging::ImageCache> cache;

    Cache() {
        access->addRoot(shoot().folder.path());
        imaging::ImageCache::Services services;
        services.access = access;
        services.mainQueue = &loop;
        services.physicalMemory = 16ULL << 30;
        cache = std::make_unique<imaging::ImageCache>(std::move(services));
    }
};

template <class F>
void offMain(F&& work) {
    std::thread worker(std::forward<F>(work));
    worker.join();
}

void BM_VisualContactSheet16(benchmark::State& state) {
    Shoot& s = shoot();
    const std::vector<VisualSelection::Shot> page = VisualSelection::page(s.project, 0, kShots);
    std::size_t bytes = 0;
    for (auto _ : state) {
        Cache cache;
        const auto start = Clock::now();
        offMain([&] {
            bytes = VisualSelection::renderPacket(s.project, s.folder.path(), page, false, {cache.cache.get(), {}})
                        .jpeg.size();
        });
        recordTime("contact sheet of 16 (Selvarin)", std::chrono::duration<double>(Clock::now() - start).count(), 1);
    }
    state.counters["jpegBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_VisualContactSheet16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same sheet by the command line: thumbnails at the page's decode size,
// then one image of them four across.
void BM_VipsArrayjoinSheet16(benchmark::State& state) {
    Shoot& s = shoot();
    const fs::path out = s.output.path();
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<std::string> thumbnail = {"vipsthumbnail", "--size=960", "-o", (out / "%s.v").string()};
        for (const fs::path& file : s.files) thumbnail.push_back(file.string());
        std::string joined;
        for (const fs::path& file : s.files) joined += (joined.empty() ? "" : " ") + (out / (file.stem().string() + ".v")).string();
        if (!runVipsTool(thumbnail) ||
            !runVipsTool({"vips", "arrayjoin", joined, (out / "sheet.jpg[Q=76]").string(), "--across", "4"})) {
            state.SkipWithError("vipsthumbnail or vips arrayjoin failed (libvips-tools is installed by scripts/setup)");
            return;
        }
        recordTime("contact sheet of 16 (vips arrayjoin)", std::chrono::duration<double>(Clock::now() - start).count(), 1);
    }
}
BENCHMARK(BM_VipsArrayjoinSheet16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_VisualDetailCrop(benchmark::State& state) {
    Shoot& s = shoot();
    const VisualDetailRequest request{s.project.assets[0].id, 0.5, 0.4, 1024, 1024};
    for (auto _ : state) {
        Cache cache;
        const auto start = Clock::now();
        offMain([&] { VisualDetail::render(s.project, s.folder.path(), request, {cache.cache.get(), {}}); });
        recordTime("detail crop 1024 of 24 MP", std::chrono::duration<double>(Clock::now() - start).count(), 1);
    }
}
BENCHMARK(BM_VisualDetailCrop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

const bool summary = [] {
    addSummary([] {
        std::printf("\nAI visual culling (goals: sheet < 1.5 s, crop < 0.3 s)\n");
        for (const char* name : {"contact sheet of 16 (Selvarin)", "contact sheet of 16 (vips arrayjoin)",
                                 "detail crop 1024 of 24 MP"}) {
            const double seconds = secondsPerItem(name);
            if (seconds >= 0) std::printf("  %-40s %8.3f s\n", name, seconds);
        }
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
