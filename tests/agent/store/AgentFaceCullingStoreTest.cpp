// The agent's face-based culling over the real store and the shared
// portraits: the store's face review analyses the photos and saves its
// report, the agent asks for a proposal from it, saves it through the link
// as one undoable step named by its request, and takes it back through the
// link; and an "apply" whose proposal is missing or malformed is refused
// before any receipt says it runs.
#include "agent/AgentFaceCullingMethods.h"
#include "agent/AgentUndoMethod.h"
#include "agent/store/AgentLink.h"
#include "agent/store/AgentLinkDriver.h"
#include "faces/FaceCullPlanner.h"
#include "faces/FaceEngineRig.h"
#include "faces/FacePhotos.h"
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewStoreRig.h"
#include "model/FastUndoEntry.h"
#include "storage/LocationsFixtures.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using json = nlohmann::json;

// Group 1: the portrait and its mirror image a little smaller; group 2: the body without the head.
class AgentFaceCullingStoreTest : public testing::QtTest,
                                  public testing::FaceReviewStoreRig,
                                  public testing::AgentLinkDriver {
protected:
    // The link driver and the store rig share one main loop, so running it moves both the store's
    // work and the link's.
    platform::ManualMainLoop& linkLoop() override { return base.loop; }
    void SetUp() override {
        QtTest::SetUp();
        testing::faceEngine();
        // One ID per group: the two portraits share the first, so they compete for a pick, while
        // the body stands alone in the second.
        const auto portraits = platform::Uuid::random(), body = platform::Uuid::random();
        testing::writePhoto(root / "P1.jpg", imaging::resizeImage(testing::astronaut(), 800, 800));
        testing::writePhoto(root / "P2.jpg", imaging::resizeImage(testing::mirrored(testing::astronaut()), 700, 700));
        testing::writePhoto(root / "B1.jpg", imaging::cropImage(testing::astronaut(), 0, 300, 512, 212));
        addPhoto("P1.jpg", portraits);
        addPhoto("P2.jpg", portraits);
        addPhoto("B1.jpg", body);
        base.persistence.access->addRoot(root);

        // The hook has to be set before start(), so that the agent link is part of the environment
        // the store starts with.
        extend = [this](AppStore::Environment& environment) {
            environment.hooks.agent = nullptr;  // the slice answers for the agent link
            AgentLinkSliceServices services;
            services.link = linkServices(base.accessServices.services());
            services.link.methods.undo = std::make_shared<AgentUndoMethod>();
            services.link.methods.faceCulling = std::make_shared<AgentFaceCullingMethods>();
            services.bookmarks = &bookmarks;
            services.faceReports = storage;  // the reports the face review saves
            // Background work is only queued here; it runs when a test drives the queue. That lets
            // the tests stop between two photos or act while an analysis is under way.
            services.runInBackground = [this](platform::Work work) { background.push_back(std::move(work)); };
            AgentLink::plugInto(environment, services);
        };
        start();
        store->agentLink()->useChosenFolder(chosen.path());
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
        // enabled link.
        ASSERT_TRUE(store->agentLink()->linkSwitch().agentEnabled()) << store->agentLink()->agentStatus();
        pump();
    }
    void TearDown() override {
        // The store goes first, since it holds pointers into this fixture such as `bookmarks`.
        // What the transport still has queued is then run before the base class tears down.
        store.reset();
        transport_->runAll();
        QtTest::TearDown();
    }

    AgentLink& agent() { return *store->agentLink(); }
    // The states come in the order of the project's assets, which lets a test compare the whole
    // project with one vector.
    std::vector<ReviewState> reviews() const {
        std::vector<ReviewState> out;
        for (const AssetRecord& a : open().assets) out.push_back(a.review);
        return out;
    }

    testing::FakeBookmarks bookmarks;
};

