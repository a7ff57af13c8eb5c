// The receiver's life: creation with its lock and ledgers, start, the poll and
// its one job in flight, stop, and the readiness and idleness gates.
#include "agent/AgentRig.h"
#include "agent/AgentWireClient.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/FailureCase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::AgentRig;
using testing::AgentWireClient;
using testing::failureCaseOf;
using testing::modeOf;
using Case = SelvarinAgentFailure::Case;

class ReceiverLifecycle : public ::testing::Test {
protected:
    // Must stay above client: members are constructed in declaration order, and client's
    // initializer reads rig.chosen.path().
    AgentRig rig;
    AgentWireClient client{rig.chosen.path()};
};

TEST_F(ReceiverLifecycle, CreationPreparesTheFolderAndLedgersAndHoldsTheLock) {
    rig.openProject();
    const auto receiver = rig.makeReceiver();
    EXPECT_EQ(receiver->root(), rig.linkRoot());
    const fs::path support = rig.test.home().path() / "data";
    EXPECT_EQ(receiver->ledger(), support / "Selvarin/AgentReceipts/v1");
    EXPECT_EQ(receiver->controlLedger(), support / "Selvarin/AgentControlReceipts/v1");
    EXPECT_EQ(modeOf(receiver->ledger()), 0700u);
    EXPECT_TRUE(fs::is_directory(receiver->controlLedger()));
    EXPECT_FALSE(receiver->running());
    EXPECT_FALSE(fs::exists(rig.linkRoot() / "state.json"));  // not started yet
    // The first receiver is still alive and holds the folder's lock, so a second creation on the
    // same folder fails with locked instead of sharing it.
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { rig.makeReceiver(); }), Case::locked);
}

TEST_F(ReceiverLifecycle, AFailedCreationHoldsNoLock) {
    rig.openProject();
    // Refused: the folder lies in the open photo folder.
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { rig.makeReceiver(true, rig.photos.path() / "link"); }),
              Case::invalid);
    // Succeeds only because the refused attempt above left no lock behind; had it kept one, this
    // creation would throw as the next line does.
    auto first = rig.makeReceiver();
    EXPECT_THROW(rig.makeReceiver(), SelvarinAgentFailure);
    first.reset();  // destroyed without stop: the lock goes with it
    EXPECT_NO_THROW(rig.makeReceiver());
}

TEST_F(ReceiverLifecycle, StartPublishesOnceAndPollsOnTheTimer) {
    rig.openProject();
    const auto receiver = rig.makeReceiver();
    receiver->start();
    receiver->start();  // a second start adds no second timer
    EXPECT_TRUE(receiver->running());
    EXPECT_TRUE(receiver->responseActivity().holdsToken());
    const auto state = client.state();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->at("session"), receiver->session().text());
    EXPECT_EQ(modeOf(rig.linkRoot() / "state.json"), 0600u);
    // The one pending entry is the poll timer; if the second start had armed its own, this would
    // be 2.
    EXPECT_EQ(rig.loop.pendingCount(), 1u);

    rig.tick();
    EXPECT_EQ(receiver->transportMetrics().polls, 1);
    rig.tick();
    EXPECT_EQ(receiver->transportMetrics().polls, 2);
    EXPECT_EQ(client.state()->at("transportDiagnostics").at("polls"), 1);  // written before this poll's count
}

