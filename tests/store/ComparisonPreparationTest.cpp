/*
 * Tests the preparation of comparison previews as a store runs it: which photo stands for a shot,
 * what the progress monitor and the project's record show, and what ends up in the
 * prepared-preview store. A start puts a work item in rig.preparations and does no photo work
 * until a helper takes that item and runs it, either on the test's own thread or on a worker while
 * the main loop is served. Tests that pass callbacks decide the result of each photo and move the
 * rig's clock themselves, so counts and publishing times are exact. The others decode real JPEG
 * files. A second fixture gives the store a byte limit too small for its nine photos at display
 * size.
 */
#include "store/StoreTestRig.h"

#include "imaging/ImageTransform.h"
#include "imaging/PreviewDecoder.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <ostream>
#include <thread>

namespace selvarin {
namespace {

using namespace std::chrono_literals;
using imaging::ComparisonPreparationProgress;
using imaging::ComparisonPreviewPreparationResult;
using Result = ComparisonPreviewPreparationResult;
using Cancelled = imaging::ComparisonPreparationRun::Cancelled;
using platform::Uuid;

// Runs the preparation handed off last on a worker thread while the main loop
// serves its progress, as the preparation queue and the main queue do.
void runPreparationOnWorker(testing::StoreRig& rig) {
    ASSERT_FALSE(rig.preparations.empty());
    // Takes the newest item and drops the others, so that a later emptiness check sees just what a
    // later start hands off.
    auto work = std::move(rig.preparations.back());
    rig.preparations.clear();
    auto done = std::async(std::launch::async, std::move(work));
    // The loop has to be served while the work runs, not just afterwards: the cancelling test
    // blocks its worker until a task posted to this loop has run, and would otherwise never
    // finish.
    while (done.wait_for(0s) != std::future_status::ready) {
        rig.loop.runUntilIdle();
        std::this_thread::yield();
    }
    // Rethrows here whatever the work threw on its thread. The loop runs once more after it, since
    // the worker may have posted its last update after the final pass above.
    done.get();
    rig.loop.runUntilIdle();
}

// A project whose photos are small JPEGs on disk, open with its folder access.
class ComparisonPreparation : public ::testing::Test {
protected:
    void SetUp() override { openProject(6); }

    // Renames the generated photos, applies the edit, writes the files and then opens the project.
    // The edit comes before the writing so that assets it adds get a file on disk too. Tests call
    // this a second time to replace the six-photo project that SetUp opened; project then holds
    // the new one.
    void openProject(int photos, const std::function<void(ProjectRecord&)>& edit = nullptr,
                     const std::string& name = "shoot") {
        project = rig.makeProject(name, photos);
        for (auto& asset : project.assets) {  // JPEG files, so that they decode
            // Cuts the last four characters, so a generated path must end in a dot and three
            // letters.
            asset.currentRelativePath = asset.currentRelativePath.substr(0, asset.currentRelativePath.size() - 4) + ".JPG";
            asset.ext = "JPG";
        }
        if (edit) edit(project);
        for (const auto& asset : project.assets) {
            const auto file = std::filesystem::path(project.projectRootPath) / asset.currentRelativePath;
            // An edit may place photos in folders of their own, such as d/DSC2.ARW, which do not
            // exist yet.
            std::filesystem::create_directories(file.parent_path());
            fixtures::writeJpegFixture(file, fixtures::PhotoFixtureOptions{});
        }
        AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
        rig.open(project);
        // Preparation depends on the active context and not just on the open project: pointed at
        // the sample folder further down, a start queues nothing.
        AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project.projectRootPath));
    }

    // A reference to the live progress, so each call sees the present state. Callbacks read it
    // just in tests that use runHere, where they share the thread that applies the updates.
    const ComparisonPreparationProgress& progress() const {
        return rig.store.images().comparisonPreparationMonitor().progress;
    }
    // Reads whichever project is open at the moment of the call, which need not be the one in
    // project. Its companion record must exist.
    const PreparationState& recorded() const { return rig.store.core().open().v12Record->preparation; }
    std::filesystem::path url(const AssetRecord& asset) const {
        return std::filesystem::path(project.projectRootPath) / asset.currentRelativePath;
    }

    // Runs the preparation handed off last on the main thread (its progress applied at once).
    void runHere() {
        // The loop is not served until work() returns, so a callback that waits for a posted task
        // would hang here; such a test needs runOnWorker.
        ASSERT_FALSE(rig.preparations.empty());
        auto work = std::move(rig.preparations.back());
        rig.preparations.clear();
        work();
        rig.loop.runUntilIdle();
    }
    void runOnWorker() { runPreparationOnWorker(rig); }

