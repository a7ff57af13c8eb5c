// The face review as the store's slice: the test portraits analysed off the
// main thread through the store's image cache and the real face engine with
// progress, proposed, re-proposed under another policy, applied as one
// undoable commit and undone; a quit in the middle of a run and a start
// again that reuses the photos saved; and what the slice reads of the store
// and tells it (the gates of an apply, a refused commit, another project
// opening during a run, the busy flag that the other screens and the
// Lightroom link follow).
#include "faces/FaceEngineRig.h"
#include "faces/FacePhotos.h"
#include "faces/FaceReviewAnalysis.h"
#include "faces/FaceReviewStoreRig.h"
#include "store/core/UndoHistoryBound.h"
#include "workspace/comparison/StatusBarModel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace selvarin::testing {
namespace {

// Each comparison adds 0 or 1, so a proposal without decisions counts 0.
std::size_t count(const FaceCullProposal& proposal, ReviewState review) {
    std::size_t n = 0;
    for (const FaceCullDecision& d : proposal.decisions) n += d.review == review;
    return n;
}

// Group 1: the portrait and its mirror image a little smaller; group 2: the body without the head.
class FaceReviewPortraits : public ::testing::Test, public FaceReviewStoreRig {
protected:
    // The store is not started here, so a test can still choose its analysis first.
    void SetUp() override {
        faceEngine();
        const auto portraits = platform::Uuid::random(), body = platform::Uuid::random();
        // The pictures are written before the records are added, because addPhoto puts filler
        // bytes at a name that has no file yet and leaves an existing file alone.
        writePhoto(root / "P1.jpg", imaging::resizeImage(astronaut(), 800, 800));
        writePhoto(root / "P2.jpg", imaging::resizeImage(mirrored(astronaut()), 700, 700));
        writePhoto(root / "B1.jpg", imaging::cropImage(astronaut(), 0, 300, 512, 212));
        addPhoto("P1.jpg", portraits);
        addPhoto("P2.jpg", portraits);
        addPhoto("B1.jpg", body);
    }
};

TEST_F(FaceReviewPortraits, AnalyseWithProgressProposeChangeThePolicyApplyAndUndoThroughTheStore) {
    start();
    StoreChanges seen = 0;
    // The flags of all notifications are gathered with OR, so the check further down does not
    // depend on which notification carried the change.
    store->core().subscribe([&](StoreChanges changes) { seen |= changes; });

    review().openFaceReview();
    settle();
    EXPECT_TRUE(store->navigation().state().showingFaceReview) << "the other screens see the sheet";
    EXPECT_EQ(state().status, "未解析。このコンピュータだけで解析できます");

    review().analyzeAllFaces();
    // Only the main loop runs, not the worker. The run has been announced but no photo is analysed
    // yet, which lets the busy flag and the first status text be seen.
    base.loop.runUntilIdle();
    EXPECT_TRUE(state().busy);
    EXPECT_TRUE(store->navigation().faceReviewBusy()) << "the store's link answers from the slice";
    EXPECT_TRUE(base.hooks.called("refreshLightroomGate"));
    EXPECT_EQ(state().status, "このコンピュータで顔と目元を解析中…");
    EXPECT_EQ(review().progressTotal(), 3);
    step();  // the run's start, on the worker
    step();  // the first photo, decoded and analysed on the worker, handed back and saved
    EXPECT_EQ(state().progress, 1);
    EXPECT_EQ(state().status, "顔・目元を解析中 1/3枚");
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->assets.size(), 1u);
    // The saved report holds 1 photo here while the list already has 3 rows: rows come from the
    // project, and the report only fills them in.
    EXPECT_EQ(review().catalog().rows().size(), 3u) << "the list follows the partial report";
    EXPECT_NE(seen & bit(StoreChange::faceReview), 0u);