// A poll passes three stages that the rig lets the test hold apart: the timer fires on rig.loop,
// the listing job waits in rig.queue, and its result returns to the loop. transportInFlight is
// true while the job waits and false once the result is delivered; further polls asked for in
// between are dropped, not queued.
TEST_F(ReceiverLifecycle, OnePollInFlightAndTicksMeanwhileAreDropped) {
    rig.openProject();
    const auto receiver = rig.startReceiver();
    rig.loop.advance(SelvarinAutomationService::kPollInterval);
    EXPECT_TRUE(receiver->transportInFlight());
    EXPECT_EQ(rig.queue->pending(), 1u);
    // Three more timer periods and one direct schedulePoll ask for four further polls; the queue
    // still holds one job, and the count below ends at 1, not 5.
    rig.loop.advance(SelvarinAutomationService::kPollInterval * 3);
    receiver->schedulePoll();
    EXPECT_EQ(rig.queue->pending(), 1u);

    rig.queue->runAll();
    rig.loop.runUntilIdle();
    EXPECT_FALSE(receiver->transportInFlight());
    EXPECT_EQ(receiver->transportMetrics().polls, 1);
    rig.tick();
    EXPECT_EQ(receiver->transportMetrics().polls, 2);
}

TEST_F(ReceiverLifecycle, APollResultArrivingAfterStopIsDropped) {
    rig.openProject();
    const auto receiver = rig.startReceiver();
    rig.loop.advance(SelvarinAutomationService::kPollInterval);
    ASSERT_EQ(rig.queue->pending(), 1u);
    const std::string id = client.newID();
    // Gives the stale listing a request to carry. With an empty folder the test would pass even if
    // the late result were handled.
    client.send(client.envelope("analysis", nlohmann::json::object(), rig.wallSeconds()));
    rig.queue->runAll();  // the listing ran; its result waits on the main queue
    receiver->stop();
    const auto next = rig.startReceiver();  // a new receiver on the same folder
    rig.loop.runUntilIdle();
    // The listing itself ran, yet the count stays 0: a poll is counted when its result is accepted
    // on the main loop, not when the folder is read.
    EXPECT_EQ(receiver->transportMetrics().polls, 0);
    EXPECT_EQ(rig.queue->pending(), 0u);  // nothing was answered from the stale result
    EXPECT_TRUE(fs::is_empty(rig.linkRoot() / "responses"));
    (void)id;
}

TEST_F(ReceiverLifecycle, StopEndsEverythingOnceAndLeavesTheFinalStatus) {
    rig.openProject();
    const auto receiver = rig.startReceiver();
    receiver->stop();
    EXPECT_TRUE(receiver->stopped());
    EXPECT_FALSE(receiver->running());
    EXPECT_FALSE(receiver->responseActivity().holdsToken());
    rig.loop.advance(SelvarinAutomationService::kPollInterval * 4);
    EXPECT_EQ(rig.queue->pending(), 0u);  // the timer is gone
    const auto state = client.state();
    ASSERT_TRUE(state);
    // Exact size: the final status carries the five keys checked below and nothing else, so a key
    // added to it has to be added here too.
    EXPECT_EQ(state->size(), 5u);
    EXPECT_EQ(state->at("version"), 1);
    EXPECT_EQ(state->at("ready"), false);
    EXPECT_EQ(state->at("enabled"), false);
    EXPECT_EQ(state->at("session"), receiver->session().text());
    EXPECT_TRUE(state->at("updatedAt").is_number());

    // The lock is free, and a second stop does not write over the folder's next owner.
    const auto next = rig.startReceiver();
    receiver->stop();
    EXPECT_EQ(client.state()->at("session"), next->session().text());
    EXPECT_EQ(client.state()->at("enabled"), true);

    // Stopping is final. On a stopped receiver start does not bring it back, publishStatus leaves
    // the next owner's file alone, and readyStore throws disabled; the link is resumed by creating
    // a new receiver, as startReceiver did above.
    receiver->start();
    EXPECT_FALSE(receiver->running());
    receiver->publishStatus();
    EXPECT_EQ(client.state()->at("session"), next->session().text());
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { receiver->readyStore(nullptr); }), Case::disabled);
}

