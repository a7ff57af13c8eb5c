// The project-wide analysis run through the face review service, with a
// stand-in analyser over real files and a real folder context.
#include "faces/FaceReviewRig.h"
#include "faces/FaceReviewSources.h"
#include "storage/failures/AccessFailure.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace selvarin::testing {
namespace {

class FaceReviewRunTest : public ::testing::Test, public FaceReviewRig {
protected:
    std::size_t savedCount() {
        const auto report = saved();
        return report ? report->assets.size() : 0;
    }
    // Runs the run photo by photo and gives the saved photo count after each photo.
    std::vector<std::size_t> savedAfterEachPhoto() {
        std::vector<std::size_t> counts;
        step();  // the start: the report to build on
        for (std::size_t i = 0; i < project.assets.size(); ++i) {
            step();
            counts.push_back(savedCount());
        }
        return counts;
    }
};

TEST_F(FaceReviewRunTest, FivePhotosReportProgressAfterTheFirstAndTheLastAndSaveThereAndAtTheEnd) {
    addPhotos(5);
    open();
    service->analyzeAllFaces();
    EXPECT_TRUE(state().busy);
    EXPECT_EQ(state().status, "このコンピュータで顔と目元を解析中…");
    EXPECT_EQ(host.busyChanges, 1);
    step();
    std::vector<std::string> statuses;
    std::vector<std::size_t> published, files;
    for (int i = 0; i < 5; ++i) {
        step();
        statuses.push_back(state().status);
        published.push_back(state().report ? state().report->assets.size() : 0);
        files.push_back(savedCount());
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"顔・目元を解析中 1/5枚", "顔・目元を解析中 1/5枚", "顔・目元を解析中 1/5枚",
                                                 "顔・目元を解析中 1/5枚", "顔・目元を解析中 5/5枚"}));
    EXPECT_EQ(published, (std::vector<std::size_t>{1, 1, 1, 1, 5}));
    EXPECT_EQ(files, (std::vector<std::size_t>{1, 1, 1, 1, 5}));
    EXPECT_TRUE(state().busy);
    EXPECT_FALSE(state().lastCompletedGeneration);
    const platform::Uuid generation = state().generation;
    settle();
    EXPECT_FALSE(state().busy);
    EXPECT_EQ(host.busyChanges, 2);
    EXPECT_EQ(state().lastCompletedGeneration, generation);
    EXPECT_EQ(state().progress, 5);
    EXPECT_EQ(state().status, "解析記録保存済み 5枚（失敗0・顔未検出0）。検出・目の開きは推定です");
    EXPECT_EQ(saved(), shown()) << "the published report is the one saved";
    EXPECT_EQ(state().report->createdAt, test.wallClock);
}

TEST_F(FaceReviewRunTest, SeventyPhotosAreSavedAfterPhotos1_33_65And70) {
    addPhotos(70);
    open();
    service->analyzeAllFaces();
    const std::vector<std::size_t> counts = savedAfterEachPhoto();
    std::vector<std::size_t> changes;
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] != (i ? counts[i - 1] : 0)) changes.push_back(i + 1);
    EXPECT_EQ(changes, (std::vector<std::size_t>{1, 33, 65, 70}));
    settle();
    EXPECT_EQ(state().progress, 70);
}

TEST_F(FaceReviewRunTest, AProjectWithoutPhotosSavesAnEmptyReport) {
    open();
    service->analyzeAllFaces();
    settle();
    EXPECT_EQ(state().status, "解析記録保存済み 0枚（失敗0・顔未検出0）。検出・目の開きは推定です");
    ASSERT_TRUE(saved());
    EXPECT_TRUE(saved()->assets.empty());
    EXPECT_FALSE(state().busy);
}

