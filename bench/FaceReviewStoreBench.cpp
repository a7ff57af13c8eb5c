// The face review slice's main-thread work in the application's store, at
// 2,000 and 10,000 photos (RAW and JPEG pairs in groups of eight files, one
// to three faces each, a fifth with a closed or uncertain eye): one progress
// hand-back of the analysis run (four photos' entries installed and
// published), the same with the review list built again as a shown sheet
// does after it, the main thread's part of making a proposal (the planning
// itself runs on the worker) and of applying it (the check runs on the
// worker; the commit on the main thread), the review list after a commit
// that changed one photo and after an undo that changed every one, and the
// review list asked for on a redraw that changed nothing. The worker's own time is not counted: its jobs
// run between the timed parts. Goal: each under 16 ms at 10,000 photos.
#include "faces/store/FaceReview.h"
#include "faces/FaceReviewStorage.h"
#include "faces/FacePhotos.h"
#include "faces/SteppedFaceWorker.h"
#include "imaging/JpegCodec.h"
#include "platform/SystemInfo.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/persistence/PersistenceService.h"
#include "store/StoreTestRig.h"
#include "store/core/StoreCore.h"
#include "support/PhotoFixtures.h"

#include "BenchData.h"
#include "BenchSummary.h"
#include "DiskFloor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using namespace selvarin;

// One to three faces by the photo's place, a fifth with an eye that may be closed or is uncertain.
FaceAssetReview analysed(const AssetRecord& asset, const std::filesystem::path& root, std::size_t place) {
    FaceAssetReview review;
    review.id = asset.id;
    review.source = FaceSourceStamp::read(asset, root);
    review.pixelWidth = 6000;
    review.pixelHeight = 4000;
    const std::size_t faces = 1 + place % 3;
    for (std::size_t i = 0; i < faces; ++i) {
        FaceReviewFace face;
        face.id = static_cast<std::int64_t>(i);
        face.bounds = {0.1 + 0.25 * static_cast<double>(i), 0.4, 0.12, 0.16};
        face.detectionConfidence = face.landmarkConfidence = 0.9;
        face.captureQuality = 0.3 + 0.6 * static_cast<double>((place * 37) % 100) / 100;
        face.leftEye.estimate = place % 10 == 0 ? EyeEstimate::closedPossible
                                : place % 10 == 4 ? EyeEstimate::uncertain
                                                  : EyeEstimate::openLikely;
        face.rightEye.estimate = EyeEstimate::openLikely;
        review.faces.push_back(face);
    }
    review.detectedFaceCount = static_cast<std::int64_t>(faces);
    return review;
}

// The photo files of a shoot whose faces are really analysed: the shared
// portrait enlarged into a 6000 × 4000 frame beside its own crop (a 24-MP
// JPEG), the same bytes under every name.
const std::vector<std::uint8_t>& portraitFile() {
    static const std::vector<std::uint8_t> bytes = [] {
        const imaging::Image face = imaging::resizeImage(testing::astronaut(), 4000, 4000);
        return imaging::JpegCodec::encode(testing::sideBySide(face, imaging::cropImage(face, 0, 0, 2000, 4000)), 0.9);
    }();
    return bytes;
}

struct ShootOptions {
    // `analysers`: none, a stand-in analysis of 64-byte files; else 24-MP
    // portraits analysed by the store's own analysis (its image cache, the
    // face engine) with that many photos at once.
    std::size_t analysers = 0;
    // Shots of a RAW and a JPEG file, the rest single JPEGs; -1: every two files one shot.
    int pairs = -1;
    // The commits write their recovery snapshot, as the application's do.
    bool writesRecovery = false;
};

