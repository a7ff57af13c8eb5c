// The overview board at 10,000 photos (and its scroll also at a 2,000-shot
// wedding of 3,400 files, 1,400 RAW+JPEG pairs and 600 single JPEGs):
// - the snapshot (scope, filters, verdicts and sort) made off the main thread,
//   for each sort order (goal: under 50 ms);
// - the main-thread work of a sort-order change through the store: the
//   board's key, the copy of its input and the hand-off (goal: inside 16 ms);
// - the real application offscreen, 1680 × 1050: the time from the board
//   coming up until every tile in view shows its thumbnail (the intake board
//   of a fresh open, and the review board once the open's preparation has
//   ended), beside vipsthumbnail making the review board's thumbnails from
//   the same files (one process on one thread, and two processes for the
//   board's two thumbnail threads); the review board timed so while the
//   open's preparation runs and, in turn with vipsthumbnail, once it has
//   ended (the verdict on CPU time, wall beside it); then the review board
//   scrolled paced at 60 frames a second, 20 wheel ticks a second, each
//   frame's main-thread work timed (goal: every frame inside 16 ms) and the
//   share of its tiles in view drawn as a placeholder counted (goal: at most
//   10 %), once the open has settled (its
//   preparation ended and no store change told for a while), at both sizes,
//   each beside a plain QListView in icon mode scrolled the same way over the
//   same names and the board's own thumbnails, handed to it already decoded;
//   and beside them the intake board scrolled while the open's preparation
//   still runs (what a user sees in the first minutes, with the store's
//   changes mixed in).
// The application benchmarks make their own QApplication and end it after the
// last of them; run them in a process without another one
// (--benchmark_filter=Overview).
#include "BenchSummary.h"
#include "OffscreenReview.h"
#include "OpenStoreBench.h"
#include "Spread.h"
#include "VipsRun.h"
#include "app/SelvarinApp.h"

#include "platform/Folders.h"
#include "store/AppStore.h"
#include "store/board/OverviewBoardFixtures.h"
#include "store/board/OverviewBoardSnapshot.h"
#include "store/StoreTestRig.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"
#include "ui/shell/MainWindow.h"
#include "workspace/shell/ShellSession.h"
#include "ui/shell/RootView.h"
#include "ui/board/OverviewBoardView.h"
#include "ui/board/OverviewGridView.h"
#include "ui/canvas/ImageDrawing.h"
#include "workspace/board/OverviewGridLayout.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace selvarin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 10000;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// 10,000 photos in scan order (names out of capture order), one in fifty
// without a capture time, in groups of four, a third of them decided.
ProjectRecord largeProject() {
    std::vector<testing::BoardPhoto> photos;
    photos.reserve(kPhotos);
    for (int i = 0; i < kPhotos; ++i) {
        const int taken = (i * 7919) % kPhotos;  // a permutation: capture order differs from scan order
        testing::BoardPhoto photo;
        char name[32];
        std::snprintf(name, sizeof name, i % 3 == 0 ? "dsc%05d.jpg" : "DSC%05d.JPG", i);
        photo.name = name;
        if (i % 50 != 7) {
            char raw[32];
            std::snprintf(raw, sizeof raw, "2024:%02d:%02d %02d:%02d:%02d", 1 + taken / 1000, 1 + (taken / 40) % 28,
                          8 + (taken / 3600) % 12, (taken / 60) % 60, taken % 60);
            photo.raw = raw;
        }
        photo.review = i % 3 == 0 ? ReviewState::keep : i % 7 == 0 ? ReviewState::reject : ReviewState::unreviewed;
        photos.push_back(std::move(photo));
    }
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t g = 0; g + 3 < photos.size(); g += 4) groups.push_back({g, g + 1, g + 2, g + 3});
    return testing::boardProject(photos, groups);
}

