/*
 * Checks values the store derives from its state: status texts and their health, whether a commit
 * is accepted, whether scheduled saves survive, whether the open folder is the sample, and which
 * photos are on the page. A StoreRig supplies the store and its surroundings, and results are read
 * back through the core's accessors. In the page tests the selection, A/B mode or workflow is set
 * first, then presentationChanged refreshes the page, and the slots are read after that. Some
 * state is planted directly through AppStoreTestAccess, so a test can reach it without going
 * through an opening or a review step.
 */
#include "store/StoreTestRig.h"

#include "store/core/InspectionCoordinator.h"
#include "store/core/SaveHealth.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using platform::Uuid;

// Health is reached by two routes that must agree: saveStatusHealth starts from the enum value,
// classifySaveHealth from the displayed words. Rewording a text can therefore fail the second
// check even after its row here is updated. The rows are written by hand, so a status added later
// is covered once it gets a row.
TEST(SaveStatusTable, everyStatusHasItsTextAndTheHealthItsWordsSay) {
    const std::vector<std::pair<SaveStatus, std::string>> rows{
        {SaveStatus::noProject, "案件を開いてください"},
        {SaveStatus::portableSaved, "案件フォルダ保存済み"},
        {SaveStatus::externalSaved, "外部データ保存先に保存済み"},
        {SaveStatus::localSaved, "ローカル保存済み／案件フォルダへの保存待ち"},
        {SaveStatus::portableFailed, "ローカル保存済み／案件フォルダ未反映"},
        {SaveStatus::writeFailed, "保存失敗／操作前の状態を維持しています"},
        {SaveStatus::unconfirmed, "保存結果未確認／記録を保持して停止しています"},
        {SaveStatus::firstSnapshotFailed, "読込候補のローカル保存失敗／前の案件を維持"},
        {SaveStatus::restoredExternal, "外部データ保存先から復元"},
        {SaveStatus::restoredLocal, "ローカルから復元／案件フォルダへの保存待ち"},
        {SaveStatus::inspectionCheckpointFailed, "確認位置を保存できないため終了を中止／採否を保持しています"},
        {SaveStatus::viewPositionFailed, "閲覧位置の保存失敗／操作状態を保持しています"},
        {SaveStatus::explicitSaveFailed, "ローカル保存失敗／変更前を維持"},
        {SaveStatus::storageSwitchFailed, "保存先の切替失敗／元の参照先を保持"},
        {SaveStatus::keptBothRecords, "今の作業を別保存済み／以前の記録も保持"},
        {SaveStatus::legacyImportFailed, "旧記録取込み失敗／旧データを保持"},
    };
    for (const auto& [status, text] : rows) {
        EXPECT_EQ(saveStatusText(status), text);
        // The value's health agrees with what a reader of the text would conclude.
        EXPECT_EQ(saveStatusHealth(status), classifySaveHealth(text)) << text;
    }
}

// `project` stays the record as it was made, while the store's own record moves on with commits;
// compare against the core's project when the current revision matters.
class StoreMendsTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = rig.makeProject("shoot", 8);
        rig.open(project);
    }
    testing::StoreRig rig;
    ProjectRecord project;
};

// An opening is matched to the open project by ID or by folder. The first case has a different
// path but the same ID, the second has no ID and spells the same folder with a trailing "/.", and
// both refuse the commit. The third differs in path and ID, so its commit goes through.
TEST_F(StoreMendsTest, noCommitIsTakenWhileTheSameProjectIsBeingOpened) {
    struct Case {
        const char* name;
        // Starts the opening; it gets the case's own project because the ID and root path differ
        // from rig to rig.
        std::function<void(AppStore&, const ProjectRecord&)> begin;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"the same project ID", [](AppStore& s, const ProjectRecord& p) { s.core().beginOpen("/elsewhere",
                p.projectID); },
         false},
        {"the same folder, ID not yet known",
         [](AppStore& s, const ProjectRecord& p) { s.core().beginOpen(std::string(p.projectRootPath) + "/.",
                                                                      std::nullopt); },
         false},
        {"another folder", [](AppStore& s, const ProjectRecord&) { s.core().beginOpen("/elsewhere", Uuid::random()); },
         true},
    };
    for (const auto& c : cases) {
        // A fresh rig for each case, since an opening begun by one case would still be under way
        // in the next.
        testing::StoreRig r;
        const ProjectRecord p = r.makeProject("shoot");
        r.open(p);
        c.begin(r.store, p);
        // Copied after the opening has begun, so that the comparison below measures the commit
        // alone.
        const ProjectRecord before = *r.store.core().project();
        EXPECT_EQ(r.commit(ReviewState::keep), c.accepted) << c.name;
        if (!c.accepted) {
            // A refusal must leave the whole record equal, not just the decision, and must put its
            // reason in the error message.
            EXPECT_EQ(*r.store.core().project(), before) << c.name;
            EXPECT_EQ(r.store.core().save().errorMessage,
                      "同じ案件を読み込み中です。読み込みの完了後に操作してください。変更を中止しました")
                << c.name;
            EXPECT_EQ(r.snapshot(before).project.revision, before.revision) << c.name;
        }
    }
}

