// Face mode's detection half: when runs start, which results are kept, the
// status line, the current person and its memory per page.
#include "store/facemode/FaceMode.h"
#include "store/facemode/FaceModeRig.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvarin::testing {
namespace {

// Expected status from the moment a run is asked for until its results are installed. The tests
// compare the full text, so rewording it in the store means changing it here too.
constexpr const char* kDetecting = "このコンピュータで顔・目元を検出中…";

// Checks the state twice: right after the mode is turned on, before the queue or the main loop has
// been stepped, and again once both have run.
TEST(FaceModeDetection, TurningOnDetectsTheShownPageOnceAndInstallsItsFaces) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.4), faceAt(0.7, 0.4)});
    rig.detection->script(rig.name(1), {faceAt(0.31, 0.4), faceAt(0.69, 0.41)});
    rig.s().faceMode().setFaceMode(true);
    EXPECT_TRUE(rig.view().viewFaceMode);
    EXPECT_EQ(rig.faces().faceStatus, kDetecting);
    EXPECT_FALSE(rig.view().faceMemoryKey) << "no page installed while its run is pending";
    EXPECT_EQ(rig.s().core().displaySettings().zoom, ZoomLevel::one);
    EXPECT_TRUE(rig.s().core().displaySettings().loupeEnabled);
    EXPECT_EQ(rig.queue->pending(), 1u);
    EXPECT_TRUE(rig.detection->detected().empty()) << "nothing is analysed on the main thread";

    // Steps the queue first and the main loop second. The order matters because the analysis runs
    // on the queue, but its results are installed when the main loop delivers them.
    rig.runDetection();
    EXPECT_EQ(rig.detection->detected(), (std::vector<std::string>{rig.name(0), rig.name(1), rig.name(2)}));
    ASSERT_EQ(rig.faces().detectedFaces.size(), 3u);
    EXPECT_EQ(rig.faces().detectedFaces.at(rig.id(0)).size(), 2u);
    // The third photo has no script and still gets an entry with an empty list. A missing entry
    // would make at() throw here.
    EXPECT_TRUE(rig.faces().detectedFaces.at(rig.id(2)).empty());
    // The count of two comes from the reference photo's faces, not from the number of photos
    // analysed.
    EXPECT_EQ(rig.faces().faceStatus, "基準写真：2人／対応は位置の推定です。各枠で確認してください");
    EXPECT_TRUE(rig.view().faceMemoryKey);
    EXPECT_EQ(rig.s().faceMode().faceReferenceID(), rig.id(0));
    EXPECT_EQ(rig.s().faceMode().referenceFaces().size(), 2u);
}

TEST(FaceModeDetection, TheSamePageIsAskedOnceUnlessForcedAndAForcedRunEmptiesTheResultsFirst) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.5, 0.5)});
    rig.detectPage();
    ASSERT_EQ(rig.queue->ranCount(), 1u);
    // With false the call compares the page with the one last asked for and queues nothing when
    // they match. The results already installed stay in use.
    rig.s().faceMode().detectVisibleFaces(false);
    EXPECT_EQ(rig.queue->pending(), 0u) << "an unchanged page is not analysed again";
    EXPECT_EQ(rig.s().faceMode().referenceFaces().size(), 1u);

    // With true the same page is queued again, and the old faces and person index are dropped at
    // once instead of when the new run ends. Until then the page counts as having no faces.
    rig.s().faceMode().detectVisibleFaces(true);
    EXPECT_EQ(rig.queue->pending(), 1u);
    EXPECT_TRUE(rig.faces().detectedFaces.empty());
    EXPECT_EQ(rig.view().personIndex, 0);
    EXPECT_EQ(rig.faces().faceStatus, kDetecting);
    rig.runDetection();
    EXPECT_EQ(rig.queue->ranCount(), 2u);
    EXPECT_EQ(rig.s().faceMode().referenceFaces().size(), 1u);
}

TEST(FaceModeDetection, AnotherPageCancelsTheWaitingRunAndAStaleResultIsDropped) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.5, 0.5)});
    rig.detection->script(rig.name(3), {faceAt(0.2, 0.5), faceAt(0.8, 0.5)});
    rig.s().faceMode().setFaceMode(true);
    // The first page's run finishes off the main thread, but its delivery
    // waits on the main queue while another page is shown.
    ASSERT_TRUE(rig.queue->runNext());
    // Selecting the other group is enough to ask for its page. No detectVisibleFaces call is made
    // here, yet runDetection further down finds a run to step.
    rig.s().navigation().select(rig.group(1).id);
    EXPECT_EQ(rig.faces().faceStatus, kDetecting);
    // Delivers the first page's finished result while the second page's run is still waiting.
    // Installing it would put faces of the first group under the second and replace the detecting
    // status too early.
    rig.base.loop.runUntilIdle();
    EXPECT_TRUE(rig.faces().detectedFaces.empty()) << "the first page's results are stale";
    EXPECT_EQ(rig.faces().faceStatus, kDetecting);

    rig.runDetection();
    EXPECT_EQ(rig.s().faceMode().referenceFaces().size(), 2u);
    EXPECT_TRUE(rig.faces().detectedFaces.contains(rig.id(3)));
    EXPECT_FALSE(rig.faces().detectedFaces.contains(rig.id(0)));
}