    testing::StoreRig rig;
    ProjectRecord project;
};

// --- Candidates --------------------------------------------------------------------------

TEST_F(ComparisonPreparation, oneFilePerShotIsPreparedTheRawOverTheJpegOverTheRestInPathOrder) {
    // Starts from no generated photos, so the six files added here are the whole project. They are
    // added in reverse folder order, which lets the expected order below show that the run sorts
    // by path.
    openProject(0, [](ProjectRecord& p) {
        const auto add = [&p](const std::string& path, const Uuid& shot) {
            AssetRecord asset;
            asset.id = Uuid::random();
            asset.shotID = shot;
            asset.currentRelativePath = path;
            asset.originalRelativePath = path;
            p.assets.push_back(asset);
        };
        // Four shots over six files: pair holds a JPEG and a raw, jpegAndPng a JPEG and a PNG, and
        // the other two one file each.
        const Uuid pair = Uuid::random(), jpegAndPng = Uuid::random(), png = Uuid::random(), tif = Uuid::random();
        add("d/DSC2.JPG", pair);
        add("d/DSC2.ARW", pair);
        add("c/scan.TIF", tif);
        add("b/x.png", jpegAndPng);
        add("b/x.jpeg", jpegAndPng);
        add("a/y.PNG", png);
    });
    std::vector<std::string> asked;
    // The first argument looks for a preview that is already prepared, the second prepares one.
    // With the first left empty, each chosen file reaches the second callback, so asked lists the
    // choices in the order of the run.
    rig.store.images().startComparisonPreparation({}, [&](const std::filesystem::path& file, const Cancelled&) {
        asked.push_back(std::filesystem::relative(file, project.projectRootPath).string());
        return Result::ready(false);
    });
    // The totals are known from the start itself, before any work has run: four shots to prepare,
    // chosen from six files.
    EXPECT_EQ(progress().total, 4);
    EXPECT_EQ(progress().totalFiles, 6);
    EXPECT_TRUE(progress().running);
    EXPECT_EQ(recorded().totalShots, 4);
    runHere();
    // The raw wins over DSC2.JPG and x.jpeg over x.png, although the PNG was added first. A PNG or
    // TIFF is taken where its shot has nothing better.
    EXPECT_EQ(asked, (std::vector<std::string>{"a/y.PNG", "b/x.jpeg", "c/scan.TIF", "d/DSC2.ARW"}));
    EXPECT_EQ(progress().ready, 4);
    EXPECT_FALSE(progress().running);
    EXPECT_EQ(progress().text(), "比較プレビュー準備済み 4/4ショット");
    EXPECT_EQ(recorded().preparedShots, 4);
    EXPECT_EQ(recorded().previewReadyShots, 4);
    EXPECT_EQ(recorded().updatedAt, rig.clock);
}

TEST_F(ComparisonPreparation, aProjectWithoutPhotosOrTheSampleProjectQueuesNothing) {
    // Replaces the six photos from SetUp by none.
    openProject(0);
    rig.store.images().startComparisonPreparation();
    EXPECT_TRUE(rig.preparations.empty());
    EXPECT_EQ(progress().total, 0);
    EXPECT_FALSE(progress().running);
    EXPECT_EQ(progress().text(), "");

    // The open project still has no photos here; what changes is that the active context now
    // points at the sample folder.
    const auto sample = rig.resources / "SampleData";
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(sample));
    rig.store.images().startComparisonPreparation();
    EXPECT_TRUE(rig.preparations.empty());
}

// --- The whole run over real files ---------------------------------------------------------

TEST_F(ComparisonPreparation, aRunPreparesEveryShotOnDiskAndTheNextRunReusesThem) {
    // Without callbacks the run uses the real image cache and the store's prepared previews.
    rig.store.images().startComparisonPreparation();
    runOnWorker();
    EXPECT_EQ(progress().ready, 6);
    EXPECT_EQ(progress().reused, 0);
    EXPECT_TRUE(progress().failures.empty());
    const auto store = rig.store.images().preparedPreviewStore();
    // One prepared file for each photo, although all six JPEGs were written with the same options.
    EXPECT_EQ(store->cacheFiles().size(), 6u);
    EXPECT_EQ(store->root(), rig.previewRoot);
    for (const auto& asset : project.assets)
        EXPECT_TRUE(store->image(*imaging::PreparedPreviewStore::sourceKey(url(asset))));

    // The decode count has to stay where the first run left it: a reused preview is found without
    // decoding its source photo again.
    const auto decodes = rig.imageCache->previewDecodeCount();
    rig.store.images().startComparisonPreparation();
    runOnWorker();
    EXPECT_EQ(progress().ready, 6);
    EXPECT_EQ(progress().reused, 6);
    EXPECT_EQ(rig.imageCache->previewDecodeCount(), decodes);
}