// The receiver is told the generation of what the agent started and, on stop, compares it with the
// application's current one. A face analysis is cancelled only when the two match; an opening is
// cancelled only while one is in progress. The first block breaks one condition for each kind, the
// second meets them all.
TEST_F(ReceiverLifecycle, StoppingCancelsOnlyWhatTheAgentStarted) {
    rig.openProject();
    {
        const auto receiver = rig.startReceiver();
        receiver->setOwnedFaceGeneration(platform::Uuid::random());  // an analysis the user started since
        receiver->setOwnedOpenGeneration(rig.app->scan);
        receiver->stop();
        EXPECT_EQ(rig.app->faceReviewCancels, 0);
        EXPECT_TRUE(rig.app->cancelledOpenings.empty());  // no opening in progress
    }
    {
        const auto receiver = rig.startReceiver();
        receiver->setOwnedFaceGeneration(rig.app->faceGeneration);
        receiver->setOwnedOpenGeneration(rig.app->scan);
        rig.app->opening = true;
        receiver->stop();
        EXPECT_EQ(rig.app->faceReviewCancels, 1);
        EXPECT_EQ(rig.app->cancelledOpenings, (std::vector<platform::Uuid>{rig.app->scan}));
    }
}

TEST_F(ReceiverLifecycle, StoppingCancelsTheRunningOperation) {
    struct Task final : AgentOperationTask {
        void cancel() override { ++cancels; }
        int cancels = 0;
    };
    rig.openProject();
    const auto receiver = rig.startReceiver();
    const auto task = std::make_shared<Task>();
    receiver->beginOperation(platform::Uuid::random(), task);
    receiver->stop();
    EXPECT_EQ(task->cancels, 1);
}

TEST_F(ReceiverLifecycle, AStartThatCannotPublishEndsTheActivityAndDoesNotPoll) {
    rig.openProject();
    const auto receiver = rig.makeReceiver();
    // A folder sitting where state.json belongs makes the first publish fail with invalid, which
    // breaks start after creation has succeeded.
    fs::create_directory(rig.linkRoot() / "state.json");
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { receiver->start(); }), Case::invalid);
    EXPECT_FALSE(receiver->running());
    // start has to undo its half-done work when publishing fails: a token kept here would hold the
    // activity open for a receiver that is not running.
    EXPECT_FALSE(receiver->responseActivity().holdsToken());
    EXPECT_FALSE(rig.loop.nextDueTime());
}

TEST_F(ReceiverLifecycle, AFailedPollStopsTheLinkAndSaysWhy) {
    rig.openProject();
    const auto receiver = rig.startReceiver();
    const fs::path real = rig.chosen / "real-requests";
    // The folder is swapped for a link to its own contents, so every request stays reachable. What
    // fails the poll is the link itself.
    fs::rename(rig.linkRoot() / "requests", real);
    fs::create_directory_symlink(real, rig.linkRoot() / "requests");
    rig.tick();
    EXPECT_TRUE(receiver->stopped());
    EXPECT_EQ(rig.app->status, std::string("連携停止：") + SelvarinAgentFailure::invalid().message());
    EXPECT_EQ(client.state()->at("enabled"), false);
    rig.tick();
    EXPECT_EQ(rig.queue->pending(), 0u);
}

TEST_F(ReceiverLifecycle, TheLinkFolderGoingAwayStopsTheLink) {
    rig.openProject();
    const auto receiver = rig.startReceiver();
    // The place for the final status is now gone as well; the receiver still has to end up stopped
    // and say so through the application's status.
    fs::remove_all(rig.chosen.path() / "Selvarin-ChatGPT");
    rig.tick();
    EXPECT_TRUE(receiver->stopped());
    EXPECT_TRUE(rig.app->status.starts_with("連携停止："));
}