TEST(FaceModeDetection, ARunCancelledBeforeItsNextPhotoStopsThere) {
    FaceModeRig rig;
    rig.s().faceMode().setFaceMode(true);
    // The handle is copied before the second request, because that request replaces the operation
    // in the state and the first one could no longer be examined.
    const imaging::ImageJobHandle first = rig.faces().faceOperation;
    ASSERT_TRUE(first);
    rig.s().faceMode().detectVisibleFaces(true);
    EXPECT_TRUE(first->isCancelled());
    rig.runDetection();
    EXPECT_EQ(rig.queue->ranCount(), 1u) << "the cancelled run never started";
    // Three photos means one pass over the page. Had the cancelled run analysed its photos as
    // well, the list would hold six names.
    EXPECT_EQ(rig.detection->detected().size(), 3u);
}

TEST(FaceModeDetection, TurningTheModeOffDuringARunDropsItsResults) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.5, 0.5)});
    rig.s().faceMode().setFaceMode(true);
    // The analysis is complete at this point and just its delivery is outstanding, so cancelling
    // the run could not stop it. The delivery itself has to notice that the mode is off.
    ASSERT_TRUE(rig.queue->runNext());
    rig.s().faceMode().setFaceMode(false);
    rig.base.loop.runUntilIdle();
    EXPECT_FALSE(rig.view().viewFaceMode);
    EXPECT_TRUE(rig.faces().detectedFaces.empty());
    EXPECT_EQ(rig.faces().faceStatus, "顔確認 OFF");
    EXPECT_FALSE(rig.view().faceMemoryKey);
    // An empty signature is what lets the next turn-on ask for the same page again. If it
    // survived, that page would look as if it had been asked for already.
    EXPECT_FALSE(rig.s().faceMode().run().faceWorkSignature);
}

TEST(FaceModeDetection, TurningTheModeOffKeepsTheLastResultsAndOnAgainDetectsAfresh) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.5, 0.5)});
    // Unlike the case above, the results are installed before the mode goes off, and installed
    // results are kept: one entry for each of the three photos.
    rig.detectPage();
    rig.s().faceMode().setFaceMode(false);
    EXPECT_EQ(rig.faces().detectedFaces.size(), 3u);
    rig.s().faceMode().setFaceMode(true);
    EXPECT_EQ(rig.queue->pending(), 1u) << "the signature was cleared with the mode";
}

TEST(FaceModeDetection, AResultForAProjectNoLongerOpenIsDropped) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.5, 0.5)});
    rig.s().faceMode().setFaceMode(true);
    // Steps the analysis alone. Its result waits for the main loop, which leaves room to open the
    // other project in between.
    ASSERT_TRUE(rig.queue->runNext());
    // Another project opens before the result reaches the main thread.
    ProjectRecord other = rig.base.makeProject("other", 0);
    addGroup(other, {{"jpg"}, {"jpg"}});
    rig.s().opening().finishOpen(other, ProjectExtensionRecord::bootstrap(other), ProjectV12Record::bootstrap(other),
                       std::nullopt, std::nullopt, false, rig.s().core().openRequest().scanRequest, nullptr);
    rig.base.loop.runUntilIdle();
    for (const auto& [asset, faces] : rig.faces().detectedFaces)
        EXPECT_NE(asset, rig.id(0)) << "no face of the closed project is installed";
}

TEST(FaceModeDetection, FailedPhotosGetNoFacesAndAreCountedInTheStatus) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    // detect() throws for this photo. The run goes on, the photo gets an empty entry, and the
    // failure is added to the end of the status as a count of one.
    rig.detection->fail(rig.name(2));
    rig.detectPage();
    EXPECT_TRUE(rig.faces().detectedFaces.at(rig.id(2)).empty());
    EXPECT_EQ(rig.faces().faceStatus,
              "基準写真：2人／対応は位置の推定です。各枠で確認してください／1枚の検出に失敗");
}

