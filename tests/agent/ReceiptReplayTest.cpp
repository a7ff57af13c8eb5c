// Job records, receipts, and replay of a request seen before.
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
using Case = SelvarinAgentFailure::Case;

// An undo step committed by the agent operation `operation` over `changes` photos.
FastUndoEntry agentStep(const Uuid& operation, std::size_t changes) {
    // The suffix in the label links the step to its operation, and the length of "after" is the
    // number of changed photos that recovery reports. With 0 changes the list stays empty, which
    // suits a step that only alters groups.
    FastUndoEntry entry = FastUndoEntry::recorded("AIで採否を保存" + FastUndoEntry::agentLabelSuffix(operation), {}, {},
                                                  std::nullopt, std::nullopt, {}, {});
    for (std::size_t i = 0; i < changes; ++i) entry.after.push_back(ReviewChange{Uuid::random(), ReviewState::keep});
    return entry;
}

class ReceiptReplay : public ::testing::Test {
protected:
    // The project is opened before the receiver starts, and each test begins with both ready.
    ReceiptReplay() {
        rig.openProject();
        receiver = rig.startReceiver();
    }

    // A request at the project's current revision with a new id, so nothing in the ledger or the
    // histories belongs to it until a test puts it there.
    SelvarinAgentRequest request(std::string method = "apply") const {
        SelvarinAgentRequest out;
        out.id = Uuid::random();
        out.session = receiver->session();
        out.projectID = rig.app->openProject->projectID;
        out.revision = rig.app->openProject->revision;
        out.method = std::move(method);
        out.createdAt = rig.wallSeconds();
        out.expiresAt = rig.wallSeconds() + 60;
        return out;
    }

    // The request as a later run sends it again: another session, new times.
    static SelvarinAgentRequest retried(SelvarinAgentRequest request) {
        // The request is taken by value, so the caller's original stays as it was published. Id,
        // project, revision, method and arguments are kept, since these make it the same
        // operation.
        request.session = Uuid::random();
        request.createdAt += 300;
        request.expiresAt += 300;
        return request;
    }

    // Reads the copy under the link root that the agent sees, as opposed to the receipt in the
    // ledger.
    Json jobFile(const Uuid& id) const {
        return platform::parseJson(testing::readFile(rig.linkRoot() / "jobs" / (id.text() + ".json")));
    }

    AgentRig rig;
    std::shared_ptr<SelvarinAutomationService> receiver;
};

TEST_F(ReceiptReplay, AJobRecordEndsWithItsOwnKeys) {
    const SelvarinAgentRequest r = request();
    // The payload tries to set "phase" and "operationID" itself. The record's own values must win,
    // while a key it does not use, such as "saved", passes through.
    const Json record = receiver->job(r, "running", Json{{"phase", "mine"}, {"operationID", "mine"}, {"saved", true}});
    EXPECT_EQ(record.at("phase"), "running");
    EXPECT_EQ(record.at("operationID"), r.id.text());
    EXPECT_EQ(record.at("method"), "apply");
    EXPECT_EQ(record.at("projectID"), r.projectID.text());
    EXPECT_EQ(record.at("baseRevision"), r.revision);
    EXPECT_EQ(record.at("updatedAt"), rig.wallSeconds());
    EXPECT_EQ(record.at("saved"), true);
}

TEST_F(ReceiptReplay, PublishingWritesTheReceiptWithItsRequestThenTheJobFile) {
    const SelvarinAgentRequest r = request();
    receiver->publishJob(r, receiver->job(r, "running", Json::object()));
    const fs::path receipt = receiver->receiptPath(r.id, std::nullopt);
    // Receipts are grouped by project, which keeps an operation of one project out of the lookups
    // of another.
    EXPECT_EQ(receipt, receiver->ledger() / r.projectID.text() / (r.id.text() + ".json"));
    // Readable and writable by the owner only, and the folder can be entered by the owner only.
    EXPECT_EQ(testing::modeOf(receipt), 0600u);
    EXPECT_EQ(testing::modeOf(receipt.parent_path()), 0700u);
    const Json stored = platform::parseJson(testing::readFile(receipt));
    // The request is stored as a JSON string inside the receipt and must decode to an equal
    // request, because replay later compares a repeated id against it.
    EXPECT_EQ(SelvarinAgentRequest::decode(stored.at("request").get<std::string>()), r);

    const Json shown = jobFile(r.id);
    // The job file is the receipt without the request; apart from that key, the two must be
    // identical.
    EXPECT_FALSE(shown.contains("request"));
    Json withoutRequest = stored;
    withoutRequest.erase("request");
    EXPECT_EQ(shown, withoutRequest);
    EXPECT_EQ(testing::modeOf(rig.linkRoot() / "jobs" / (r.id.text() + ".json")), 0600u);
}