void BM_OverviewSnapshotMake(benchmark::State& state) {
    OverviewBoardSnapshotInput input;
    input.project = std::make_shared<const ProjectRecord>(largeProject());
    input.order = static_cast<OverviewSortOrder>(state.range(0));
    input.intake = state.range(1) != 0;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        OverviewBoardSnapshot snapshot = OverviewBoardSnapshot::make(input);
        times.push_back(milliseconds(Clock::now() - start));
        if (snapshot.rows.size() != static_cast<std::size_t>(kPhotos)) state.SkipWithError("photos were dropped");
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["p99_ms"] = percentile99(times);
    state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_OverviewSnapshotMake)
    ->ArgNames({"order", "intake"})
    ->Args({static_cast<int>(OverviewSortOrder::chronological), 0})
    ->Args({static_cast<int>(OverviewSortOrder::group), 0})
    ->Args({static_cast<int>(OverviewSortOrder::filename), 0})
    ->Args({static_cast<int>(OverviewSortOrder::chronological), 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// A sort-order change on the review board of the open project: the store's
// whole main-thread work (defaults written, the change told through the main
// loop, the board's key taken, its input copied and the build handed to the
// queue). The build itself and its adoption run outside the timing.
void BM_OverviewSortChangeMainThread(benchmark::State& state) {
    OpenStore open(kPhotos, 0);
    AppStore& store = open.rig.store;
    store.navigation().setShowingOverviewBoard(true);
    const auto settleBoard = [&] {
        open.rig.loop.runUntilIdle();
        open.rig.overviewSnapshots->runAll();
        open.rig.loop.runUntilIdle();
        return store.board().visibleRows().size() == static_cast<std::size_t>(kPhotos);
    };
    if (!settleBoard()) {
        state.SkipWithError("the board never showed the project");
        return;
    }
    const OverviewSortOrder orders[] = {OverviewSortOrder::filename, OverviewSortOrder::group,
                                        OverviewSortOrder::chronological};
    std::size_t next = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        store.navigation().setOverviewSortOrder(orders[next++ % 3]);
        open.rig.loop.runUntilIdle();  // the change told, the board follows
        times.push_back(milliseconds(Clock::now() - start));
        state.PauseTiming();
        if (!store.board().state().snapshotLoading) state.SkipWithError("the change started no rebuild");
        if (!settleBoard()) state.SkipWithError("the rebuild was not adopted");
        state.ResumeTiming();
    }
    state.counters["p99_ms"] = percentile99(times);
    state.counters["worst_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    state.counters["goal_ms"] = 16;
}
BENCHMARK(BM_OverviewSortChangeMainThread)->Unit(benchmark::kMillisecond)->Iterations(30);

// A decision committed while the review board is up, at a 2,000-shot
// wedding (3,400 files: 1,400 RAW+JPEG pairs and 600 single JPEGs) and at
// 10,000 photos. Timed apart: the commit itself (the store's commit path with
// its synced snapshot write, which the board does not touch) and then the
// delivery of its change on the main loop, where the board takes its key,
// its input (the open project's shared value, the cull session's shared
// value) and hands the build to its queue (goal: inside 16 ms beside the
// write). Beside them, measured in the same run, the copy of the whole
// project that each such change made on the main thread before the board
// shared the core's value, and the build itself (off the main thread).
ProjectRecord pairedShoot(testing::StoreRig& rig, int files, int pairs) {
    ProjectRecord project = rig.makeProject("wedding", files);
    for (int p = 0; p < pairs && 2 * p + 1 < files; ++p) {
        AssetRecord& raw = project.assets[static_cast<std::size_t>(2 * p)];
        AssetRecord& jpeg = project.assets[static_cast<std::size_t>(2 * p + 1)];
        jpeg.shotID = raw.shotID;
        raw.ext = "ARW";
    }
    return project;
}

void BM_OverviewCommitMainThread(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const int pairs = static_cast<int>(state.range(1));
    testing::StoreRig rig;
    rig.hooks.keepAssignedProjects = false;
    ProjectRecord project = pairedShoot(rig, files, pairs);
    ProjectV12Record v12 = ProjectV12Record::bootstrap(project);
    rig.store.opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project), v12, std::nullopt,
                                   std::nullopt, false, rig.store.core().openRequest().scanRequest, nullptr);
    AppStore& store = rig.store;
    if (!store.core().project()) {
        state.SkipWithError("the shoot did not open");
        return;
    }
    store.navigation().setShowingOverviewBoard(true);
    const auto settleBoard = [&] {
        rig.loop.runUntilIdle();
        rig.overviewSnapshots->runAll();
        rig.loop.runUntilIdle();
        return store.board().visibleRows().size() == static_cast<std::size_t>(files);
    };
    if (!settleBoard()) {
        state.SkipWithError("the board never showed the shoot");
        return;
    }
    std::vector<double> commits, follows, copies, builds;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& assets = store.core().project()->assets;
        const platform::Uuid id = assets[(next++ * 7) % assets.size()].id;
        const ReviewState review = next % 2 ? ReviewState::keep : ReviewState::reject;
        auto start = Clock::now();
        store.decisions().setReview(review, {id});
        commits.push_back(milliseconds(Clock::now() - start));
        start = Clock::now();
        rig.loop.runUntilIdle();  // the change told: the board follows and hands off its build
        follows.push_back(milliseconds(Clock::now() - start));
        state.PauseTiming();
        if (!store.board().state().snapshotLoading) state.SkipWithError("the commit started no rebuild");
        start = Clock::now();
        {
            ProjectRecord copy = *store.core().project();
            copies.push_back(milliseconds(Clock::now() - start));
            benchmark::DoNotOptimize(copy);
        }
        start = Clock::now();
        if (!settleBoard()) state.SkipWithError("the rebuild was not adopted");
        builds.push_back(milliseconds(Clock::now() - start));
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    state.counters["files"] = files;
    state.counters["shots"] = files - pairs;
    state.counters["follow_median_ms"] = median(follows);
    state.counters["follow_p99_ms"] = percentile99(follows);
    state.counters["commit_median_ms"] = median(commits);
    state.counters["old_copy_median_ms"] = median(copies);
    state.counters["build_median_ms"] = median(builds);
    state.counters["goal_ms"] = 16;
}
BENCHMARK(BM_OverviewCommitMainThread)
    ->ArgNames({"files", "pairs"})
    ->Args({3400, 1400})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

bool settle(const std::function<bool()>& done, int limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// The first and the last photos in capture order are 24-megapixel frames with
// the camera's small EXIF thumbnail, enough to fill the first screen in either
// order; the rest are small. The names run against the capture order, so the
// file-name order starts where the capture order ends.
constexpr int kLargePhotos = 48;

bool large(int i) { return i < kLargePhotos || i >= kPhotos - kLargePhotos; }

fs::path writeShoot(const fs::path& parent) {
    const fs::path folder = parent / "shoot10000";
    fs::create_directories(folder);
    writeInParallel(kPhotos, [&folder](int i) {
        fixtures::PhotoFixtureOptions options;
        if (large(i)) {
            options.width = 6000;
            options.height = 4000;
            options.pattern = fixtures::FixturePattern::photographic;
            options.seed = static_cast<std::uint32_t>(1 + i / 4);
            options.frame = i % 4;
        } else {
            options.width = 640;
            options.height = 427;
            options.colour = {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11), 160};
        }
        char time[32];
        std::snprintf(time, sizeof time, "2024:06:%02d %02d:%02d:%02d", 1 + i / 3600, 6 + (i / 60) % 60 / 5,
                      (i / 60) % 60, i % 60);
        options.dateTimeOriginal = time;
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", kPhotos - 1 - i);
        fixtures::writeJpegFixture(folder / name, options);
    });
    return folder;
}

// A wedding of 2,000 shots: 1,400 RAW+JPEG pairs (the arw with its previews,
// without sensor data) and 600 single JPEGs, 1200 × 800 photograph-like
// frames in bursts of five: 3,400 files.
constexpr int kWeddingShots = 2000;
constexpr int kWeddingPairs = 1400;

fs::path writeWedding(const fs::path& parent) {
    const fs::path folder = parent / "wedding";
    fs::create_directories(folder);
    writeInParallel(kWeddingShots, [&folder](int i) {
        fixtures::PhotoFixtureOptions options;
        options.width = 1200;
        options.height = 800;
        options.pattern = fixtures::FixturePattern::photographic;
        options.seed = static_cast<std::uint32_t>(1 + i / 5);
        options.frame = i % 5;
        options.rawPixels = false;
        options.model = "ILCE-7M4";
        char time[32];
        std::snprintf(time, sizeof time, "2024:06:15 %02d:%02d:%02d", 10 + i / 3600, (i / 60) % 60, i % 60);
        options.dateTimeOriginal = time;
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d", 1000 + i);
        fixtures::writeJpegFixture(folder / (std::string(name) + ".JPG"), options);
        if (i < kWeddingPairs) fixtures::writeArwFixture(folder / (std::string(name) + ".ARW"), options);
    });
    return folder;
}