TEST_F(ReceiverLifecycle, ARequestAnsweredBetweenTheListingAndTheHandOverIsSkipped) {
    auto family = std::make_shared<testing::RecordingFamily>();
    rig.families.appearance = family;
    rig.openProject();
    const auto receiver = rig.startReceiver();
    const auto request = client.envelope("appearance", {{"appearanceMode", "dark"}}, rig.wallSeconds());
    client.send(request);
    rig.loop.advance(SelvarinAutomationService::kPollInterval);
    rig.queue->runAll();
    // Written after the listing picked up the request and before pump delivers the result. The
    // listing cannot know of this answer, so a second look at the responses folder during the
    // hand-over has to find it.
    testing::writeFile(rig.linkRoot() / "responses" / (request.at("id").get<std::string>() + ".json"), "{}");
    rig.pump();
    EXPECT_TRUE(family->methods.empty());
}

// The gates: every condition on its own, with the case it throws.
struct GateCase {
    // More than a label: the test body compares it to choose the steps that need the receiver or
    // the request, so renaming such a case drops its step.
    std::string name;
    std::function<void(AgentRig&)> arrange;
    std::optional<Case> ready;  // of readyStore with the request
    std::optional<Case> idle;   // of idle without inspection allowed
};

void PrintTo(const GateCase& value, std::ostream* out) { *out << value.name; }

class ReceiverGates : public ::testing::TestWithParam<GateCase> {};

TEST_P(ReceiverGates, RefuseWithTheirCase) {
    AgentRig rig;
    rig.openProject();
    const auto receiver = rig.startReceiver();
    SelvarinAgentRequest request;
    request.session = receiver->session();
    // Filled in before arrange runs, because a case may close the project these lines read. The
    // request starts out matching in session, project and revision, so each case spoils a single
    // condition.
    request.projectID = rig.app->openProject->projectID;
    request.revision = rig.app->openProject->revision;
    GetParam().arrange(rig);
    if (GetParam().name == "AnotherSession") request.session = platform::Uuid::random();
    if (GetParam().name == "AnOlderRevision") request.revision -= 1;
    if (GetParam().name == "AnotherProjectAsked") request.projectID = platform::Uuid::random();
    if (GetParam().name == "StoppedReceiver") receiver->stop();
    if (GetParam().name == "AgentOperationRunning") receiver->beginOperation(platform::Uuid::random(), nullptr);

    std::optional<Case> ready;
    try {
        receiver->readyStore(&request);
    } catch (const SelvarinAgentFailure& failure) {
        ready = failure.which();
    }
    // Both gates are tried in every case, which also pins their independence: a running face
    // analysis passes readyStore and fails idle with busy, while a stopped receiver fails
    // readyStore with disabled and passes idle.
    EXPECT_EQ(ready, GetParam().ready);
    std::optional<Case> idle;
    try {
        receiver->idle(*rig.app, false);
    } catch (const SelvarinAgentFailure& failure) {
        idle = failure.which();
    }
    EXPECT_EQ(idle, GetParam().idle);
}