TEST_F(ReceiptReplay, ANewOperationHasNothingToReplay) {
    // An empty result means that the request was not seen before and has to be carried out.
    EXPECT_FALSE(receiver->replay(request(), *rig.app));
}

TEST_F(ReceiptReplay, AFinalReceiptIsTheAnswerAsStored) {
    const SelvarinAgentRequest r = request();
    const Json completed = receiver->job(r, "completed", Json{{"saved", true}, {"changedAssets", 2}});
    receiver->publishJob(r, completed);
    // The clock moves 600 seconds, while the retry expires 60 + 300 = 360 seconds after the
    // original was made. Replay answers nonetheless, and a record built afresh would show a
    // different "updatedAt".
    rig.setWallSeconds(rig.wallSeconds() + 600);
    const auto answer = receiver->replay(retried(r), *rig.app);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, completed);  // the "updatedAt" it was stored with
}

// The stored request decides whether a repeated id is the same operation.
struct SameCase {
    std::string name;
    // Applied to the retry after the original was published, so the stored request stays
    // unchanged.
    std::function<void(SelvarinAgentRequest&)> change;
    bool conflict;
};

void PrintTo(const SameCase& value, std::ostream* out) { *out << value.name; }

class ReplayIdentity : public ReceiptReplay, public ::testing::WithParamInterface<SameCase> {};

TEST_P(ReplayIdentity, AnotherContentUnderTheSameIdIsAConflict) {
    SelvarinAgentRequest r = request();
    // Set to true so that the row which turns it back to false makes a real difference.
    r.arguments.includeHolds = true;
    receiver->publishJob(r, receiver->job(r, "completed", Json::object()));
    SelvarinAgentRequest again = retried(r);
    GetParam().change(again);
    if (GetParam().conflict) {
        EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { receiver->replay(again, *rig.app); }),
                  Case::conflict);
    } else {
        // The receipt is completed, so a request that counts as the same must be given an answer.
        EXPECT_TRUE(receiver->replay(again, *rig.app));
    }
}

// Session, times and version do not count towards identity, but method, arguments and revision do.
// A limit of 20 equals leaving it out, whereas an optional argument with no such default, like the
// appearance mode, makes a different request once it is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayIdentity,
    ::testing::Values(SameCase{"TheSameRequestRetried", [](SelvarinAgentRequest&) {}, false},
                      SameCase{"ADefaultSpelledOut", [](SelvarinAgentRequest& r) { r.arguments.limit = 20; }, false},
                      SameCase{"AnotherVersion", [](SelvarinAgentRequest& r) { r.version = 2; }, false},
                      SameCase{"AnArgumentChanged", [](SelvarinAgentRequest& r) { r.arguments.includeHolds = false; },
                               true},
                      SameCase{"AnOptionalArgumentAdded",
                               [](SelvarinAgentRequest& r) { r.arguments.appearanceMode = "dark"; }, true},
                      SameCase{"AnotherMethod", [](SelvarinAgentRequest& r) { r.method = "run"; }, true},
                      SameCase{"AnotherRevision", [](SelvarinAgentRequest& r) { r.revision += 1; }, true}),
    [](const ::testing::TestParamInfo<SameCase>& info) { return info.param.name; });

// A receipt left at "running" or "failed" is resolved from the histories.
struct RecoveryCase {
    std::string name;
    std::string method;
    std::string storedPhase;
    // Arranges the histories for the request `r` (and a target id).
    std::function<void(ProjectV12Record&, const SelvarinAgentRequest& r, const Uuid& target)> histories;
    std::function<void(const Json& answer, const SelvarinAgentRequest& r, const Uuid& target)> check;
    // Makes the request the receiver's active operation before the replay. Otherwise a "running"
    // receipt is one that nothing is working on any more.
    bool runningHere = false;
};

