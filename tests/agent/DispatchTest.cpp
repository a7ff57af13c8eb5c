// The routing of admitted requests with their checks, and the methods "job",
// "cancel" and "analysis".
#include "agent/AgentRig.h"
#include "model/FastUndoEntry.h"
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
using platform::Json;
using platform::Uuid;
using testing::AgentRig;
using testing::RecordingFamily;
using Case = SelvarinAgentFailure::Case;

// Counts the calls to cancel(), so a test can tell a cancel that reached the running task from one
// that was refused before it.
struct CountingTask final : AgentOperationTask {
    void cancel() override { ++cancels; }
    int cancels = 0;
};

class Dispatch : public ::testing::Test {
protected:
    // Separate from construction so that a test can fill rig.families first. It must run before
    // request(), refusal() or outcome(), which all use the receiver or the open project.
    void start() {
        rig.openProject();
        receiver = rig.startReceiver();
    }

    // Builds a request that matches the receiver's session and the open project's current
    // revision, and expires 60 seconds from the rig's clock. A test then alters the one field or
    // state it is about. The id is new on each call, so no receipt exists for it until the test
    // publishes one.
    SelvarinAgentRequest request(std::string method, SelvarinAgentArguments arguments = {}) const {
        SelvarinAgentRequest out;
        out.id = Uuid::random();
        out.session = receiver->session();
        out.projectID = rig.app->openProject->projectID;
        out.revision = rig.app->openProject->revision;
        out.method = std::move(method);
        out.createdAt = rig.wallSeconds();
        out.expiresAt = rig.wallSeconds() + 60;
        out.arguments = std::move(arguments);
        return out;
    }

    std::optional<Case> refusal(const SelvarinAgentRequest& r) {
        return testing::failureCaseOf<SelvarinAgentFailure>([&] { receiver->dispatch(r, *rig.app); });
    }
    // The refusal, or none when the request was answered.
    std::optional<Case> outcome(const SelvarinAgentRequest& r) {
        // Only SelvarinAgentFailure becomes a value. Another exception type leaves the function
        // and fails the test, so it cannot be mistaken for an answer or a refusal.
        try {
            receiver->dispatch(r, *rig.app);
            return std::nullopt;
        } catch (const SelvarinAgentFailure& failure) {
            return failure.which();
        }
    }

    // Declared before the receiver: members are destroyed in reverse order, so the fixture lets go
    // of its receiver while the rig still exists.
    AgentRig rig;
    std::shared_ptr<SelvarinAutomationService> receiver;
};

TEST_F(Dispatch, JobAnswersTheRunningRecordAndThenTheFinalOneWhileOthersAreBusy) {
    start();
    const SelvarinAgentRequest run = request("run");
    // "job" answers from the published record, so the record has to be there before anything asks
    // for it.
    receiver->publishJob(run, receiver->job(run, "running", Json::object()));
    receiver->beginOperation(run.id, std::make_shared<CountingTask>());

    SelvarinAgentArguments target;
    target.targetOperationID = run.id;
    // The polling request has its own id and names the run through targetOperationID. It is
    // answered although an operation is active; otherwise an agent could not follow its own run.
    const Json running = receiver->dispatch(request("job", target), *rig.app);
    EXPECT_EQ(running.at("phase"), "running");
    EXPECT_EQ(running.at("operationID"), run.id.text());
    EXPECT_EQ(running.at("method"), "run");

    // The final record carries an image that the "job" answer leaves out. The key is erased from
    // the local copy after publishing, so the comparison below covers everything else in the
    // record, its "updatedAt" included.
    Json completed = receiver->job(run, "completed", Json{{"saved", false}, {"comparisonJPEG", "AAAA"}});
    receiver->publishJob(run, completed);
    receiver->endOperation();
    completed.erase("comparisonJPEG");
    EXPECT_EQ(receiver->dispatch(request("job", target), *rig.app), completed);
}