TEST_F(FaceReviewRunTest, ASecondRunReusesUnchangedResultsAndRedoesFailuresAndReplacedFiles) {
    addPhotos(4);
    faces["IMG_0001.JPG"] = {{}};  // no face: reused as it is
    open();
    std::filesystem::remove(photos.path() / "IMG_0002.JPG");
    service->analyzeAllFaces();
    settle();
    EXPECT_EQ(state().status, "解析記録保存済み 4枚（失敗1・顔未検出1）。検出・目の開きは推定です")
        << "a missing photo is a failure of that photo, not of the run";
    ASSERT_TRUE(state().report->assets[2].failure);
    EXPECT_NE(state().report->assets[2].failure->find("IMG_0002.JPG"), std::string::npos) << *state().report->assets[2].failure;

    fixtures::writeFileBytes(photos.path() / "IMG_0002.JPG", std::vector<std::uint8_t>(80, 2));
    const auto first = project.assets[0].id, third = project.assets[3].id;
    service->changeFaceReviewPolicy([&](FaceReviewPolicy& p) {
        p.eyeConfirmations[first][0] = HumanEyeConfirmation::open;
        p.eyeConfirmations[third][0] = HumanEyeConfirmation::closed;
        p.excludedFaces[third] = {0};
    });
    settle();
    // The fourth photo is replaced by another file of the same name.
    fixtures::writeFileBytes(photos.path() / "IMG_0003.JPG", std::vector<std::uint8_t>(99, 3));
    analysed.clear();
    service->analyzeAllFaces();
    settle();
    EXPECT_EQ(analysed, (std::vector<std::string>{"IMG_0002.JPG", "IMG_0003.JPG"}));
    const FaceReviewPolicy& policy = state().report->policy;
    EXPECT_TRUE(policy.eyeConfirmations.contains(first)) << "an unchanged photo keeps its confirmation";
    EXPECT_FALSE(policy.eyeConfirmations.contains(third));
    EXPECT_FALSE(policy.excludedFaces.contains(third));
    EXPECT_EQ(state().status, "解析記録保存済み 4枚（失敗0・顔未検出1）。検出・目の開きは推定です");
}

TEST_F(FaceReviewRunTest, APhotoAwayDuringARunKeepsItsConfirmationsAndExclusionsForWhenItComesBackUnchanged) {
    addPhotos(3);
    faces["IMG_0001.JPG"] = {{0.8, 0.6}};
    open();
    service->analyzeAllFaces();
    settle();
    const auto photo = project.assets[1].id;
    service->changeFaceReviewPolicy([&](FaceReviewPolicy& p) {
        p.eyeConfirmations[photo][0] = HumanEyeConfirmation::closed;
        p.excludedFaces[photo] = {1};
    });
    settle();
    const FaceAssetReview before = state().report->assets[1];

    // Moved aside for a moment: the run cannot read it at its turn.
    const std::filesystem::path file = photos.path() / "IMG_0001.JPG", aside = photos.path() / "aside.bin";
    std::filesystem::rename(file, aside);
    analysed.clear();
    service->analyzeAllFaces();
    settle();
    ASSERT_TRUE(state().lastCompletedGeneration) << state().status;
    EXPECT_EQ(state().report->assets[1], before) << "nothing of it could be looked at again";
    for (const std::optional<FaceReviewReport>& report : {shown(), saved()}) {
        ASSERT_TRUE(report);
        EXPECT_EQ(report->policy.eyeConfirmations.at(photo).at(0), HumanEyeConfirmation::closed);
        EXPECT_EQ(report->policy.excludedFaces.at(photo), std::vector<std::int64_t>{1});
    }
    EXPECT_THROW(FaceReviewSources::validate(*state().report, current(), *host.context), std::exception)
        << "no proposal rests on a photo that is away";

    std::filesystem::rename(aside, file);
    analysed.clear();
    service->analyzeAllFaces();
    settle();
    EXPECT_TRUE(analysed.empty()) << "back unchanged: reused";
    EXPECT_EQ(state().report->policy.eyeConfirmations.at(photo).at(0), HumanEyeConfirmation::closed);
    EXPECT_EQ(state().report->policy.excludedFaces.at(photo), std::vector<std::int64_t>{1});
    EXPECT_NO_THROW(FaceReviewSources::validate(*state().report, current(), *host.context));
}