// Both halves expect the same status text, although a save is scheduled only in the second. The
// text says that the folder lags behind; saveWork says whether anything is due to catch up. Code
// that needs to know about a pending save has to look at saveWork, not at the text.
TEST_F(StoreMendsTest, aCommitSaysTheProjectFolderWaitsForItsSaveAsTheFolderOfAFreshProjectDoes) {
    // The folder has no portable records: nothing is scheduled, and the folder waits for its first save.
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    // The commit itself succeeded locally, so an absent saveWork is no sign of failure here.
    EXPECT_FALSE(rig.store.core().save().saveWork);
    EXPECT_EQ(rig.status(), "ローカル保存済み／案件フォルダへの保存待ち");

    // After the first explicit save every commit schedules one and says so.
    rig.store.core().savePortable(std::nullopt);
    ASSERT_TRUE(rig.commit(ReviewState::reject));
    EXPECT_TRUE(rig.store.core().save().saveWork);
    EXPECT_EQ(rig.status(), "ローカル保存済み／案件フォルダへの保存待ち");
}

// Starting a file operation has to stop both kinds of delayed save, the folder save and the
// inspection draft, so that neither runs in the middle of it.
TEST_F(StoreMendsTest, aFileOperationCancelsTheScheduledSavesWhenItStarts) {
    // The first explicit save comes before the commit because a commit schedules a folder save
    // only once the folder has portable records; without it there would be no work to cancel.
    rig.store.core().savePortable(std::nullopt);
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    // The handles are copied here so that their cancellation can be read later even if the store
    // lets go of its own.
    const auto portable = rig.store.core().save().saveWork;
    rig.store.core().scheduleInspectionDraft();
    const auto draft = rig.store.core().save().draftSaveWork;
    // Reporting "not busy" while nothing runs must leave the scheduled work alone; it is the start
    // of an operation that cancels, not the call as such.
    rig.store.core().setStorageBusy(false);
    EXPECT_FALSE(portable->isCancelled());
    rig.store.core().setStorageBusy(true);
    EXPECT_TRUE(rig.store.core().isFileOperationRunning());
    EXPECT_TRUE(portable->isCancelled());
    EXPECT_TRUE(draft->isCancelled());
    rig.store.core().setStorageBusy(false);
    EXPECT_FALSE(rig.store.core().isFileOperationRunning());
}