TEST(FaceModeDetection, NoFaceOnTheReferencePhotoSaysSo) {
    FaceModeRig rig;
    // A face on the second photo does not help: the status is decided by the reference photo,
    // which fails here. The two failures are still counted behind the message.
    rig.detection->script(rig.name(1), {faceAt(0.5, 0.5)});
    rig.detection->fail(rig.name(0));
    rig.detection->fail(rig.name(2));
    rig.detectPage();
    EXPECT_EQ(rig.faces().faceStatus,
              "基準写真で顔を検出できません。手動位置合わせを利用してください／2枚の検出に失敗");
}

TEST(FaceModeDetection, NothingIsAskedOutsideFaceModeWithoutAFolderOrDuringTheSingleShotInspection) {
    FaceModeRig rig;
    rig.s().faceMode().detectVisibleFaces(true);
    EXPECT_EQ(rig.queue->pending(), 0u) << "face mode is off";

    // A null context stands for a project without an open folder. The mode can still be turned on,
    // but no run is queued and the status does not change to detecting.
    AppStoreTestAccess::setActiveContext(rig.s().core(), nullptr);
    rig.s().faceMode().setFaceMode(true);
    EXPECT_EQ(rig.queue->pending(), 0u) << "no open folder";
    EXPECT_EQ(rig.faces().faceStatus, "顔確認 OFF") << "waiting, not detecting";

    // Puts the folder back so that it cannot be the reason for the empty queue in the last case.
    // The request there is forced, which rules out an unchanged page as well.
    AppStoreTestAccess::setActiveContext(rig.s().core(), rig.base.contextAt(rig.root));
    FocusWorkflowRecord workflow = rig.s().core().workflow();
    workflow.singletonReview = true;
    rig.s().core().setLocalWorkflow(workflow);
    rig.s().faceMode().detectVisibleFaces(true);
    EXPECT_EQ(rig.queue->pending(), 0u) << "single-shot inspection";
}

TEST(FaceModeDetection, AChangedFileGivesTheSamePhotosANewPageWithEmptyMemory) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detectPage();
    // Moves to person 1 first, so that the 0 expected at the end shows the new page starting over
    // and not an index that was left alone.
    rig.s().faceMode().movePerson(1);
    const auto before = rig.view().faceMemoryKey;
    // The generation is part of the page key. Raising it makes the same three photos a different
    // page, so even the unforced request below queues a run.
    ++rig.detection->generation;
    rig.s().faceMode().detectVisibleFaces(false);
    rig.runDetection();
    EXPECT_NE(rig.view().faceMemoryKey, before);
    EXPECT_EQ(rig.view().personIndex, 0);
}

// --- Moving between persons ---------------------------------------------------

struct PersonStepCase {
    // Also becomes the last part of the test's name, so it has to be unique in the suite and made
    // of letters and digits.
    const char* name;
    // Lets GoogleTest show the case by its name instead of dumping the bytes of the struct.
    friend void PrintTo(const PersonStepCase& c, std::ostream* os) { *os << c.name; }
    std::int64_t from;
    std::int64_t step;
    std::int64_t to;
};

class FaceModePersonStep : public ::testing::TestWithParam<PersonStepCase> {};

// Three faces give the indexes 0 to 2. From 0 a step of 4 lands on 4, which wraps to 1. A step of
// -4 leaves a remainder of -1 in C++, which must be raised by 3 to give 2.
TEST_P(FaceModePersonStep, WrapsRoundTheReferencePhotosFaces) {
    const PersonStepCase& c = GetParam();
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.2, 0.5), faceAt(0.5, 0.5), faceAt(0.8, 0.5)});
    rig.detectPage();
    // Sets the starting person directly, so that the result depends on one movePerson call alone.
    rig.s().core().setPersonIndex(c.from);
    rig.s().faceMode().movePerson(c.step);
    EXPECT_EQ(rig.view().personIndex, c.to);
}

INSTANTIATE_TEST_SUITE_P(Steps, FaceModePersonStep,
                         ::testing::Values(PersonStepCase{"lastPlusOneIsFirst", 2, 1, 0},
                                           PersonStepCase{"firstMinusOneIsLast", 0, -1, 2},
                                           PersonStepCase{"plusFourFromFirstIsSecond", 0, 4, 1},
                                           PersonStepCase{"minusFourFromFirstIsLast", 0, -4, 2},
                                           PersonStepCase{"zeroStaysPut", 1, 0, 1}),
                         [](const ::testing::TestParamInfo<PersonStepCase>& info) { return info.param.name; });