TEST_F(Dispatch, JobRefusesWithoutATargetAndFailsForAnIdWithoutReceipt) {
    start();
    EXPECT_EQ(refusal(request("job")), Case::invalid);
    SelvarinAgentArguments unknown;
    unknown.targetOperationID = Uuid::random();
    // Only some exception is demanded here, unlike the missing target above, which must be refused
    // as invalid.
    EXPECT_THROW(receiver->dispatch(request("job", unknown), *rig.app), std::exception);

    // An operation of another project is not in this project's ledger.
    SelvarinAgentRequest elsewhere = request("apply");
    elsewhere.projectID = Uuid::random();
    // The receipt does exist, but it is filed under the other project's id. The "job" request
    // carries the open project's id, so the lookup must not find it.
    receiver->publishJob(elsewhere, receiver->job(elsewhere, "completed", Json::object()));
    SelvarinAgentArguments other;
    other.targetOperationID = elsewhere.id;
    EXPECT_THROW(receiver->dispatch(request("job", other), *rig.app), std::exception);
}

TEST_F(Dispatch, CancelNeedsTheRunningOperationAndCancelsOnlyWhatTheLinkStarted) {
    start();
    const auto task = std::make_shared<CountingTask>();
    const Uuid running = Uuid::random();
    SelvarinAgentArguments other;
    other.targetOperationID = Uuid::random();
    // No target is given and nothing runs. This is a conflict, whereas "job" without a target is
    // invalid.
    EXPECT_EQ(refusal(request("cancel")), Case::conflict);
    SelvarinAgentArguments none;
    none.targetOperationID = running;
    EXPECT_EQ(refusal(request("cancel", none)), Case::conflict);  // nothing runs

    receiver->beginOperation(running, task);
    // An operation is active now, but the target names a different one. The refusal must come
    // before the task is touched, hence the count of 0 below.
    EXPECT_EQ(refusal(request("cancel", other)), Case::conflict);
    EXPECT_EQ(task->cancels, 0);

    // The user's own analysis runs: only the link's task is cancelled.
    receiver->setOwnedFaceGeneration(Uuid::random());
    // The owned generation is a random id that differs from the application's, so the face
    // analysis under way does not belong to the link. The task is cancelled once and the
    // application's review is left running.
    const Json answer = receiver->dispatch(request("cancel", none), *rig.app);
    EXPECT_EQ(answer, (Json{{"phase", "cancelling"}, {"operationID", running.text()}}));
    EXPECT_EQ(task->cancels, 1);
    EXPECT_EQ(rig.app->faceReviewCancels, 0);
    EXPECT_EQ(receiver->activeID(), running);  // the operation clears it when it ends

    // With the owned generation equal to the application's, the analysis counts as the link's own
    // and is cancelled too. The second cancel is accepted because the operation stays active after
    // the first.
    receiver->setOwnedFaceGeneration(rig.app->faceGeneration);
    receiver->dispatch(request("cancel", none), *rig.app);
    EXPECT_EQ(rig.app->faceReviewCancels, 1);
}

// One page request against a report of 60 assets. A valid page holds the smaller of the limit and
// what is left after the offset: offset 50 with limit 50 leaves 10, and offset 90 leaves 0.
struct PageCase {
    std::string name;
    std::int64_t offset;
    std::int64_t limit;
    std::optional<std::size_t> assets;  // none: invalid
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const PageCase& value, std::ostream* out) { *out << value.name; }

class AnalysisPages : public Dispatch, public ::testing::WithParamInterface<PageCase> {};