TEST_F(AgentFaceCullingStoreTest, AnalysedPortraitsProposedAppliedAsOneLabelledStepAndUndoneThroughTheLink) {
    // The analysis has to be finished and its report saved before the agent asks, because the
    // proposal is made from that report.
    review().analyzeAllFaces();
    settle();
    ASSERT_TRUE(saved()) << state().status;
    ASSERT_EQ(saved()->assets.size(), 3u);
    // Proposing must leave this revision alone, applying must raise it by one and undoing by one
    // more.
    const std::int64_t before = open().revision;

    const json proposed = call("propose", json::object());
    ASSERT_EQ(proposed.value("ok", false), true) << proposed.dump();
    const json& result = proposed.at("result");
    EXPECT_EQ(result.at("phase"), "proposed");
    EXPECT_EQ(result.at("saved"), false);
    const json& proposal = result.at("proposal");
    ASSERT_EQ(proposal.at("decisions").size(), 3u) << proposal.dump();
    // The comparison binds tighter than +=, so each keep decision adds one.
    std::size_t keeps = 0;
    for (const json& decision : proposal.at("decisions")) keeps += decision.at("review") == "keep";
    EXPECT_EQ(keeps, 1u) << "one pick in the portraits' group, the body held: " << proposal.dump();
    EXPECT_EQ(open().revision, before) << "proposing saves nothing";
    EXPECT_FALSE(state().proposal) << "the review's own pending proposal is not touched";

    // The request that was sent is handed back because its ID does three jobs: it names the job
    // file, marks the undo step and serves as the undo token.
    json request;
    const json applied = call("apply", {{"proposal", proposal}}, &request);
    ASSERT_EQ(applied.value("ok", false), true) << applied.dump();
    const std::string operation = request.at("id").get<std::string>();
    EXPECT_EQ(applied.at("result").at("phase"), "completed");
    // Of the three decisions only the keep is written. The two holds are left out, so one shot
    // changes and the other two stay unreviewed.
    EXPECT_EQ(applied.at("result").at("saved"), true);
    EXPECT_EQ(applied.at("result").at("changedShots"), 1) << "the holds are left out unless asked for";
    EXPECT_EQ(applied.at("result").at("keptShots"), 1);
    EXPECT_EQ(applied.at("result").at("undoToken"), operation);
    EXPECT_EQ(open().revision, before + 1);
    EXPECT_EQ(asset("B1.jpg").review, ReviewState::unreviewed);
    EXPECT_NE(asset("P1.jpg").review, asset("P2.jpg").review) << "one portrait kept, the other left undecided";
    EXPECT_EQ(agent().statusInputs().faceReviewStatus, FaceReviewText::applied(1));
    // This is a reference into the open project, so it is read before the undo changes the
    // history.
    const auto& history = store->core().open().v12Record->undoHistory;
    ASSERT_EQ(history.size(), 1u) << "one step for the whole proposal";
    EXPECT_TRUE(history.back().isAgentStep(*platform::Uuid::parse(operation))) << history.back().label;
    EXPECT_EQ(client.jobFile(operation)->at("phase"), "completed");

    const json undone = call("undo", {{"targetOperationID", operation}});
    ASSERT_EQ(undone.value("ok", false), true) << undone.dump();
    EXPECT_EQ(undone.at("result").at("phase"), "completed");
    EXPECT_EQ(reviews(), std::vector<ReviewState>(3, ReviewState::unreviewed));
    // Undoing is itself a change: the revision goes on to before + 2 instead of returning to its
    // old value, while the history is empty again.
    EXPECT_EQ(open().revision, before + 2);
    EXPECT_TRUE(store->core().open().v12Record->undoHistory.empty());
}

// The photo a proposal keeps (its one keep decision).
platform::Uuid keptPhoto(const json& proposal) {
    // The first asset of the first keep decision is returned. Finding none throws, so a test fails
    // with the proposal's text instead of comparing against an empty ID.
    for (const json& decision : proposal.at("decisions"))
        if (decision.at("review") == "keep") return *platform::Uuid::parse(decision.at("assetIDs").at(0).get<std::string>());
    throw std::runtime_error("nothing kept: " + proposal.dump());
}