TEST_F(ComparisonPreparation, aCancelledRunSaysSoKeepsItsCountsAndResumesFromWhatIsOnDisk) {
    const auto store = rig.store.images().preparedPreviewStore();
    int calls = 0;
    rig.store.images().startComparisonPreparation({}, [&](const std::filesystem::path& file,
                                                          const Cancelled& cancelled) {
        // The step must be longer than the quarter second between two publications; otherwise the
        // counts seen at the cancellation could lag behind the results.
        rig.uptime += 1s;  // every result is published
        // The wait holds the third call open until the main loop has run the posted cancellation.
        // The preparation below then starts with cancelled() already true, so this photo is
        // neither counted nor stored.
        if (++calls == 3) {
            // The user presses stop while the third photo is being prepared.
            rig.loop.post([&] { rig.store.images().cancelComparisonPreparation(); });
            while (!cancelled()) std::this_thread::yield();
        }
        return rig.imageCache->prepareComparisonPreview(file, cancelled, *store);
    });
    runOnWorker();
    EXPECT_EQ(calls, 3);
    // Two photos were finished and the third was interrupted, so monitor, record and disk all
    // agree on 2 of 6, and calls stays at 3 because no fourth photo is begun.
    EXPECT_FALSE(progress().running);
    EXPECT_TRUE(progress().cancelled);
    EXPECT_EQ(progress().ready, 2);
    EXPECT_EQ(progress().text(), "準備を中断：2/6準備済み・失敗0（再開できます）");
    EXPECT_EQ(recorded().preparedShots, 2);
    EXPECT_EQ(recorded().totalShots, 6);
    EXPECT_EQ(store->cacheFiles().size(), 2u);

    rig.store.images().startComparisonPreparation();
    EXPECT_EQ(recorded().preparedShots, 0);  // a new run starts its record afresh
    runOnWorker();
    // The two previews left on disk are reused and the other four are made now: 2 + 4 = 6.
    EXPECT_EQ(progress().ready, 6);
    EXPECT_EQ(progress().reused, 2);
    EXPECT_FALSE(progress().cancelled);
    EXPECT_EQ(recorded().preparedShots, 6);
}

TEST_F(ComparisonPreparation, aDamagedPreparedFileIsPreparedAgainByTheNextRun) {
    rig.store.images().startComparisonPreparation();
    runOnWorker();
    // The place of a prepared file follows from the key of its source photo, so the test can find
    // the file of the first photo without searching the folder.
    const auto file = rig.previewRoot / imaging::PreparedPreviewStore::relativePath(
                                            *imaging::PreparedPreviewStore::sourceKey(url(project.assets[0])));
    std::string bytes = testing::readFile(file);
    // The exclusive or with a nonzero mask is sure to change the byte, while the length of the
    // file stays the same. The damage can therefore not be noticed by size alone.
    bytes[40] ^= 0x7f;  // the payload digest no longer matches
    testing::writeFile(file, bytes);

    rig.store.images().startComparisonPreparation();
    runOnWorker();
    // The five intact files are reused and the damaged one is made anew. It still counts as ready,
    // and the bytes on disk are no longer the damaged ones.
    EXPECT_EQ(progress().ready, 6);
    EXPECT_EQ(progress().reused, 5);
    EXPECT_NE(testing::readFile(file), bytes);
    EXPECT_TRUE(rig.store.images().preparedPreviewStore()->image(*imaging::PreparedPreviewStore::sourceKey(url(project.assets[0]))));
}

// --- Progress ------------------------------------------------------------------------------

