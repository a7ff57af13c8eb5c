// Opening the review, proposals, the policy, applying a proposal and the AI
// hand-off, through the face review service over a stand-in host.
#include "faces/FaceAgentPackage.h"
#include "faces/FaceCullPlanner.h"
#include "faces/FaceReviewRig.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"
#include "storage/failures/LightroomLinkFailure.h"

#include <gtest/gtest.h>

#include <fstream>

namespace selvarin::testing {
namespace {

// An analysed project: group A with a RAW and JPEG shot and two single
// shots, group B with two single shots; one photo of B with closed eyes.
class FaceReviewOperations : public ::testing::Test, public FaceReviewRig {
protected:
    // The photos and the faces to be found in them are set up before open and the analysis, which
    // work from them. The five shots are the RAW and JPEG pair, A2 and A3 in group A, and B1 and
    // B2 in group B. A fatal failure here keeps the test body from running.
    void SetUp() override {
        const auto a = platform::Uuid::random(), b = platform::Uuid::random();
        raw = addPhoto("A1.ARW", a).id;
        // The JPEG takes the shot of the photo added last, so this line must directly follow the
        // one that adds the RAW.
        jpeg = addPhoto("A1.JPG", a, project.assets.back().shotID).id;
        faces["A1.ARW"] = faces["A1.JPG"] = {{0.9}};
        faces["A2.JPG"] = {{0.7}};
        addPhoto("A2.JPG", a);
        faces["A3.JPG"] = {{0.6}};
        addPhoto("A3.JPG", a);
        addPhoto("B1.JPG", b);
        faces["B2.JPG"] = {{0.95}, true};
        addPhoto("B2.JPG", b);
        open();
        service->analyzeAllFaces();
        settle();
        ASSERT_TRUE(state().lastCompletedGeneration);
    }
    // A failed ASSERT in a helper only leaves the helper. The calling test goes on, so the status
    // text is printed to say why no proposal came.
    void propose() {
        service->createFaceCullProposal();
        settle();
        ASSERT_TRUE(state().proposal) << state().status;
    }
    // The result has three states: true or false is what the service reported, and no value means
    // the callback never ran. The callback writes to a local variable by reference, so the work
    // has to be settled before this function returns.
    std::optional<bool> apply(bool holds = false, bool rejects = false, std::optional<platform::Uuid> op = std::nullopt) {
        std::optional<bool> answer;
        service->applyFaceCullProposal(holds, rejects, op, [&](bool committed) { answer = committed; });
        settle();
        return answer;
    }
    // The decision is read from the host's current record and not from the set-up project. An id
    // that is not found also gives unreviewed, so a check for that value does not prove that the
    // photo exists.
    ReviewState reviewOf(const platform::Uuid& id) {
        for (const AssetRecord& a : current().assets)
            if (a.id == id) return a.review;
        return ReviewState::unreviewed;
    }
    platform::Uuid raw, jpeg;
};

TEST_F(FaceReviewOperations, AProposalKeepsTheBestCleanShotPerGroupAndChangesNoDecision) {
    propose();
    EXPECT_EQ(state().status, "提案を作成しました。採否はまだ変更していません");
    std::size_t keeps = 0, holds = 0;
    // Decisions are counted per shot: six photos make five shots, so the two keeps, one for each
    // group, and the three holds account for all of them. Whatever is not a keep is counted as a
    // hold.
    for (const auto& d : state().proposal->decisions) (d.review == ReviewState::keep ? keeps : holds) += 1;
    EXPECT_EQ(keeps, 2u);
    EXPECT_EQ(holds, 3u);
    EXPECT_EQ(host.commits, 0);
    ASSERT_NE(service->knownReportKey(), nullptr) << "the catalog need not key the report again";
    EXPECT_EQ(*service->knownReportKey(), FaceCullPlanner::reportKey(*state().report));
    // A changed policy makes another report, so the key remembered for the old one must be gone.
    // Keeping it would tie the catalog to a report that is no longer held.
    service->changeFaceReviewPolicy([](FaceReviewPolicy& p) { p.picksPerGroup = 2; });
    settle();
    EXPECT_EQ(service->knownReportKey(), nullptr) << "another report";
}

TEST_F(FaceReviewOperations, AProposalAfterAFileChangedSaysWhyAndDropsTheOpenOne) {
    propose();
    // The parentheses give three bytes of value 3. The file on disk then no longer matches what
    // the analysis recorded, and the second request must fail and also drop the proposal that was
    // open.
    fixtures::writeFileBytes(photos.path() / "B1.JPG", std::vector<std::uint8_t>(3, 3));
    service->createFaceCullProposal();
    settle();
    EXPECT_FALSE(state().proposal);
    EXPECT_EQ(state().status, FaceReviewFailure::sourceChanged().message());
}

TEST_F(FaceReviewOperations, ApplyingCommitsTheKeepsAsOneUndoableStep) {
    propose();
    // The group and the photos on show are set before applying, because the undo entry has to
    // record them so that an undo can restore the view.
    host.group = project.groups[0].id;
    host.shown = {raw, jpeg};
    const ProjectRecord before = current();
    EXPECT_EQ(apply(), true);
    EXPECT_EQ(state().status, "2ショットの提案を保存しました。Ctrl+Zで一括取消できます");
    EXPECT_FALSE(state().proposal);
    EXPECT_EQ(current().revision, before.revision + 1);
    for (const auto& id : {raw, jpeg}) {
        const auto& a = *std::find_if(current().assets.begin(), current().assets.end(), [&](auto& x) { return x.id == id; });
        EXPECT_EQ(a.review, ReviewState::keep);
        EXPECT_EQ(a.decisionOrigin, DecisionOrigin::manual);
        EXPECT_EQ(a.singletonSuppressed, true);
    }
    EXPECT_EQ(reviewOf(project.assets[2].id), ReviewState::unreviewed) << "holds are left out";
    ASSERT_EQ(host.history->undoHistory.size(), 1u);
    const FastUndoEntry& entry = host.history->undoHistory.back();
    EXPECT_EQ(entry.label, "AI提案を承認（2ショット／Selvarin local face assist v1）");
    // Two shots were kept but three photos changed: the RAW and the JPEG of the first shot and the
    // single photo of group B. The entry is per photo, while its label counts shots.
    ASSERT_EQ(entry.before.size(), 3u);
    EXPECT_EQ(entry.before[0].assetID, raw);
    EXPECT_EQ(entry.before[0].origin, DecisionOrigin::legacyUnknown);
    EXPECT_EQ(entry.before[0].suppressed, false);
    EXPECT_EQ(entry.after[0].review, ReviewState::keep);
    EXPECT_EQ(entry.beforeGroupID, host.group);
    EXPECT_EQ(entry.afterVisibleAssetIDs, host.shown);
    EXPECT_TRUE(host.history->redoHistory.empty());
    // A successful apply clears the proposal, so applying again has nothing to work with and must
    // answer false.
    EXPECT_EQ(apply(), false) << "the proposal was used up";
    ASSERT_TRUE(host.undo());
    // The photos are compared by position, as applying and undoing change decisions and not the
    // order of the assets.
    for (std::size_t i = 0; i < before.assets.size(); ++i) EXPECT_EQ(current().assets[i].review, before.assets[i].review);
}

TEST_F(FaceReviewOperations, HoldsAndAnAgentsOperationWhenAsked) {
    propose();
    FaceCullProposal agents = *state().proposal;
    // The source is longer than the label allows: of these 80 characters only the first 60 may
    // appear in the undo label.
    agents.source = std::string(80, 'g');
    for (auto& d : agents.decisions) d.review = ReviewState::hold;
    service->setFaceCullProposal(agents);
    // The decisions are now all holds and holds are not asked for, so nothing is left to commit.
    // The proposal stays, which lets the next call apply the same five shots with holds included.
    EXPECT_EQ(apply(false), false);
    EXPECT_EQ(state().status, "反映する提案がありません");
    EXPECT_EQ(host.commits, 0);
    const auto op = platform::Uuid::random();
    EXPECT_EQ(apply(true, false, op), true);
    EXPECT_EQ(host.history->undoHistory.back().label,
              "AI提案を承認（5ショット／" + std::string(60, 'g') + "） [ChatGPT:" + op.text() + "]");
    EXPECT_EQ(reviewOf(raw), ReviewState::hold);
}

TEST_F(FaceReviewOperations, ADecisionMadeSinceProposingMakesTheApplyStale) {
    propose();
    // Index 2 is A2.JPG, since the RAW and the JPEG of the first shot take 0 and 1. Deciding it
    // after the proposal was made is what turns the proposal stale.
    host.decide(project.assets[2].id, ReviewState::reject);
    EXPECT_EQ(apply(), false);
    EXPECT_EQ(state().status, "提案は未反映：" + std::string(FaceReviewFailure::staleProposal().message()));
    EXPECT_TRUE(state().proposal) << "an unsuccessful apply keeps the proposal";
    EXPECT_EQ(reviewOf(raw), ReviewState::unreviewed);
}

TEST_F(FaceReviewOperations, AnAgentsProposalTouchingADecidedShotIsProtected) {
    // The decision comes before the proposal here, so the proposal is not stale and the apply gets
    // as far as the check for shots already decided. In the other order the stale message would
    // come first.
    host.decide(project.assets[2].id, ReviewState::reject);
    propose();
    FaceCullProposal agents = *state().proposal;
    // An existing decision is copied and pointed at the decided shot, which leaves its other
    // members as the planner filled them. The shot id and the photo ids are changed together so
    // that they agree.
    FaceCullDecision extra = agents.decisions[0];
    extra.id = project.assets[2].shotID;
    extra.assetIDs = {project.assets[2].id};
    extra.review = ReviewState::keep;
    agents.decisions.push_back(extra);
    service->setFaceCullProposal(agents);
    EXPECT_EQ(apply(true, true), false);
    EXPECT_EQ(state().status, "提案は未反映：" + std::string(FaceReviewFailure::protectedDecision().message()));
}

TEST_F(FaceReviewOperations, ARefusedCommitKeepsDecisionsAndProposal) {
    propose();
    // The refusal comes from the host at the commit itself, after the proposal has been accepted.
    // The proposal must survive so that the user can try again.
    host.refuseCommit = true;
    EXPECT_EQ(apply(), false);
    EXPECT_EQ(state().status, "提案の反映失敗。判定は操作前を保持しています");
    EXPECT_TRUE(state().proposal);
}

TEST_F(FaceReviewOperations, ApplyingIsRefusedWithoutATextWhileTheApplicationIsNotReady) {
    propose();
    const std::string status = state().status;
    // Each flag is set alone and cleared before the next one, so a gate that was not checked
    // cannot hide behind another.
    for (bool* gate : {&host.singleton, &host.opening, &host.sample, &host.finishCheck, &host.fileOperation}) {
        *gate = true;
        // Holds and rejects are both asked for, so the refusal cannot come from having nothing to
        // apply. The status must stay as it was, unlike the other failed applies, which explain
        // themselves.
        EXPECT_EQ(apply(true, true), false);
        *gate = false;
    }
    EXPECT_EQ(state().status, status);
    EXPECT_EQ(host.commits, 0);
}

TEST_F(FaceReviewOperations, APolicyChangeIsSavedAndDropsTheProposalAndABadOneIsRefused) {
    propose();
    // A value the report does not allow is refused as a whole: the number stays at 1, the open
    // proposal is kept and the error goes to the host instead of the status.
    service->changeFaceReviewPolicy([](FaceReviewPolicy& p) { p.picksPerGroup = 6; });
    settle();
    EXPECT_EQ(host.errorMessage, FaceReviewFailure::invalidReport().message());
    EXPECT_EQ(state().report->policy.picksPerGroup, 1);
    EXPECT_TRUE(state().proposal);
    // Both changes are made before anything is settled, so the second arrives while the first is
    // still being saved. If it started from the saved policy instead, the 2 set here would be
    // lost.
    service->changeFaceReviewPolicy([](FaceReviewPolicy& p) { p.picksPerGroup = 2; });
    service->changeFaceReviewPolicy([&](FaceReviewPolicy& p) { p.allowClosedEyes[project.groups[1].id] = true; });
    settle();
    EXPECT_EQ(state().status, "解析条件を保存しました。提案を作り直してください");
    EXPECT_FALSE(state().proposal);
    EXPECT_EQ(state().report->policy.picksPerGroup, 2) << "a change made during a save builds on it";
    EXPECT_TRUE(state().report->policy.allowClosedEyes.at(project.groups[1].id));
    EXPECT_EQ(saved()->policy, state().report->policy);
}

TEST_F(FaceReviewOperations, OpeningTheReviewLoadsTheSavedReportOnce) {
    makeService();  // a restart: no report held
    service->openFaceReview();
    EXPECT_TRUE(state().showingFaceReview);
    settle();
    EXPECT_EQ(state().status, "保存済みの解析があります。提案時に写真の識別情報を再照合します");
    EXPECT_EQ(shown(), saved());
    // The count of change notices is taken after the first opening has settled. Opening again must
    // neither load the report a second time nor notify the host.
    const int changes = host.changes;
    service->openFaceReview();
    settle();
    EXPECT_EQ(host.changes, changes) << "a second call changes nothing";
}

TEST_F(FaceReviewOperations, OpeningWithAnUnusableOrNoSavedReportGivesAnEmptyOne) {
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the new service reads it.
    std::ofstream(storage->url(project.projectID), std::ios::trunc) << "{not json";
    makeService();
    service->openFaceReview();
    settle();
    ASSERT_TRUE(state().report);
    EXPECT_TRUE(state().report->assets.empty());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // What follows the colon is the cause of the failure and is left open.
    EXPECT_EQ(state().status.rfind("以前の解析を利用できません。再解析してください：", 0), 0u) << state().status;
    std::filesystem::remove(storage->url(project.projectID));
    makeService();
    service->openFaceReview();
    settle();
    EXPECT_EQ(state().status, "未解析。このコンピュータだけで解析できます");
    makeService();
    // While the host is still opening a project the review must not show, and no work may be
    // queued either, which the worker's count confirms without a settle.
    host.opening = true;
    service->openFaceReview();
    EXPECT_FALSE(state().showingFaceReview);
    EXPECT_EQ(worker.pending(), 0u);
}

// --- The AI hand-off ------------------------------------------------------------------------

TEST_F(FaceReviewOperations, TheExportedPackageDescribesEveryPhotoAndAnEmptyTemplate) {
    // Only the JPEG gets a decision. Protection works per shot, so the RAW has to be marked as
    // protected in the package as well.
    host.decide(jpeg, ReviewState::keep);
    TempFolder outside;
    service->exportFaceAgentPackage();
    ASSERT_EQ(dialogs.savePanels.size(), 1u);
    EXPECT_EQ(dialogs.savePanels[0].title, "AI用の顔解析・提案テンプレートを保存");
    // The proposed name carries the first eight characters of the project id, which is the part
    // before the first hyphen.
    EXPECT_EQ(dialogs.savePanels[0].proposedName, "Selvarin-FaceReview-" + project.projectID.text().substr(0, 8) + ".json");
    const auto file = outside.path() / dialogs.savePanels[0].proposedName;
    dialogs.answer(file);
    settle();
    EXPECT_EQ(host.errorMessage, "");
    EXPECT_EQ(state().status, "AI用JSONを保存しました（写真は含まず、ローカルの所在情報を含みます）");
    std::ifstream in(file);
    // The stream buffer iterators deliver white space too. Formatted reading would skip it, and
    // the check for line breaks below would fail.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(bytes.find("\n"), std::string::npos) << "pretty-printed";
    EXPECT_NE(bytes.find("\\/"), std::string::npos) << "slashes escaped";
    const auto package = decodeRecord<FaceAgentPackage>(bytes, platform::JsonCoding::platformDefault());
    EXPECT_EQ(package.format, "selvarin.face-review");
    EXPECT_EQ(package.projectRevision, current().revision);
    EXPECT_EQ(package.analysis, *state().report);
    ASSERT_EQ(package.assets.size(), current().assets.size());
    EXPECT_TRUE(package.assets[0].protectedDecision) << "the RAW of a shot whose JPEG is kept";
    EXPECT_TRUE(package.assets[1].protectedDecision);
    EXPECT_EQ(package.assets[1].currentReview, ReviewState::keep);
    EXPECT_FALSE(package.assets[2].protectedDecision);
    EXPECT_TRUE(package.proposalTemplate.decisions.empty());
    // The empty template already carries the revision and the report key, so decisions filled in
    // by an AI stay bound to the state they were made for.
    EXPECT_EQ(package.proposalTemplate.revision, package.projectRevision);
    EXPECT_EQ(package.proposalTemplate.reportKey, FaceCullPlanner::reportKey(*state().report));
}

TEST_F(FaceReviewOperations, TheExportRefusesTheProjectFolderAndDoesNothingWhileBusyOrCancelled) {
    service->exportFaceAgentPackage();
    // The target lies in a subfolder of the photo folder. The refusal has to cover everything
    // below the project folder, not just files directly in it.
    dialogs.answer(photos.path() / "sub" / "x.json");
    settle();
    EXPECT_EQ(host.errorMessage, LightroomLinkFailure::unsafeDestination().message());
    EXPECT_FALSE(std::filesystem::exists(photos.path() / "sub" / "x.json"));
    const std::string status = state().status;
    service->exportFaceAgentPackage();
    // No path stands for a cancelled panel, which is not an error and leaves the status alone.
    dialogs.answer(std::nullopt);
    settle();
    EXPECT_EQ(state().status, status);
    service->analyzeAllFaces();
    service->exportFaceAgentPackage();
    // The two panels are the refused one and the cancelled one; the third request came during an
    // analysis and must not have opened another.
    EXPECT_EQ(dialogs.savePanels.size(), 2u) << "no panel while an analysis runs";
}

// The file goes through the same steps a user takes: the proposal is written outside the project,
// chosen in the open panel and read by the service.
class FaceProposalImport : public FaceReviewOperations {
protected:
    // Writes the planner's proposal as an AI would send it back, padded with white space to `size` bytes.
    std::filesystem::path proposalFile(std::size_t size = 0, bool isoDate = false) {
        service->createFaceCullProposal();
        settle();
        // The proposal is copied before the service lets go of it. After that the service holds
        // none, so one found after an import came from the file.
        FaceCullProposal proposal = *state().proposal;
        service->setFaceCullProposal(std::nullopt);
        std::string bytes = encodeRecord(proposal, platform::JsonWriteOptions::platformDefault(),
                                         isoDate ? platform::JsonCoding::iso8601() : platform::JsonCoding::platformDefault());
        // White space after a JSON value has no meaning, so the padding sets the exact file size
        // and leaves the content valid. A size of 0 adds nothing.
        if (size > bytes.size()) bytes.append(size - bytes.size(), ' ');
        const auto file = outside.path() / "proposal.json";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }
    void import(const std::filesystem::path& file) {
        // The last error is cleared first, so a message found afterwards belongs to this import.
        host.errorMessage.clear();
        service->importFaceCullProposal();
        dialogs.answer(file);
        settle();
    }
    TempFolder outside;
};

// The limit is inclusive: 4 × 1024 × 1024 is 4'194'304 bytes, which is still read, while the next
// test uses one byte more and is refused. A proposal that is read only waits and commits nothing.
TEST_F(FaceProposalImport, AProposalOfExactly4MiBIsReadAndOnlyPending) {
    import(proposalFile(4'194'304));
    EXPECT_EQ(host.errorMessage, "");
    ASSERT_TRUE(state().proposal);
    EXPECT_EQ(state().status, "AIの提案を読み込みました。反映ボタンを押すまで採否は変わりません");
    EXPECT_EQ(dialogs.openPanels.at(0).title, "AIの選別提案JSONを読み込む");
    EXPECT_EQ(host.commits, 0);
    EXPECT_EQ(reviewOf(raw), ReviewState::unreviewed);
}

TEST_F(FaceProposalImport, AFailedImportDropsTheProposalHeldBefore) {
    import(proposalFile());
    ASSERT_TRUE(state().proposal);
    import(proposalFile(4'194'305));
    EXPECT_EQ(host.errorMessage, FaceReviewFailure::oversized().message());
    EXPECT_FALSE(state().proposal);
    import(proposalFile(0, true));
    EXPECT_FALSE(state().proposal) << "a date written as text does not decode";
    EXPECT_NE(host.errorMessage, "");
    // The file has to be written before the decision below. A proposal planned after it would
    // match the new state and would not be stale.
    const auto file = proposalFile();
    host.decide(raw, ReviewState::hold);
    import(file);
    EXPECT_EQ(host.errorMessage, FaceReviewFailure::staleProposal().message());
    EXPECT_FALSE(state().proposal);
}

}  // namespace
}  // namespace selvarin::testing