    settle();
    EXPECT_FALSE(state().busy);
    EXPECT_FALSE(store->navigation().faceReviewBusy());
    EXPECT_EQ(state().status, "解析記録保存済み 3枚（失敗0・顔未検出1）。検出・目の開きは推定です");
    ASSERT_TRUE(state().report);
    EXPECT_EQ(state().report->assets[0].faces.size(), 1u);
    EXPECT_EQ(state().report->assets[1].faces.size(), 1u);
    EXPECT_TRUE(state().report->assets[2].faces.empty());
    EXPECT_EQ(saved()->assets.size(), 3u);
    const FaceReviewCounts counts = FaceReview::counts(review().catalog());
    EXPECT_EQ(counts.photos, 3u);
    // A lower bound, because the portraits' eye estimates come from the real engine and may ask
    // for attention too.
    EXPECT_GE(counts.attention, 1u) << "the body without a face needs a look";
    EXPECT_EQ(counts.text(), "要確認 " + std::to_string(counts.attention) + " / 3 ファイル");

    review().createFaceCullProposal();
    settle();
    ASSERT_TRUE(state().proposal) << state().status;
    EXPECT_EQ(count(*state().proposal, ReviewState::keep), 1u) << "one pick in the portraits' group";
    EXPECT_EQ(count(*state().proposal, ReviewState::reject), 0u) << "the planner never rejects";

    review().changeFaceReviewPolicy([](FaceReviewPolicy& p) { p.picksPerGroup = 2; });
    settle();
    EXPECT_FALSE(state().proposal) << "a proposal of the old policy is dropped";
    // The policy is stored inside the report, so changing it rewrites the saved file without a new
    // analysis.
    EXPECT_EQ(saved()->policy.picksPerGroup, 2);
    review().createFaceCullProposal();
    settle();
    ASSERT_TRUE(state().proposal);
    // With two picks allowed and two photos in the portraits' group, both are kept; the body photo
    // still has no face to pick.
    EXPECT_EQ(count(*state().proposal, ReviewState::keep), 2u);
    // Taken as a copy, so these rows stay as they are when the slice's own list moves on.
    const FaceReviewCatalog withProposal = review().catalog();
    ASSERT_TRUE(withProposal.rows()[0].proposal) << "the rows show the proposal that matches";
    EXPECT_EQ(withProposal.rows()[0].proposal->review, ReviewState::keep);

    const std::int64_t revision = open().revision;
    std::optional<bool> committed;
    // The first flag decides whether proposed holds are applied as well. It is off, so only the
    // two keeps are committed.
    review().applyFaceCullProposal(false, false, std::nullopt, [&](bool ok) { committed = ok; });
    EXPECT_EQ(open().revision, revision) << "the photos are checked on the worker first";
    settle();
    ASSERT_EQ(committed, true) << state().status;
    EXPECT_EQ(state().status, "2ショットの提案を保存しました。Ctrl+Zで一括取消できます");
    // Two photos change but the revision rises by one: the proposal goes in as a single commit,
    // which is why a single undo takes it back.
    EXPECT_EQ(open().revision, revision + 1);
    EXPECT_EQ(asset("P1.jpg").review, ReviewState::keep);
    EXPECT_EQ(asset("P2.jpg").review, ReviewState::keep);
    EXPECT_EQ(asset("P1.jpg").decisionOrigin, DecisionOrigin::manual);
    EXPECT_EQ(asset("B1.jpg").review, ReviewState::unreviewed) << "holds only when asked for";
    const ProjectV12Record& history = *store->core().open().v12Record;
    ASSERT_EQ(history.undoHistory.size(), 1u);
    EXPECT_TRUE(history.undoHistory.back().label.starts_with("AI提案を承認（2ショット／Selvarin local face assist v1"))
        << history.undoHistory.back().label;
    EXPECT_EQ(history.undoHistory.back().createdAt, base.clock) << "stamped by the store's undo recording";
    // The commit used the proposal up. Its rows lose their proposed decision and show the
    // committed one instead.
    EXPECT_FALSE(state().proposal);
    EXPECT_EQ(review().catalog().rows()[0].asset.review, ReviewState::keep) << "the list follows the commit";
    EXPECT_FALSE(review().catalog().rows()[0].proposal);