struct BoardScreen {
    testing::TempFolder home;
    testing::TempFolder photos;
    fs::path shoot;
    fs::path wedding;
    int argc = 1;
    char name[16] = "selvarin";
    char* argv[2] = {name, nullptr};
    platform::Folders folders;
    std::unique_ptr<app::SelvarinApp> application;

    BoardScreen() : folders(platform::Folders::under(home.path())) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<app::SelvarinApp>(argc, argv, folders);
        // The detailed interface: the simple interface's group list loads every
        // group's picture on the main thread at each store change, seconds at
        // 10,000 photos, which would hide the board's own figures.
        application->session().setSimpleInterface(false);
        application->window().resize(1680, 1050);
        application->window().show();
        closeSheets();
    }
    void closeSheets() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            if (QDialog* sheet = application->window().root().presentedSheet()) sheet->reject();
        }
    }
    // The shoots, written when first asked for.
    const fs::path& tenThousand() {
        if (shoot.empty()) shoot = writeShoot(photos.path());
        return shoot;
    }
    const fs::path& weddingShoot() {
        if (wedding.empty()) wedding = writeWedding(photos.path());
        return wedding;
    }
    AppStore& store() { return application->store(); }
    ui::OverviewBoardView* board() { return application->window().root().overviewBoard(); }
    // The tile of row `i` has what it can show: its thumbnail, or the word
    // that its photo has none (a file without a readable picture).
    bool tileDone(ui::OverviewGridView* grid, std::size_t i) {
        const auto& rows = board()->model().board().visibleRows();
        const auto* loader = grid->loader(rows[i].entry.assetID);
        if (!loader) return false;
        return loader->image(loader->request()) || loader->message() == OverviewImageLoader::kNoPreview;
    }
    // The board shows `rows` photos and each tile in view has its thumbnail.
    bool visibleTilesDrawn(std::size_t rows = kPhotos) {
        ui::OverviewBoardView* view = board();
        if (!view || view->model().showsLoading()) return false;
        if (view->model().board().visibleRows().size() != rows) return false;
        const auto [first, last] =
            view->grid()->layout().visible(view->grid()->verticalScrollBar()->value(), view->grid()->viewport()->height());
        if (first >= last) return false;
        for (std::size_t i = first; i < last; ++i)
            if (!tileDone(view->grid(), i)) return false;
        return true;
    }
    // The files of the tiles in view and their decode bound.
    std::pair<std::vector<std::string>, int> visibleFiles() {
        ui::OverviewBoardView* view = board();
        const auto& rows = view->model().board().visibleRows();
        const auto [first, last] =
            view->grid()->layout().visible(view->grid()->verticalScrollBar()->value(), view->grid()->viewport()->height());
        std::vector<std::string> files;
        int pixels = 0;
        for (std::size_t i = first; i < last; ++i) {
            const auto* loader = view->grid()->loader(rows[i].entry.assetID);
            if (!loader || !loader->request()) continue;
            files.push_back(loader->request()->url.string());
            pixels = loader->request()->thumbnailPixels;
        }
        return {files, pixels};
    }
};

BoardScreen*& screenSlot() {
    static BoardScreen* screen = nullptr;
    return screen;
}

struct OpeningFigures {
    double intake = -1;  // ms, the intake board of a fresh open, beside the open's own work
    // The review board, from its being asked for until every tile in view
    // shows its thumbnail: while the open's comparison preparation still
    // runs (wall ms), and once it has ended (rounds run in turn with
    // vipsthumbnail over the same files: wall ms and the process's CPU ms).
    double duringPreparation = -1;
    bool preparationStillRan = false;  // the preparation was still running when the tiles had shown
    std::vector<double> boardWall, boardCpu, vipsWall, vipsCpu;
    double vipsTwo = -1;
    std::size_t tiles = 0;
    int pixels = 0;
} opening;
constexpr int kOpeningRounds = 3;

struct ScrollFigures {
    double median = -1, p99 = -1, worst = -1;
    // Each time a tile came into view: how long until it drew its thumbnail
    // (0 when it drew it in that very frame), in ms, and how many of those
    // visits ended with the tile leaving the view still a placeholder.
    std::vector<double> waits;
    std::int64_t visits = 0, leftAsPlaceholder = 0;
    std::int64_t frames = 0, late = 0;
    std::int64_t storeChanges = 0;  // store notifications told during the frames
    std::size_t layouts = 0;        // layouts the grid made during the frames
    // Tiles in view summed over the frames, and those of them drawn as a
    // placeholder while their photo has a picture to show.
    std::int64_t tileFrames = 0, placeholderFrames = 0;
    // Of the tiles drawn with a picture, those showing the first look (the file's own small thumbnail).
    std::int64_t firstLookFrames = 0;
    std::size_t rows = 0;  // the photos scrolled over
};
ScrollFigures scrollingDuringOpen;
// Where the board's tiles take their pictures from in a scroll pass: the
// earlier source (the prepared 1,400-pixel preview read and scaled down, the
// photo decoded through the shared preview slots when it has none), the
// tile source read small straight from the photo (ImageCache::tilePreview)
// without a first look (as the board was before it had them), or that
// source with the first look the board shows now (the file's EXIF
// thumbnail while its picture is read).
enum class TileSource { earlier = 0, withoutFirstLook = 1, now = 2 };
constexpr int kTileSources = 3;
// The review board once settled, by size ([0] the wedding, [1] 10,000 photos)
// and tile source, and the plain list view beside it.
ScrollFigures scrolling[2][kTileSources], listView[2];
// The open's comparison preparation at 10,000 photos: ms from the open until
// it ended (negative: still running when the opening benchmark went on).
double preparationMs = -1;
constexpr int kFramesDuringOpen = 600;

// Counts the store's notifications while it lives.
struct ChangeCounter {
    StoreCore& core;
    std::int64_t told = 0;
    StoreCore::ObserverID id;
    explicit ChangeCounter(StoreCore& c) : core(c), id(core.subscribe([this](StoreChanges) { ++told; })) {}
    ~ChangeCounter() { core.unsubscribe(id); }
};

// Frames over a scroll area paced at 60 a second, as a display shows them:
// every third frame a wheel tick (120 pixels) of its scroll bar, 20 ticks a
// second, a fast turn of the wheel; each frame the viewport painted and the
// events waiting (the loaders' results, any store change) handled, on the
// main thread, timed; between frames the main loop runs as it would, until
// the next frame is due. Down to the end and back up.
constexpr int kFramesPerSecond = 60;
constexpr int kFramesPerTick = 3;
constexpr int kTickPixels = 120;