TEST_P(AnalysisPages, PageThroughTheHeldAnalysis) {
    start();
    rig.app->report = std::make_unique<testing::FakeFaceReport>();
    // Each asset is JSON text whose id is its index, so the first id on a page must equal the
    // page's offset.
    for (int i = 0; i < 60; ++i) rig.app->report->assets_.push_back(Json{{"id", i}}.dump());
    SelvarinAgentArguments page;
    page.offset = GetParam().offset;
    page.limit = GetParam().limit;
    const SelvarinAgentRequest r = request("analysis", page);
    if (!GetParam().assets) {
        EXPECT_EQ(refusal(r), Case::invalid);
        return;
    }
    const Json answer = receiver->dispatch(r, *rig.app);
    // Exactly the seven keys checked below. A key added to the answer fails here until the test
    // names it.
    EXPECT_EQ(answer.size(), 7u);
    EXPECT_EQ(answer.at("total"), 60);
    // The offset comes back as it was asked for, even past the end: 90 stays 90 and is not cut to
    // 60.
    EXPECT_EQ(answer.at("offset"), GetParam().offset);
    EXPECT_EQ(answer.at("assets").size(), *GetParam().assets);
    // The pages at and past the end are empty and have no first asset to compare.
    if (*GetParam().assets > 0) EXPECT_EQ(answer.at("assets")[0].at("id"), GetParam().offset);
    EXPECT_EQ(answer.at("reportKey"), std::string(64, 'a'));
    EXPECT_EQ(answer.at("projectID"), r.projectID.text());
    EXPECT_EQ(answer.at("revision"), r.revision);
    EXPECT_TRUE(answer.at("policy").is_object());
}

// Limits from 1 to 50 are accepted, and 0 and 51 sit just outside on either side. An offset beyond
// the total gives an empty page, while a negative one is refused.
INSTANTIATE_TEST_SUITE_P(Cases, AnalysisPages,
                         ::testing::Values(PageCase{"FirstPageByDefault", 0, 20, 20},
                                           PageCase{"FiftyAtMost", 0, 50, 50},
                                           PageCase{"TheTail", 50, 50, 10},
                                           PageCase{"AtTheEnd", 60, 50, 0},
                                           PageCase{"PastTheEnd", 90, 1, 0},
                                           PageCase{"LimitZero", 0, 0, std::nullopt},
                                           PageCase{"LimitFiftyOne", 0, 51, std::nullopt},
                                           PageCase{"NegativeOffset", -1, 20, std::nullopt}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return info.param.name; });

TEST_F(Dispatch, AnalysisNeedsAHeldReportWhosePhotosAreUnchanged) {
    start();
    // No report is held yet, so even a well-formed request is refused as invalid.
    EXPECT_EQ(refusal(request("analysis")), Case::invalid);
    rig.app->report = std::make_unique<testing::FakeFaceReport>();
    rig.app->report->sourcesChanged = true;
    try {
        receiver->dispatch(request("analysis"), *rig.app);
        // Without this line, a dispatch that returned normally would let the test pass.
        ADD_FAILURE() << "a changed photo must refuse the page";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), testing::FakeFaceReport::kSourceChanged);
    }
    SelvarinAgentRequest stale = request("analysis");
    // The report still says that its photos changed, so a stale refusal here shows that the
    // revision is checked before the photos.
    stale.revision -= 1;
    EXPECT_EQ(refusal(stale), Case::stale);
}

// A family this build does not provide refuses its methods as invalid.
TEST_F(Dispatch, MethodsOfAMissingFamilyAreInvalid) {
    start();
    // No family was set before start(). A method that has a family elsewhere is then refused just
    // like a name that does not exist, and the method is streamed so that a failure shows which
    // one it was.
    for (const char* method : {"grouping_status", "visual_session_status", "lightroom_sync", "appearance",
                               "visual_result", "visual_queue", "visual_compare", "visual_detail", "visual_observe",
                               "visual_apply", "undo", "propose", "apply", "analyze", "run", "no_such_method"}) {
        EXPECT_EQ(refusal(request(method)), Case::invalid) << method;
    }
}

// Each family is reached only past the checks of its row, in their order.
struct RouteCase {
    std::string name;
    std::string method;
    // Runs after the receiver has started and the request is built, so it can change the
    // application, the ledger or the request itself just before dispatch.
    std::function<void(AgentRig&, SelvarinAutomationService&, SelvarinAgentRequest&)> arrange;
    std::optional<Case> refusal;  // none: answered
    // Not the opposite of a refusal: a request answered from its receipt has no refusal and still
    // never reaches the family. A row that leaves this member out gets false.
    bool reachesFamily;
};