TEST_F(ComparisonPreparation, progressIsPublishedForTheFirstAndLastShotAndOtherwiseAtMostEveryQuarterSecond) {
    openProject(10);
    std::vector<std::int64_t> seen;  // what the monitor showed as each provider call began
    // Each call notes the shown count before it moves the clock by 100 ms. The first result is
    // published at 100 ms. Those at 200 and 300 ms come too soon, and the one at 400 ms is 300 ms
    // after the last, so the count jumps from 1 to 4. The same happens at 700 ms with 7.
    rig.store.images().startComparisonPreparation({}, [&](const std::filesystem::path&, const Cancelled&) {
        seen.push_back(progress().done());
        rig.uptime += 100ms;
        return Result::ready(false);
    });
    runHere();
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1, 1, 1, 4, 4, 4, 7, 7, 7}));
    // The tenth result arrives at 1000 ms and is published because it is the last one, so the
    // final count does not depend on the interval.
    EXPECT_EQ(progress().done(), 10);
    EXPECT_FALSE(progress().running);
}

TEST_F(ComparisonPreparation, onceTheStoreIsFullOnlyPreparedShotsCountAndTheRestAreDeferredWithoutWork) {
    std::vector<std::string> provided;
    std::vector<std::string> shortTexts;
    // This one photo will be reported as already prepared, after the store has refused another.
    const std::string reusedName = project.assets[4].currentRelativePath;
    rig.store.images().startComparisonPreparation(
        [&](const std::filesystem::path& file, const Cancelled&) -> std::optional<Result> {
            // The lookup is asked about each shot, even after the store is full, so moving the
            // clock here is enough to have each result published.
            rig.uptime += 1s;
            shortTexts.push_back(progress().shortText());
            if (file.filename() == std::filesystem::path(reusedName).filename()) return Result::ready(true);
            return std::nullopt;
        },
        [&](const std::filesystem::path& file, const Cancelled&) {
            // The count is taken after the push, so the first photo provided succeeds and any
            // later one is refused for lack of room.
            provided.push_back(file.filename().string());
            return provided.size() == 1 ? Result::ready(false) : Result::cacheCapacity();
        });
    runHere();
    // Of six shots, one is prepared, one is refused, one is found by the lookup and three are
    // deferred without asking the provider. That gives 1 + 1 = 2 ready and 1 + 3 = 4 deferred.
    EXPECT_EQ(provided.size(), 2u);  // the first and the one the store refused
    EXPECT_EQ(progress().ready, 2);
    EXPECT_EQ(progress().reused, 1);
    EXPECT_EQ(progress().deferredForCapacity, 4);
    // Recorded during the last lookup, while the run was still going; the next line reads the
    // finished state, which names the number of photos left out.
    EXPECT_EQ(shortTexts.back(), "保存上限：再利用分を確認中");
    EXPECT_EQ(progress().shortText(), "保存上限：4枚は表示時に読込");
    EXPECT_EQ(progress().text(), "比較プレビュー：2/6準備済み・保存上限で未準備4・失敗0");
}

TEST_F(ComparisonPreparation, aFailedShotIsListedByItsPathWithItsReason) {
    // One failure does not end the run: the other five shots are still prepared, and the reason
    // given here reaches the list unchanged.
    rig.store.images().startComparisonPreparation({}, [&](const std::filesystem::path& file, const Cancelled&) {
        return file == url(project.assets[1]) ? Result::failed("準備中に元画像が変更されました") : Result::ready(false);
    });
    runHere();
    ASSERT_EQ(progress().failures.size(), 1u);
    EXPECT_EQ(progress().failures[0].id, project.assets[1].id);
    EXPECT_EQ(progress().failures[0].name, project.assets[1].currentRelativePath);
    EXPECT_EQ(progress().failures[0].reason, "準備中に元画像が変更されました");
    EXPECT_EQ(progress().shortText(), "プレビュー未準備：読込・保存失敗1件");
    EXPECT_EQ(progress().text(), "比較プレビュー：5/6準備済み・失敗1");
    EXPECT_EQ(recorded().preparedShots, 5);
}

// --- Superseded runs -----------------------------------------------------------------------

TEST_F(ComparisonPreparation, aNewStartStopsTheOldRunAndNoneOfItsUpdatesIsAppliedAfterward) {
    int oldCalls = 0;
    rig.store.images().startComparisonPreparation({}, [&](const std::filesystem::path&, const Cancelled&) {
        ++oldCalls;
        return Result::ready(false);
    });
    // The first work item is kept aside instead of run, so that it can be started after the second
    // run has taken over.
    auto oldRun = std::move(rig.preparations.back());
    rig.preparations.clear();
    int newCalls = 0;
    rig.store.images().startComparisonPreparation({}, [&](const std::filesystem::path&, const Cancelled&) {
        ++newCalls;
        return Result::failed("x");
    });
    // The second start has already reset the monitor, so running and the zero count belong to the
    // new run.
    EXPECT_EQ(progress().done(), 0);
    EXPECT_TRUE(progress().running);
    oldRun();
    // The superseded run notices that it was stopped before its first photo, so its callback is
    // never called.
    EXPECT_EQ(oldCalls, 0);
    EXPECT_EQ(progress().done(), 0);  // nothing of the old run
    runHere();
    // The new run fails on purpose: six failures cannot be mistaken for results of the old run,
    // which would have been ready.
    EXPECT_EQ(newCalls, 6);
    EXPECT_EQ(progress().failures.size(), 6u);
}