TEST_F(FaceReviewRunTest, APhotoChangedWhileAnalysedGetsAFailureEntryAndTheRunGoesOn) {
    addPhotos(3);
    faces["IMG_0001.JPG"].during = [this] {
        std::filesystem::last_write_time(photos.path() / "IMG_0001.JPG",
                                         std::filesystem::last_write_time(photos.path() / "IMG_0001.JPG") +
                                             std::chrono::seconds(5));
    };
    open();
    service->analyzeAllFaces();
    settle();
    ASSERT_EQ(state().report->assets.size(), 3u);
    EXPECT_EQ(state().report->assets[1].failure, FaceReviewFailure::sourceChanged().message());
    EXPECT_EQ(state().report->assets[1].detectedFaceCount, 0);
    EXPECT_EQ(state().report->assets[1].source.byteSize, 64 + 12) << "the stamp read before the analysis";
    EXPECT_TRUE(state().lastCompletedGeneration);
}

TEST_F(FaceReviewRunTest, StartingAgainCancelsTheFirstRunWhoseLaterWorkChangesNothing) {
    addPhotos(6);
    open();
    service->analyzeAllFaces();
    step();
    step();
    const platform::Uuid first = state().generation;
    service->analyzeAllFaces();
    EXPECT_NE(state().generation, first);
    EXPECT_EQ(state().progress, 0);
    settle();
    EXPECT_EQ(state().progress, 6);
    EXPECT_NE(state().lastCompletedGeneration, first);
    EXPECT_FALSE(state().busy);
}

// With more than one analyser the photos ahead are analysed at once, and
// their entries are still handed back, saved and reported in the project's
// order: the first photo's analysis ends only after the next two have begun
// theirs, which they can only do beside it.
TEST_F(FaceReviewRunTest, ManyAnalysersAnalyseThePhotosAheadAtOnceAndKeepTheProjectsOrder) {
    addPhotos(6);
    analysers = 3;
    makeService();
    std::mutex lock;
    std::condition_variable begun;
    int others = 0;
    bool waitedForOthers = false;
    faces["IMG_0000.JPG"].during = [&] {
        std::unique_lock held(lock);
        // A hang guard only: one photo after another never gets there.
        waitedForOthers = begun.wait_for(held, std::chrono::minutes(2), [&] { return others == 2; });
    };
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG"})
        faces[name].during = [&] {
            const std::lock_guard held(lock);
            ++others;
            begun.notify_all();
        };
    open();
    service->analyzeAllFaces();
    step();  // the start
    step();  // the first photo: the three first analysed at once
    EXPECT_TRUE(waitedForOthers) << "the photos ahead were analysed beside the first";
    EXPECT_EQ(state().status, "顔・目元を解析中 1/6枚");
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->assets.size(), 1u) << "saved after the first photo, as one after another";
    settle();
    EXPECT_EQ(state().status, "解析記録保存済み 6枚（失敗0・顔未検出0）。検出・目の開きは推定です");
    ASSERT_EQ(state().report->assets.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(state().report->assets[i].id, project.assets[i].id) << i;
    EXPECT_EQ(saved(), shown());
}