    // One undo restores both portraits and also where the decision came from: P1 was marked manual
    // by the apply and is fresh again.
    store->decisions().undoReview();
    base.loop.runUntilIdle();
    for (const AssetRecord& a : open().assets) EXPECT_EQ(a.review, ReviewState::unreviewed) << a.originalName;
    EXPECT_EQ(asset("P1.jpg").decisionOrigin, DecisionOrigin::fresh);
    EXPECT_EQ(review().catalog().rows()[0].asset.review, ReviewState::unreviewed) << "and the undo";
}

TEST_F(FaceReviewPortraits, AQuitInTheMiddleOfARunAndAStartAgainReuseThePhotosSaved) {
    // No analysis is set yet, so this first run uses the store's own, and the file it leaves
    // behind is a real one.
    start();
    review().analyzeAllFaces();
    step();  // the start
    step();  // the first photo, handed back and saved
    step();  // the second photo, not yet saved
    ASSERT_EQ(saved()->assets.size(), 1u);
    // The report file and the project's records outlive the store; the second photo's unsaved
    // result goes with it and has to be made again.
    quit();

    // The real analysis again, counted, for the run after the restart.
    std::vector<std::string> analysed;
    // Guards the list of names, because several photos may be analysed at the same time on
    // different threads.
    std::mutex mutex;
    auto cache = base.imageCache;
    auto analysis = std::make_shared<FaceReviewAnalysis>(FaceReviewAnalysis::Services{
        base.persistence.access,
        [cache](const std::filesystem::path& file, int maxPixel) { return cache->preview(file, maxPixel); },
        FaceEngine::shared()});
    // Set before start(), which hands the function to the new store; a later change would not
    // reach it. The list and the mutex are captured by reference, so the run must be over before
    // this test returns.
    analyze = [&, analysis](const AssetRecord& a, const std::filesystem::path& folder, const FaceReviewRun::Cancelled& c) {
        {
            // The lock covers the note of the name only. Held over the analysis, it would force
            // the photos to go one after another.
            const std::lock_guard lock(mutex);
            analysed.push_back(a.originalName);
        }
        return analysis->analyze(a, folder, c);
    };
    start();
    review().openFaceReview();
    settle();
    EXPECT_EQ(state().status, "保存済みの解析があります。提案時に写真の識別情報を再照合します");
    // P1 is already in the saved report and its file has not changed, so the run has 2 of the 3
    // photos left to analyse.
    review().analyzeAllFaces();
    settle();
    // Analysed at once, one per core: in no set order (their entries keep the project's).
    EXPECT_EQ(std::multiset<std::string>(analysed.begin(), analysed.end()), (std::multiset<std::string>{"P2.jpg", "B1.jpg"}));
    ASSERT_TRUE(state().report);
    EXPECT_EQ(state().report->assets.size(), 3u);
    EXPECT_EQ(state().report->assets[0].faces.size(), 1u) << "the photo saved before the quit, reused";
    EXPECT_TRUE(state().lastCompletedGeneration);
    EXPECT_EQ(state().status, "解析記録保存済み 3枚（失敗0・顔未検出1）。検出・目の開きは推定です");
}

// Four photos in two groups, each photo one open-eyed face; the analysis a stand-in.
class FaceReviewStore : public ::testing::Test, public FaceReviewStoreRig {
protected:
    void SetUp() override {
        // Has to come before start(), which passes the analysis on. The photo files hold only
        // filler bytes, which is enough because this analysis does not decode them.
        analyze = analysis.analyze();
        const auto first = platform::Uuid::random(), second = platform::Uuid::random();
        addPhoto("A1.JPG", first);
        addPhoto("A2.JPG", first);
        addPhoto("B1.JPG", second);
        addPhoto("B2.JPG", second);
        start();
    }
    // Analysed and proposed: A1 and B1 kept, A2 and B2 held.
    void propose() {
        // The analysis gives quality 0.9 to names containing "1." and 0.7 to the others. With one
        // pick per group, A1 beats A2 and B1 beats B2.
        review().analyzeAllFaces();
        settle();
        review().createFaceCullProposal();
        settle();
        ASSERT_TRUE(state().proposal) << state().status;
    }
    // The review opened and its run started, standing after its first photo.
    void runToTheFirstPhoto() {
        review().openFaceReview();
        settle();
        review().analyzeAllFaces();
        step();  // the start
        step();  // the first photo
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(state().busy);
    }
    // Its list and mutex are shared pointers, so the function given to each store and names() see
    // the same list, and the names add up over a restart.
    OneFaceAnalysis analysis;
};