class ReviewedShoot {
public:
    explicit ReviewedShoot(int photos, ShootOptions options = {}) {
        const std::size_t analysers = options.analysers;
        const int paired = options.pairs < 0 ? photos : std::min(photos, 2 * options.pairs);
        rig.hooks.keepAssignedProjects = false;
        ProjectRecord project = rig.makeProject("shoot", 0);
        root = project.projectRootPath;
        std::map<platform::Uuid, std::size_t> places;
        GroupRecord* group = nullptr;
        for (int i = 0; i < photos; ++i) {
            if (i % 8 == 0) group = &project.groups.emplace_back(GroupRecord{platform::Uuid::random(), "g", {}});
            AssetRecord a;
            a.id = platform::Uuid::random();
            const bool second = i < paired && i % 2 == 1;  // the JPEG of a pair
            a.shotID = second ? project.assets.back().shotID : platform::Uuid::random();
            a.groupID = group->id;
            a.ext = i < paired && !second && analysers == 0 ? "ARW" : "JPG";
            const int shot = analysers || i >= paired ? i : i / 2;
            a.originalName = "DSC" + std::to_string(10000 + shot) + "." + a.ext;
            a.originalRelativePath = a.currentRelativePath = a.originalName;
            a.decisionOrigin = DecisionOrigin::fresh;
            group->assetIDs.push_back(a.id);
            project.assets.push_back(a);
            places[a.id] = static_cast<std::size_t>(i);
            fixtures::writeFileBytes(root / a.originalName, analysers ? portraitFile() : std::vector<std::uint8_t>(64, 1));
        }
        AppStore::Environment environment = rig.environment();
        environment.hooks.faces = nullptr;
        if (!options.writesRecovery)
            environment.recoveryWriter = [](const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                                            const std::optional<ProjectV12Record>&) {};  // the commit's disk work is not the slice's
        FaceReview::Parts parts;
        parts.storage = std::make_shared<FaceReviewStorage>(FaceReviewStorage::Services{
            platform::Folders::under(rig.folder.path() / "home"), &platform::realFileSystem()});
        parts.worker = worker;
        if (analysers == 0)
            parts.analyze = [places](const AssetRecord& a, const std::filesystem::path& folder,
                                     const FaceReviewRun::Cancelled&) { return analysed(a, folder, places.at(a.id)); };
        parts.analysers = std::max<std::size_t>(1, analysers);
        FaceReview::plugInto(environment, std::move(parts));
        store = std::make_unique<AppStore>(std::move(environment));
        store->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                    ProjectV12Record::bootstrap(project), std::nullopt, std::nullopt, false,
                                    store->core().openRequest().scanRequest, nullptr);
        selvarin::AppStoreTestAccess::setActiveContext(store->core(), std::make_shared<ActiveProjectContext>(
            ProjectAccessLease::make(root, false), std::nullopt, ActiveProjectContext::Role::external,
            project.projectID, ProjectAccessCoordinator::identity(root), rig.accessServices.services().access()));
        rig.loop.runUntilIdle();
        if (!store->core().project()) std::abort();
    }
    ~ReviewedShoot() {
        store.reset();
        worker->drop();
    }

    FaceReview& review() { return store->faceReview(); }
    // Runs worker jobs until one hands something back to the main thread, and
    // returns the seconds of the main loop's turn that installs it (its
    // processor seconds in `lastTurnCpu`); negative once no job is left.
    double nextHandBack() {
        while (worker->runNext()) {
            const double cpu = bench::threadCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            const std::size_t ran = rig.loop.runUntilIdle();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            lastTurnCpu = bench::threadCpuSeconds() - cpu;
            if (ran > 0) return seconds;
        }
        return -1;
    }
    double lastTurnCpu = 0;
    void settle() {
        rig.loop.runUntilIdle();
        while (worker->runNext()) rig.loop.runUntilIdle();
    }
    void analyseAll() {
        review().analyzeAllFaces();
        settle();
        if (!review().state().report || review().state().busy) std::abort();
    }

    testing::StoreRig rig{platform::physicalMemoryBytes()};  // the image cache of this machine
    std::filesystem::path root;
    std::shared_ptr<testing::SteppedFaceWorker> worker = std::make_shared<testing::SteppedFaceWorker>();
    std::unique_ptr<AppStore> store;
};