// The photos ahead are analysed on threads under the system's idle policy,
// so that every core the analysis fills is given up at once to the window's
// threads; the application's worker, which takes them one after another,
// stays under the ordinary policy, lowered (under the idle policy it would
// wait for a processor behind the analysers at each photo, and the run would
// take twice as long). The run still analyses every photo and completes.
TEST_F(FaceReviewRunTest, TheAnalysersRunAtTheIdlePolicyAndTheWorkerAtTheOrdinaryOne) {
    addPhotos(8);
    analysers = 3;
    makeService();
    std::vector<int> policies;
    std::set<std::thread::id> threads;
    for (const AssetRecord& asset : project.assets)
        faces[asset.originalName].during = [&] {
            const std::lock_guard held(mutex);
            policies.push_back(sched_getscheduler(0));
            threads.insert(std::this_thread::get_id());
        };
    open();
    service->analyzeAllFaces();
    settle();
    EXPECT_EQ(state().status, "解析記録保存済み 8枚（失敗0・顔未検出0）。検出・目の開きは推定です");
    EXPECT_EQ(saved(), shown());
    {
        const std::lock_guard held(mutex);
        EXPECT_EQ(policies, std::vector<int>(8, SCHED_IDLE));
        EXPECT_FALSE(threads.contains(std::this_thread::get_id())) << "none analysed on the test's thread";
    }
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER) << "the thread that started the run keeps its policy";

    int workerPolicy = -1, workerNice = 0, testNice = getpriority(PRIO_PROCESS, 0);
    {
        QueueFaceReviewWorker applicationWorker;
        applicationWorker.run([&] {
            workerPolicy = sched_getscheduler(0);
            workerNice = getpriority(PRIO_PROCESS, 0);  // the calling thread's, on Linux
        });
    }  // finishes the work queued
    EXPECT_EQ(workerPolicy, SCHED_OTHER);
    EXPECT_GT(workerNice, testNice) << "lowered below the window's threads";
}

// The sheet's stop ends the run at once, one photo at a time or three at
// once: nothing more is published or saved, and no more photos were looked
// at than the one taken (and, with many analysers, twice as many ahead).
TEST_F(FaceReviewRunTest, TheSheetsStopEndsTheRunAtOnce) {
    struct Case {
        std::size_t analysers, photos, mostAnalysed;
    };
    for (const Case& c : {Case{1, 6, 1}, Case{3, 20, 6}}) {
        SCOPED_TRACE(c.analysers);
        FaceReviewRig rig;
        rig.analysers = c.analysers;
        rig.makeService();
        rig.addPhotos(c.photos);
        rig.open();
        rig.service->analyzeAllFaces();
        rig.step();
        rig.step();
        rig.service->stopFaceReview();
        EXPECT_FALSE(rig.state().busy);
        EXPECT_EQ(rig.state().status, "解析を停止しました。保存済みの判定は変更していません");
        const auto report = rig.shown();
        const auto file = rig.saved();
        rig.settle();
        EXPECT_EQ(rig.shown(), report);
        EXPECT_EQ(rig.saved(), file) << "the stopped run saves nothing more";
        const std::lock_guard held(rig.mutex);
        EXPECT_GE(rig.analysed.size(), 1u);
        EXPECT_LE(rig.analysed.size(), c.mostAnalysed);
    }
}

// What a run keeps loaded for its photos (the face engine's model) is taken
// on the worker when it starts and let go when it ends, whether it completes
// or is stopped, one photo at a time or three at once.
TEST_F(FaceReviewRunTest, WhatARunKeepsLoadedIsHeldFromItsStartToItsEnd) {
    struct Case {
        std::size_t analysers;
        bool stopped;
    };
    for (const Case& c : {Case{1, false}, Case{1, true}, Case{3, false}, Case{3, true}}) {
        SCOPED_TRACE(std::to_string(c.analysers) + (c.stopped ? " stopped" : " completed"));
        FaceReviewRig rig;
        std::weak_ptr<void> held;
        int taken = 0;
        rig.keepLoaded = [&] {
            ++taken;
            auto kept = std::make_shared<int>(0);
            held = kept;
            return std::shared_ptr<void>(kept);
        };
        rig.analysers = c.analysers;
        rig.makeService();
        rig.addPhotos(5);
        rig.open();
        rig.service->analyzeAllFaces();
        EXPECT_EQ(taken, 0) << "taken on the worker";
        rig.step();  // the start
        EXPECT_EQ(taken, 1);
        EXPECT_FALSE(held.expired());
        rig.step();  // the first photo
        EXPECT_FALSE(held.expired()) << "held while the photos are analysed";
        if (c.stopped) rig.service->stopFaceReview();
        rig.settle();
        EXPECT_EQ(rig.state().lastCompletedGeneration.has_value(), !c.stopped);
        EXPECT_TRUE(held.expired()) << "let go when the run ended";
        EXPECT_EQ(taken, 1);
    }
}