void PrintTo(const RouteCase& value, std::ostream* out) { *out << value.name; }

class Routing : public Dispatch, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Routing, ChecksComeBeforeTheFamily) {
    auto family = std::make_shared<RecordingFamily>();
    // One recorder fills all eight slots, so the count below shows whether a family was reached,
    // but not which one.
    rig.families = AgentMethodFamilies{family, family, family, family, family, family, family, family};
    start();
    SelvarinAgentRequest r = request(GetParam().method);
    GetParam().arrange(rig, *receiver, r);
    EXPECT_EQ(outcome(r), GetParam().refusal);
    EXPECT_EQ(family->methods.size(), GetParam().reachesFamily ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Routing,
    ::testing::Values(
        RouteCase{"GroupingGoesWholeEvenWhenBusy", "grouping_compare",
                  [](AgentRig& rig, SelvarinAutomationService&, SelvarinAgentRequest& r) {
                      // Busy and at an older revision at once. The grouping family still gets the
                      // request, so neither check may stand in front of it.
                      rig.app->work.fileOperationRunning = true;
                      r.revision -= 1;
                  },
                  std::nullopt, true},
        RouteCase{"VisualSessionNeedsTheRevision", "visual_session_stage",
                  [](AgentRig&, SelvarinAutomationService&, SelvarinAgentRequest& r) { r.revision -= 1; },
                  Case::stale, false},
        RouteCase{"VisualSessionStatusIsNotReplayed", "visual_session_status",
                  [](AgentRig&, SelvarinAutomationService& receiver, SelvarinAgentRequest& r) {
                      // A completed receipt exists under this very id, yet the family must be
                      // asked again. Compare the sync row below, where the same receipt is the
                      // answer.
                      receiver.publishJob(r, receiver.job(r, "completed", Json::object()));
                  },
                  std::nullopt, true},
        RouteCase{"AppearanceWaitsForTheApplication", "appearance",
                  [](AgentRig& rig, SelvarinAutomationService&, SelvarinAgentRequest&) {
                      rig.app->work.explicitDecisionsStaged = true;
                  },
                  Case::busy, false},
        RouteCase{"LightroomSyncIsReplayedFromItsReceipt", "lightroom_sync",
                  [](AgentRig&, SelvarinAutomationService& receiver, SelvarinAgentRequest& r) {
                      // The receipt answers the repeated request, so the family does not carry out
                      // the sync a second time.
                      receiver.publishJob(r, receiver.job(r, "completed", Json::object()));
                  },
                  std::nullopt, false},
        RouteCase{"CullingIsReplayedBeforeItsReadiness", "apply",
                  [](AgentRig&, SelvarinAutomationService& receiver, SelvarinAgentRequest& r) {
                      // The revision is lowered before publishing, so the receipt and the request
                      // agree. If the revision were checked before the receipt, this would be
                      // refused as stale, and a retry could never learn the result of an operation
                      // that had itself moved the project on.
                      r.revision -= 1;  // made for a revision the project has left
                      receiver.publishJob(r, receiver.job(r, "completed", Json::object()));
                  },
                  std::nullopt, false},
        RouteCase{"VisualResultAnswersWhileBusy", "visual_result",
                  [](AgentRig& rig, SelvarinAutomationService&, SelvarinAgentRequest&) {
                      rig.app->work.faceReviewBusy = true;
                  },
                  std::nullopt, true},
        RouteCase{"VisualQueueWaitsForTheApplication", "visual_queue",
                  [](AgentRig& rig, SelvarinAutomationService&, SelvarinAgentRequest&) {
                      // The visual methods differ here: a result can be read while the application
                      // is busy, but the queue has to wait.
                      rig.app->work.outputPlanShown = true;
                  },
                  Case::busy, false},
        RouteCase{"ImagesNeedTheAgentsConsent", "visual_compare",
                  [](AgentRig&, SelvarinAutomationService&, SelvarinAgentRequest&) {}, Case::invalid, false},
        RouteCase{"ImagesWithConsent", "visual_compare",
                  [](AgentRig&, SelvarinAutomationService&, SelvarinAgentRequest& r) {
                      // The row above sends the same method without this flag and is refused, so
                      // consent has to be given in the request.
                      r.arguments.allowImageTransfer = true;
                  },
                  std::nullopt, true},
        RouteCase{"CropsNeedTheirOwnConsent", "visual_detail",
                  [](AgentRig&, SelvarinAutomationService&, SelvarinAgentRequest& r) {
                      // Consent to image transfer, enough for "visual_compare", is not enough for
                      // "visual_detail".
                      r.arguments.allowImageTransfer = true;
                  },
                  Case::invalid, false},
        RouteCase{"ObservationsWaitForTheApplication", "visual_observe",
                  [](AgentRig& rig, SelvarinAutomationService&, SelvarinAgentRequest&) {
                      rig.app->work.singletonReview = true;
                  },
                  Case::busy, false},
        RouteCase{"CullingWaitsForAnotherAgentOperation", "propose",
                  [](AgentRig&, SelvarinAutomationService& receiver, SelvarinAgentRequest&) {
                      // A null task will do, because only the existence of an active operation
                      // matters to this check.
                      receiver.beginOperation(Uuid::random(), nullptr);
                  },
                  Case::busy, false},
        RouteCase{"UndoNeedsTheRevision", "undo",
                  [](AgentRig&, SelvarinAutomationService&, SelvarinAgentRequest& r) { r.revision += 1; },
                  Case::stale}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

// A culling operation whose change is already committed (its receipt was
// lost) is answered from the undo history, before its readiness.
TEST_F(Dispatch, ACommittedCullingOperationIsRecoveredFromTheUndoHistory) {
    auto family = std::make_shared<RecordingFamily>();
    rig.families.faceCulling = family;
    start();
    SelvarinAgentRequest r = request("apply");
    // The label's suffix, built from the request's id, is what ties an undo step to the agent
    // operation that committed it.
    FastUndoEntry step = FastUndoEntry::recorded("AIで採否を保存" + FastUndoEntry::agentLabelSuffix(r.id), {}, {},
                                                 std::nullopt, std::nullopt, {}, {});
    // Two entries in the step's "after" list become the "changedAssets" of 2 below.
    step.after = {ReviewChange{Uuid::random(), ReviewState::keep}, ReviewChange{Uuid::random(), ReviewState::keep}};
    rig.app->v12->undoHistory.push_back(step);
    // The request is now stale and the application is busy, and either would refuse it. An answer
    // therefore proves that the history is consulted before both checks.
    rig.app->openProject->revision += 1;  // the request's revision is now an older one
    rig.app->work.faceReviewBusy = true;

    const Json answer = receiver->dispatch(r, *rig.app);
    EXPECT_TRUE(family->methods.empty());
    EXPECT_EQ(answer.at("phase"), "completed");
    EXPECT_EQ(answer.at("undoToken"), r.id.text());
    EXPECT_EQ(answer.at("changedAssets"), 2);
    // The project's present revision, not the older one the request was made for.
    EXPECT_EQ(answer.at("revision"), rig.app->openProject->revision);
    // This flag marks an open receipt that was resolved from the histories, as in the replay
    // tests. Here there was no receipt at all.
    EXPECT_FALSE(answer.contains("recoveredFromDurableHistory"));
    // Recovery also writes the lost receipt again, so the ledger holds the final record for later
    // requests.
    const Json receipt = platform::parseJson(testing::readFile(receiver->receiptPath(r.id, std::nullopt)));
    EXPECT_EQ(receipt.at("phase"), "completed");
}

}  // namespace
}  // namespace selvarin