TEST_F(ComparisonPreparation, aRunStoppedByAnotherOpenLeavesTheNewProjectUntouched) {
    const ProjectRecord other = rig.makeProject("other", 3);
    rig.store.images().startComparisonPreparation({}, [&](const std::filesystem::path&, const Cancelled&) {
        // The project changes in the middle of the first photo. The condition keeps a further call
        // from opening it again, and runHere puts the open on the main thread.
        if (rig.store.core().project()->projectID == project.projectID) rig.open(other);
        return Result::ready(false);
    });
    runHere();
    EXPECT_EQ(rig.store.core().project()->projectID, other.projectID);
    // The record read here is that of the newly opened project. The ready result returned after
    // the switch is counted neither there nor in the monitor.
    EXPECT_EQ(recorded(), PreparationState{});
    EXPECT_TRUE(progress().cancelled);  // the old run's last state
    EXPECT_EQ(progress().done(), 0);
}

TEST_F(ComparisonPreparation, memoryPressureStopsTheRun) {
    rig.store.images().startComparisonPreparation({}, [](const std::filesystem::path&, const Cancelled&) {
        return Result::ready(false);
    });
    // The pressure is reported while the work still waits to be run, and the monitor shows the
    // cancellation at once. Running the item afterwards adds nothing to its counts.
    rig.pressure->report({ImageMemoryPressureLevel::warning});
    EXPECT_TRUE(progress().cancelled);
    EXPECT_EQ(progress().text(), "準備を中断：0/6準備済み・失敗0（再開できます）");
    runHere();
    EXPECT_EQ(progress().done(), 0);
}

// The progress is recorded in the open companion record in place: a decision
// made after it carries it into the committed record, and one made after a
// clearing carries the cleared state, however the decision before had left
// its copy of the record.
TEST_F(ComparisonPreparation, aDecisionAfterTheProgressChangedCommitsTheRecordAsItStandsNow) {
    // Marks one photo and checks that the decision took effect. A failed assertion leaves just
    // this lambda, not the test around it.
    const auto decide = [this](std::size_t photo, ReviewState state) {
        rig.store.decisions().setReview(state, {rig.store.core().project()->assets[photo].id});
        ASSERT_EQ(rig.store.core().project()->assets[photo].review, state);
    };
    decide(0, ReviewState::keep);
    rig.store.images().startComparisonPreparation();
    runOnWorker();
    ASSERT_EQ(recorded().preparedShots, 6);
    // The first decision was made before the run. This one has to keep the six prepared shots
    // instead of bringing back the record as the first decision left it.
    decide(1, ReviewState::keep);
    EXPECT_EQ(recorded().preparedShots, 6);

    rig.store.images().clearComparisonPreparationCache();
    decide(2, ReviewState::reject);
    EXPECT_EQ(recorded(), PreparationState{});
    // Three decisions make three undo steps; neither the preparation nor the clearing adds one.
    EXPECT_EQ(rig.store.core().open().v12Record->undoHistory.size(), 3u);
}

// --- Clearing ------------------------------------------------------------------------------

TEST_F(ComparisonPreparation, clearingEmptiesTheStoreTheProgressAndTheRecordAndSaysHowItWent) {
    rig.store.images().startComparisonPreparation();
    runOnWorker();
    ASSERT_EQ(rig.store.images().preparedPreviewStore()->cacheFiles().size(), 6u);
    // A copy, so that the comparison after the clearing covers the whole project and not one
    // object with itself.
    const ProjectRecord before = *rig.store.core().project();

    rig.store.images().clearComparisonPreparationCache();
    EXPECT_EQ(rig.store.core().save().activity, "比較プレビューキャッシュを消去しました。元写真と判定は変更していません");
    EXPECT_EQ(progress(), ComparisonPreparationProgress{});
    EXPECT_EQ(recorded(), PreparationState{});
    EXPECT_TRUE(rig.store.images().preparedPreviewStore()->cacheFiles().empty());
    EXPECT_EQ(*rig.store.core().project(), before);
    for (const auto& asset : project.assets) EXPECT_TRUE(std::filesystem::exists(url(asset)));

    // The store is empty after the clearing, so it is filled again: the injected failure needs a
    // file to delete.
    rig.store.images().startComparisonPreparation();
    runOnWorker();
    // Makes the first deletion fail with an I/O error. The activity text must then report the
    // failure and not repeat the earlier success.
    rig.previewFiles.failCallOf(testing::FileCall::unlinkat, 1, EIO);
    rig.store.images().clearComparisonPreparationCache();
    rig.previewFiles.reset();
    EXPECT_EQ(rig.store.core().save().activity, "比較プレビューキャッシュを消去できませんでした。判定記録は保持しています");
}

