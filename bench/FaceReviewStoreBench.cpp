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
#include "faces/SteppedFaceWorker.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "store/StoreTestRig.h"
#include "store/core/StoreCore.h"
#include "support/PhotoFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

class ReviewedShoot {
public:
    explicit ReviewedShoot(int photos) {
        rig.hooks.keepAssignedProjects = false;
        ProjectRecord project = rig.makeProject("shoot", 0);
        root = project.projectRootPath;
        std::map<platform::Uuid, std::size_t> places;
        GroupRecord* group = nullptr;
        for (int i = 0; i < photos; ++i) {
            if (i % 8 == 0) group = &project.groups.emplace_back(GroupRecord{platform::Uuid::random(), "g", {}});
            AssetRecord a;
            a.id = platform::Uuid::random();
            a.shotID = i % 2 == 0 ? platform::Uuid::random() : project.assets.back().shotID;
            a.groupID = group->id;
            a.ext = i % 2 == 0 ? "ARW" : "JPG";
            a.originalName = "DSC" + std::to_string(10000 + i / 2) + "." + a.ext;
            a.originalRelativePath = a.currentRelativePath = a.originalName;
            a.decisionOrigin = DecisionOrigin::fresh;
            group->assetIDs.push_back(a.id);
            project.assets.push_back(a);
            places[a.id] = static_cast<std::size_t>(i);
            fixtures::writeFileBytes(root / a.originalName, std::vector<std::uint8_t>(64, 1));
        }
        AppStore::Environment environment = rig.environment();
        environment.hooks.faces = nullptr;
        environment.recoveryWriter = [](const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                                        const std::optional<ProjectV12Record>&) {};  // the commit's disk work is not the slice's
        FaceReview::Parts parts;
        parts.storage = std::make_shared<FaceReviewStorage>(FaceReviewStorage::Services{
            platform::Folders::under(rig.folder.path() / "home"), &platform::realFileSystem()});
        parts.worker = worker;
        parts.analyze = [places](const AssetRecord& a, const std::filesystem::path& folder,
                                 const FaceReviewRun::Cancelled&) { return analysed(a, folder, places.at(a.id)); };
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
    // returns the seconds of the main loop's turn that installs it; negative
    // once no job is left.
    double nextHandBack() {
        while (worker->runNext()) {
            const auto start = std::chrono::steady_clock::now();
            const std::size_t ran = rig.loop.runUntilIdle();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (ran > 0) return seconds;
        }
        return -1;
    }
    void settle() {
        rig.loop.runUntilIdle();
        while (worker->runNext()) rig.loop.runUntilIdle();
    }
    void analyseAll() {
        review().analyzeAllFaces();
        settle();
        if (!review().state().report || review().state().busy) std::abort();
    }

    testing::StoreRig rig;
    std::filesystem::path root;
    std::shared_ptr<testing::SteppedFaceWorker> worker = std::make_shared<testing::SteppedFaceWorker>();
    std::unique_ptr<AppStore> store;
};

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

}  // namespace