// The first row changes nothing and passes both gates, which shows that the refusals come from the
// change and not from the setup. Names become part of the test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverGates,
    ::testing::Values(
        GateCase{"Nothing", [](AgentRig&) {}, std::nullopt, std::nullopt},
        GateCase{"StoppedReceiver", [](AgentRig&) {}, Case::disabled, std::nullopt},
        GateCase{"NoProjectOpen", [](AgentRig& r) { r.closeProject(); }, Case::disabled, std::nullopt},
        GateCase{"NoActiveContext", [](AgentRig& r) { r.app->context.reset(); }, Case::disabled, std::nullopt},
        GateCase{"ContextNoLongerAccepting", [](AgentRig& r) { r.app->context->stopAccepting(); }, Case::disabled,
                 std::nullopt},
        GateCase{"OpeningAProject", [](AgentRig& r) { r.app->opening = true; }, Case::disabled, std::nullopt},
        GateCase{"StartupRestorePending", [](AgentRig& r) { r.app->restorePending = true; }, Case::disabled,
                 std::nullopt},
        GateCase{"BundledSampleOpen", [](AgentRig& r) { r.app->bundledSample = true; }, Case::disabled, std::nullopt},
        GateCase{"AnotherSession", [](AgentRig&) {}, Case::stale, std::nullopt},
        GateCase{"AnOlderRevision", [](AgentRig&) {}, Case::stale, std::nullopt},
        GateCase{"AnotherProjectAsked", [](AgentRig&) {}, Case::stale, std::nullopt},
        GateCase{"AgentOperationRunning", [](AgentRig&) {}, std::nullopt, Case::busy},
        GateCase{"FaceAnalysisRunning", [](AgentRig& r) { r.app->work.faceReviewBusy = true; }, std::nullopt,
                 Case::busy},
        GateCase{"UnconfirmedProposal", [](AgentRig& r) { r.app->work.faceCullProposalPending = true; },
                 std::nullopt, Case::busy},
        GateCase{"OneShotInspection", [](AgentRig& r) { r.app->work.singletonReview = true; }, std::nullopt,
                 Case::busy},
        GateCase{"FileOperation", [](AgentRig& r) { r.app->work.fileOperationRunning = true; }, std::nullopt,
                 Case::busy},
        GateCase{"OutputPreparation", [](AgentRig& r) { r.app->work.outputPreparationRunning = true; },
                 std::nullopt, Case::busy},
        GateCase{"OutputPlanShown", [](AgentRig& r) { r.app->work.outputPlanShown = true; }, std::nullopt,
                 Case::busy},
        GateCase{"FinishCheckShown", [](AgentRig& r) { r.app->work.finishCheckShown = true; }, std::nullopt,
                 Case::busy},
        GateCase{"LiveExposureChange", [](AgentRig& r) { r.app->work.liveExposureChanging = true; }, std::nullopt,
                 Case::busy},
        GateCase{"DraftUndoSteps", [](AgentRig& r) { r.app->work.draftUndoPending = true; }, std::nullopt,
                 Case::busy},
        GateCase{"StagedDecisions", [](AgentRig& r) { r.app->work.explicitDecisionsStaged = true; }, std::nullopt,
                 Case::busy}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

// Allowing inspection lifts one condition and not the gate: singletonReview alone passes, but with
// faceReviewBusy added the same call throws.
TEST(ReceiverGatesMore, TheOneShotInspectionPassesWhenInspectionIsAllowed) {
    AgentRig rig;
    rig.openProject();
    const auto receiver = rig.startReceiver();
    rig.app->work.singletonReview = true;
    EXPECT_NO_THROW(receiver->idle(*rig.app, true));
    rig.app->work.faceReviewBusy = true;
    EXPECT_THROW(receiver->idle(*rig.app, true), SelvarinAgentFailure);
}

TEST(ReceiverGatesMore, TheStoreGoneOrAnotherProjectPinnedIsDisabled) {
    AgentRig rig;
    rig.openProject();
    // Made with false, it keeps the project open at its creation: after openProject switches
    // projects, its pinned id is still first and readyStore refuses, even with no request to
    // compare.
    const auto pinned = rig.makeReceiver(false);
    EXPECT_NO_THROW(pinned->readyStore(nullptr));
    const platform::Uuid first = rig.app->openProject->projectID;
    rig.openProject();  // another project
    EXPECT_EQ(pinned->pinnedProjectID(), first);
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { pinned->readyStore(nullptr); }), Case::disabled);
    // Frees the lock; without it the next makeReceiver would throw.
    pinned->stop();

    const auto following = rig.makeReceiver(true);
    EXPECT_EQ(following->pinnedProjectID(), rig.app->openProject->projectID);
    // The receiver outlives the application here and must answer with disabled instead of reaching
    // for an object that is gone.
    rig.app.reset();
    EXPECT_EQ(failureCaseOf<SelvarinAgentFailure>([&] { following->readyStore(nullptr); }), Case::disabled);
}

}  // namespace
}  // namespace selvarin