// The folder of the active context must be the sample folder as a whole path after "." and ".."
// are resolved. A folder beneath it does not count, so a plain prefix comparison would fail the
// "inner" case.
TEST(StoreBundledSample, onlyTheSampleFolderItselfCounts) {
    struct Case {
        const char* name;
        // Builds the context from the rig, because the resource folder belongs to the rig made
        // inside the loop. A null result stands for no open folder.
        std::function<std::shared_ptr<ActiveProjectContext>(testing::StoreRig&)> context;
        bool expected;
    };
    const std::vector<Case> cases{
        {"no open folder", [](testing::StoreRig&) { return nullptr; }, false},
        {"the sample folder", [](testing::StoreRig& r) { return r.contextAt(r.resources / "SampleData"); }, true},
        {"through dot and dot-dot parts",
         [](testing::StoreRig& r) {
             // The directory is created so that the ".." below has a real folder to step out of if
             // the path is resolved on disk.
             std::filesystem::create_directories(r.resources / "Other");
             // "./Other/../SampleData" under the resources reduces to "SampleData", hence the
             // expected true.
             return r.contextAt(r.resources / "." / "Other" / ".." / "SampleData");
         },
         true},
        {"a folder inside the sample",
         [](testing::StoreRig& r) { return r.contextAt(r.resources / "SampleData" / "inner"); }, false},
        {"another folder", [](testing::StoreRig& r) { return r.contextAt(r.folder.path() / "shoot"); }, false},
    };
    for (const auto& c : cases) {
        testing::StoreRig r;
        AppStoreTestAccess::setActiveContext(r.store.core(), c.context(r));
        EXPECT_EQ(r.store.core().isBundledSample(), c.expected) << c.name;
    }

    // Without a resource folder nothing is the sample.
    testing::StoreRig r;
    AppStore::Environment environment = r.environment();
    // The replacement goes in before the store is built, because the environment is moved into it.
    // The context set afterwards is the very folder that counted as the sample above, so the false
    // result comes from the absent resource folder alone.
    environment.resourceFolder = [] { return std::optional<std::filesystem::path>(); };
    AppStore store(std::move(environment));
    AppStoreTestAccess::setActiveContext(store.core(), r.contextAt(r.resources / "SampleData"));
    EXPECT_FALSE(store.core().isBundledSample());
}

// Recorded hook calls are cleared after the opening, so counts in the tests start from zero.
class StorePresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = rig.makeProject("shoot", 8);
        rig.open(project);
        rig.hooks.calls.clear();
    }
    // The index is not checked; it must lie within the project made in SetUp.
    Uuid asset(std::size_t i) const { return project.assets[i].id; }
    const PresentationSnapshot& shown() const { return rig.store.core().presentation().presentation; }
    std::vector<std::int64_t> numbers() const {
        std::vector<std::int64_t> out;
        for (const auto& slot : shown().slots) out.push_back(slot.number);
        return out;
    }
    // The single-shot check on `batch` (its only batch), or its run completed.
    void inspect(std::optional<InspectionBatch> batch, bool completed = false) {
        // Each call builds a new record and replaces the workflow with it, so batches from an
        // earlier call do not linger. Without a batch the session has neither a batch nor a
        // current ID.
        FocusWorkflowRecord inspecting;
        inspecting.singletonReview = true;
        inspecting.inspectionSession.emplace();
        if (batch) {
            inspecting.inspectionSession->batches.push_back(*batch);
            inspecting.inspectionSession->currentBatchID = batch->id;
        }
        inspecting.inspectionSession->completed = completed;
        rig.store.core().setLocalWorkflow(inspecting);
    }
    // Face detection's runs wait on the analysis's queue.
    std::shared_ptr<testing::NoFaceAnalysis> faces = std::make_shared<testing::NoFaceAnalysis>();
    // `faces` must stay declared before `rig`. Members are initialised in declaration order, and
    // the lambda handed to the rig reads `faces` through `this`; the other way round it could read
    // a pointer not yet constructed.
    testing::StoreRig rig{8ULL << 30, [this](AppStore::Environment& e) { testing::NoFaceAnalysis::plugInto(e, faces); }};
    ProjectRecord project;
};

// Numbers come from the place in the selection, counted from 1, not from the place among the
// slots. Photo 0, an unknown ID and photo 2 give two slots numbered 1 and 3, so slots[1] carries
// number 3. Outside inspection the page's batch ID is that of the selected group.
TEST_F(StorePresentationTest, aMissingPhotoLeavesAGapInTheNumbers) {
    rig.store.core().setSelectedAssetIDs({asset(0), Uuid::random(), asset(2)});
    rig.store.core().presentationChanged(false);
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(shown().slots[1].assetID, asset(2));
    EXPECT_EQ(shown().slots[0].shotID, project.assets[0].shotID);
    EXPECT_EQ(shown().slots[0].fingerprint, "missing");  // no open folder
    EXPECT_EQ(shown().batchID, rig.store.core().view().selectedGroupID);
}