void PrintTo(const RecoveryCase& value, std::ostream* out) { *out << value.name; }

class ReplayRecovery : public ReceiptReplay, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(ReplayRecovery, ResolvesAnOpenReceipt) {
    const RecoveryCase& c = GetParam();
    SelvarinAgentRequest r = request(c.method);
    const Uuid target = Uuid::random();
    // Only an undo names another operation, and recovery looks for that target in the histories.
    if (c.method == "undo") r.arguments.targetOperationID = target;
    // A failed record carries a message, so the row without history can show that the message
    // survives the replay.
    const Json stored = receiver->job(r, c.storedPhase, c.storedPhase == "failed" ? Json{{"message", "失敗"}} : Json::object());
    receiver->publishJob(r, stored);
    c.histories(*rig.app->v12, r, target);
    // The id alone marks the operation as active, and nothing here cancels it, so no task is
    // needed.
    if (c.runningHere) receiver->beginOperation(r.id, nullptr);
    rig.setWallSeconds(rig.wallSeconds() + 30);

    const auto answer = receiver->replay(retried(r), *rig.app);
    ASSERT_TRUE(answer);
    c.check(*answer, r, target);
    EXPECT_EQ(jobFile(r.id), *answer);  // what the agent reads now
    Json receipt = platform::parseJson(testing::readFile(receiver->receiptPath(r.id, std::nullopt)));
    // The receipt keeps the request, which the answer leaves out. Without that key both must
    // match, so the ledger and the job file end up telling the same outcome.
    receipt.erase("request");
    EXPECT_EQ(receipt, *answer);
}

