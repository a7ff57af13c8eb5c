// The photo canvas's hot paths.
//
// Loupe regions: one docked loupe view of 900 × 600 device pixels over a
// 24 MP full image (6000 × 4000, RGB as the decoder gives it) at 100 %, 200 %
// and 400 %; every frame pans past the prepared rectangle, so every frame
// copies a new region (the worst case; pans inside it copy nothing). One
// core: the copy runs on the benchmark thread. Goal: well inside a 16 ms frame.
//
// Page turn: pages of four 24 MP JPEG photos shown through the shared image
// resource store over the real image cache and queues; for each tile the time
// from the page turn to its first drawable preview on the main thread, with
// the store warm (the look-ahead prepared the page's resources), with only
// the image cache warm (previews in memory, new resources), and cold (nothing
// in memory; the files are in the system's file cache).
#include "BenchSummary.h"

#include "imaging/ImageCache.h"
#include "platform/ManualMainLoop.h"
#include "platform/SystemInfo.h"
#include "storage/failures/AccessFailure.h"
#include "support/PhotoFixtures.h"
#include "workspace/loupe/LoupeRegion.h"
#include "workspace/canvas/SharedImageResourceStore.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- Loupe regions ----------------------------------------------------------------------------

std::shared_ptr<const imaging::Image> fullImage() {
    static const auto image = [] {
        auto out = imaging::Image::uninitialized(6000, 4000, imaging::PixelFormat::rgb8);
        std::mt19937 rng(3);
        for (int y = 0; y < out.height(); ++y) {
            std::uint8_t* row = out.row(y);
            for (int x = 0; x < out.width() * 3; ++x) row[x] = static_cast<std::uint8_t>(rng());
        }
        return std::make_shared<const imaging::Image>(std::move(out));
    }();
    return image;
}

void BM_LoupeRegionPerFrame(benchmark::State& state) {
    const auto image = fullImage();
    const double magnification = static_cast<double>(state.range(0)) / 100.0;
    const double backing = 2;  // device pixels per point
    const double scale = magnification / backing;
    const double w = 900 / magnification, h = 600 / magnification;
    double x = 100, y = 100;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const Rect visible{x, y, w, h};
        const auto rect = LoupeRegion::cropRect(*image, visible, scale, magnification);
        if (!rect) {
            state.SkipWithError("no region");
            return;
        }
        auto region = LoupeRegion::prepare(*image, *rect, [] { return false; });
        benchmark::DoNotOptimize(region);
        bytes += static_cast<std::int64_t>(region->image->byteCount());
        x += rect->width;  // past the prepared rectangle: a new region next frame
        if (x + w > 6000) {
            x = 100;
            y += rect->height;
            if (y + h > 4000) y = 100;
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["regionKiB"] = benchmark::Counter(static_cast<double>(bytes) / 1024.0 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LoupeRegionPerFrame)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

// --- Page turn ------------------------------------------------------------------------------------

class FolderAccess final : public ResourceAccess {
public:
    class Context final : public ResourceContext {
    public:
        explicit Context(fs::path root) : root_(std::move(root)) {}
        fs::path root() const override { return root_; }

    private:
        fs::path root_;
    };
    explicit FolderAccess(fs::path root) : root_(std::move(root)) {}
    std::shared_ptr<const ResourceContext> context(const fs::path& file, bool) override {
        if (file.string().rfind(root_.string(), 0) != 0) throw AccessFailure::authorization();
        return std::make_shared<Context>(root_);
    }

private:
    fs::path root_;
};

struct Shoot {
    fs::path folder;
    std::vector<fs::path> photos;
    ~Shoot() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const Shoot& shoot() {
    static const Shoot made = [] {
        std::string pattern = (fs::temp_directory_path() / "selvarin-loupe-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        Shoot s{pattern, {}};
        for (int i = 0; i < 8; ++i) {
            fixtures::PhotoFixtureOptions options;
            options.width = 6000;
            options.height = 4000;
            options.pattern = fixtures::FixturePattern::photographic;
            options.seed = static_cast<std::uint32_t>(20 + i);
            const fs::path file = s.folder / ("DSC0" + std::to_string(100 + i) + ".JPG");
            fixtures::writeJpegFixture(file, options);
            s.photos.push_back(file);
        }
        return s;
    }();
    return made;
}

enum class Warmth { store, cache, cold };

void BM_PageTurnFirstPreview(benchmark::State& state) {
    const Warmth warmth = static_cast<Warmth>(state.range(0));
    const Shoot& s = shoot();
    platform::ManualMainLoop loop;
    auto access = std::make_shared<FolderAccess>(s.folder);
    imaging::ImageCache::Services services;
    services.access = access;
    services.mainQueue = &loop;
    services.physicalMemory = platform::physicalMemoryBytes();
    auto cache = std::make_shared<imaging::ImageCache>(std::move(services));
    ImageResourceQueues queues(*cache);
    LoupeRegionPurge purge;
    SharedImageResourceStore store(queues.services(cache, access, loop), purge);

    const auto waitForPreviews = [&loop](const std::vector<std::shared_ptr<SharedImageResource>>& tiles,
                                         Clock::time_point start, std::vector<double>* times) {
        std::vector<bool> seen(tiles.size(), false);
        for (std::size_t done = 0; done < tiles.size();) {
            loop.runUntilIdle();
            for (std::size_t i = 0; i < tiles.size(); ++i)
                if (!seen[i] && tiles[i]->preview()) {
                    seen[i] = true;
                    ++done;
                    if (times) times->push_back(std::chrono::duration<double>(Clock::now() - start).count());
                }
            if (done < tiles.size()) std::this_thread::yield();
        }
    };

    std::vector<double> perTile;
    std::size_t page = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t first = (page++ % 2) * 4;
        std::vector<fs::path> files(s.photos.begin() + static_cast<std::ptrdiff_t>(first),
                                    s.photos.begin() + static_cast<std::ptrdiff_t>(first + 4));
        store.cancelAndClear();
        cache->clear();
        if (warmth != Warmth::cold) {
            // The look-ahead of the previous page prepared this one.
            std::vector<std::shared_ptr<SharedImageResource>> prepared;
            for (const auto& f : files) prepared.push_back(store.lookup(f, f.string(), true));
            waitForPreviews(prepared, Clock::now(), nullptr);
            if (warmth == Warmth::cache) store.cancelAndClear();
        }
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        std::vector<std::shared_ptr<SharedImageResource>> tiles;
        for (const auto& f : files) {
            auto resource = store.lookup(f, f.string(), false);
            resource->promoteToVisible();
            tiles.push_back(std::move(resource));
        }
        waitForPreviews(tiles, start, &perTile);
    }
    std::sort(perTile.begin(), perTile.end());
    double sum = 0;
    for (const double t : perTile) sum += t;
    state.counters["tileMeanMs"] = sum / static_cast<double>(perTile.size()) * 1000;
    state.counters["tileWorstMs"] = perTile.back() * 1000;
    state.counters["tileMedianMs"] = perTile[perTile.size() / 2] * 1000;
}
BENCHMARK(BM_PageTurnFirstPreview)
    ->Arg(static_cast<int>(Warmth::store))
    ->Arg(static_cast<int>(Warmth::cache))
    ->Arg(static_cast<int>(Warmth::cold))
    ->ArgName("warm0_cache1_cold2")
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace selvarin::bench