// With no A/B choice made yet, the first photo of the pair is shown.
TEST_F(StorePresentationTest, abModeShowsOnlyTheActivePhotoOfAPair) {
    rig.store.core().setViewABMode(true);
    rig.store.core().setSelectedAssetIDs({asset(0), asset(1)});
    rig.store.core().presentationChanged(false);
    ASSERT_EQ(shown().slots.size(), 1u);
    EXPECT_EQ(shown().slots[0].assetID, asset(0));
    EXPECT_EQ(shown().slots[0].number, 1);

    rig.store.core().setViewABActiveAssetID(asset(1));
    rig.store.core().presentationChanged(false);
    EXPECT_EQ(shown().slots[0].assetID, asset(1));

    // A/B mode is still on, but three photos are no pair, so the page shows them all.
    rig.store.core().setSelectedAssetIDs({asset(0), asset(1), asset(2)});
    rig.store.core().presentationChanged(false);
    EXPECT_EQ(shown().slots.size(), 3u);
}

// The generation identifies a published page. A refresh that finds the same content keeps the
// generation together with the drawn marks and the advance request. The hook count of 2 matches
// the two refreshes made so far, so prefetching happens even when nothing new is published.
TEST_F(StorePresentationTest, anUnchangedPageIsPublishedOnceUnlessForced) {
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project.projectRootPath));  // so that the page is prefetched
    rig.store.core().setSelectedAssetIDs({asset(0), asset(1)});
    rig.store.core().presentationChanged(false);
    const Uuid first = shown().generation;
    InspectionCoordinator& coordinator = rig.store.core().inspectionCoordinator();
    coordinator.markDrawn(project.assets[0].shotID, first);
    rig.store.core().setInspectionAdvanceRequested(true);
    rig.store.core().presentationChanged(false);
    EXPECT_EQ(shown().generation, first);
    EXPECT_FALSE(coordinator.drawn.empty()) << "the drawn marks stay with the page";
    EXPECT_TRUE(rig.store.core().presentation().inspectionAdvanceRequested);
    // Each refresh prefetched around the page and ended with the exposure look-ahead.
    EXPECT_EQ(std::count(rig.hooks.calls.begin(), rig.hooks.calls.end(), "exposureLookahead") +
                  std::count(rig.hooks.calls.begin(), rig.hooks.calls.end(), "retainOnlyImages"),
              2);

    // Same selection, but forced: a new generation is published, and what belonged to the old
    // page, the drawn marks and the advance request, goes with it.
    rig.store.core().presentationChanged(true);
    EXPECT_NE(shown().generation, first);
    EXPECT_TRUE(coordinator.drawn.empty()) << "a new page has nothing drawn";
    EXPECT_FALSE(rig.store.core().presentation().inspectionAdvanceRequested);
}

TEST_F(StorePresentationTest, inspectionShowsTheBatchShotsOfSingleShotGroupsOnly) {
    // One comparison group of two shots, then a single-shot group for every other photo.
    ProjectRecord changed = *rig.store.core().project();
    changed.groups.clear();
    changed.groups.push_back(GroupRecord{Uuid::random(), "比較", {asset(0), asset(1)}});
    for (std::size_t i = 2; i < changed.assets.size(); ++i)
        changed.groups.push_back(GroupRecord{Uuid::random(), "単独", {asset(i)}});
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record, std::nullopt,
                                                      std::nullopt));
    // Refers to the record after the commit, so the shot IDs below are those the store now holds.
    const ProjectRecord& open = *rig.store.core().project();
    const Uuid batch = Uuid::random();
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project.projectRootPath));
    // Photo 5 is not in the batch, so a page built from the selection by mistake would show up at
    // once.
    rig.store.core().setSelectedAssetIDs({asset(5)});
    // The batch names the shots of photos 2 and 0, an unknown shot, and photo 3. Photo 0 sits in
    // the two-shot group and the unknown shot has no photo, which leaves 2 and 3, in batch order.
    // They are numbered 1 and 2: unlike a selection, an inspection page closes its gaps.
    inspect(InspectionBatch{batch,
                            {open.assets[2].shotID, open.assets[0].shotID, Uuid::random(), open.assets[3].shotID},
                            false,
                            {}});
    rig.store.core().presentationChanged(false);

    std::vector<Uuid> ids;
    for (const auto& slot : shown().slots) ids.push_back(slot.assetID);
    EXPECT_EQ(ids, (std::vector<Uuid>{asset(2), asset(3)}));
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(shown().batchID, batch);
    // The faces of the shown shots, and only those, are looked for.
    std::set<std::string> fingerprints;
    for (const auto& slot : shown().slots) fingerprints.insert(slot.fingerprint);
    EXPECT_EQ(rig.store.core().inspectionCoordinator().requestedFaces, fingerprints);
    // One run waits for each distinct fingerprint on the page.
    EXPECT_EQ(faces->queue->pending(), fingerprints.size());

    std::vector<Uuid> visible;
    for (const auto& a : rig.store.core().visibleAssets()) visible.push_back(a.id);
    EXPECT_EQ(visible, ids);  // the inspection page, not the selection

    // A completed run without a batch shows an empty page; it does not fall back to the selected
    // photo 5.
    inspect(std::nullopt, true);
    rig.store.core().presentationChanged(false);
    EXPECT_TRUE(shown().slots.empty());
}