// Leaves both histories empty, so the stored phase alone decides the answer.
const auto kNoHistory = [](ProjectV12Record&, const SelvarinAgentRequest&, const Uuid&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayRecovery,
    ::testing::Values(
        RecoveryCase{"RunningWithItsStepInTheUndoHistory", "apply", "running",
                     [](ProjectV12Record& v, const SelvarinAgentRequest& r, const Uuid&) {
                         // A step of some other operation comes first, so taking the oldest step
                         // without matching its id would report 1 change instead of 3.
                         v.undoHistory.push_back(agentStep(Uuid::random(), 1));
                         v.undoHistory.push_back(agentStep(r.id, 3));
                         v.undoHistory.push_back(agentStep(r.id, 9));  // the first from the oldest counts
                     },
                     [](const Json& a, const SelvarinAgentRequest& r, const Uuid&) {
                         EXPECT_EQ(a.at("phase"), "completed");
                         EXPECT_EQ(a.at("undoToken"), r.id.text());
                         EXPECT_EQ(a.at("changedAssets"), 3);
                         EXPECT_EQ(a.at("recoveredFromDurableHistory"), true);
                         EXPECT_EQ(a.at("revision"), 7);
                         EXPECT_FALSE(a.contains("saved"));
                     }},
        RecoveryCase{"RunningWithoutAnyStep", "apply", "running", kNoHistory,
                     [](const Json& a, const SelvarinAgentRequest&, const Uuid&) {
                         EXPECT_EQ(a.at("phase"), "interrupted");
                         EXPECT_EQ(a.at("message"), SelvarinAgentFailure::interrupted().message());
                     }},
        RecoveryCase{"RunningInThisReceiverNow", "run", "running",
                     [](ProjectV12Record& v, const SelvarinAgentRequest& r, const Uuid&) {
                         // The step is already in the history, but the operation is still active.
                         // That takes precedence: work under way is reported as running and is not
                         // resolved from the histories.
                         v.undoHistory.push_back(agentStep(r.id, 1));
                     },
                     [](const Json& a, const SelvarinAgentRequest&, const Uuid&) {
                         EXPECT_EQ(a.at("phase"), "running");
                         EXPECT_FALSE(a.contains("recoveredFromDurableHistory"));
                     },
                     true},
        RecoveryCase{"CommittedAndUndone", "apply", "running",
                     [](ProjectV12Record& v, const SelvarinAgentRequest& r, const Uuid&) {
                         // The step lies in the redo history, so it was committed and then undone.
                         // There is nothing left to undo, hence no undo token.
                         v.redoHistory.push_back(agentStep(r.id, 2));
                     },
                     [](const Json& a, const SelvarinAgentRequest&, const Uuid&) {
                         EXPECT_EQ(a.at("phase"), "undone");
                         EXPECT_EQ(a.at("revision"), 7);
                         EXPECT_FALSE(a.contains("undoToken"));
                     }},
        RecoveryCase{"AnUndoWhoseTargetWasUndone", "undo", "running",
                     [](ProjectV12Record& v, const SelvarinAgentRequest&, const Uuid& target) {
                         // The step carries the target's id, not the undo's own. Finding the
                         // target in the redo history is the proof that the undo took effect.
                         v.redoHistory.push_back(agentStep(target, 2));
                     },
                     [](const Json& a, const SelvarinAgentRequest&, const Uuid& target) {
                         EXPECT_EQ(a.at("phase"), "completed");
                         EXPECT_EQ(a.at("undoneOperationID"), target.text());
                         EXPECT_EQ(a.at("saved"), true);
                         EXPECT_EQ(a.at("recoveredFromDurableHistory"), true);
                     }},
        RecoveryCase{"FailedWithNothingCommitted", "apply", "failed", kNoHistory,
                     [](const Json& a, const SelvarinAgentRequest&, const Uuid&) {
                         EXPECT_EQ(a.at("phase"), "failed");
                         EXPECT_EQ(a.at("message"), "失敗");
                     }},
        RecoveryCase{"AGroupingApplyWithItsGroups", "grouping_apply", "failed",
                     [](ProjectV12Record& v, const SelvarinAgentRequest& r, const Uuid&) {
                         // The receipt says "failed", but a committed step outweighs it. The step
                         // changes no photos, so the answer reports 4 groups before, 3 after and 0
                         // changed assets.
                         FastUndoEntry entry = agentStep(r.id, 0);
                         entry.beforeGroups = std::vector<GroupRecord>(4);
                         entry.afterGroups = std::vector<GroupRecord>(3);
                         v.undoHistory.push_back(entry);
                     },
                     [](const Json& a, const SelvarinAgentRequest&, const Uuid&) {
                         EXPECT_EQ(a.at("phase"), "completed");
                         EXPECT_EQ(a.at("saved"), true);
                         EXPECT_EQ(a.at("reviewsUnchanged"), true);
                         EXPECT_EQ(a.at("groupsBefore"), 4);
                         EXPECT_EQ(a.at("groupsAfter"), 3);
                         EXPECT_EQ(a.at("changedAssets"), 0);
                     }}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return info.param.name; });

TEST_F(ReceiptReplay, AReceiptWithoutAUsableRequestIsAConflictAndOneThatIsNotJsonFails) {
    const SelvarinAgentRequest r = request();
    const fs::path receipt = receiver->receiptPath(r.id, std::nullopt);
    // Nothing has been published in this test, so the project's folder has to be made before a
    // receipt can be written by hand.
    fs::create_directories(receipt.parent_path());
    // A final phase is not enough: without the stored request, replay cannot tell whether this is
    // the same operation, so it refuses instead of answering.
    testing::writeFile(receipt, R"({"phase":"completed"})");
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { receiver->replay(r, *rig.app); }), Case::conflict);
    // The request must be a string; a number counts as no request at all.
    testing::writeFile(receipt, R"({"phase":"completed","request":7})");
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { receiver->replay(r, *rig.app); }), Case::conflict);
    // Valid JSON, but not an object, which is refused as invalid and not as a conflict.
    testing::writeFile(receipt, "[1]");
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { receiver->replay(r, *rig.app); }), Case::invalid);
    // Text that does not parse surfaces as the parser's own error and is not turned into an agent
    // failure.
    testing::writeFile(receipt, "{");
    EXPECT_THROW(receiver->replay(r, *rig.app), platform::JsonDecodeError);
}

}  // namespace
}  // namespace selvarin