TEST(FaceModePersons, NoStepWithoutFacesOnTheReferencePhotoOrOutsideFaceMode) {
    FaceModeRig rig;
    // No photo is scripted, so the page is installed with no face on the reference photo. There is
    // no count to wrap round, and the index must stay at 0.
    rig.detectPage();
    rig.s().faceMode().movePerson(1);
    EXPECT_EQ(rig.view().personIndex, 0);
    rig.s().faceMode().setFaceMode(false);
    rig.s().faceMode().movePerson(1);
    EXPECT_EQ(rig.view().personIndex, 0);
}

TEST(FaceModePersons, AStepClearsTheLiveLoupePointAndChangesNoPageMemory) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detectPage();
    // Taken before the step, because moving between persons is a change of view and must not add
    // something to undo. The page memory stays absent for the same reason.
    const auto undoSteps = rig.history().undoHistory.size();
    rig.s().loupe().liveLoupe().setPoint(NormalizedPoint{0.4, 0.4});
    rig.s().faceMode().movePerson(1);
    EXPECT_FALSE(rig.s().loupe().liveLoupe().point());
    EXPECT_EQ(rig.history().undoHistory.size(), undoSteps);
    EXPECT_FALSE(rig.pageMemory());
}

TEST(FaceModePersons, ReturningToAPageRestoresTheViewStatesPersonWhileItNamesThePage) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.2, 0.5), faceAt(0.5, 0.5), faceAt(0.8, 0.5)});
    rig.detection->script(rig.name(3), {faceAt(0.5, 0.5)});
    rig.detectPage();
    rig.s().faceMode().movePerson(2);
    const std::string firstPage = *rig.view().faceMemoryKey;
    // The step stored the page's key in the view state along with the person. That key decides
    // below whether the stored person applies to the page being installed.
    ASSERT_EQ(rig.s().core().open().localResume->facePageKey, firstPage);

    rig.s().faceMode().detectVisibleFaces(true);  // the same page again, as a re-detect does
    rig.runDetection();
    EXPECT_EQ(rig.view().personIndex, 2) << "the view state names this page";

    rig.s().navigation().select(rig.group(1).id);
    rig.runDetection();
    rig.s().faceMode().movePerson(1);  // saves the view state on the other page
    ASSERT_NE(rig.s().core().open().localResume->facePageKey, firstPage);
    rig.s().navigation().select(rig.group(0).id);
    rig.runDetection();
    EXPECT_EQ(*rig.view().faceMemoryKey, firstPage);
    EXPECT_EQ(rig.view().personIndex, 0) << "the page has no memory of its own";
}

TEST(FaceModePersons, APagesMemoryGivesItsPersonWhenTheViewStateNamesAnotherPage) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.2, 0.5), faceAt(0.5, 0.5), faceAt(0.8, 0.5)});
    rig.detection->script(rig.name(1), {faceAt(0.2, 0.5), faceAt(0.5, 0.5), faceAt(0.8, 0.5)});
    rig.detection->script(rig.name(3), {faceAt(0.5, 0.5)});
    rig.detectPage();
    rig.s().faceMode().movePerson(1);
    rig.s().faceMode().chooseFace(2, rig.id(1));  // a face-page change records person 1
    ASSERT_EQ(rig.pageMemory()->personIndex, 1);
    const std::string firstPage = *rig.view().faceMemoryKey;

    rig.s().navigation().select(rig.group(1).id);
    rig.runDetection();
    rig.s().faceMode().movePerson(1);  // saves the view state on the other page
    ASSERT_NE(rig.s().core().open().localResume->facePageKey, firstPage);
    rig.s().navigation().select(rig.group(0).id);
    rig.runDetection();
    EXPECT_EQ(*rig.view().faceMemoryKey, firstPage);
    EXPECT_EQ(rig.view().personIndex, 1);
    EXPECT_EQ(rig.faces().manualFaceChoices.at(rig.id(1)), 2);
}

TEST(FaceModePersons, ARememberedPersonBeyondTheFacesFoundIsBroughtInRange) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detectPage();
    const std::string key = *rig.view().faceMemoryKey;
    std::map<std::string, FacePageMemory> pages;
    pages[key].personIndex = 7;
    ProjectV12Record history = rig.history();
    history.facePages = pages;
    rig.s().core().setV12Record(history);
    LocalViewResume resume = *rig.s().core().open().localResume;
    // Makes the view state name no page. If it named this one, its person would be used and the
    // out-of-range index in the page memory would not be reached.
    resume.facePageKey.reset();
    AppStoreTestAccess::setLocalResume(rig.s().core(), resume);
    // Restores directly, without a new run. Two faces make 1 the highest valid index, so the
    // remembered 7 comes back as 1.
    rig.s().faceMode().restoreFaceMemory(key);
    EXPECT_EQ(rig.view().personIndex, 1);
}

}  // namespace
}  // namespace selvarin::testing