// What keeps an apply from starting, set on the store the way its own operations set it.
struct ApplyGate {
    std::string name;
    std::function<void(AppStore&)> close;
    std::function<void(AppStore&)> open;
};
// GoogleTest finds this by argument-dependent lookup and prints the gate's name; without it, a
// failure would show the struct's raw bytes.
void PrintTo(const ApplyGate& gate, std::ostream* out) { *out << gate.name; }

class FaceReviewApplyGates : public FaceReviewStore, public ::testing::WithParamInterface<ApplyGate> {};

TEST_P(FaceReviewApplyGates, AnApplyIsRefusedUntilTheStoreIsFreeAgain) {
    // The proposal is made while the store is still free, so a refusal below can only come from
    // the gate.
    propose();
    GetParam().close(*store);
    std::optional<bool> committed;
    review().applyFaceCullProposal(true, false, std::nullopt, [&](bool ok) { committed = ok; });
    // The answer is checked before the loop or the worker has run: a closed gate refuses within
    // the call itself.
    EXPECT_EQ(committed, false);
    EXPECT_FALSE(review().fileStepPending()) << "nothing was handed to the worker";
    settle();
    for (const AssetRecord& a : open().assets) EXPECT_EQ(a.review, ReviewState::unreviewed);

    // The proposal made at the start is applied as it stands. Closing and opening a gate must
    // therefore leave it matching the project.
    GetParam().open(*store);
    // Cleared so that the refusal's answer cannot be taken for the second one.
    committed.reset();
    review().applyFaceCullProposal(true, false, std::nullopt, [&](bool ok) { committed = ok; });
    settle();
    EXPECT_EQ(committed, true) << state().status;
    EXPECT_EQ(asset("A1.JPG").review, ReviewState::keep);
    // The holds were asked for this time, so A2 gets its proposed hold as a decision.
    EXPECT_EQ(asset("A2.JPG").review, ReviewState::hold);
}

// Each gate becomes a test of its own with its own store, named after the gate. GoogleTest takes
// only letters, digits and underscores in such names, which the gate names must respect.
INSTANTIATE_TEST_SUITE_P(
    StoreFlags, FaceReviewApplyGates,
    ::testing::Values(
        ApplyGate{"finishCheck", [](AppStore& s) { s.navigation().setShowingFinishCheck(true); },
                  [](AppStore& s) { s.navigation().setShowingFinishCheck(false); }},
        ApplyGate{"fileOperation", [](AppStore& s) { s.core().setFileOperationRunning(true); },
                  [](AppStore& s) { s.core().setFileOperationRunning(false); }},
        ApplyGate{"singletonReview",
                  [](AppStore& s) {
                      // The workflow is copied, changed in one field and set back whole, so its
                      // other settings stay as the store had them.
                      FocusWorkflowRecord workflow = s.core().workflow();
                      workflow.singletonReview = true;
                      s.core().setLocalWorkflow(workflow);
                  },
                  [](AppStore& s) {
                      FocusWorkflowRecord workflow = s.core().workflow();
                      workflow.singletonReview = false;
                      s.core().setLocalWorkflow(workflow);
                  }},
        ApplyGate{"openingProject",
                  [](AppStore& s) {
                      // An opening is announced for the project that is already open and never
                      // finished, so the proposal's project is still there when the gate opens
                      // again.
                      s.core().beginOpen(s.core().project()->projectRootPath, s.core().project()->projectID);
                  },
                  [](AppStore& s) { s.core().endOpen(); }}),
    [](const ::testing::TestParamInfo<ApplyGate>& info) { return info.param.name; });