// --- The texts -----------------------------------------------------------------------------

struct TextCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the name of a failing case
    // instead of its raw bytes.
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
    ComparisonPreparationProgress progress;
    const char* text;
    const char* shortText;
};

class ComparisonPreparationTexts : public ::testing::TestWithParam<TextCase> {};

// Builds a progress state directly, without a run. Failures are given as a number but stored as
// entries, since the texts count the list; their names and reasons are placeholders.
ComparisonPreparationProgress counts(std::int64_t total, std::int64_t ready, int failed, std::int64_t deferred,
                                     bool running, bool cancelled) {
    ComparisonPreparationProgress p;
    p.total = total;
    p.ready = ready;
    for (int i = 0; i < failed; ++i) p.failures.push_back({Uuid::random(), "a.jpg", "x"});
    p.deferredForCapacity = deferred;
    p.running = running;
    p.cancelled = cancelled;
    return p;
}

TEST_P(ComparisonPreparationTexts, readAsTheStatusLinesShowThem) {
    EXPECT_EQ(GetParam().progress.text(), GetParam().text);
    EXPECT_EQ(GetParam().progress.shortText(), GetParam().shortText);
}

// The running text shows shots done, 10 ready + 1 failed + 1 deferred = 12 of 40, while the
// cancelled and finished ones show shots ready, such as 3/9 with two deferred. In the short text a
// failure comes before everything else, even during a run, and deferred shots come before the
// plain label. The case names become part of the test names, so they must be letters and digits
// without spaces.
INSTANTIATE_TEST_SUITE_P(
    Progress, ComparisonPreparationTexts,
    ::testing::Values(
        TextCase{"empty", {}, "", "比較プレビュー"},
        TextCase{"running", counts(40, 10, 1, 1, true, false), "比較プレビュー確認 12/40（準備済み10・失敗1・保存上限で未準備1）",
                 "プレビュー未準備：読込・保存失敗1件"},
        TextCase{"runningClean", counts(40, 12, 0, 0, true, false), "比較プレビュー確認 12/40（準備済み12・失敗0）",
                 "比較プレビューを準備中"},
        TextCase{"cancelledAtCapacity", counts(9, 3, 0, 2, false, true), "準備を中断：3/9準備済み・失敗0・保存上限で未準備2（再開できます）",
                 "保存上限：2枚は表示時に読込"},
        TextCase{"finishedAtCapacity", counts(9, 5, 1, 3, false, false), "比較プレビュー：5/9準備済み・保存上限で未準備3・失敗1",
                 "プレビュー未準備：読込・保存失敗1件"},
        TextCase{"finishedWithFailures", counts(9, 7, 2, 0, false, false), "比較プレビュー：7/9準備済み・失敗2",
                 "プレビュー未準備：読込・保存失敗2件"},
        TextCase{"finished", counts(9, 9, 0, 0, false, false), "比較プレビュー準備済み 9/9ショット", "比較プレビュー"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });


// --- A shoot larger than the prepared-preview store at the display size -------------------

// Nine distinct photographs; the store holds only three of them at the display size.
class ComparisonPreparationOverTheLimit : public ::testing::Test {
protected:
    static constexpr int kOverLimitShots = 9;

    // The seed differs for each index, 1 to 9, which gives each shot a picture of its own that the
    // likeness test can tell from the others.
    static fixtures::PhotoFixtureOptions overLimitPhoto(int i) {
        fixtures::PhotoFixtureOptions options;
        options.width = 1600;
        options.height = 1200;
        options.pattern = fixtures::FixturePattern::photographic;
        options.seed = static_cast<std::uint32_t>(i + 1);
        return options;
    }
    // The bytes of one display-size prepared file of these photos.
    static std::int64_t overLimitDisplayFileBytes(const std::filesystem::path& folder) {
        // Goes through the same decoding and encoding as a real prepared file, so that the limit
        // follows the actual encoded size and not a fixed guess.
        const auto file = folder / "measure.JPG";
        fixtures::writeJpegFixture(file, overLimitPhoto(0));
        const auto decoded = imaging::decodePreview(file, imaging::ImageCache::kDisplayPreviewSize);
        return imaging::PreparedPreviewStore::encode(decoded.image, "measure").fileBytes();
    }
    // How far apart two pictures look: the mean channel difference at 48 × 36.
    static double overLimitDistance(const imaging::Image& a, const imaging::Image& b) {
        // Scaling both to one size makes pictures of different dimensions comparable. The sum runs
        // over 48 × 36 × 3 = 5184 channel values; the result is 0 for equal pictures and at most
        // 255.
        const imaging::Image x = imaging::resizeImage(a, 48, 36), y = imaging::resizeImage(b, 48, 36);
        double sum = 0;
        for (int row = 0; row < 36; ++row)
            for (int i = 0; i < 48 * 3; ++i)
                sum += std::abs(static_cast<int>(x.row(row)[i]) - static_cast<int>(y.row(row)[i]));
        return sum / (48.0 * 36 * 3);
    }

    // Writes a different photo for each asset before opening, and sets the same startup phase and
    // active context as the fixture above.
    void SetUp() override {
        project = rig.makeProject("shoot", kOverLimitShots);
        for (std::size_t i = 0; i < project.assets.size(); ++i) {
            auto& asset = project.assets[i];
            asset.currentRelativePath = asset.currentRelativePath.substr(0, asset.currentRelativePath.size() - 4) + ".JPG";
            asset.ext = "JPG";
            const auto file = std::filesystem::path(project.projectRootPath) / asset.currentRelativePath;
            std::filesystem::create_directories(file.parent_path());
            fixtures::writeJpegFixture(file, overLimitPhoto(static_cast<int>(i)));
        }
        AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
        rig.open(project);
        AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project.projectRootPath));
    }
    void runPreparation() { runPreparationOnWorker(rig); }
    const ComparisonPreparationProgress& progress() const {
        return rig.store.images().comparisonPreparationMonitor().progress;
    }
    std::filesystem::path url(const AssetRecord& asset) const {
        return std::filesystem::path(project.projectRootPath) / asset.currentRelativePath;
    }
    // Adds up what the store lists as its files, for comparison with the limit it was given.
    std::int64_t bytesOnDisk() {
        std::int64_t total = 0;
        for (const auto& file : stores->shared()->cacheFiles()) total += file.bytes;
        return total;
    }

    // Declared first because the limit's initializer writes its measuring photo into this folder,
    // and destroyed last, after the rig and the stores. With a measured file of 100,000 bytes the
    // limit is 330,000, so nine shots fit if they average about 36,600 bytes.
    testing::TempFolder scratch;
    // Room for three display-size files and a little more, whatever their content.
    const std::int64_t limit = overLimitDisplayFileBytes(scratch.path()) * 33 / 10;
    // Has to stand before rig, whose setup function assigns it; declared after, its own
    // initialization could empty it again.
    std::shared_ptr<imaging::PreparedPreviewStores> stores;
    testing::StoreRig rig{8ULL << 30, [this](AppStore::Environment& environment) {
                              stores = std::make_shared<imaging::PreparedPreviewStores>(
                                  imaging::PreparedPreviewStore::Location{[this] { return scratch.path() / "cache"; },
                                                                          [] { return std::string("legacy"); }},
                                  platform::realFileSystem(), limit);
                              environment.preparedPreviews = stores;
                          }};
    ProjectRecord project;
};