class FrameTimes {
public:
    explicit FrameTimes(QAbstractScrollArea* area) : area_(area), bar_(area->verticalScrollBar()) {}
    std::size_t count() const noexcept { return times_.size(); }
    void frame() {
        const auto period = std::chrono::nanoseconds(1000000000 / kFramesPerSecond);
        if (count() == 0) due_ = Clock::now();
        // The main loop runs until the frame is due.
        for (auto now = Clock::now(); now < due_; now = Clock::now())
            QApplication::processEvents(QEventLoop::AllEvents,
                                        std::max(1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due_ - now).count())));
        due_ += period;
        if (Clock::now() > due_) due_ = Clock::now();  // a late frame moves the next one, as a display would
        const auto start = Clock::now();
        if (count() % kFramesPerTick == 0) {
            if (bar_->value() >= bar_->maximum()) direction_ = -1;
            if (bar_->value() <= bar_->minimum()) direction_ = 1;
            bar_->setValue(bar_->value() + direction_ * kTickPixels);
        }
        area_->viewport()->repaint();
        QApplication::processEvents();
        times_.push_back(milliseconds(Clock::now() - start));
    }
    void into(ScrollFigures& f) const {
        std::vector<double> sorted = times_;
        std::sort(sorted.begin(), sorted.end());
        f.frames = static_cast<std::int64_t>(times_.size());
        f.late = std::count_if(times_.begin(), times_.end(), [](double ms) { return ms > 16.0; });
        f.p99 = percentile99(times_);
        f.worst = sorted.empty() ? 0 : sorted.back();
        f.median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }

private:
    QAbstractScrollArea* area_;
    QScrollBar* bar_;
    int direction_ = 1;
    Clock::time_point due_;
    std::vector<double> times_;
};

// The board's frames, with what each showed and the store's changes meanwhile.
class ScrollPass {
public:
    ScrollPass(BoardScreen& s, ScrollFigures& figures)
        : screen_(s), figures_(figures), grid_(s.board()->grid()), times_(grid_), changes_(s.store().core()),
          layoutsBefore_(grid_->layoutsMade()) {}
    ~ScrollPass() {
        times_.into(figures_);
        figures_.storeChanges = changes_.told;
        figures_.layouts = grid_->layoutsMade() - layoutsBefore_;
        figures_.tileFrames = tileFrames_;
        figures_.placeholderFrames = placeholderFrames_;
        figures_.firstLookFrames = firstLookFrames_;
        figures_.rows = screen_.board()->model().board().visibleRows().size();
        for (const auto& [row, visit] : visits_)
            if (!visit.drawn) ++figures_.leftAsPlaceholder;
        figures_.waits = std::move(waits_);
        figures_.visits = visitCount_;
    }
    void frame() {
        times_.frame();
        const auto now = Clock::now();
        // What the frame showed (outside its timing): the tiles in view without their picture.
        const auto [first, last] = grid_->paintedRange();
        for (auto it = visits_.begin(); it != visits_.end();) {
            if (it->first >= first && it->first < last) {
                ++it;
                continue;
            }
            if (!it->second.drawn) ++figures_.leftAsPlaceholder;
            it = visits_.erase(it);
        }
        for (std::size_t i = first; i < last; ++i) {
            ++tileFrames_;
            const bool drawn = grid_->shownImage(i) || screen_.tileDone(grid_, i);
            if (!drawn) ++placeholderFrames_;
            const auto& rows = screen_.board()->model().board().visibleRows();
            if (drawn && i < rows.size())
                if (const auto* loader = grid_->loader(rows[i].entry.assetID); loader && loader->showsFirstLook())
                    ++firstLookFrames_;
            const auto [visit, entered] = visits_.try_emplace(i, Visit{now, drawn});
            if (entered) {
                ++visitCount_;
                if (drawn) waits_.push_back(0);
            } else if (!visit->second.drawn && drawn) {
                visit->second.drawn = true;
                waits_.push_back(milliseconds(now - visit->second.firstFrame));
            }
        }
    }
    ui::OverviewGridView* grid() const { return grid_; }

private:
    BoardScreen& screen_;
    ScrollFigures& figures_;
    ui::OverviewGridView* grid_;
    FrameTimes times_;
    ChangeCounter changes_;
    std::size_t layoutsBefore_;
    std::int64_t tileFrames_ = 0, placeholderFrames_ = 0, firstLookFrames_ = 0;
    // The tiles in view now: the end of the frame each came into view in, and whether it has drawn its thumbnail.
    struct Visit {
        Clock::time_point firstFrame;
        bool drawn = false;
    };
    std::unordered_map<std::size_t, Visit> visits_;
    std::vector<double> waits_;
    std::int64_t visitCount_ = 0;
};

void scrollCounters(benchmark::State& state, const ScrollFigures& f) {
    state.counters["median_ms"] = f.median;
    state.counters["p99_ms"] = f.p99;
    state.counters["worst_ms"] = f.worst;
    state.counters["over_16ms"] = static_cast<double>(f.late);
    state.counters["store_changes"] = static_cast<double>(f.storeChanges);
    state.counters["layouts"] = static_cast<double>(f.layouts);
    state.counters["placeholder_share"] =
        f.tileFrames ? static_cast<double>(f.placeholderFrames) / static_cast<double>(f.tileFrames) : 0;
    state.counters["first_look_share"] =
        f.tileFrames ? static_cast<double>(f.firstLookFrames) / static_cast<double>(f.tileFrames) : 0;
    state.counters["goal_placeholder_share"] = 0.10;
    if (!f.waits.empty()) {
        std::vector<double> waits = f.waits;
        std::sort(waits.begin(), waits.end());
        state.counters["thumb_wait_median_ms"] = waits[waits.size() / 2];
        state.counters["thumb_wait_p99_ms"] = percentile99(f.waits);
        state.counters["thumb_wait_worst_ms"] = waits.back();
    }
    state.counters["tiles_left_as_placeholder"] = static_cast<double>(f.leftAsPlaceholder);
    state.counters["goal_ms"] = 16;
}