TEST_F(FaceReviewStore, ACommitTheStoreRefusesLeavesTheDecisionsAndTheProposal) {
    propose();
    // Set only after the proposal exists. From here the recovery writer throws, so the commit
    // fails although the photos themselves pass their check on the worker.
    failRecovery = true;
    std::optional<bool> committed;
    review().applyFaceCullProposal(true, false, std::nullopt, [&](bool ok) { committed = ok; });
    settle();
    EXPECT_EQ(committed, false);
    EXPECT_EQ(state().status, "提案の反映失敗。判定は操作前を保持しています");
    EXPECT_TRUE(store->core().save().errorMessage) << "the store shows its own refusal";
    for (const AssetRecord& a : open().assets) EXPECT_EQ(a.review, ReviewState::unreviewed);
    // A refused commit must not leave a step behind, or undo would offer to take back something
    // that never happened.
    EXPECT_TRUE(store->core().open().v12Record->undoHistory.empty());
    EXPECT_TRUE(state().proposal) << "the proposal can be applied once the store can save again";
}

TEST_F(FaceReviewStore, TheAgentsOperationIsNamedInTheUndoStep) {
    propose();
    const platform::Uuid operation = platform::Uuid::random();
    // The operation's id travels with the apply, and the recorded step must recognise that same
    // id. No callback is given here; the history shows the result.
    review().applyFaceCullProposal(false, false, operation);
    settle();
    const ProjectV12Record& history = *store->core().open().v12Record;
    ASSERT_EQ(history.undoHistory.size(), 1u);
    EXPECT_TRUE(history.undoHistory.back().isAgentStep(operation)) << history.undoHistory.back().label;
}

TEST_F(FaceReviewStore, AnAppliedProposalKeepsTheUndoHistoryWithinItsBound) {
    propose();
    // The history is filled in place and not by real commits. Commits would raise the project's
    // revision, and the proposal made above would no longer match.
    std::vector<FastUndoEntry>& steps = store->core().historyInPlace().undoHistory;
    for (int i = 0; i < 50; ++i) {
        FastUndoEntry step;
        step.id = platform::Uuid::random();
        step.label = "採用";
        step.before.push_back(ReviewChange{open().assets[0].id, ReviewState::unreviewed, std::nullopt, std::nullopt,
                                           std::nullopt});
        step.after.push_back(ReviewChange{open().assets[0].id, ReviewState::keep, std::nullopt, std::nullopt,
                                          std::nullopt});
        steps.push_back(step);
    }
    // The bound is chosen so that the 50 steps and the apply's own step do not all fit.
    AppStoreTestAccess::boundUndoHistory(*store, 4000);
    std::optional<bool> committed;
    review().applyFaceCullProposal(false, false, std::nullopt, [&](bool ok) { committed = ok; });
    settle();
    ASSERT_EQ(committed, true) << state().status;
    const ProjectV12Record& history = *store->core().open().v12Record;
    // 50 steps plus the apply make 51 when nothing is dropped, so a smaller number shows that
    // trimming took place. The newest step has to survive it.
    EXPECT_LT(history.undoHistory.size(), 51u) << "the oldest steps make room";
    ASSERT_FALSE(history.undoHistory.empty());
    EXPECT_TRUE(history.undoHistory.back().label.starts_with("AI提案を承認（2ショット／"));
    // The note has to name the number actually dropped: with 30 steps left, for example, it would
    // be the note for 21.
    EXPECT_NE(store->core().save().activity.find(undoHistoryTrimNote(51 - history.undoHistory.size())),
              std::string::npos)
        << store->core().save().activity;
}

