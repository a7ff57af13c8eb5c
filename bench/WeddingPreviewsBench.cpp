// Prepared previews for a whole wedding, beside the display-size preparation
// they replace, and the first picture of an unprepared group after a click.
//
// Shoots, made with makeSampleShoot in a temp folder, RAW pixels off:
// - the wedding: 2,000 shots of 1600 × 1067 frames (as a camera's preview is
//   about the display size), RAW+JPEG pairs from the first body, each arw
//   carrying its 1600-pixel embedded preview: about 3,400 files;
// - 10,000 photos: 10,000 shots of 600 × 400 frames.
//
// Preparation at the prepared-preview store's own limit (2 GiB), the app's
// run (ComparisonPreparationRun: reuse checks two at a time, one preview made
// at a time, one representative per shot, arw first), into an empty store:
// - before: every preview at the display size (no budget), as the run did;
// - after: within the run's budget.
// Figures: shots with a prepared preview at the end (ready), deferred for
// lack of room, failed (the generator's damaged files), seconds, bytes on disk.
//
// A click on an unprepared group: six photos shown through the shared image
// resources over the application's queues and this machine's decode width,
// from a fresh image cache (nothing in memory, nothing prepared): the time
// until every tile shows a picture, and until every display preview landed;
// before: nothing stands in; after: the ready-made picture stands in. Three
// groups: six arw of the wedding (a 1600-pixel embedded preview covers the
// display size); six 6000 × 4000 arw with their sensor data and a 1024-pixel
// embedded preview, as older bodies write (the display preview is developed
// from the sensor data); six 6000 × 4000 arw with their sensor data and no
// embedded preview, each beside its 6000 × 4000 JPEG twin (before: the twin
// not named, as the resource had no twin; after: named, its picture scaled in
// the DCT stands in).
// Main-thread work, every delivery timed apart: a stand-in's landing (its
// install, the tile's listener and the tile's first fast scale of the picture
// into its 640 × 427 pixels, as the photo tile draws it at once) and a
// display preview's landing, each the longest one and all together.
#include "BenchSummary.h"
#include "BenchTemp.h"
#include "SampleShoot.h"

#include "imaging/ComparisonPreparationProviders.h"
#include "imaging/ComparisonPreparationRun.h"
#include "imaging/ImageCache.h"
#include "platform/ManualMainLoop.h"
#include "platform/SystemInfo.h"
#include "storage/PersistenceFakes.h"
#include "support/PhotoFixtures.h"
#include "ui/canvas/ImageDrawing.h"
#include "workspace/canvas/SharedImageResourceStore.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <thread>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using imaging::ImageCache;
using imaging::PreparedPreviewStore;
using imaging::PreparedPreviewStores;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }


struct WeddingShoot {
    fs::path folder;
    std::vector<fs::path> candidates;  // one per shot: its arw, else its JPEG
    std::vector<fs::path> raws;
    std::size_t files = 0;
    ~WeddingShoot() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

std::unique_ptr<WeddingShoot> makeWeddingShoot(int shots, int width, int height) {
    auto s = std::make_unique<WeddingShoot>();
    s->folder = makeBenchFolder("wedding-previews");
    SampleShootOptions options;
    options.shots = shots;
    options.width = width;
    options.height = height;
    options.rawPixels = false;
    options.threads = benchCores();
    const SampleShootResult made = makeSampleShoot(s->folder, options);
    std::map<std::string, fs::path> byShot;
    for (const auto& list : {made.jpegs, made.raws, made.unreadable})
        for (const auto& file : list) {
            ++s->files;
            auto& chosen = byShot[file.stem().string()];
            if (chosen.empty() || file.extension() == ".ARW") chosen = file;
        }
    for (const auto& [name, file] : byShot) s->candidates.push_back(file);
    s->raws = made.raws;
    return s;
}

struct PreparationFigures {
    long ready = 0, deferred = 0, failed = 0;
    double seconds = -1;
    std::int64_t bytes = 0;
    int side = 0;
};

struct PreviewRig {
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    fs::path cacheRoot;
    std::shared_ptr<PreparedPreviewStores> stores;
    std::shared_ptr<ImageCache> cache;