// vipsthumbnail over `files` in `processes` processes of one thread each, at once: ms, negative on failure.
double vipsthumbnail(const std::vector<std::string>& files, int pixels, int processes) {
    testing::TempFolder out;
    std::vector<std::thread> runs;
    std::vector<char> ok(static_cast<std::size_t>(processes), 0);
    const auto start = Clock::now();
    for (int p = 0; p < processes; ++p)
        runs.emplace_back([&, p] {
            std::vector<std::string> args = {"vipsthumbnail", "--size", std::to_string(pixels) + "x" + std::to_string(pixels),
                                             "-o", (out.path() / "%s.jpg").string()};
            for (std::size_t i = static_cast<std::size_t>(p); i < files.size(); i += static_cast<std::size_t>(processes))
                args.push_back(files[i]);
            ok[static_cast<std::size_t>(p)] = runVipsTool(args);
        });
    for (auto& r : runs) r.join();
    const double took = milliseconds(Clock::now() - start);
    return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; }) ? took : -1;
}

// vipsthumbnail over `files` in one process of one thread: wall ms (negative on failure) and its CPU ms.
std::pair<double, double> vipsthumbnailTimed(const std::vector<std::string>& files, int pixels) {
    testing::TempFolder out;
    std::vector<std::string> args = {"vipsthumbnail", "--size", std::to_string(pixels) + "x" + std::to_string(pixels),
                                     "-o", (out.path() / "%s.jpg").string()};
    args.insert(args.end(), files.begin(), files.end());
    double cpu = 0;
    const auto start = Clock::now();
    const bool ok = runTool(args, {"VIPS_CONCURRENCY=1"}, "/dev/null", &cpu);
    return {ok ? milliseconds(Clock::now() - start) : -1, cpu * 1000};
}

// The processor time this process has spent so far (every thread, user and system), ms.
double processCpuMs() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Once: the fresh open brings up the intake board (capture order), timed from
// the board's coming up until every tile in view shows its thumbnail, while
// the open's comparison preparation runs beside it. Then, once that
// preparation has ended, the review board in file-name order (photos the
// intake board never showed), timed the same way, beside vipsthumbnail over
// the same files at the same size.
void BM_OverviewOpenUntilVisibleThumbnails(benchmark::State& state) {
    if (QCoreApplication::instance() && !screenSlot()) {
        state.SkipWithError("another application runs in this process: run with --benchmark_filter=Overview");
        return;
    }
    if (!screenSlot()) screenSlot() = new BoardScreen();
    BoardScreen& s = *screenSlot();
    for (auto _ : state) {
        s.tenThousand();
        const auto opened = Clock::now();
        s.store().opening().openChosenFolder(s.tenThousand());
        if (!settle([&] { return s.board() != nullptr; }, 600000)) {
            state.SkipWithError("the intake board never came up");
            return;
        }
        auto start = Clock::now();
        if (!settle([&] { return s.visibleTilesDrawn(); }, 300000)) {
            state.SkipWithError("the intake board's tiles were never drawn");
            return;
        }
        opening.intake = milliseconds(Clock::now() - start);
        // The intake board scrolled while the open's preparation still runs.
        {
            ScrollPass pass(s, scrollingDuringOpen);
            for (int frame = 0; frame < kFramesDuringOpen; ++frame) pass.frame();
            pass.grid()->verticalScrollBar()->setValue(0);
        }
        // The review board in file-name order (photos the intake board never
        // showed) while the open's comparison preparation still runs.
        s.store().opening().setShowingStartBoard(false);
        s.store().navigation().setOverviewSortOrder(OverviewSortOrder::filename);
        start = Clock::now();
        s.store().navigation().setShowingOverviewBoard(true);
        if (!settle([&] { return s.board() != nullptr && !s.board()->madeForIntake() && s.visibleTilesDrawn(); }, 300000)) {
            state.SkipWithError("the review board's tiles were never drawn");
            return;
        }
        opening.duringPreparation = milliseconds(Clock::now() - start);
        opening.preparationStillRan = s.store().images().state().comparisonPreparationOperation != nullptr;
        // Then once the preparation has ended: the board made afresh over an
        // emptied image cache, in turn with vipsthumbnail over the same files.
        if (settle([&] { return !s.store().images().state().comparisonPreparationOperation; }, 1800000))
            preparationMs = milliseconds(Clock::now() - opened);
        const auto [files, pixels] = s.visibleFiles();
        opening.tiles = files.size();
        opening.pixels = pixels;
        for (int round = 0; round < kOpeningRounds; ++round) {
            s.store().navigation().setShowingOverviewBoard(false);
            if (!settle([&] { return s.board() == nullptr; }, 10000)) {
                state.SkipWithError("the board never closed");
                return;
            }
            s.store().images().imageCache().clear();
            const double cpu = processCpuMs();
            start = Clock::now();
            s.store().navigation().setShowingOverviewBoard(true);
            if (!settle([&] { return s.board() != nullptr && s.visibleTilesDrawn(); }, 120000)) {
                state.SkipWithError("the review board's tiles were never drawn");
                return;
            }
            opening.boardWall.push_back(milliseconds(Clock::now() - start));
            opening.boardCpu.push_back(processCpuMs() - cpu);
            const auto [wall, vipsCpu] = vipsthumbnailTimed(files, pixels);
            opening.vipsWall.push_back(wall);
            opening.vipsCpu.push_back(vipsCpu);
        }
        opening.vipsTwo = vipsthumbnail(files, pixels, 2);
    }
    state.counters["intake_ms"] = opening.intake;
    state.counters["scroll_during_open_median_ms"] = scrollingDuringOpen.median;
    state.counters["board_during_preparation_ms"] = opening.duringPreparation;
    state.counters["board_ms"] = medianOf(opening.boardWall);
    state.counters["board_cpu_ms"] = medianOf(opening.boardCpu);
    state.counters["preparation_ms"] = preparationMs;
    state.counters["tiles"] = static_cast<double>(opening.tiles);
    state.counters["vipsthumbnail_1_ms"] = medianOf(opening.vipsWall);
    state.counters["vipsthumbnail_1_cpu_ms"] = medianOf(opening.vipsCpu);
    state.counters["vipsthumbnail_2_ms"] = opening.vipsTwo;
    state.counters["cpu_ratio"] = medianOf(opening.boardCpu) / medianOf(opening.vipsCpu);
    state.counters["goal_cpu_ratio"] = 0.5;
}
BENCHMARK(BM_OverviewOpenUntilVisibleThumbnails)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A plain list view in icon mode, as a photographer's other tool shows a
// folder: the same names, cells of the board's size and spacing, and the
// board's own thumbnails, decoded beforehand (it loads nothing while it
// scrolls), one a row in turn.
class ListModel final : public QAbstractListModel {
public:
    ListModel(std::vector<QString> names, std::vector<QPixmap> icons) : names_(std::move(names)), icons_(std::move(icons)) {}
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(names_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) return names_[static_cast<std::size_t>(index.row())];
        if (role == Qt::DecorationRole && !icons_.empty())
            return icons_[static_cast<std::size_t>(index.row()) % icons_.size()];
        return {};
    }