// The apply's medians beside its floor, by figure: wall and processor
// seconds of the apply, wall seconds of the kept-file floor.
struct ApplyFigure {
    double wall = -1, cpu = -1, floor = -1;
};
std::map<std::string, ApplyFigure>& applyFigures() {
    static std::map<std::string, ApplyFigure> all;
    return all;
}

// One progress hand-back of a run (the run started again once it has ended);
// `withList`: the review list built again after it, as a shown sheet does.
void progressSteps(benchmark::State& state, bool withList) {
    ReviewedShoot shoot(static_cast<int>(state.range(0)));
    shoot.review().analyzeAllFaces();
    for (auto _ : state) {
        double seconds = shoot.nextHandBack();
        if (seconds < 0) {
            shoot.review().analyzeAllFaces();  // the next run reuses every photo: stamps only
            seconds = shoot.nextHandBack();
        }
        const auto start = std::chrono::steady_clock::now();
        if (withList) benchmark::DoNotOptimize(shoot.review().catalog().rows().size());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.SetLabel("goal < 16 ms at 10,000 photos");
}

void BM_FaceReviewProgressStep(benchmark::State& state) { progressSteps(state, false); }
BENCHMARK(BM_FaceReviewProgressStep)->Arg(2000)->Arg(10000)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FaceReviewProgressStepWithList(benchmark::State& state) { progressSteps(state, true); }
BENCHMARK(BM_FaceReviewProgressStepWithList)->Arg(2000)->Arg(10000)->Iterations(500)->UseManualTime()->Unit(benchmark::kMillisecond);

// The proposal: the call (which hands the project and report to the worker)
// and the turn that installs the planned proposal; the planning between them is the worker's.
void BM_FaceReviewProposalMainThread(benchmark::State& state) {
    ReviewedShoot shoot(static_cast<int>(state.range(0)));
    shoot.analyseAll();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        shoot.review().createFaceCullProposal();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += shoot.nextHandBack();
        if (!shoot.review().state().proposal) std::abort();
        state.SetIterationTime(seconds);
    }
    state.SetLabel("goal < 16 ms at 10,000 photos");
}
BENCHMARK(BM_FaceReviewProposalMainThread)->Arg(2000)->Arg(10000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The apply: the call and the turn that commits the checked proposal as one undo step.
void BM_FaceReviewApplyMainThread(benchmark::State& state) {
    ReviewedShoot shoot(static_cast<int>(state.range(0)));
    shoot.analyseAll();
    for (auto _ : state) {
        state.PauseTiming();
        shoot.review().createFaceCullProposal();
        shoot.settle();
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        shoot.review().applyFaceCullProposal(true, false, std::nullopt);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += shoot.nextHandBack();
        if (shoot.review().state().proposal) std::abort();  // applied, so dropped
        state.SetIterationTime(seconds);
        state.PauseTiming();
        shoot.store->decisions().undoReview();  // the shots undecided again for the next round
        shoot.settle();
        state.ResumeTiming();
    }
    state.SetLabel("goal < 16 ms at 10,000 photos");
}
BENCHMARK(BM_FaceReviewApplyMainThread)->Arg(2000)->Arg(10000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same apply as the application commits it, its recovery snapshot
// written and synced, at a 2,000-shot wedding (3,400 files: 1,400 RAW and
// JPEG pairs and 600 single JPEGs) and at 10,000 photos (5,000 pairs): the
// main thread's whole part (the call, and the turn that commits the checked
// proposal with the snapshot write), its wall and processor time, beside the
// disk's floors for the same snapshot bytes, measured right after each apply
// (see FloorComparison). Goal: within 1.25 times the kept-file floor plus
// 16 ms (see withinFloorGoal).
void BM_FaceReviewApplyBesideTheDiskFloor(benchmark::State& state) {
    ReviewedShoot shoot(static_cast<int>(state.range(0)),
                        {.pairs = static_cast<int>(state.range(1)), .writesRecovery = true});
    shoot.analyseAll();
    bench::FloorComparison floor(PersistenceService::recoveryFile(shoot.rig.persistence.locations->projects(),
                                                                  shoot.store->core().project()->projectID));
    for (auto _ : state) {
        state.PauseTiming();
        shoot.review().createFaceCullProposal();
        shoot.settle();
        const auto revision = shoot.store->core().project()->revision;
        state.ResumeTiming();
        const double cpu = bench::threadCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        shoot.review().applyFaceCullProposal(true, false, std::nullopt);
        auto took = std::chrono::steady_clock::now() - start;
        const double callCpu = bench::threadCpuSeconds() - cpu;
        state.PauseTiming();
        const double turn = shoot.nextHandBack();  // the worker's check is not timed; the commit's turn is
        if (shoot.store->core().project()->revision != revision + 1) state.SkipWithError("the apply committed nothing");
        took += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(turn));
        floor.add(std::chrono::duration_cast<std::chrono::nanoseconds>(took),
                  selvarin::AppStoreTestAccess::persistence(shoot.store->core()).lastEncodingStatistics(),
                  std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::duration<double>(callCpu + shoot.lastTurnCpu)));
        shoot.store->decisions().undoReview();  // the shots undecided again for the next round
        shoot.settle();
        state.ResumeTiming();
    }
    floor.report(state);
    const std::string name = "face review apply, " + std::to_string(state.range(0)) + " photos";
    applyFigures()[name] = {floor.operationSeconds(), floor.operationCpuSeconds(), floor.floorSeconds()};
    state.SetLabel("goal: 1.25 x the kept-file floor + 16 ms");
}
BENCHMARK(BM_FaceReviewApplyBesideTheDiskFloor)
    ->Args({3400, 1400})
    ->Args({10000, 5000})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The review list: built again after a commit changed the project, and asked for again with nothing changed.