// Nine previews fit where three would at display size, so they have to be stored smaller. The test
// checks that this costs no shot its preview and mixes up no pictures.
TEST_F(ComparisonPreparationOverTheLimit, everyShotGetsItsOwnPreviewWithinTheLimit) {
    rig.store.images().startComparisonPreparation();
    runPreparation();
    EXPECT_EQ(progress().ready, kOverLimitShots);
    EXPECT_EQ(progress().deferredForCapacity, 0);
    EXPECT_TRUE(progress().failures.empty());
    EXPECT_EQ(progress().text(), "比較プレビュー準備済み 9/9ショット");
    EXPECT_LE(bytesOnDisk(), limit);

    // Each stored preview is its own photo's picture, nearer to it than to any other shot's.
    std::vector<std::shared_ptr<const imaging::Image>> photos;
    // The references are decoded from the source photos at a small size, which is enough for a
    // comparison at 48 × 36.
    for (const auto& asset : project.assets)
        photos.push_back(std::make_shared<const imaging::Image>(imaging::decodePreview(url(asset), 200).image));
    for (std::size_t i = 0; i < project.assets.size(); ++i) {
        const auto stored = stores->shared()->image(*imaging::PreparedPreviewStore::sourceKey(url(project.assets[i])));
        ASSERT_TRUE(stored) << i;
        // The longer side is below the display size for each shot, the first ones included.
        EXPECT_LT(std::max(stored->width(), stored->height()), imaging::ImageCache::kDisplayPreviewSize) << i;
        // Compared with the other eight photos as well, so that a preview stored under a wrong key
        // would show up as nearer to another shot.
        const double own = overLimitDistance(*stored, *photos[i]);
        for (std::size_t j = 0; j < photos.size(); ++j)
            if (j != i) EXPECT_LT(own, overLimitDistance(*stored, *photos[j])) << i << " looks like " << j;
    }

    // The next run finds every one of them.
    rig.store.images().startComparisonPreparation();
    runPreparation();
    EXPECT_EQ(progress().ready, kOverLimitShots);
    // Smaller previews count as prepared too: a second run accepts all nine instead of trying for
    // a larger size.
    EXPECT_EQ(progress().reused, kOverLimitShots);
}