private:
    std::vector<QString> names_;
    std::vector<QPixmap> icons_;
};

void listViewScroll(BoardScreen& s, int frames, ScrollFigures& figures) {
    ui::OverviewGridView* grid = s.board()->grid();
    const auto& rows = s.board()->model().board().visibleRows();
    std::vector<QString> names;
    names.reserve(rows.size());
    for (const auto& row : rows) names.push_back(QString::fromStdString(row.entry.originalName));
    const QSize photo = grid->thumbnailRect(grid->paintedRange().first).size();
    std::vector<QPixmap> icons;
    for (std::size_t i = grid->paintedRange().first; i < grid->paintedRange().second; ++i)
        if (const auto image = grid->shownImage(i)) {
            icons.push_back(QPixmap::fromImage(ui::wrap(*image).scaled(photo, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
    ListModel model(std::move(names), std::move(icons));
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setMovement(QListView::Static);
    view.setResizeMode(QListView::Adjust);
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setIconSize(photo);
    const QRect cell = grid->tileRect(0);
    view.setGridSize(QSize(cell.width() + static_cast<int>(OverviewGridLayout::kColumnSpacing),
                           cell.height() + static_cast<int>(OverviewGridLayout::kRowSpacing)));
    view.setModel(&model);
    view.resize(grid->size());
    view.show();
    QApplication::processEvents();
    FrameTimes times(&view);
    for (int i = 0; i < frames; ++i) times.frame();
    times.into(figures);
    figures.rows = rows.size();
}

// The review board scrolled from the top to the bottom and back once the
// open has settled: no store change told for two seconds, so the frames hold
// the board's own work alone. First the 10,000 photos the opening left on the
// board, then the wedding, opened here; each twice, the board made afresh
// over an emptied image cache for each tile source (the earlier first), and
// followed by the list view over the same rows. The wedding waits for its
// comparison preparation to end (the earlier source reads what it prepared);
// at 10,000 photos a preparation still running is stopped, as the tile
// source needs none of it (the earlier source then decodes the photos
// through the shared preview slots, as it did before the preparation had
// reached them).
bool boardSettled(BoardScreen& s, std::size_t rows) {
    return settle([&] { return s.board() && !s.board()->madeForIntake() && s.visibleTilesDrawn(rows); }, 600000);
}

bool storeQuiet(BoardScreen& s) {
    ChangeCounter changes(s.store().core());
    QElapsedTimer quiet;
    quiet.start();
    std::int64_t seen = 0;
    return settle(
        [&] {
            if (changes.told != seen) {
                seen = changes.told;
                quiet.restart();
            }
            return quiet.elapsed() > 2000;
        },
        600000);
}

void BM_OverviewScrollFrame(benchmark::State& state) {
    const bool wedding = state.range(0) == 1;
    const auto source = static_cast<TileSource>(state.range(1));
    // The wedding alone may run without the opening benchmark before it.
    if (wedding && !screenSlot() && !QCoreApplication::instance()) screenSlot() = new BoardScreen();
    BoardScreen* screen = screenSlot();
    if (!screen) {
        state.SkipWithError("the board's screen was not made (run the opening benchmark first)");
        return;
    }
    BoardScreen& s = *screen;
    std::size_t rows = kPhotos;
    const bool weddingOpen = s.store().core().project() && !s.wedding.empty() &&
                             fs::path(s.store().core().project()->projectRootPath).filename() == s.wedding.filename();
    if (wedding && !weddingOpen) {
        s.store().opening().openChosenFolder(s.weddingShoot());
        if (!settle([&] { return s.store().core().project() && !s.store().core().openRequest().isOpeningProject &&
                                 fs::path(s.store().core().project()->projectRootPath).filename() == s.wedding.filename(); },
                    600000)) {
            state.SkipWithError("the wedding never opened");
            return;
        }
        s.closeSheets();
        s.store().opening().setShowingStartBoard(false);
        if (!settle([&] { return !s.store().images().state().comparisonPreparationOperation; }, 1800000)) {
            state.SkipWithError("the wedding's preparation never ended");
            return;
        }
        s.store().navigation().setOverviewSortOrder(OverviewSortOrder::chronological);
    }
    if (wedding) rows = s.store().core().project()->assets.size();
    if (!wedding && s.store().images().state().comparisonPreparationOperation)
        s.store().images().cancelComparisonPreparation();
    // The board made afresh over an emptied image cache, with the pass's tile source.
    s.store().navigation().setShowingOverviewBoard(false);
    if (!settle([&] { return s.board() == nullptr; }, 10000)) {
        state.SkipWithError("the board never closed");
        return;
    }
    imaging::ImageCache& cache = s.store().images().imageCache();
    cache.clear();
    if (source == TileSource::earlier)
        s.application->window().root().setOverviewTilePreview(
            [&cache](const fs::path& url, int maxPixel, const OverviewImageLoader::Cancelled& cancelled) {
                return cache.smallPreview(url, maxPixel, cancelled);
            });
    else if (source == TileSource::withoutFirstLook)
        s.application->window().root().setOverviewTilePreview(
            [&cache](const fs::path& url, int maxPixel, const OverviewImageLoader::Cancelled& cancelled) {
                return cache.tilePreview(url, maxPixel, cancelled);
            });
    else
        s.application->window().root().setOverviewTilePreview({});
    s.store().navigation().setShowingOverviewBoard(true);
    if (!boardSettled(s, rows)) {
        state.SkipWithError("the review board never settled");
        return;
    }
    if (!storeQuiet(s)) {
        state.SkipWithError("the store never went quiet");
        return;
    }
    ui::OverviewGridView* grid = s.board()->grid();
    ScrollFigures& figures = scrolling[wedding ? 0 : 1][static_cast<int>(source)];
    const std::int64_t smallBefore = cache.smallPictureCount(), scaledBefore = cache.scaledPreviewCount(),
                       decodedBefore = cache.previewDecodeCount();
    {
        ScrollPass pass(s, figures);
        for (auto _ : state) pass.frame();
    }
    scrollCounters(state, figures);
    state.counters["rows"] = static_cast<double>(figures.rows);
    state.counters["live_tiles"] = static_cast<double>(grid->liveTileCount());
    state.counters["max_scroll_px"] = grid->verticalScrollBar()->maximum();
    state.counters["read_small"] = static_cast<double>(cache.smallPictureCount() - smallBefore);
    state.counters["scaled"] = static_cast<double>(cache.scaledPreviewCount() - scaledBefore);
    state.counters["decoded"] = static_cast<double>(cache.previewDecodeCount() - decodedBefore);
    if (source == TileSource::now) {
        ScrollFigures& list = listView[wedding ? 0 : 1];
        listViewScroll(s, static_cast<int>(figures.frames), list);
        state.counters["qlistview_median_ms"] = list.median;
        state.counters["qlistview_p99_ms"] = list.p99;
    }
    // The application goes with the last of its benchmarks, for any that make their own.
    if (wedding && source == TileSource::now) {
        delete screenSlot();
        screenSlot() = nullptr;
    }
}
// Paced at 60 frames a second, 20 wheel ticks a second: 30 s over the
// 10,000 photos (from the top, about a fifth of them); 60 s over the
// wedding's 3,400 files, down to the end and some way back; each with the
// earlier tile source, the tile source without a first look, and the board as
// it is now.
constexpr int kTenThousandFrames = 30 * kFramesPerSecond;
constexpr int kWeddingFrames = 60 * kFramesPerSecond;
BENCHMARK(BM_OverviewScrollFrame)
    ->ArgNames({"wedding", "source"})
    ->ArgsProduct({{0}, {0, 1, 2}})
    ->Iterations(kTenThousandFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OverviewScrollFrame)
    ->ArgNames({"wedding", "source"})
    ->ArgsProduct({{1}, {0, 1, 2}})
    ->Iterations(kWeddingFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The board over a shoot of the user's (SELVARIN_BOARD_SHOOT, a folder read
// only: the application writes its records in its own data folder, here a
// temporary one) in a window on the display the process is given (an X
// server: run with QT_QPA_PLATFORM=xcb), 1680 x 1050: the shoot opened as the
// user's chosen folder, the review board brought up while the open's
// preparation runs, then the wheel turned at 16 ticks a second for 30 s, the
// ticks and a 60-a-second frame count from the main loop's timers. Each
// frame counts the tiles in view drawn as a placeholder and those showing a
// first look; each tick's main-thread work (the wheel event and the paint of
// the viewport) is timed; screenshots of the screen during the scroll go to
// SELVARIN_BOARD_SHOTS. With SELVARIN_BOARD_WITHOUT_FIRST_LOOKS=1 the tiles
// read their pictures without a first look, as the board did before it had
// them. Skipped unless both are set; in a process of its own
// (--benchmark_filter=OverviewWheelOverShoot).
void BM_OverviewWheelOverShoot(benchmark::State& state) {
    const char* shoot = std::getenv("SELVARIN_BOARD_SHOOT");
    const char* shots = std::getenv("SELVARIN_BOARD_SHOTS");
    if (!shoot || !shots) {
        state.SkipWithError("set SELVARIN_BOARD_SHOOT (a shoot folder) and SELVARIN_BOARD_SHOTS (where screenshots go)");
        return;
    }
    if (QCoreApplication::instance()) {
        state.SkipWithError("another application runs in this process: run with --benchmark_filter=OverviewWheelOverShoot");
        return;
    }
    testing::TempFolder home;
    const platform::Folders folders = platform::Folders::under(home.path());
    int argc = 1;
    char name[16] = "selvarin";
    char* argv[2] = {name, nullptr};
    app::SelvarinApp application(argc, argv, folders);
    application.session().setSimpleInterface(false);
    application.window().resize(1680, 1050);
    application.window().show();
    const auto closeSheets = [&] {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            if (QDialog* sheet = application.window().root().presentedSheet()) sheet->reject();
        }
    };
    closeSheets();
    AppStore& store = application.store();
    if (const char* without = std::getenv("SELVARIN_BOARD_WITHOUT_FIRST_LOOKS"); without && std::string(without) == "1")
        application.window().root().setOverviewTilePreview(
            [&store](const fs::path& url, int maxPixel, const OverviewImageLoader::Cancelled& cancelled) {
                return store.images().imageCache().tilePreview(url, maxPixel, cancelled);
            });
    const auto board = [&] { return application.window().root().overviewBoard(); };
    std::vector<double> tickMs;
    std::int64_t tileFrames = 0, placeholders = 0, firstLooks = 0, frames = 0;
    double openMs = -1;
    for (auto _ : state) {
        const auto opened = Clock::now();
        store.opening().openChosenFolder(fs::path(shoot));
        if (!settle([&] { return store.core().project() && !store.core().openRequest().isOpeningProject; }, 1800000)) {
            state.SkipWithError("the shoot never opened");
            return;
        }
        openMs = milliseconds(Clock::now() - opened);
        closeSheets();
        store.opening().setShowingStartBoard(false);
        store.navigation().setOverviewSortOrder(OverviewSortOrder::chronological);
        store.navigation().setShowingOverviewBoard(true);
        if (!settle([&] { return board() && !board()->madeForIntake() && !board()->model().showsLoading() &&
                                 !board()->model().board().visibleRows().empty(); },
                    600000)) {
            state.SkipWithError("the review board never came up");
            return;
        }
        ui::OverviewGridView* grid = board()->grid();
        const auto frameCount = [&] {
            const auto& rows = board()->model().board().visibleRows();
            const auto [first, last] =
                grid->layout().visible(grid->verticalScrollBar()->value(), grid->viewport()->height());
            ++frames;
            for (std::size_t i = first; i < last && i < rows.size(); ++i) {
                ++tileFrames;
                const auto* loader = grid->loader(rows[i].entry.assetID);
                const bool drawn = grid->shownImage(i) ||
                                   (loader && loader->message() == OverviewImageLoader::kNoPreview);
                if (!drawn) ++placeholders;
                else if (loader && loader->showsFirstLook()) ++firstLooks;
            }
        };
        const auto save = [&](const std::string& what) {
            const QImage shot = application.window().screen()->grabWindow(application.window().winId()).toImage();
            shot.save(QString::fromStdString((fs::path(shots) / ("overview-wheel-" + what + ".png")).string()));
        };
        save("before-scroll");
        constexpr int kTicksPerSecond = 16, kSeconds = 30;
        int ticks = 0;
        QEventLoop loop;
        QTimer tick, frame;
        QObject::connect(&frame, &QTimer::timeout, frameCount);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const QPointF at(grid->viewport()->width() / 2.0, grid->viewport()->height() / 2.0);
            QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            const auto start = Clock::now();
            QApplication::sendEvent(grid->viewport(), &wheel);
            grid->viewport()->repaint();
            tickMs.push_back(milliseconds(Clock::now() - start));
            ++ticks;
            if (ticks == 8 || ticks == 80 || ticks == 200 || ticks == 400) save("tick-" + std::to_string(ticks));
            if (ticks >= kTicksPerSecond * kSeconds) loop.quit();
        });
        frame.start(1000 / kFramesPerSecond);
        tick.start(1000 / kTicksPerSecond);
        loop.exec();
        tick.stop();
        frame.stop();
        save("after-scroll");
        store.navigation().setShowingOverviewBoard(false);
        settle([&] { return board() == nullptr; }, 10000);
        if (store.images().state().comparisonPreparationOperation) store.images().cancelComparisonPreparation();
    }
    std::vector<double> sorted = tickMs;
    std::sort(sorted.begin(), sorted.end());
    state.counters["open_ms"] = openMs;
    state.counters["ticks"] = static_cast<double>(tickMs.size());
    state.counters["tick_median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    state.counters["tick_p99_ms"] = percentile99(tickMs);
    state.counters["tick_worst_ms"] = sorted.empty() ? 0 : sorted.back();
    state.counters["ticks_over_16ms"] =
        static_cast<double>(std::count_if(tickMs.begin(), tickMs.end(), [](double ms) { return ms > 16.0; }));
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["placeholder_share"] = tileFrames ? static_cast<double>(placeholders) / static_cast<double>(tileFrames) : 0;
    state.counters["first_look_share"] = tileFrames ? static_cast<double>(firstLooks) / static_cast<double>(tileFrames) : 0;
    state.counters["goal_placeholder_share"] = 0.10;
}
BENCHMARK(BM_OverviewWheelOverShoot)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

const bool summary = [] {
    addSummary([] {
        const auto any = [](const ScrollFigures (&f)[kTileSources]) {
            return std::any_of(std::begin(f), std::end(f), [](const ScrollFigures& g) { return g.frames > 0; });
        };
        if (opening.boardWall.empty() && !any(scrolling[0]) && !any(scrolling[1]) && scrollingDuringOpen.frames == 0) return;
        std::printf("\nOverview board, 1680 x 1050 offscreen:\n");
        if (!opening.boardWall.empty()) {
            std::printf("  %d photos: intake board of a fresh open -> tiles in view drawn:  %8.1f ms (beside the open's "
                        "preparation)\n",
                        kPhotos, opening.intake);
            std::printf("  review board asked for -> %zu tiles in view drawn (%d px), the preparation %s: %8.1f ms wall\n",
                        opening.tiles, opening.pixels,
                        opening.preparationStillRan ? "still running" : "ended meanwhile", opening.duringPreparation);
            const double cpu = medianOf(opening.boardCpu), vipsCpu = medianOf(opening.vipsCpu);
            std::printf("  the same, the preparation ended (median of %d, in turn with vipsthumbnail): CPU %8.1f ms "
                        "(wall %8.1f ms)\n",
                        kOpeningRounds, cpu, medianOf(opening.boardWall));
            std::printf("  vipsthumbnail, same files and size, 1 process:   CPU %8.1f ms (wall %8.1f ms)\n", vipsCpu,
                        medianOf(opening.vipsWall));
            std::printf("  verdict: the board's CPU %.2fx vipsthumbnail's (goal: at most 0.5x); wall %.2fx\n",
                        cpu / vipsCpu, medianOf(opening.boardWall) / medianOf(opening.vipsWall));
            std::printf("  vipsthumbnail, same files and size, 2 processes: wall %8.1f ms\n", opening.vipsTwo);
            if (preparationMs >= 0)
                std::printf("  the open's comparison preparation: %.1f s\n", preparationMs / 1000);
            else
                std::printf("  the open's comparison preparation: still running after 1800 s\n");
        }
        const auto line = [](const char* what, const ScrollFigures& f) {
            if (f.frames == 0) return;
            std::printf("  %s, %zu files: median %.2f ms, p99 %.2f ms, worst %.2f ms, %lld of %lld over 16 ms (goal: "
                        "none)",
                        what, f.rows, f.median, f.p99, f.worst, static_cast<long long>(f.late),
                        static_cast<long long>(f.frames));
            if (f.tileFrames > 0)
                std::printf(", %lld store changes, %zu layouts; %lld of %lld tile-frames a placeholder (%.1f %%, goal: at "
                            "most 10 %%), %.1f %% a first look",
                            static_cast<long long>(f.storeChanges), f.layouts, static_cast<long long>(f.placeholderFrames),
                            static_cast<long long>(f.tileFrames),
                            100.0 * static_cast<double>(f.placeholderFrames) / static_cast<double>(f.tileFrames),
                            100.0 * static_cast<double>(f.firstLookFrames) / static_cast<double>(f.tileFrames));
            std::printf("\n");
            if (f.visits > 0) {
                std::vector<double> waits = f.waits;
                std::sort(waits.begin(), waits.end());
                const auto inFirst = std::count(waits.begin(), waits.end(), 0.0);
                std::printf("      a tile in view -> its thumbnail: %lld of %lld visits in the frame it came into view; "
                            "wait median %.1f ms, p99 %.1f ms, worst %.1f ms; %lld visits left the view a placeholder "
                            "(goal: a moment, none left)\n",
                            static_cast<long long>(inFirst), static_cast<long long>(f.visits),
                            waits.empty() ? 0 : waits[waits.size() / 2], percentile99(f.waits),
                            waits.empty() ? 0 : waits.back(), static_cast<long long>(f.leftAsPlaceholder));
            }
        };
        line("scroll frame, intake board during the open  ", scrollingDuringOpen);
        line("paced scroll, review board, the wedding, earlier tile source  ", scrolling[0][0]);
        line("paced scroll, review board, the wedding, without first looks  ", scrolling[0][1]);
        line("paced scroll, review board, the wedding, as now               ", scrolling[0][2]);
        line("scroll frame, QListView icon mode, wedding  ", listView[0]);
        line("paced scroll, review board, 10,000 photos, earlier tile source", scrolling[1][0]);
        line("paced scroll, review board, 10,000 photos, without first looks", scrolling[1][1]);
        line("paced scroll, review board, 10,000 photos, as now             ", scrolling[1][2]);
        line("scroll frame, QListView icon mode, 10,000   ", listView[1]);
    });
    return true;
}();

}  // namespace
}  // namespace selvarin::bench