// The unknown ID is dropped, while photo 3, selected twice, appears twice. Callers must not take
// the returned IDs as unique.
TEST_F(StorePresentationTest, visibleAssetsFollowTheSelectionInOrderWithRepeats) {
    rig.store.core().setSelectedAssetIDs({asset(3), Uuid::random(), asset(1), asset(3)});
    std::vector<Uuid> visible;
    for (const auto& a : rig.store.core().visibleAssets()) visible.push_back(a.id);
    EXPECT_EQ(visible, (std::vector<Uuid>{asset(3), asset(1), asset(3)}));

    // Without a project the selected ID matches no photo. Even a forced refresh then gives an
    // empty page and reaches neither of the two prefetch hooks.
    testing::StoreRig empty;
    empty.store.core().setSelectedAssetIDs({asset(0)});
    EXPECT_TRUE(empty.store.core().visibleAssets().empty());
    empty.store.core().presentationChanged(true);
    EXPECT_TRUE(empty.store.core().presentation().presentation.slots.empty());
    EXPECT_FALSE(empty.hooks.called("exposureLookahead") || empty.hooks.called("retainOnlyImages"));
}

// The active photo is the A/B choice while A/B mode is on, and otherwise the view's own choice. A
// choice counts only if it is in the selection; failing that, the first selected photo is taken,
// and an empty selection gives none.
TEST_F(StorePresentationTest, theActivePhotoAndStagedDecisions) {
    rig.store.core().setSelectedAssetIDs({asset(0), asset(1)});
    EXPECT_EQ(rig.store.core().activeAssetID(), asset(0));
    rig.store.core().setViewActiveAssetID(asset(1));
    EXPECT_EQ(rig.store.core().activeAssetID(), asset(1));
    rig.store.core().setViewABActiveAssetID(asset(0));
    EXPECT_EQ(rig.store.core().activeAssetID(), asset(1));  // A/B off
    rig.store.core().setViewABMode(true);
    EXPECT_EQ(rig.store.core().activeAssetID(), asset(0));
    // Photos 5 and 6 lie outside the selection of 0 and 1, so both choices are passed over and
    // photo 0 is the fallback.
    rig.store.core().setViewActiveAssetID(asset(5));
    rig.store.core().setViewABActiveAssetID(asset(6));
    EXPECT_EQ(rig.store.core().activeAssetID(), asset(0));  // neither is selected
    rig.store.core().setSelectedAssetIDs({});
    EXPECT_FALSE(rig.store.core().activeAssetID());

    // Staged keeps alone are not explicit decisions: the mode must be on and at least one of the
    // keep and reject lists filled.
    AppStoreTestAccess::setViewPendingKeepIDs(rig.store.core(), {asset(0)});
    EXPECT_FALSE(rig.store.core().hasExplicitDecisions());  // explicit mode off
    AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
    EXPECT_TRUE(rig.store.core().hasExplicitDecisions());
    AppStoreTestAccess::setViewPendingKeepIDs(rig.store.core(), {});
    EXPECT_FALSE(rig.store.core().hasExplicitDecisions());
    // The keep list is empty by now, so the reject list is enough by itself.
    AppStoreTestAccess::setViewPendingRejectIDs(rig.store.core(), {asset(1)});
    EXPECT_TRUE(rig.store.core().hasExplicitDecisions());
}

}  // namespace
}  // namespace selvarin