TEST_F(FaceReviewStore, TheHandOffPackageIsWrittenOutsideTheProjectFolderAndRefusedInsideIt) {
    review().analyzeAllFaces();
    settle();
    review().exportFaceAgentPackage();
    // The fake dialogs record the request instead of showing a panel, and the export waits until
    // the test answers with a path.
    ASSERT_EQ(dialogs->savePanels.size(), 1u);
    // The proposed name carries only the first eight characters of the project's id.
    EXPECT_EQ(dialogs->savePanels[0].proposedName,
              "Selvarin-FaceReview-" + open().projectID.text().substr(0, 8) + ".json");
    dialogs->answer(root / "inside.json");
    settle();
    EXPECT_TRUE(store->core().save().errorMessage) << "the store's error alert says why";
    EXPECT_FALSE(std::filesystem::exists(root / "inside.json"));

    // The first export's error is cleared, so the check after the second export speaks of that one
    // alone.
    store->core().setErrorMessage(std::nullopt);
    const std::filesystem::path outside = base.folder.path() / "handoff" / "package.json";
    std::filesystem::create_directories(outside.parent_path());
    review().exportFaceAgentPackage();
    dialogs->answer(outside);
    settle();
    // The message is dereferenced only when the check fails, and then there is one to print.
    EXPECT_FALSE(store->core().save().errorMessage) << *store->core().save().errorMessage;
    EXPECT_EQ(state().status, "AI用JSONを保存しました（写真は含まず、ローカルの所在情報を含みます）");
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(FaceReviewStore, AnotherProjectOpeningDuringARunEndsItAndForgetsTheReview) {
    ASSERT_NO_FATAL_FAILURE(runToTheFirstPhoto());
    ASSERT_TRUE(state().report);
    const std::size_t analysedBefore = analysis.names().size();

    ProjectRecord other = base.makeProject("other", 2);
    // The other project is opened in the same store, without a quit, so the old run's remaining
    // jobs are still on the worker when the new project takes over.
    store->opening().finishOpen(other, ProjectExtensionRecord::bootstrap(other), ProjectV12Record::bootstrap(other),
                                std::nullopt, std::nullopt, false, store->core().openRequest().scanRequest, nullptr);
    base.loop.runUntilIdle();
    EXPECT_FALSE(state().busy);
    EXPECT_FALSE(store->navigation().faceReviewBusy());
    EXPECT_FALSE(state().report) << "the report of the project before is forgotten";
    EXPECT_FALSE(state().showingFaceReview);
    EXPECT_FALSE(store->navigation().state().showingFaceReview);
    EXPECT_EQ(state().status, "未解析");

    // Draining the worker gives the old run every chance to hand something back; the checks below
    // show that none of it arrives.
    settle();  // what the old run still had queued
    // One more photo is allowed, because cancelling takes effect at a check and not in the middle
    // of a job. With 1 photo analysed before, at most 2 of the 4 may be in the list.
    EXPECT_LE(analysis.names().size(), analysedBefore + 1) << "the run stops at its next check";
    EXPECT_FALSE(state().report) << "nothing of the old run reaches the new project's state";
    EXPECT_FALSE(state().busy);
    EXPECT_FALSE(storage->loadUnvalidated(other.projectID)) << "nor its file";
}

TEST_F(FaceReviewStore, AReportOfAnotherStartIsBuiltOnTheSavedOneAndKeepsItsPolicy) {
    review().analyzeAllFaces();
    settle();
    review().changeFaceReviewPolicy([](FaceReviewPolicy& p) { p.picksPerGroup = 2; });
    settle();
    // The report storage belongs to the rig and not to the store, so the next store finds the file
    // with the changed policy.
    quit();
    start();
    // A run started without opening the review first: the saved report is its base.
    review().analyzeAllFaces();
    settle();
    ASSERT_TRUE(state().report);
    EXPECT_EQ(state().report->policy.picksPerGroup, 2) << "the user's policy is not replaced by the defaults";
    EXPECT_EQ(saved()->policy.picksPerGroup, 2);
    // The list covers both starts: 4 names from the first run and none from the second.
    EXPECT_EQ(analysis.names().size(), 4u) << "the second run reused every photo";
}

TEST_F(FaceReviewStore, TheSheetsStopEndsTheRunAtOnce) {
    review().analyzeAllFaces();
    step();
    step();
    // Takes effect within the call: the checks below pass before the loop or the worker has had
    // another turn.
    review().stopFaceReview();
    EXPECT_FALSE(state().busy);
    EXPECT_EQ(state().status, "解析を停止しました。保存済みの判定は変更していません");
    // Counted after the stop's own calls, so an equal number after the worker is drained means
    // that the stopped run told the store nothing more.
    const auto callsBefore = base.hooks.calls.size();
    settle();
    EXPECT_EQ(state().status, "解析を停止しました。保存済みの判定は変更していません") << "the stopped run writes nothing more";
    EXPECT_EQ(base.hooks.calls.size(), callsBefore);
}

// The run goes on in the background while the photographer culls: closing
// the sheet gives the workspace its keys back without stopping the run, a
// decision commits beside it, and the review opened again finds the run
// where it is; the run's end then keeps the decision.
TEST_F(FaceReviewStore, ClosingTheSheetLeavesTheRunGoingBesideTheCullingAndReopeningFindsItWhereItIs) {
    ASSERT_NO_FATAL_FAILURE(runToTheFirstPhoto());
    ASSERT_EQ(state().progress, 1);
    EXPECT_FALSE(store->commands().workspaceKeyboardAvailable()) << "the sheet takes the keys while it is shown";
    // The model is made once and asked again later, so the same object has to show the line during
    // the run and drop it at the end.
    const StatusBarModel statusBar(store->core(), store->decisions());
    EXPECT_EQ(statusBar.content().faceAnalysis, "顔・目元を解析中 1/4枚") << "the run's progress outside the sheet";

    review().closeFaceReview();
    // Only the main loop is run from here until the last settle. The run therefore stays at 1 of
    // 4, and the checks between can compare exact values.
    base.loop.runUntilIdle();
    EXPECT_FALSE(state().showingFaceReview);
    EXPECT_FALSE(store->navigation().state().showingFaceReview);
    EXPECT_TRUE(state().busy) << "closing the sheet does not stop the run";
    ASSERT_TRUE(store->commands().workspaceKeyboardAvailable());
    const platform::Uuid decided = asset("A1.JPG").id;
    // The keyboard decision names no photo; it goes to the active one, so A1 is made active first.
    store->navigation().setActiveAsset(decided);
    store->decisions().keyboardReview(ReviewState::keep);
    base.loop.runUntilIdle();
    EXPECT_EQ(asset("A1.JPG").review, ReviewState::keep) << "the decision is committed during the run";
    EXPECT_TRUE(state().busy);

    // Kept as a shared pointer, so the comparison after reopening asks for the very same report
    // object and not merely an equal one.
    const std::shared_ptr<const FaceReviewReport> partial = state().report;
    // The state is a live reference, so the generation is copied now. It is compared after
    // reopening and again as the run's completed generation.
    const platform::Uuid generation = state().generation;
    review().openFaceReview();
    base.loop.runUntilIdle();
    EXPECT_TRUE(state().showingFaceReview);
    EXPECT_TRUE(state().busy) << "opening the review again keeps the run";
    EXPECT_EQ(state().generation, generation);
    EXPECT_EQ(state().report, partial);
    EXPECT_EQ(state().progress, 1);
    EXPECT_EQ(state().status, "顔・目元を解析中 1/4枚");

    settle();
    EXPECT_FALSE(state().busy);
    EXPECT_EQ(state().lastCompletedGeneration, generation);
    EXPECT_EQ(state().status, "解析記録保存済み 4枚（失敗0・顔未検出0）。検出・目の開きは推定です");
    EXPECT_EQ(statusBar.content().faceAnalysis, std::nullopt) << "the status bar's line goes with the run";
    // The analysis finished after the decision was committed, so this also shows that the run's
    // end does not write an older state of the photo back.
    EXPECT_EQ(asset("A1.JPG").review, ReviewState::keep) << "the run changes no decision";
}

// The list asked for before each commit and after it: a commit deciding one
// photo, one deciding several, the proposal's apply, and undoing them, each
// leave the list as a fresh build of the store's project, report and proposal.
TEST_F(FaceReviewStore, TheListFollowsEachCommitAndUndoWithNoStaleOrMissingRow) {
    propose();
    // Builds the list from nothing and compares it with the one the slice keeps. A row the slice
    // did not renew after a commit shows up as a difference, labelled with the step.
    const auto expectFresh = [&](const char* step) {
        // Both the report and the proposal may be absent; the list then gets a null pointer in
        // their place.
        const FaceReviewCatalog fresh(&open(), state().report ? &*state().report : nullptr,
                                      state().proposal ? &*state().proposal : nullptr);
        EXPECT_EQ(review().catalog().rows(), fresh.rows()) << step;
        EXPECT_EQ(FaceReview::counts(review().catalog()), FaceReview::counts(fresh)) << step;
    };
    const auto row = [&](const std::string& name) -> const FaceReviewRow& {
        for (const FaceReviewRow& r : review().catalog().rows())
            if (r.asset.originalName == name) return r;
        // A row that is not in the list ends the test with an exception that names it.
        throw std::out_of_range(name);
    };
    ASSERT_TRUE(row("A1.JPG").proposal);
    expectFresh("proposed");

    // One photo only, so that the list has a single changed row to follow while the loss of the
    // proposal touches the others.
    store->decisions().setReview(ReviewState::reject, {asset("B2.JPG").id});
    base.loop.runUntilIdle();
    ASSERT_EQ(asset("B2.JPG").review, ReviewState::reject);
    EXPECT_EQ(row("B2.JPG").asset.review, ReviewState::reject) << "the photo the commit changed";
    EXPECT_FALSE(row("A1.JPG").proposal) << "the commit raised the revision past the proposal's";
    // B2 is rejected, which leaves A1, A2 and B1 of the four undecided.
    EXPECT_EQ(review().catalog().visible(FaceReviewFilter::unreviewed, false, "").size(), 3u);
    expectFresh("one photo decided");

    // Three photos are decided in one call and so in one undo step: the first undo below returns
    // all three and leaves B2's earlier rejection standing.
    store->decisions().setReview(ReviewState::keep, {asset("A1.JPG").id, asset("A2.JPG").id, asset("B1.JPG").id});
    base.loop.runUntilIdle();
    for (const char* name : {"A1.JPG", "A2.JPG", "B1.JPG"}) EXPECT_EQ(row(name).asset.review, ReviewState::keep) << name;
    EXPECT_TRUE(review().catalog().visible(FaceReviewFilter::unreviewed, false, "").empty());
    expectFresh("three photos decided");

    store->decisions().undoReview();
    base.loop.runUntilIdle();
    for (const char* name : {"A1.JPG", "A2.JPG", "B1.JPG"})
        EXPECT_EQ(row(name).asset.review, ReviewState::unreviewed) << name;
    EXPECT_EQ(row("B2.JPG").asset.review, ReviewState::reject);
    expectFresh("three decisions undone");
    // The second undo reaches the older step, the single rejection of B2.
    store->decisions().undoReview();
    base.loop.runUntilIdle();
    EXPECT_EQ(row("B2.JPG").asset.review, ReviewState::unreviewed);
    expectFresh("every decision undone");

    // The commits made the first proposal outdated, so a new one is needed for the project as it
    // stands after the undos.
    review().createFaceCullProposal();
    settle();
    ASSERT_TRUE(state().proposal) << state().status;
    expectFresh("proposed again");
    // Holds are included, so all four photos change in this commit: A1 and B1 are kept, A2 and B2
    // held.
    review().applyFaceCullProposal(true, false, std::nullopt);
    settle();
    ASSERT_EQ(asset("A1.JPG").review, ReviewState::keep) << state().status;
    expectFresh("applied");
    store->decisions().undoReview();
    base.loop.runUntilIdle();
    // Goes over every photo of the project, because the undone apply had touched each of them.
    for (const AssetRecord& a : open().assets) EXPECT_EQ(row(a.originalName).asset.review, ReviewState::unreviewed);
    expectFresh("the apply undone");
}

}  // namespace
}  // namespace selvarin::testing