TEST_F(AgentFaceCullingStoreTest, AProposalMadeBeforeTheUserConfirmedClosedEyesIsRefusedAndTheNextKeepsTheOther) {
    review().analyzeAllFaces();
    settle();
    const json first = call("propose", json::object());
    ASSERT_EQ(first.value("ok", false), true) << first.dump();
    // The proposal is copied out because it is sent again later, after the user's confirmation has
    // changed what it was based on.
    const json proposal = first.at("result").at("proposal");
    const platform::Uuid kept = keptPhoto(proposal);

    // The user looks at the photo the agent would keep and confirms its eyes closed.
    review().changeFaceReviewPolicy([&](FaceReviewPolicy& policy) {
        // The confirmation goes to the very photo the first proposal keeps, which is the one
        // change that must overturn it.
        policy.eyeConfirmations[kept][0] = HumanEyeConfirmation::closed;
    });
    settle();
    ASSERT_EQ(state().report->policy.eyeConfirmations.count(kept), 1u) << state().status;

    const json refused = call("apply", {{"proposal", proposal}});
    // The default here is true, so an answer without an "ok" field fails the check; the checks for
    // success use false for the same reason.
    EXPECT_EQ(refused.value("ok", true), false) << refused.dump();
    EXPECT_EQ(refused.value("error", ""), FaceReviewFailure::staleProposal().message());
    EXPECT_EQ(reviews(), std::vector<ReviewState>(3, ReviewState::unreviewed)) << "nothing of the older proposal saved";

    // A new proposal takes the confirmation into account. Its group has only two portraits, so if
    // the first is ruled out the pick falls to the other.
    const json next = call("propose", json::object());
    ASSERT_EQ(next.value("ok", false), true) << next.dump();
    EXPECT_NE(keptPhoto(next.at("result").at("proposal")), kept) << "the closed-eyed photo is not kept";
    const json applied = call("apply", {{"proposal", next.at("result").at("proposal")}});
    ASSERT_EQ(applied.value("ok", false), true) << applied.dump();
    // The photo ruled out is a hold and not a reject, so applying the new proposal leaves it
    // unreviewed.
    for (const AssetRecord& photo : open().assets)
        if (photo.id == kept) EXPECT_EQ(photo.review, ReviewState::unreviewed);
}

TEST_F(AgentFaceCullingStoreTest, TheLinkFollowsTheUsersOwnAnalysisAsItRunsAndReadsItsReport) {
    // The state the client reads is brought up to date by tick(), so each look at it below is
    // preceded by one.
    tick();
    EXPECT_EQ(client.state()->at("analysisStatus"), FaceReviewText::kNotAnalyzed);
    EXPECT_EQ(client.state()->at("analysisProgress"), 0);
    EXPECT_EQ(call("analysis", json::object()).value("error", ""), SelvarinAgentFailure::invalid().message())
        << "no analysis held yet";

    // The call starts the analysis without finishing it. Two steps take it through the preparation
    // and one photo, which is why the link then reports 1 of 3 and busy.
    review().analyzeAllFaces();
    step();  // the report to build on
    step();  // the first photo
    tick();
    EXPECT_EQ(client.state()->at("analysisProgress"), 1);
    EXPECT_EQ(client.state()->at("analysisStatus"), FaceReviewText::progress(1, 3));
    EXPECT_EQ(client.state()->at("busy"), true);

    settle();
    tick();
    EXPECT_EQ(client.state()->at("analysisProgress"), 3);
    EXPECT_EQ(client.state()->at("analysisStatus"), state().status);
    const json analysis = call("analysis", json::object());
    ASSERT_EQ(analysis.value("ok", false), true) << analysis.dump();
    // The agent started nothing itself: the three photos and the report key come from the report
    // the user's run produced.
    EXPECT_EQ(analysis.at("result").at("total"), 3) << "the user's run is the agent's analysis";
    EXPECT_EQ(analysis.at("result").at("reportKey"), FaceCullPlanner::reportKey(*state().report));
}