TEST_F(FaceReviewRunTest, AnotherProjectOpenedDuringTheRunStopsItUntouched) {
    addPhotos(6);
    open();
    service->analyzeAllFaces();
    step();
    step();
    const auto oldContext = host.context;
    FaceReviewRig other;  // another project in another folder
    host.open = ProjectRecord();
    host.open->projectID = platform::Uuid::random();
    host.context = std::make_shared<ActiveProjectContext>(
        ProjectAccessLease::make(other.photos.path(), false), std::nullopt, ActiveProjectContext::Role::external,
        host.open->projectID, ProjectAccessCoordinator::identity(other.photos.path()), test.services().access());
    // The progress still comes from the worker, for the old project's context.
    for (int i = 0; i < 4; ++i) step();  // up to the next hand-back, after photo 5
    EXPECT_FALSE(state().busy) << "ended as stopped, the busy flag off";
    EXPECT_EQ(state().status, "解析を停止しました。判定は変更していません");
    settle();
    EXPECT_FALSE(storage->loadUnvalidated(host.open->projectID)) << "nothing written for the new project";
    EXPECT_EQ(state().report->projectID, project.projectID);
    (void)oldContext;
}

TEST_F(FaceReviewRunTest, ARunWhoseProjectChangedBeforeItsEndEndsStopped) {
    addPhotos(1);
    open();
    service->analyzeAllFaces();
    step();  // start
    step();  // the photo and its progress
    host.open->projectID = platform::Uuid::random();  // another project under the same folder context
    settle();
    EXPECT_FALSE(state().busy);
    EXPECT_EQ(state().status, "解析を停止しました。判定は変更していません");
    EXPECT_FALSE(state().lastCompletedGeneration);
}

TEST_F(FaceReviewRunTest, AFolderThatStopsAcceptingStopsTheRun) {
    addPhotos(4);
    open();
    service->analyzeAllFaces();
    step();
    step();
    std::const_pointer_cast<ActiveProjectContext>(host.context)->stopAccepting();
    settle();
    EXPECT_FALSE(state().busy);
    EXPECT_EQ(state().status, "解析を停止しました。判定は変更していません");
    EXPECT_EQ(analysed.size(), 1u);
}

TEST_F(FaceReviewRunTest, AFolderNoLongerTheProjectsEndsTheRunUnfinished) {
    addPhotos(2);
    open();
    host.open->projectRootPath = "/somewhere/else";
    service->analyzeAllFaces();
    settle();
    EXPECT_FALSE(state().busy);
    EXPECT_EQ(state().status, std::string("解析未完了：") + AccessFailure::identity().message());
    EXPECT_TRUE(analysed.empty());
}

TEST_F(FaceReviewRunTest, AFailedSaveEndsTheRunUnfinished) {
    addPhotos(3);
    open();
    service->analyzeAllFaces();
    step();
    storageFiles->refuseEvery(FileCall::write, ENOSPC);
    settle();
    EXPECT_FALSE(state().busy);
    EXPECT_EQ(state().status.rfind("解析未完了：", 0), 0u) << state().status;
    EXPECT_EQ(analysed.size(), 1u) << "the run ends at the failed save";
}