// The three display-size previews an earlier run left are remade smaller in
// their own files, so that the other six shots fit beside them.
TEST_F(ComparisonPreparationOverTheLimit, displaySizePreviewsOfAnEarlierRunStillReadAndMakeRoomForTheRest) {
    const auto cache = rig.imageCache;
    // Calls the image cache directly instead of starting a run, which leaves these three at
    // display size. Each call runs on another thread, but get() waits for it, so the files are
    // written one after the other.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(std::async(std::launch::async, [&] {
                      return cache->prepareComparisonPreview(url(project.assets[static_cast<std::size_t>(i)]), {},
                                                             *stores->shared());
                  }).get(),
                  Result::ready(false));
    // The keys are kept so that the same three previews can be looked up again after the run.
    std::vector<std::string> keys;
    for (int i = 0; i < 3; ++i) {
        keys.push_back(*imaging::PreparedPreviewStore::sourceKey(url(project.assets[static_cast<std::size_t>(i)])));
        const auto old = stores->shared()->image(keys.back());
        ASSERT_TRUE(old);
        EXPECT_EQ(old->width(), imaging::ImageCache::kDisplayPreviewSize);
    }

    rig.store.images().startComparisonPreparation();
    runPreparation();
    EXPECT_EQ(progress().ready, kOverLimitShots);
    EXPECT_EQ(progress().deferredForCapacity, 0);
    EXPECT_LE(bytesOnDisk(), limit);
    // Exactly nine files: remaking a preview replaces its file and leaves no second one beside it.
    EXPECT_EQ(stores->shared()->cacheFiles().size(), static_cast<std::size_t>(kOverLimitShots));
    // Each still reads; those the rest needed the room of are smaller now (the
    // first met may keep its size while the others still fit beside it).
    int smaller = 0;
    for (const auto& key : keys) {
        const auto now = stores->shared()->image(key);
        ASSERT_TRUE(now);
        // Adds 1 for each preview that is now narrower than the display size.
        smaller += now->width() < imaging::ImageCache::kDisplayPreviewSize;
    }
    EXPECT_GE(smaller, 2);
}

// Before the change a shoot like this one filled the store with its first shots.
TEST_F(ComparisonPreparationOverTheLimit, atTheDisplaySizeOnlyAThirdOfTheShootWouldFit) {
    const auto cache = rig.imageCache;
    int ready = 0, deferred = 0;
    for (const auto& asset : project.assets) {
        // One photo after another, each at display size; nothing here plans ahead for the shots
        // still to come.
        const auto result = std::async(std::launch::async, [&] {
                                return cache->prepareComparisonPreview(url(asset), {}, *stores->shared());
                            }).get();
        ready += result.kind == Result::Kind::ready;
        deferred += result.kind == Result::Kind::cacheCapacity;
    }
    EXPECT_LE(ready, 3);
    // The sum shows that each shot ended in one of these two ways, so a failed or cancelled result
    // cannot pass for one that merely found no room.
    EXPECT_EQ(ready + deferred, kOverLimitShots);
}

}  // namespace
}  // namespace selvarin