TEST_F(AgentFaceCullingStoreTest, AProposalWithNoAnalysisEverSavedKeepsNothingAndStoresNothing) {
    json request;
    const json proposed = call("propose", json::object(), &request);
    ASSERT_EQ(proposed.value("ok", false), true) << proposed.dump();
    // A missing analysis is not an error: the call succeeds, and its decisions hold the photos
    // instead of picking among them.
    for (const json& decision : proposed.at("result").at("proposal").at("decisions"))
        EXPECT_NE(decision.at("review"), "keep") << "no photo was analysed: " << decision.dump();
    EXPECT_FALSE(saved()) << "the empty report stays in memory";
    EXPECT_EQ(agent().statusInputs().faceReviewStatus, FaceReviewText::kNoAnalysisYet);
    // Unlike an apply, which leaves a job file under its request ID, a proposal answers directly
    // and leaves nothing to follow.
    EXPECT_FALSE(client.jobFile(request.at("id").get<std::string>())) << "a proposal publishes no job";
}

// The agent's own analysis: answered "running", finished once the face review's run has ended.
class AgentFaceAnalysisStoreTest : public AgentFaceCullingStoreTest {
protected:
    // The request's ID is handed out through `id`, as the job file is found by it later. A refusal
    // throws because a fatal assertion cannot be used in a function that returns a value.
    json started(const std::string& method, std::string& id) {
        json request;
        const json accepted = call(method, json::object(), &request);
        if (accepted.value("ok", false) != true) throw std::runtime_error(accepted.dump());
        id = request.at("id").get<std::string>();
        EXPECT_EQ(accepted.at("result").at("phase"), "running");
        EXPECT_TRUE(state().busy) << "the face review runs the analysis";
        return accepted;
    }
    json finished(const std::string& id) {
        // settle() lets the analysis run to its end and pump() lets the link deal with the
        // outcome. The job file must exist by then, since it is dereferenced unchecked.
        settle();
        pump();
        return *client.jobFile(id);
    }
};

TEST_F(AgentFaceAnalysisStoreTest, ARunAnalysesProposesAndSavesOneLabelledStepAndSaysSoFromItsRecord) {
    const std::int64_t before = open().revision;
    std::string id;
    // After this the run is accepted but not finished, so the next call meets an occupied slot.
    started("run", id);
    EXPECT_EQ(agent().agentStatus(), "ChatGPT：解析→選別→保存を実行中");
    const json busy = call("propose", json::object());
    EXPECT_EQ(busy.at("error"), SelvarinAgentFailure::busy().message()) << "one agent operation at a time";

    // The final record replaces the "running" answer under the same ID, and that ID is also the
    // undo token and the mark on the saved step.
    const json record = finished(id);
    EXPECT_EQ(record.at("phase"), "completed") << record.dump();
    EXPECT_EQ(record.at("saved"), true);
    EXPECT_EQ(record.at("keptShots"), 1);
    EXPECT_EQ(record.at("undoToken"), id);
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->assets.size(), 3u) << "the analysis is saved";
    // Saving the analysis report does not raise the project's revision; the single step up comes
    // from the decisions.
    EXPECT_EQ(open().revision, before + 1);
    const auto& history = store->core().open().v12Record->undoHistory;
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history.back().isAgentStep(*platform::Uuid::parse(id))) << history.back().label;
    EXPECT_EQ(agent().agentStatus(), "ChatGPT：採用1・不採用0ショットを保存しました。一覧で確認できます");

    // The call refused as busy above is made again, which shows that finishing the run releases
    // the slot.
    const json next = call("propose", json::object());
    EXPECT_EQ(next.value("ok", false), true) << "the slot is free again: " << next.dump();
}

TEST_F(AgentFaceAnalysisStoreTest, AnAnalysisSavesItsReportAndNoDecision) {
    // An analysis on its own must leave this revision unchanged, which is what separates it from a
    // run.
    const std::int64_t before = open().revision;
    std::string id;
    started("analyze", id);
    const json record = finished(id);
    EXPECT_EQ(record.at("phase"), "completed") << record.dump();
    // "saved" speaks of decisions and "analysisSaved" of the report, so here the first is false
    // and the second true.
    EXPECT_EQ(record.at("saved"), false);
    EXPECT_EQ(record.at("analysisSaved"), true);
    EXPECT_EQ(record.at("analyzedAssets"), 3);
    EXPECT_EQ(open().revision, before);
    EXPECT_EQ(agent().agentStatus(), "ChatGPT：解析記録を保存しました。採否は変更していません");
    ASSERT_TRUE(agent().faceReviewReport());
    EXPECT_EQ(agent().faceReviewReport()->assetCount(), 3u) << "proposals are keyed on the new report";
}