    PreviewRig(const fs::path& photos, const fs::path& cache) : cacheRoot(cache) {
        access->addRoot(photos);
        stores = std::make_shared<PreparedPreviewStores>(
            PreparedPreviewStore::Location{[this] { return cacheRoot; }, [] { return std::string("legacy"); }},
            platform::realFileSystem());
        ImageCache::Services services;
        services.access = access;
        services.mainQueue = &loop;
        services.physicalMemory = platform::physicalMemoryBytes();
        services.preparedPreviews = stores;
        this->cache = std::make_shared<ImageCache>(std::move(services));
    }
};

PreparationFigures prepareShoot(const WeddingShoot& shoot, bool budgeted) {
    const fs::path cacheDir = makeBenchFolder("wedding-prepared");
    PreparationFigures out;
    {
        PreviewRig rig(shoot.folder, cacheDir);
        const auto store = rig.stores->shared();
        store->protectEntriesUsedSince(PreparedPreviewStore::WallClock::now() - std::chrono::seconds(2));
        const auto budget = budgeted ? std::make_shared<imaging::PreparedPreviewBudget>(
                                           store->byteLimit(), static_cast<std::int64_t>(shoot.candidates.size()))
                                     : nullptr;
        out.side = budget ? budget->longSide() : ImageCache::kDisplayPreviewSize;
        auto providers = imaging::cachePreparationProviders(rig.cache, store, budget);
        imaging::ComparisonPreparationRun::Options options;
        for (const auto& file : shoot.candidates)
            options.candidates.push_back({platform::Uuid::random(), file.filename().string(), file});
        options.reuse = std::move(providers.reuse);
        options.provider = std::move(providers.provider);
        options.initial.total = static_cast<std::int64_t>(shoot.candidates.size());
        options.initial.running = true;
        options.stopped = [] { return false; };
        imaging::ComparisonPreparationProgress last;
        options.publish = [&](const imaging::ComparisonPreparationProgress& p) { last = p; };
        imaging::ComparisonPreparationRun run(std::move(options));
        const auto start = Clock::now();
        std::async(std::launch::async, [&] { run.run(); }).get();
        out.seconds = secondsSince(start);
        out.ready = static_cast<long>(last.ready);
        out.deferred = static_cast<long>(last.deferredForCapacity);
        out.failed = static_cast<long>(last.failures.size());
        for (const auto& file : store->cacheFiles()) out.bytes += file.bytes;
    }
    std::error_code ignored;
    fs::remove_all(cacheDir, ignored);
    return out;
}

struct ClickFigures {
    double firstPicture = -1;  // every tile shows a picture
    double allPreviews = -1;   // every display preview landed
    // Main-thread milliseconds of the landings: the longest one and all of them.
    double standInLongest = 0, standInTotal = 0;
    int standIns = 0;
    double previewLongest = 0, previewTotal = 0;
    int previews = 0;
};

// The manual loop, each delivery timed and told apart by what it landed.
class TimedLandings final : public platform::MainQueue {
public:
    enum class Landed { nothing, standIn, preview };
    explicit TimedLandings(platform::ManualMainLoop& loop) : loop_(loop) {}
    void post(platform::Work work) override { loop_.post(timed(std::move(work))); }
    platform::WorkItemHandle postAfter(platform::Clock::Duration delay, platform::Work work) override {
        return loop_.postAfter(delay, timed(std::move(work)));
    }
    bool isMainThread() const override { return loop_.isMainThread(); }
    // Told by a tile's listener (main thread) what the running delivery landed.
    void landed(Landed what) { landed_ = what; }
    ClickFigures* figures = nullptr;

private:
    platform::Work timed(platform::Work work) {
        return [this, work = std::move(work)] {
            landed_ = Landed::nothing;
            const auto start = Clock::now();
            work();
            const double ms = secondsSince(start) * 1e3;
            if (!figures || landed_ == Landed::nothing) return;
            if (landed_ == Landed::standIn) {
                figures->standInLongest = std::max(figures->standInLongest, ms);
                figures->standInTotal += ms;
                ++figures->standIns;
            } else {
                figures->previewLongest = std::max(figures->previewLongest, ms);
                figures->previewTotal += ms;
                ++figures->previews;
            }
        };
    }
    platform::ManualMainLoop& loop_;
    Landed landed_ = Landed::nothing;
};

// Six tiles of `group` made as a click makes them; nothing in memory,
// nothing prepared. `twins`: each photo's JPEG twin, named to the resource.
ClickFigures clickGroup(const fs::path& folder, const std::vector<fs::path>& group, bool readyMade,
                        const std::vector<fs::path>& twins = {}) {
    const fs::path cacheDir = makeBenchFolder("wedding-click");
    ClickFigures out;
    {
        PreviewRig rig(folder, cacheDir);
        TimedLandings main(rig.loop);
        ImageResourceQueues queues(*rig.cache);
        SharedImageResourceServices services = queues.services(rig.cache, rig.access, main);
        if (!readyMade) services.readyMade = nullptr;
        main.figures = &out;
        const auto start = Clock::now();
        std::vector<std::shared_ptr<SharedImageResource>> tiles;
        std::vector<QImage> drawn(group.size());
        for (std::size_t i = 0; i < group.size(); ++i) {
            tiles.push_back(SharedImageResource::make(group[i], false, services,
                                                      i < twins.size() ? twins[i] : fs::path()));
            // What the photo tile does on the main thread when its picture changes: a fast scale into its pixels.
            tiles.back()->subscribe([&main, &drawn, i, shown = SharedImage()](const SharedImageResource& r) mutable {
                if (!r.preview() || r.preview() == shown) return;
                shown = r.preview();
                drawn[i] = ui::wrap(*shown)
                               .scaled(QSize(640, 427), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                               .convertToFormat(QImage::Format_RGB32);
                main.landed(r.previewIsStandIn() ? TimedLandings::Landed::standIn : TimedLandings::Landed::preview);
            });
        }
        const auto all = [&](auto&& test) {
            return std::all_of(tiles.begin(), tiles.end(), [&](const auto& t) { return test(*t); });
        };
        while (out.allPreviews < 0) {
            rig.loop.runUntilIdle();
            if (out.firstPicture < 0 && all([](const SharedImageResource& t) { return static_cast<bool>(t.preview()); }))
                out.firstPicture = secondsSince(start);
            if (all([](const SharedImageResource& t) { return t.preview() && !t.previewIsStandIn(); }))
                out.allPreviews = secondsSince(start);
            std::this_thread::yield();
        }
        tiles.clear();
    }
    std::error_code ignored;
    fs::remove_all(cacheDir, ignored);
    return out;
}

struct WeddingFigures {
    std::size_t weddingShots = 0, weddingFiles = 0, tenThousandShots = 0;
    PreparationFigures weddingBefore, weddingAfter, tenBefore, tenAfter;
    ClickFigures embeddedBefore, embeddedAfter, developedBefore, developedAfter, twinBefore, twinAfter;
    bool ran = false, tenRan = false, developedRan = false, twinRan = false, clickRan = false;
} weddingFigures;

// The 2,000-shot wedding's preparations.
void BM_WeddingPreviews(benchmark::State& state) {
    for (auto _ : state) {
        {
            const auto wedding = makeWeddingShoot(2000, 1600, 1067);
            weddingFigures.weddingShots = wedding->candidates.size();
            weddingFigures.weddingFiles = wedding->files;
            weddingFigures.weddingBefore = prepareShoot(*wedding, false);
            weddingFigures.weddingAfter = prepareShoot(*wedding, true);
        }
        weddingFigures.ran = true;
    }
}
BENCHMARK(BM_WeddingPreviews)->Iterations(1)->Unit(benchmark::kSecond);

// A click on six arw of the 2,000-shot wedding, nothing prepared.
void BM_WeddingGroupClick(benchmark::State& state) {
    for (auto _ : state) {
        {
            const auto wedding = makeWeddingShoot(2000, 1600, 1067);
            std::vector<fs::path> group(wedding->raws.begin(),
                                        wedding->raws.begin() + std::min<std::ptrdiff_t>(6, std::ssize(wedding->raws)));
            weddingFigures.embeddedBefore = clickGroup(wedding->folder, group, false);
            weddingFigures.embeddedAfter = clickGroup(wedding->folder, group, true);
        }
        weddingFigures.clickRan = true;
    }
}
BENCHMARK(BM_WeddingGroupClick)->Iterations(1)->Unit(benchmark::kSecond);

// A click on six arw whose display previews are developed from the sensor data.
void BM_DevelopedGroupClick(benchmark::State& state) {
    for (auto _ : state) {
        {
            const fs::path folder = makeBenchFolder("wedding-developed");
            std::vector<fs::path> group;
            std::vector<std::future<void>> writers;
            for (int i = 0; i < 6; ++i) {
                group.push_back(folder / ("DSC0" + std::to_string(i) + ".ARW"));
                writers.push_back(std::async(std::launch::async, [file = group.back(), i] {
                    fixtures::PhotoFixtureOptions options;
                    options.width = 6000;
                    options.height = 4000;
                    options.pattern = fixtures::FixturePattern::photographic;
                    options.seed = static_cast<std::uint32_t>(i + 1);
                    options.previewLongSide = 1024;
                    fixtures::writeArwFixture(file, options);
                }));
            }
            for (auto& w : writers) w.get();
            weddingFigures.developedBefore = clickGroup(folder, group, false);
            weddingFigures.developedAfter = clickGroup(folder, group, true);
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        weddingFigures.developedRan = true;
    }
}
BENCHMARK(BM_DevelopedGroupClick)->Iterations(1)->Unit(benchmark::kSecond);

// A click on six arw without an embedded preview, each beside its JPEG twin.
void BM_TwinGroupClick(benchmark::State& state) {
    for (auto _ : state) {
        {
            const fs::path folder = makeBenchFolder("wedding-twins");
            std::vector<fs::path> group, twins;
            std::vector<std::future<void>> writers;
            for (int i = 0; i < 6; ++i) {
                group.push_back(folder / ("DSC1" + std::to_string(i) + ".ARW"));
                twins.push_back(folder / ("DSC1" + std::to_string(i) + ".JPG"));
                writers.push_back(std::async(std::launch::async, [raw = group.back(), jpeg = twins.back(), i] {
                    fixtures::PhotoFixtureOptions options;
                    options.width = 6000;
                    options.height = 4000;
                    options.pattern = fixtures::FixturePattern::photographic;
                    options.seed = static_cast<std::uint32_t>(i + 1);
                    options.embeddedPreview = false;
                    fixtures::writeArwFixture(raw, options);
                    fixtures::writeJpegFixture(jpeg, options);
                }));
            }
            for (auto& w : writers) w.get();
            weddingFigures.twinBefore = clickGroup(folder, group, true);
            weddingFigures.twinAfter = clickGroup(folder, group, true, twins);
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        weddingFigures.twinRan = true;
    }
}
BENCHMARK(BM_TwinGroupClick)->Iterations(1)->Unit(benchmark::kSecond);

// The 10,000 photos' preparations.
void BM_TenThousandPreviews(benchmark::State& state) {
    for (auto _ : state) {
        const auto ten = makeWeddingShoot(10000, 600, 400);
        weddingFigures.tenThousandShots = ten->candidates.size();
        weddingFigures.tenBefore = prepareShoot(*ten, false);
        weddingFigures.tenAfter = prepareShoot(*ten, true);
        weddingFigures.tenRan = true;
    }
}
BENCHMARK(BM_TenThousandPreviews)->Iterations(1)->Unit(benchmark::kSecond);

const bool weddingRegistered = [] {
    addSummary([] {
        if (!weddingFigures.ran && !weddingFigures.tenRan && !weddingFigures.developedRan && !weddingFigures.twinRan &&
            !weddingFigures.clickRan)
            return;
        const auto line = [](const char* what, std::size_t shots, const PreparationFigures& f) {
            std::printf("  %-34s %5ld/%zu ready, %ld deferred, %ld failed, %6.1f s, %7.1f MB on disk, %4d px\n", what,
                        f.ready, shots, f.deferred, f.failed, f.seconds, static_cast<double>(f.bytes) / 1e6, f.side);
        };
        std::printf("\nPrepared previews at the store's limit of %.0f MiB (%d cores)\n",
                    static_cast<double>(PreparedPreviewStore::kDefaultByteLimit) / (1 << 20), benchCores());
        if (weddingFigures.ran) {
            std::printf(" wedding, %zu shots (%zu files, 1600 x 1067 frames, RAW+JPEG):\n", weddingFigures.weddingShots,
                        weddingFigures.weddingFiles);
            line("before: every one at 1400 px", weddingFigures.weddingShots, weddingFigures.weddingBefore);
            line("after: within the run's budget", weddingFigures.weddingShots, weddingFigures.weddingAfter);
        }
        if (weddingFigures.tenRan) {
            std::printf(" 10,000 photos (%zu shots, 600 x 400 frames):\n", weddingFigures.tenThousandShots);
            line("before: at the display size", weddingFigures.tenThousandShots, weddingFigures.tenBefore);
            line("after: within the run's budget", weddingFigures.tenThousandShots, weddingFigures.tenAfter);
        }
        if (!weddingFigures.clickRan && !weddingFigures.developedRan && !weddingFigures.twinRan) return;
        const auto click = [](const char* what, const ClickFigures& f) {
            std::printf("  %-44s every tile a picture %7.1f ms, every display preview %7.1f ms\n", what,
                        f.firstPicture * 1e3, f.allPreviews * 1e3);
            std::printf("  %-44s main thread: %d stand-in landings, longest %5.2f ms, all %6.2f ms;"
                        " %d preview landings, longest %5.2f ms, all %6.2f ms\n",
                        "", f.standIns, f.standInLongest, f.standInTotal, f.previews, f.previewLongest,
                        f.previewTotal);
        };
        std::printf("A click on an unprepared group of six arw (goal: a picture inside a frame's wait, 16 ms of main-thread work)\n");
        if (weddingFigures.clickRan) {
            click("wedding arw, before (nothing stands in):", weddingFigures.embeddedBefore);
            click("wedding arw, after (ready-made stands in):", weddingFigures.embeddedAfter);
        }
        if (weddingFigures.developedRan) {
            click("developed arw, before (nothing stands in):", weddingFigures.developedBefore);
            click("developed arw, after (ready-made stands in):", weddingFigures.developedAfter);
        }
        if (weddingFigures.twinRan) {
            click("arw + JPEG, before (the twin not named):", weddingFigures.twinBefore);
            click("arw + JPEG, after (the twin stands in):", weddingFigures.twinAfter);
        }
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