void BM_FaceReviewListAfterCommit(benchmark::State& state) {
    ReviewedShoot shoot(static_cast<int>(state.range(0)));
    shoot.analyseAll();
    shoot.review().createFaceCullProposal();
    shoot.settle();
    benchmark::DoNotOptimize(shoot.review().catalog().rows().size());  // the list shown before the first commit
    bool keep = true;
    for (auto _ : state) {
        state.PauseTiming();
        StoreCore& core = shoot.store->core();
        ProjectRecord changed = core.editableProject();
        changed.assets.back().review = keep ? ReviewState::keep : ReviewState::reject;
        keep = !keep;
        if (!core.commitProjectDomainMutation(std::move(changed), std::nullopt, std::nullopt, std::nullopt)) std::abort();
        state.ResumeTiming();
        benchmark::DoNotOptimize(shoot.review().catalog().rows().size());
    }
    state.SetLabel("goal < 16 ms at 10,000 photos");
}
BENCHMARK(BM_FaceReviewListAfterCommit)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The review list after an undo that changed every photo: the apply's keeps
// and holds of every shot taken back (the list was shown after the apply).
void BM_FaceReviewListAfterUndo(benchmark::State& state) {
    ReviewedShoot shoot(static_cast<int>(state.range(0)));
    shoot.analyseAll();
    for (auto _ : state) {
        shoot.review().createFaceCullProposal();
        shoot.settle();
        shoot.review().applyFaceCullProposal(true, false, std::nullopt);
        shoot.settle();
        if (shoot.review().state().proposal) std::abort();
        benchmark::DoNotOptimize(shoot.review().catalog().rows().size());
        shoot.store->decisions().undoReview();
        shoot.settle();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(shoot.review().catalog().rows().size());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetLabel("goal < 16 ms at 10,000 photos");
}
BENCHMARK(BM_FaceReviewListAfterUndo)->Arg(10000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FaceReviewListUnchanged(benchmark::State& state) {
    ReviewedShoot shoot(static_cast<int>(state.range(0)));
    shoot.analyseAll();
    benchmark::DoNotOptimize(shoot.review().catalog().rows().size());
    for (auto _ : state) benchmark::DoNotOptimize(shoot.review().catalog().rows().size());
}
BENCHMARK(BM_FaceReviewListUnchanged)->Arg(10000)->Unit(benchmark::kMicrosecond);


// The application's analysis run over 24-MP portraits (the store's own
// analysis: preview decoded through its image cache sized for this machine,
// the face engine, the report saved every 32 photos): one photo at a time
// (1) and one per core, over a batch of at least 8 photos and 4 per
// analyser, after one untimed round. Each round touches every file first, so that every photo is
// analysed again and decoded afresh. The figure per photo is the batch's
// wall time over its photos; the wedding's (3,400 files: 2,000 shots of RAW
// and JPEG) is that figure times 3,400, extrapolated.
void BM_FaceReviewRunOfPortraits(benchmark::State& state) {
    const std::size_t analysers = static_cast<std::size_t>(state.range(0));
    const int photos = static_cast<int>(std::max<std::size_t>(8, 4 * analysers));
    if (!bench::dataReady(state, [] { portraitFile(); })) return;
    ReviewedShoot shoot(photos, {.analysers = analysers});
    const std::string figure = analysers == 1 ? "face run, one photo at a time" : "face run, one photo per core";
    shoot.analyseAll();  // the face engine's model loaded, the threads started
    for (auto _ : state) {
        state.PauseTiming();
        for (const AssetRecord& a : shoot.store->core().project()->assets)
            std::filesystem::last_write_time(shoot.root / a.currentRelativePath,
                                             std::filesystem::last_write_time(shoot.root / a.currentRelativePath) +
                                                 std::chrono::seconds(1));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        shoot.analyseAll();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bench::recordTime(figure, seconds, photos);
        for (const FaceAssetReview& entry : shoot.review().state().report->assets)
            if (entry.failure || entry.faces.empty()) state.SkipWithError("a portrait was not analysed");
    }
    state.counters["photos"] = photos;
    state.counters["analysers"] = static_cast<double>(analysers);
}
BENCHMARK(BM_FaceReviewRunOfPortraits)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

const bool summary = [] {
    bench::addSummary([] {
        if (applyFigures().empty()) return;
        std::printf("\nthe face review's apply with its synced snapshot write, beside the kept-file disk floor "
                    "(goal: 1.25 x floor + 16 ms, wall time: the floor is the disk's wait)\n");
        for (const auto& [name, f] : applyFigures())
            std::printf("  %-32s %8.1f ms (cpu %6.1f ms)  floor %7.1f ms  goal %7.1f ms  %s\n", name.c_str(),
                        f.wall * 1000, f.cpu * 1000, f.floor * 1000, bench::floorGoalSeconds(f.floor) * 1000,
                        bench::withinFloorGoal(f.wall, f.floor) ? "met" : "NOT MET");
    });
    bench::addSummary([] {
        const double one = bench::secondsPerItem("face run, one photo at a time");
        const double every = bench::secondsPerItem("face run, one photo per core");
        if (one < 0 && every < 0) return;
        std::printf("\nthe application's face analysis run of 24-MP portraits (a batch, extrapolated to a wedding):\n");
        for (const auto& [name, seconds] : {std::pair{"one photo at a time", one}, std::pair{"one photo per core", every}})
            if (seconds >= 0)
                std::printf("  %-22s %8.0f ms a photo, %6.1f min for 3,400 files (goal: the wedding under 10 min)\n", name,
                            seconds * 1000, seconds * 3400 / 60);
    });
    return true;
}();

}  // namespace