TEST_F(AgentFaceAnalysisStoreTest, ACancelledAnalysisEndsCancelledAndFreesTheSlot) {
    std::string id;
    started("analyze", id);
    // Cancelling is a request of its own that names the analysis by its ID. The answer says only
    // that it is stopping; the end is read from the analysis's own job file once everything has
    // settled.
    const json cancelling = call("cancel", {{"targetOperationID", id}});
    ASSERT_EQ(cancelling.value("ok", false), true) << cancelling.dump();
    EXPECT_EQ(cancelling.at("result").at("phase"), "cancelling");
    const json record = finished(id);
    EXPECT_EQ(record.at("phase"), "cancelled") << record.dump();
    EXPECT_EQ(agent().agentStatus(), "ChatGPTの処理を停止しました");
    EXPECT_FALSE(state().busy);
    // Besides the review no longer being busy, the slot must be free too, or this proposal would
    // be refused.
    EXPECT_EQ(call("propose", json::object()).value("ok", false), true);
}

TEST_F(AgentFaceAnalysisStoreTest, ADecisionMadeDuringARunEndsItStaleWithTheAnalysisKept) {
    std::string id;
    started("run", id);
    // The user's decision falls between the start of the run and its save, so the project is no
    // longer the one the run started from.
    store->decisions().setReview(ReviewState::reject, {asset("B1.jpg").id});
    // Read after the user's change, so equality at the end means that the run wrote nothing on top
    // of it.
    const std::int64_t edited = open().revision;
    const json record = finished(id);
    EXPECT_EQ(record.at("phase"), "failed") << record.dump();
    EXPECT_EQ(record.at("message"), SelvarinAgentFailure::stale().message());
    EXPECT_EQ(open().revision, edited) << "nothing of the run is saved over the user's change";
    EXPECT_EQ(agent().agentStatus(), std::string("ChatGPT処理未完了：") + SelvarinAgentFailure::stale().message());
}

// The arguments are sent as they stand, so a case can leave the proposal out or give it the wrong
// shape.
struct RefusedApply {
    const char* name;
    json arguments;
};
void PrintTo(const RefusedApply& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds only the parameter. The base fixture is already a GoogleTest fixture,
// and TestWithParam would bring in a second Test base.
class AgentFaceCullingRefusals : public AgentFaceCullingStoreTest,
                                 public ::testing::WithParamInterface<RefusedApply> {};

TEST_P(AgentFaceCullingRefusals, AnApplyWithoutAUsableProposalIsRefusedBeforeAnyReceipt) {
    // The revision, the undo history and the job file are checked together: a refusal must leave
    // no trace in the project or among the receipts.
    const std::int64_t before = open().revision;
    json request;
    const json refused = call("apply", GetParam().arguments, &request);
    EXPECT_EQ(refused.value("ok", true), false) << refused.dump();
    EXPECT_EQ(refused.at("error"), SelvarinAgentFailure::invalid().message());
    EXPECT_FALSE(client.jobFile(request.at("id").get<std::string>())) << "no running record for a refused apply";
    EXPECT_EQ(open().revision, before);
    EXPECT_TRUE(store->core().open().v12Record->undoHistory.empty());
}

// One case has no "proposal" at all; the other has an object whose "decisions" is the number 3
// where a list is expected. Both must end in the same invalid-request message.
INSTANTIATE_TEST_SUITE_P(Cases, AgentFaceCullingRefusals,
                         ::testing::Values(RefusedApply{"NoProposal", json::object()},
                                           RefusedApply{"NotAProposal", {{"proposal", {{"decisions", 3}}}}}),
                         [](const ::testing::TestParamInfo<RefusedApply>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