TEST_F(FaceReviewRunTest, ARunWithoutAUsableReportInHandBuildsOnTheSavedOne) {
    addPhotos(3);
    open();
    service->analyzeAllFaces();
    settle();
    const auto photo = project.assets[1].id;
    service->changeFaceReviewPolicy([&](FaceReviewPolicy& p) {
        p.picksPerGroup = 3;
        p.eyeConfirmations[photo][0] = HumanEyeConfirmation::closed;
    });
    settle();
    // A restart: the new store holds no report until the review is opened.
    makeService();
    analysed.clear();
    service->analyzeAllFaces();
    settle();
    EXPECT_TRUE(analysed.empty()) << "every photo reused from the saved report";
    EXPECT_EQ(state().report->policy.picksPerGroup, 3);
    EXPECT_EQ(state().report->policy.eyeConfirmations.at(photo).at(0), HumanEyeConfirmation::closed);
}

TEST_F(FaceReviewRunTest, AReportNoLongerFittingTheProjectKeepsWhatIsStillTrue) {
    addPhotos(4);
    open();
    service->analyzeAllFaces();
    settle();
    const auto kept = project.assets[0].id, gone = project.assets[3].id;
    const auto goneGroup = project.assets[3].groupID;
    service->changeFaceReviewPolicy([&](FaceReviewPolicy& p) {
        p.eyeConfirmations[kept][0] = HumanEyeConfirmation::open;
        p.excludedFaces[gone] = {0};
        p.expectedFaces[goneGroup] = 2;
    });
    settle();
    // The last photo and its group leave the project: the held report no longer validates.
    project.assets.pop_back();
    project.groups.back().assetIDs.pop_back();
    project.assets.pop_back();
    project.groups.pop_back();
    host.open->assets = project.assets;
    host.open->groups = project.groups;
    analysed.clear();
    service->analyzeAllFaces();
    settle();
    EXPECT_TRUE(analysed.empty());
    const FaceReviewPolicy& policy = state().report->policy;
    EXPECT_EQ(policy.eyeConfirmations.at(kept).at(0), HumanEyeConfirmation::open);
    EXPECT_FALSE(policy.excludedFaces.contains(gone));
    EXPECT_FALSE(policy.expectedFaces.contains(goneGroup));
    EXPECT_EQ(state().report->assets.size(), 2u);
    EXPECT_TRUE(state().lastCompletedGeneration);
}

TEST_F(FaceReviewRunTest, IsRefusedSilentlyWhileTheApplicationIsNotReady) {
    addPhotos(1);
    open();
    const auto refusedWhen = [&](auto&& set) {
        set(true);
        const auto before = state().generation;
        service->analyzeAllFaces();
        EXPECT_EQ(state().generation, before);
        EXPECT_FALSE(state().busy);
        set(false);
    };
    refusedWhen([&](bool on) { host.opening = on; });
    refusedWhen([&](bool on) { host.fileOperation = on; });
    const auto context = host.context;
    refusedWhen([&](bool on) { host.context = on ? nullptr : context; });
    EXPECT_EQ(worker.pending(), 0u);
}

TEST_F(FaceReviewRunTest, SourceValidationNamesAPhotoGoneFromTheProject) {
    addPhotos(2);
    open();
    service->analyzeAllFaces();
    settle();
    const FaceReviewReport report = *state().report;
    EXPECT_NO_THROW(FaceReviewSources::validate(report, current(), *host.context));
    ProjectRecord fewer = current();
    fewer.assets.pop_back();
    EXPECT_THROW(FaceReviewSources::validate(report, fewer, *host.context), FaceReviewFailure);
    FaceReviewReport empty = report;
    empty.assets.clear();
    EXPECT_NO_THROW(FaceReviewSources::validate(empty, fewer, *host.context));
    ProjectRecord moved = current();
    moved.projectRootPath = "/elsewhere";
    EXPECT_THROW(FaceReviewSources::validate(empty, moved, *host.context), AccessFailure) << "only the folder context";
}

}  // namespace
}  // namespace selvarin::testing
