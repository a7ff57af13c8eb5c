// The grouping repair commands from outside: an agent that knows only the
// mailbox asks for a plan, walks the overview pages, compares the flagged
// boundaries, stages its verdicts and applies them, while the poll runs as in
// the application and plans and sheets are made off the main thread.
#include "agent/AgentRig.h"
#include "agent/AgentUndoMethod.h"
#include "agent/AgentWireClient.h"
#include "agent/grouping/GroupingMethods.h"
#include "agent/grouping/GroupingRepairStorage.h"
#include "agent/grouping/GroupingShoot.h"
#include "agent/visual/SteppedRenderQueue.h"
#include "faces/FaceReviewFailure.h"
#include "imaging/ImageCache.h"
#include "model/FastUndoEntry.h"
#include "platform/JsonTree.h"
#include "platform/PosixFileSystem.h"
#include "storage/PersistenceFakes.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectAccessLease.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/QtTestApplication.h"
#include "support/TempFolder.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace selvarin {
namespace {

using json = nlohmann::json;
using testing::AgentRig;
using testing::AgentWireClient;
using testing::GroupingShoot;
using testing::SteppedRenderQueue;

// The expected texts are taken from the failures themselves, so a change of wording there needs no
// change here.
const std::string kInvalid = SelvarinAgentFailure::invalid().message();
const std::string kStale = SelvarinAgentFailure::stale().message();
const std::string kConflict = SelvarinAgentFailure::conflict().message();
const std::string kBusy = SelvarinAgentFailure::busy().message();

// The bytes of base64 `text`.
std::string decodeBase64(const std::string& text) {
    // Four characters of base64 give three bytes, padding included, so this is the full size
    // before the padding is cut off.
    std::string out((text.size() / 4) * 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0) throw std::runtime_error("not base64");
    // EVP_DecodeBlock counts padded places as zero bytes. "TWE=" returns 3 with one "=", which
    // leaves the 2 bytes "Ma"; without the cut the digest of the picture would not match. For
    // empty text npos + 1 wraps to 0, so nothing is cut.
    const std::size_t padding = text.size() - (text.find_last_not_of('=') + 1);
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

// A shoot of JPEG photos in two groups of 4 and 3 shots, one second apart,
// opened with its folder access and an agent on the link.
class GroupingMethods : public testing::QtTest {
protected:
    // The shoot and the open project come first, then the services of the commands, then the
    // commands themselves, and the receiver starts last, when it has something to serve. The
    // application gets a copy of the project: shoot->project keeps the state before any command,
    // which later checks compare against.
    void SetUp() override {
        QtTest::SetUp();
        shoot = std::make_unique<GroupingShoot>(std::vector<std::size_t>{4, 3}, true, 160, 120);
        open(shoot->project);
        access->addRoot(shoot->root());
        imaging::ImageCache::Services cacheServices;
        cacheServices.access = access;
        // What the cache delivers to the main thread waits on the rig's loop, which runs when a
        // test ticks or pumps it.
        cacheServices.mainQueue = &rig.loop;
        // A fixed 8 GiB, so that the cache is not sized by the memory of the machine running the
        // tests.
        cacheServices.physicalMemory = 8ULL << 30;
        VisualMethodServices services;
        // Plan files go through the fault injecting file system, which lets a test stop them
        // without stopping the link.
        services.storage = {&files, plans.path()};
        support = services.storage.support;
        services.images = std::make_shared<imaging::ImageCache>(std::move(cacheServices));
        // Render work stays queued until a test calls runAll(), which gives a test time to look at
        // a running job or to change the project and photos under it.
        services.renders = renders;
        services.mainQueue = &rig.loop;
        services.now = [this] { return rig.test.wallClock; };
        provideGroupingRepair(rig.families, services);
        rig.families.undo = std::make_shared<AgentUndoMethod>();
        receiver = rig.startReceiver();
    }
    void TearDown() override {
        // The receiver goes before the base fixture is taken down, the reverse of the order in
        // SetUp.
        receiver.reset();
        QtTest::TearDown();
    }

    // Makes `project` the application's open one, with a lease and an identity for the folder of
    // the current shoot. A test that replaces `shoot` has to call this again and add the new root
    // to `access`, or the application would still hold the old folder.
    void open(const ProjectRecord& project) {
        rig.app->openProject = project;
        rig.app->context = std::make_shared<ActiveProjectContext>(
            ProjectAccessLease::make(shoot->root(), false), std::nullopt, ActiveProjectContext::Role::external,
            project.projectID, ProjectAccessCoordinator::identity(shoot->root()), rig.test.services().access());
        rig.app->v12 = ProjectV12Record::bootstrap(project);
    }

    // Sends one request and polls until it is answered; its answer.
    json call(const std::string& method, const json& arguments, std::string* id = nullptr) {
        // The application polls once before the envelope is made, so a change a test has just made
        // to the open project has been through a poll by then. The envelope is stamped with the
        // rig's clock, not the machine's.
        rig.tick();
        const json request = client.envelope(method, arguments, rig.wallSeconds());
        if (id) *id = request.at("id").get<std::string>();
        // Kept for tests that send the same request again under its own ID. The next call()
        // overwrites it, so such a test copies it first.
        lastRequest = request;
        return answer(request);
    }
    // Sends `request` as it is and polls until it is answered; its answer.
    json answer(const json& request) {
        const std::string sent = request.at("id").get<std::string>();
        // A request sent a second time has the same ID and thus the same response file. Left in
        // place, the old answer would end the loop below at once and a replay would look answered
        // without having been served.
        std::filesystem::remove(client.root() / "responses" / (sent + ".json"));
        client.send(request);
        // Ten polls at most: a request that gets no answer ends in an exception here, not in a
        // hang.
        for (int i = 0; i < 10 && !client.response(sent); ++i) rig.tick();
        const std::optional<json> response = client.response(sent);
        if (!response) throw std::runtime_error(request.at("method").get<std::string>() + " was not answered");
        return *response;
    }
    std::string error(const std::string& method, const json& arguments) {
        const json answer = call(method, arguments);
        // An unexpected success comes back as text that matches no expected message, so the failed
        // comparison shows the answer itself.
        return answer.value("error", "answered ok: " + answer.dump().substr(0, 300));
    }

    // A request answered "running", then made on the render queue; its job file.
    json job(const std::string& method, const json& arguments, std::string& id) {
        // The steps follow a job's life: the answer "running" while the receiver holds this
        // request as its active one, then the work on the render queue, then the pump that brings
        // the result to the main loop and frees the receiver. The outcome is read from the job
        // file, since the response only told of the start. A request refused or answered at once
        // does not fit here: the first throws, the second fails the check of the phase.
        const json accepted = call(method, arguments, &id);
        if (accepted.value("ok", false) != true) throw std::runtime_error(accepted.dump());
        EXPECT_EQ(accepted.at("result").at("phase"), "running");
        EXPECT_EQ(receiver->activeID(), platform::Uuid::parse(id));
        renders->runAll();
        rig.pump();
        EXPECT_FALSE(receiver->activeID());
        return *client.jobFile(id);
    }

    // A new plan of the open project; its completed record.
    json makePlan() {
        // A plan has the ID of the request that made it, so job() fills planID directly. This
        // works where no plan can be reused, on a new project or after its revision moved: a
        // reused plan is answered "completed" at once, without a job.
        const json record = job("grouping_plan", json::object(), planID);
        EXPECT_EQ(record.at("phase"), "completed") << record.dump();
        return record;
    }
    json withPlan(json arguments) const {
        arguments["groupingPlanID"] = planID;
        return arguments;
    }

    json page(std::int64_t offset, std::int64_t limit, std::string& id) {
        // The transfer has to be allowed in the request itself; without it the command is refused
        // as invalid.
        return job("grouping_overview", withPlan({{"allowImageTransfer", true}, {"offset", offset}, {"limit", limit}}), id);
    }
    json ack(const std::string& id, const json& sheet, const json& inspect, const std::string& note = "全体を確認した") {
        // An acknowledgement is tied to one page by that page's request ID and by the digest of
        // the picture sent with it. Tests pass a wrong one of either to see it refused.
        return call("grouping_overview_ack",
                    withPlan({{"groupingOverview",
                               {{"evidenceID", id},
                                {"imageSHA256", sheet.at("imageSHA256")},
                                {"note", note},
                                {"inspectBoundaries", inspect}}}}));
    }
    // Every page of up to `limit` new shots sent and acknowledged, naming
    // `inspect` (and what the triage flagged) on the page that holds it.
    void overviewAll(const std::set<std::int64_t>& inspect, std::int64_t limit = 15) {
        // The fixture has 7 shots. The offset counts shots acknowledged so far, so a page has to
        // be acknowledged before the next one is asked for.
        std::int64_t offset = 0;
        while (offset < 7) {
            std::string id;
            const json sheet = page(offset, limit, id);
            ASSERT_EQ(sheet.at("phase"), "completed") << sheet.dump();
            json named = json::array();
            const auto numbers = sheet.at("overviewIndices").get<std::vector<std::int64_t>>();
            for (const std::int64_t boundary : inspect) {
                // A boundary belongs to the page that shows both of its shots. With pages of 4,
                // the first shows 1-4 and the second 4-7, so boundary 5 needs shots 4 and 5 and is
                // named on the second. Boundary 1 has no left shot and would be named nowhere.
                if (boundary - 1 >= numbers.front() && boundary <= numbers.back()) named.push_back(boundary);
            }
            const json acked = ack(id, sheet, named);
            ASSERT_EQ(acked.at("ok"), true) << acked.dump();
            overviewPages.push_back(id);
            // overviewCount leaves out the shot repeated from the page before. In pages of 4 the
            // second one shows four shots but counts 3, which brings the offset to 4 + 3 = 7 and
            // ends the loop; adding the number of shots shown would overshoot.
            offset += sheet.at("overviewCount").get<std::int64_t>();
        }
    }
    json compare(std::int64_t offset, std::int64_t limit, std::string& id) {
        // The offset runs over all planned pairs, judged or not, while the sheet shows those still
        // open from there. With two pairs planned and the first judged, offset 0 gives the second.
        return job("grouping_compare", withPlan({{"allowImageTransfer", true}, {"offset", offset}, {"limit", limit}}), id);
    }
    // A verdict on the pair whose right shot is number `boundary`, from the comparison `sheet`.
    json verdict(const json& sheet, const std::string& id, std::int64_t boundary, const std::string& relation) {
        for (const json& pair : sheet.at("pairs")) {
            const std::string right = pair.at("right");
            const auto shots = shoot->shots();
            // Pairs name their shots by ID, so the number is turned into one: boundary 3 is the
            // shot at index 2.
            if (shots.at(static_cast<std::size_t>(boundary - 1)).shotID.text() != right) continue;
            return {{"pairID", pair.at("id")},
                    {"relation", relation},
                    {"reason", "被写体と構図を比べた"},
                    {"evidenceID", id},
                    {"imageSHA256", sheet.at("imageSHA256")}};
        }
        throw std::runtime_error("boundary " + std::to_string(boundary) + " is not on the sheet");
    }
    // The shot number of the right shot of `pair`.
    std::int64_t boundaryOf(const json& pair) const {
        const auto shots = shoot->shots();
        // The reverse of the lookup in verdict(): the index of the right shot plus one.
        for (std::size_t i = 0; i < shots.size(); ++i) {
            if (shots[i].shotID.text() == pair.at("right").get<std::string>()) return static_cast<std::int64_t>(i + 1);
        }
        throw std::runtime_error("no such shot");
    }
    // A complete plan: the overview naming `verdicts`' boundaries, each
    // flagged pair compared and judged (as `verdicts` says, else uncertain).
    void review(const std::map<std::int64_t, std::string>& verdicts) {
        makePlan();
        std::set<std::int64_t> inspect;
        for (const auto& [boundary, relation] : verdicts) inspect.insert(boundary);
        overviewAll(inspect);
        // A comparison holds up to four pairs and seven shots have six boundaries, so two
        // comparisons are enough and the following round finds nothing left. Offset 0 serves each
        // time because judged pairs are passed over. The remaining round is a bound, so that a
        // plan that makes no progress fails instead of looping.
        for (int round = 0; round < 4; ++round) {
            const json status = call("grouping_status", withPlan(json::object()));
            if (status.at("result").at("remainingPairs") == 0) return;
            std::string id;
            const json sheet = compare(0, 4, id);
            ASSERT_EQ(sheet.at("phase"), "completed") << sheet.dump();
            json decisions = json::array();
            for (const json& pair : sheet.at("pairs")) {
                const std::int64_t boundary = boundaryOf(pair);
                const auto named = verdicts.find(boundary);
                // A pair nobody asked about is judged "uncertain", which completes the plan
                // without moving a shot.
                decisions.push_back(verdict(sheet, id, boundary, named == verdicts.end() ? "uncertain" : named->second));
            }
            const json staged = call("grouping_stage", withPlan({{"groupingDecisions", decisions}}));
            ASSERT_EQ(staged.at("ok"), true) << staged.dump();
        }
        FAIL() << "pairs left after four comparisons";
    }

    std::filesystem::path planFile() const {
        // One plan file per project, named by the project's ID: a new plan takes the place of the
        // earlier one.
        return support / GroupingRepairStorage::kFolder / (shoot->project.projectID.text() + ".json");
    }
    std::filesystem::path triageReceipt(const std::string& page) const {
        // Receipts lie in a folder per plan, each named by the request that asked for the page.
        return support / GroupingRepairStorage::kFolder / shoot->project.projectID.text() / planID / "triage" /
               (page + ".json");
    }

    // Held by pointer because a test may put a fresh shoot in its place.
    std::unique_ptr<GroupingShoot> shoot;
    // The link folder and the plans' folder in memory: the kill sweeps repeat
    // an acknowledgement once for every file call it makes.
    AgentRig rig{AgentRig::fastTemporaryParent()};
    testing::TempFolder plans{testing::TempMedium::memory};
    // Reads and writes the folder of `rig`, so it has to be declared after it.
    AgentWireClient client{rig.chosen.path()};
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    // The plan files' disk, which a test may stop as a killed process does.
    testing::FaultInjectingFileSystem files{rig.test.services().files()};
    // Shared with the services of the commands; the tests step the same queue the commands fill.
    std::shared_ptr<SteppedRenderQueue> renders = std::make_shared<SteppedRenderQueue>();
    std::shared_ptr<SelvarinAutomationService> receiver;
    std::filesystem::path support;
    std::string planID;
    json lastRequest;
    std::vector<std::string> overviewPages;  // the acknowledged pages' requests
};

// Follows one plan through its three states: running, when nothing is on disk and further requests
// are busy; completed, when file and memory both hold it; and reused, first from memory and then
// from the file alone. The plan's "saved" stays false throughout because it speaks of the project,
// while planSaved speaks of the plan file.
TEST_F(GroupingMethods, APlanIsMadeInTheBackgroundSavedAndThenReused) {
    std::string id;
    const json accepted = call("grouping_plan", json::object(), &id);
    ASSERT_EQ(accepted.at("ok"), true) << accepted.dump();
    EXPECT_EQ(accepted.at("result").at("phase"), "running");
    EXPECT_EQ(accepted.at("result").at("saved"), false);
    EXPECT_EQ(error("grouping_plan", json::object()), kBusy) << "one job at a time";
    EXPECT_EQ(error("grouping_status", {{"groupingPlanID", id}}), kBusy);
    // The request was accepted, but the file appears when the job has finished, so a job that
    // fails leaves no plan behind.
    EXPECT_FALSE(std::filesystem::exists(planFile()));

    renders->runAll();
    rig.pump();
    const json record = *client.jobFile(id);
    ASSERT_EQ(record.at("phase"), "completed") << record.dump();
    EXPECT_EQ(record.at("planID"), id);
    EXPECT_EQ(record.at("totalShots"), 7);
    // Seven shots in a row have 7 - 1 = 6 neighbouring pairs, the one between the two groups
    // included.
    EXPECT_EQ(record.at("totalAdjacentPairs"), 6);
    EXPECT_EQ(record.at("overviewComplete"), false);
    EXPECT_EQ(record.at("phase"), "completed");
    EXPECT_EQ(record.at("planSaved"), true);
    EXPECT_EQ(record.at("imagesTransferred"), false);
    EXPECT_EQ(record.at("saved"), false);
    EXPECT_TRUE(std::filesystem::exists(planFile()));
    ASSERT_TRUE(rig.app->groupingPlan);
    EXPECT_EQ(rig.app->groupingPlan->id.text(), id);
    EXPECT_EQ(rig.app->status, "類似グループ：全7枚を小分けで一次確認します。画像送信・採否変更はまだありません");

    std::string again;
    const json reused = call("grouping_plan", json::object(), &again);
    ASSERT_EQ(reused.at("ok"), true) << reused.dump();
    EXPECT_EQ(reused.at("result").at("phase"), "completed") << "no job for a plan of this revision";
    EXPECT_EQ(reused.at("result").at("reusedPlan"), true);
    EXPECT_EQ(reused.at("result").at("planID"), id);
    EXPECT_FALSE(receiver->activeID());

    // From the file alone, after the application forgot it.
    rig.app->groupingPlan.reset();
    EXPECT_EQ(call("grouping_plan", json::object()).at("result").at("planID"), id);
}

TEST_F(GroupingMethods, APlanForAnEarlierRevisionIsReplacedAndItsIDGoesStale) {
    makePlan();
    const std::string first = planID;
    // With the revision moved, the saved plan no longer fits and the second makePlan() starts a
    // real job. The old ID is then refused as stale, while the new one is served.
    rig.app->openProject->revision += 1;
    makePlan();
    EXPECT_NE(planID, first);
    EXPECT_EQ(error("grouping_status", {{"groupingPlanID", first}}), kStale);
    EXPECT_EQ(call("grouping_status", withPlan(json::object())).at("ok"), true);
}

TEST_F(GroupingMethods, AProjectChangedWhileThePlanIsMadeFailsTheJobAndSavesNothing) {
    std::string id;
    ASSERT_EQ(call("grouping_plan", json::object(), &id).at("ok"), true);
    // The review changes but the revision does not, so the job has to compare the project itself
    // when it finishes. It was accepted earlier, so the failure is told in its job file and not in
    // a response.
    rig.app->openProject->assets[0].review = ReviewState::keep;
    renders->runAll();
    rig.pump();
    const json record = *client.jobFile(id);
    EXPECT_EQ(record.at("phase"), "failed");
    EXPECT_EQ(record.at("message"), kStale);
    EXPECT_FALSE(std::filesystem::exists(planFile()));
    EXPECT_FALSE(rig.app->groupingPlan);
    EXPECT_FALSE(receiver->activeID());
}

TEST_F(GroupingMethods, AReplacedPhotoStopsTheReuseOfAPlan) {
    makePlan();
    // The open project and its revision stay as they were; the photo alone is different. The reuse
    // therefore has to look at the photo again, and the refusal comes as an answer, with no job
    // started.
    shoot->touch(shoot->project.assets[2]);
    const json answer = call("grouping_plan", json::object());
    EXPECT_EQ(answer.at("ok"), false);
    EXPECT_EQ(answer.at("error"), FaceReviewFailure::sourceChanged().what());
}

// Arguments and expected error are functions because the cases are listed before any plan exists:
// the plan's ID is known once the test has made one.
struct EntryCase {
    const char* name;
    const char* method;
    std::function<json(const std::string& planID)> arguments;
    std::function<std::string()> error;
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

// GroupingMethods is no parameterized fixture, so the parameter is mixed in through the interface
// class.
class GroupingEntryChecks : public GroupingMethods, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(GroupingEntryChecks, RefuseBeforeAnyWork) {
    makePlan();
    // The plan exists and is valid, so the refusal is due to the request. It has to come in the
    // answer itself: no job becomes active and nothing reaches the render queue.
    EXPECT_EQ(error(GetParam().method, GetParam().arguments(planID)), GetParam().error());
    EXPECT_FALSE(receiver->activeID());
    EXPECT_EQ(renders->queued(), 0u);
}

// The same as withPlan() for code outside the fixture, which has no planID to read.
json with(const std::string& plan, json arguments) {
    arguments["groupingPlanID"] = plan;
    return arguments;
}

// The limits are tried one step beyond their ends: 0 and 51 for a status, 16 for an overview page
// where 15 passes elsewhere, 5 for a comparison where 4 passes. The order of the checks shows too.
// Five pairs before the overview are refused for the number, while four get as far as being told
// that the overview comes first. Offset 3 is a conflict because no shot has been acknowledged yet,
// so the next page starts at 0.
INSTANTIATE_TEST_SUITE_P(
    Requests, GroupingEntryChecks,
    ::testing::Values(
        EntryCase{"AnOverviewWithoutImageTransfer", "grouping_overview",
                  [](const std::string& p) { return with(p, {{"offset", 0}, {"limit", 15}}); }, [] { return kInvalid; }},
        EntryCase{"AComparisonWithoutImageTransfer", "grouping_compare",
                  [](const std::string& p) { return with(p, {{"limit", 4}}); }, [] { return kInvalid; }},
        EntryCase{"ALimitOf0", "grouping_status", [](const std::string& p) { return with(p, {{"limit", 0}}); },
                  [] { return kInvalid; }},
        EntryCase{"ALimitOf51", "grouping_status", [](const std::string& p) { return with(p, {{"limit", 51}}); },
                  [] { return kInvalid; }},
        EntryCase{"ANegativeOffset", "grouping_status", [](const std::string& p) { return with(p, {{"offset", -1}}); },
                  [] { return kInvalid; }},
        EntryCase{"AnOverviewPageOf16", "grouping_overview",
                  [](const std::string& p) { return with(p, {{"allowImageTransfer", true}, {"limit", 16}}); },
                  [] { return kInvalid; }},
        EntryCase{"AnOverviewPageOutOfTurn", "grouping_overview",
                  [](const std::string& p) { return with(p, {{"allowImageTransfer", true}, {"offset", 3}, {"limit", 4}}); },
                  [] { return kConflict; }},
        EntryCase{"AnAcknowledgementWithoutItsObject", "grouping_overview_ack",
                  [](const std::string& p) { return with(p, json::object()); }, [] { return kInvalid; }},
        EntryCase{"AnAcknowledgementWithoutEvidence", "grouping_overview_ack",
                  [](const std::string& p) {
                      return with(p, {{"groupingOverview", {{"imageSHA256", std::string(64, 'a')}, {"note", "見た"}}}});
                  },
                  [] { return kInvalid; }},
        EntryCase{"AVerdictThatIsNoVerdict", "grouping_stage",
                  [](const std::string& p) { return with(p, {{"groupingDecisions", json::array({json{{"relation", 3}}})}}); },
                  [] { return kInvalid; }},
        EntryCase{"NoPlanNamed", "grouping_status", [](const std::string&) { return json::object(); },
                  [] { return kStale; }},
        EntryCase{"AnotherPlanNamed", "grouping_status",
                  [](const std::string&) { return json{{"groupingPlanID", "6F1C2E8A-3B4D-4E5F-8A9B-0C1D2E3F4A5B"}}; },
                  [] { return kStale; }},
        EntryCase{"AComparisonBeforeTheOverview", "grouping_compare",
                  [](const std::string& p) { return with(p, {{"allowImageTransfer", true}, {"limit", 4}}); },
                  [] { return std::string(GroupingMethodTexts::kOverviewFirst); }},
        EntryCase{"AComparisonOfFivePairs", "grouping_compare",
                  [](const std::string& p) { return with(p, {{"allowImageTransfer", true}, {"limit", 5}}); },
                  [] { return kInvalid; }},
        EntryCase{"NoVerdictToStage", "grouping_stage",
                  [](const std::string& p) { return with(p, {{"groupingDecisions", json::array()}}); },
                  [] { return kInvalid; }},
        EntryCase{"AnApplyBeforeTheOverview", "grouping_apply", [](const std::string& p) { return with(p, json::object()); },
                  [] { return std::string(GroupingRepairTexts::kUncomparedPairs); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupingMethods, TheStatusPagesThePairsAndOffersThePreviewWhenEveryPairIsJudged) {
    review({{3, "different_scene"}, {5, "same_scene"}});
    // Position 1 is the second of the two planned pairs, boundary 5, whose right shot has index 4.
    // The verdicts are paged along with the pairs, so one is listed although two are staged; the
    // totals still count the whole plan.
    const json status = call("grouping_status", withPlan({{"offset", 1}, {"limit", 1}}));
    ASSERT_EQ(status.at("ok"), true) << status.dump();
    const json& result = status.at("result");
    EXPECT_EQ(result.at("phase"), "ready");
    EXPECT_EQ(result.at("plannedPairs"), 2);
    EXPECT_EQ(result.at("checkedPairs"), 2);
    ASSERT_EQ(result.at("pairs").size(), 1u);
    EXPECT_EQ(result.at("pairs")[0].at("right"), shoot->shots()[4].shotID.text());
    EXPECT_EQ(result.at("decisions").size(), 1u);
    // No offset is given once no pair is open, whatever part of the list was asked for.
    EXPECT_TRUE(result.at("nextOffset").is_null());
    EXPECT_TRUE(result.at("nextPairs").empty());
    // Shots 1-2 | 3-7 after: shot 3 leaves the first group, which joins the second.
    const json& preview = result.at("changePreview");
    EXPECT_EQ(preview.at("beforeGroups"), 2);
    EXPECT_EQ(preview.at("afterGroups"), 2);
    EXPECT_EQ(preview.at("splitGroups"), 1);
    EXPECT_EQ(preview.at("mergedGroups"), 1);
    // Every shot counts: 1-4 lose members of their group and 5-7 gain two, even though the number
    // of groups stays at 2.
    EXPECT_EQ(preview.at("changedShots"), 7);
    EXPECT_EQ(preview.at("saved"), false);
    EXPECT_EQ(rig.app->status, "類似グループ：全体7/7枚・詳細2/2組。途中記録を保存済み");
}

TEST_F(GroupingMethods, AnOverviewPageCarriesItsShotsTriageAndHints) {
    // The second group is shown brighter: its boundary may not be merged.
    rig.app->openProject->settings.applyExposureToAllGroups = false;
    // Set before the plan is made. A change of the display exposure after that would no longer
    // match the plan.
    rig.app->openProject->settings.groupDisplayExposures[shoot->project.groups[1].id] = 0.5;
    makePlan();
    std::string first;
    const json sheet = page(0, 4, first);
    ASSERT_EQ(sheet.at("phase"), "completed") << sheet.dump();
    EXPECT_EQ(sheet.at("planID"), planID);
    EXPECT_EQ(sheet.at("overviewOffset"), 0);
    EXPECT_EQ(sheet.at("overviewCount"), 4);
    EXPECT_EQ(sheet.at("overviewIndices"), json({1, 2, 3, 4}));
    EXPECT_EQ(sheet.at("groupNumbers"), json({1, 1, 1, 1}));
    EXPECT_TRUE(sheet.at("requiredInspectBoundaries").is_array());
    EXPECT_EQ(sheet.at("sceneAnchorContinuity"), true);
    EXPECT_EQ(sheet.at("metadataStripped"), true);
    EXPECT_EQ(sheet.at("inspectionRecorded"), false);
    EXPECT_EQ(sheet.at("scope"), GroupingMethodTexts::kScope);
    EXPECT_EQ(sheet.at("comparisonCriteria"), GroupingMethodTexts::kComparisonCriteria);
    const std::string jpeg = decodeBase64(sheet.at("comparisonJPEG"));
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    // The digest covers the bytes of the picture, not its base64 text, so the text is decoded
    // first. The check of 0xFF above is for the first byte of a JPEG.
    EXPECT_EQ(sheet.at("imageSHA256"), AgentWireClient::digestOf(jpeg));
    EXPECT_EQ(sheet.at("hints"), json::array()) << "shots a second apart in one group raise no local reason";
    EXPECT_TRUE(std::filesystem::exists(triageReceipt(first)));

    // Until it is acknowledged the next page may not be asked for; the same one may.
    EXPECT_EQ(error("grouping_overview", withPlan({{"allowImageTransfer", true}, {"offset", 4}, {"limit", 4}})), kConflict);
    ASSERT_EQ(ack(first, sheet, json::array()).at("ok"), true);
    std::string second;
    // Shots 5-7 are new and shot 4 is shown again, so that boundary 5 can be seen with both of its
    // sides. Asking for four new shots where three are left is no error.
    const json next = page(4, 4, second);
    ASSERT_EQ(next.at("phase"), "completed") << next.dump();
    EXPECT_EQ(next.at("overviewIndices"), json({4, 5, 6, 7})) << "a later page shows the shot before it again";
    EXPECT_EQ(next.at("overviewCount"), 3);
    EXPECT_EQ(next.at("groupNumbers"), json({1, 2, 2, 2}));
    EXPECT_EQ(next.at("hints"), json::parse(R"([{"rightIndex": 5, "hint": "全体で比較する境界", "mergeAllowed": false}])"));

    // Sent again under its own ID: answered from its receipt, without the picture.
    const json request = lastRequest;
    // page() made the last call, so the request kept is the one for the second page.
    ASSERT_EQ(request.at("method"), "grouping_overview");
    const json replayed = answer(request);
    ASSERT_EQ(replayed.at("ok"), true) << replayed.dump();
    EXPECT_EQ(replayed.at("result").at("imageSHA256"), next.at("imageSHA256"));
    EXPECT_FALSE(replayed.at("result").contains("comparisonJPEG"));
    // An empty queue shows that the answer was not rendered anew.
    EXPECT_EQ(renders->queued(), 0u);
}

TEST_F(GroupingMethods, APageAskedForTwiceIsTheOneAcknowledgedFirst) {
    makePlan();
    std::string first;
    const json one = page(0, 15, first);
    std::string second;
    const json two = page(0, 15, second);
    ASSERT_EQ(two.at("phase"), "completed");
    // Both sheets start at offset 0 and both may be issued while nothing is acknowledged.
    // Acknowledging the second moves the count to 7, so the first no longer starts where the plan
    // stands.
    ASSERT_EQ(ack(second, two, json::array()).at("ok"), true);
    EXPECT_EQ(ack(first, one, json::array()).at("error"), kInvalid) << "its offset is no longer the acknowledged count";
}

TEST_F(GroupingMethods, ASheetWhosePhotosOrProjectChangedFailsWithoutATriageReceipt) {
    makePlan();
    std::string replaced;
    ASSERT_EQ(call("grouping_overview", withPlan({{"allowImageTransfer", true}, {"limit", 15}}), &replaced).at("ok"), true);
    // Touched after the request was accepted and before it is rendered, so the change has to be
    // found by the job. No receipt may remain, since an acknowledgement could rest on it.
    shoot->touch(shoot->project.assets[1]);
    renders->runAll();
    rig.pump();
    EXPECT_EQ(client.jobFile(replaced)->at("phase"), "failed");
    EXPECT_EQ(client.jobFile(replaced)->at("message"), FaceReviewFailure::sourceChanged().what());
    EXPECT_FALSE(std::filesystem::exists(triageReceipt(replaced)));
    EXPECT_FALSE(receiver->activeID());

    // The touched photo would spoil the second half as well, so it starts over with a new shoot,
    // which has to be opened and given access as in SetUp.
    shoot = std::make_unique<GroupingShoot>(std::vector<std::size_t>{4, 3}, true, 160, 120);
    open(shoot->project);
    access->addRoot(shoot->root());
    makePlan();
    std::string changed;
    ASSERT_EQ(call("grouping_overview", withPlan({{"allowImageTransfer", true}, {"limit", 15}}), &changed).at("ok"), true);
    // This time the photos stay and the project changes, which gives the other message: stale
    // instead of a changed source.
    rig.app->openProject->assets[3].review = ReviewState::reject;
    renders->runAll();
    rig.pump();
    EXPECT_EQ(client.jobFile(changed)->at("phase"), "failed");
    EXPECT_EQ(client.jobFile(changed)->at("message"), kStale);
    EXPECT_FALSE(std::filesystem::exists(triageReceipt(changed)));
}

TEST_F(GroupingMethods, AnAcknowledgementQuotesThePageAsItWasSent) {
    makePlan();
    std::string id;
    const json sheet = page(0, 15, id);
    json wrong = sheet;
    // As a hexadecimal number the digest in capitals is equal, but it is compared as text, so a
    // client has to send it back unaltered.
    std::string upper = sheet.at("imageSHA256");
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    wrong["imageSHA256"] = upper;
    EXPECT_EQ(ack(id, wrong, json::array()).at("error"), kStale) << "the digest exactly as sent";
    EXPECT_EQ(ack(client.newID(), sheet, json::array()).at("ok"), false) << "no such page";
    // planID is the ID of a real, finished request with a receipt of its own, so finding a receipt
    // is not enough: it has to be that of an overview page.
    EXPECT_EQ(ack(planID, sheet, json::array()).at("error"), kStale) << "the plan's receipt is no overview page";
    EXPECT_EQ(ack(id, sheet, json({9})).at("error"), kInvalid) << "a boundary off the page";
    EXPECT_EQ(ack(id, sheet, json::array(), "  ").at("error"), kInvalid) << "an empty note";

    // The page can still be acknowledged after five refusals, so none of them changed the plan.
    const json acked = ack(id, sheet, json({3}));
    ASSERT_EQ(acked.at("ok"), true) << acked.dump();
    EXPECT_EQ(acked.at("result").at("overviewComplete"), true);
    EXPECT_EQ(acked.at("result").at("reviewsUnchanged"), true);
    EXPECT_EQ(acked.at("result").at("planSaved"), true);
    // Repeating the same content is accepted, which lets a client ask again when it did not see
    // the answer. A different note under the same page would rewrite what was recorded and is a
    // conflict.
    EXPECT_EQ(ack(id, sheet, json({3})).at("ok"), true) << "the same acknowledgement again";
    EXPECT_EQ(ack(id, sheet, json({3}), "別の所見").at("error"), kConflict);

    // The page is in the plan's log even before the plan file is written again.
    const GroupingRepairStorage storage({&rig.test.services().files(), support});
    // A storage of its own reads the files, so what it finds does not come from the plan the
    // application holds in memory.
    const auto loaded = storage.load(shoot->project.projectID);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->overviewComplete());
}

// The application killed before each file call of an acknowledgement in
// turn (from the receipt read to the logged page): after a restart the plan
// loads, and the acknowledgement sent again completes the overview.
TEST_F(GroupingMethods, AnAcknowledgementKilledAtAnyFileCallLeavesThePlanLoadable) {
    makePlan();
    std::string probe;
    const json probeSheet = page(0, 15, probe);
    // Resets the count after the page was made, so that callCount() below covers the
    // acknowledgement alone. That number is the length of the sweep.
    files.reset();
    ASSERT_EQ(ack(probe, probeSheet, json::array()).at("ok"), true);
    const std::size_t calls = files.callCount();
    // Without a few calls to stop at, the loop would run hardly or not at all and the test would
    // pass without having checked anything.
    ASSERT_GT(calls, 3u);

    for (std::size_t stop = 1; stop <= calls; ++stop) {
        SCOPED_TRACE("killed before call " + std::to_string(stop));
        rig.app->openProject->revision += 1;  // a new plan for each round
        makePlan();
        std::string id;
        const json sheet = page(0, 15, id);
        // From this call on the plan's disk stops until the reset. The link does not go through
        // `files`, so the request is still answered; the answer is ignored because it may be a
        // success or a failure, depending on where the stop fell.
        files.stopFrom(stop);
        ack(id, sheet, json::array());
        files.reset();
        // Without this the status could be served from memory and would say nothing about the
        // files the stop left behind.
        rig.app->groupingPlan.reset();  // after the restart only the files are left
        const json status = call("grouping_status", withPlan(json::object()));
        ASSERT_EQ(status.at("ok"), true) << status.dump();
        // The page may have been logged before the stop or not. Both have to end the same way: a
        // logged page accepts the same acknowledgement again, an unlogged one is acknowledged now.
        const json again = ack(id, sheet, json::array());
        ASSERT_EQ(again.at("ok"), true) << again.dump();
        EXPECT_EQ(again.at("result").at("overviewComplete"), true);
    }
}

TEST_F(GroupingMethods, APageIssuedBeforeAPhotoChangedCannotBeAcknowledged) {
    makePlan();
    std::string id;
    const json sheet = page(0, 15, id);
    // The page was issued with the photo as it was. An acknowledgement checks the photos again, so
    // a page seen before the change no longer counts.
    shoot->touch(shoot->project.assets[5]);
    EXPECT_EQ(ack(id, sheet, json::array()).at("error"), FaceReviewFailure::sourceChanged().what());
}

TEST_F(GroupingMethods, VerdictsRestOnAComparisonThatShowedTheirPair) {
    makePlan();
    overviewAll({3, 5});
    std::string id;
    // Limit 1 shows boundary 3 and leaves boundary 5 planned but unseen, which the cases below
    // need.
    const json sheet = compare(0, 1, id);
    ASSERT_EQ(sheet.at("phase"), "completed") << sheet.dump();
    ASSERT_EQ(sheet.at("pairIDs").size(), 1u);
    EXPECT_EQ(sheet.at("pairs")[0].at("right"), shoot->shots()[2].shotID.text());
    EXPECT_FALSE(sheet.at("shots").empty());
    const json good = verdict(sheet, id, 3, "different_scene");

    // Gives the error text, "ok", or the whole answer if it is neither, so that one comparison
    // covers each outcome.
    const auto stage = [&](const std::vector<json>& decisions) {
        const json answer = call("grouping_stage", withPlan({{"groupingDecisions", json(decisions)}}));
        return answer.value("error", answer.at("ok") == true ? "ok" : answer.dump());
    };
    // The forged verdicts that follow start from a good one and change a single field, so each
    // refusal can be put down to that field.
    json otherDigest = good;
    otherDigest["imageSHA256"] = std::string(64, '0');
    EXPECT_EQ(stage({otherDigest}), kStale);
    json upper = good;
    std::string digit = good.at("imageSHA256");
    for (char& c : digit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper["imageSHA256"] = digit;
    EXPECT_EQ(stage({upper}), kStale) << "the digest exactly as the comparison's record states it";
    json unknownEvidence = good;
    unknownEvidence["evidenceID"] = client.newID();
    EXPECT_NE(stage({unknownEvidence}), "ok");
    json fromOverview = good;
    fromOverview["evidenceID"] = overviewPages.front();
    EXPECT_EQ(stage({fromOverview}), kStale) << "an overview page is no comparison";
    // Boundary 5 was not on this comparison.
    json unshown = good;
    const json status = call("grouping_status", withPlan(json::object()));
    unshown["pairID"] = status.at("result").at("pairs")[1].at("id");
    // A planned pair that this comparison did not show is stale, because its evidence does not
    // cover it. An ID that belongs to no pair of the plan, as in the next case, is invalid.
    EXPECT_EQ(stage({unshown}), kStale);
    json notAPair = good;
    notAPair["pairID"] = client.newID();
    EXPECT_EQ(stage({notAPair}), kInvalid);
    // Nine copies of a good verdict: the number alone is at fault, since repeats are accepted
    // further down.
    EXPECT_EQ(stage(std::vector<json>(9, good)), kInvalid) << "at most eight verdicts";

    EXPECT_EQ(stage({good}), "ok");
    // The same verdict may be there twice in one batch and may be staged already. Changing a
    // staged relation, as tried next, is a conflict: a verdict stands once given.
    EXPECT_EQ(stage({good, good}), "ok") << "the same verdict again";
    json changed = good;
    changed["relation"] = "same_scene";
    EXPECT_EQ(stage({changed}), kConflict);

    // The next comparison shows only the pair still open.
    std::string nextID;
    const json next = compare(0, 4, nextID);
    ASSERT_EQ(next.at("pairIDs").size(), 1u);
    EXPECT_EQ(next.at("pairIDs")[0], status.at("result").at("pairs")[1].at("id"));
    // The first open pair is at position 1 of the planned pairs; being judged does not take a pair
    // off the list.
    EXPECT_EQ(call("grouping_status", withPlan(json::object())).at("result").at("nextOffset"), 1);
    // Two ways of having nothing to compare: offset 2 lies behind both pairs, and offset 0 finds
    // none open once the last one is judged. The second needs that verdict staged first, which is
    // why the loop treats limit 1 apart.
    for (const json& range : {json{{"offset", 2}, {"limit", 4}}, json{{"offset", 0}, {"limit", 1}}}) {
        json arguments = withPlan(range);
        arguments["allowImageTransfer"] = true;
        if (range.at("limit") == 1) {
            const json last = call("grouping_stage",
                                   withPlan({{"groupingDecisions", json::array({verdict(next, nextID, 5, "uncertain")})}}));
            ASSERT_EQ(last.at("ok"), true) << last.dump();
        }
        EXPECT_EQ(error("grouping_compare", arguments), kInvalid) << range << ": no pair left from there";
    }
}

// Shots 1, 2 and 4 frame boundary 2; the comparison of boundary 3 shows them all.
TEST_F(GroupingMethods, AVerdictNeedsItsPairAmongTheComparedOnesNotJustItsShotsOnTheSheet) {
    makePlan();
    overviewAll({2, 3});
    std::string id;
    // Boundaries 2 and 3 are planned in this order, so position 1 is boundary 3.
    const json sheet = compare(1, 1, id);
    ASSERT_EQ(sheet.at("phase"), "completed") << sheet.dump();
    ASSERT_EQ(boundaryOf(sheet.at("pairs")[0]), 3);
    const json status = call("grouping_status", withPlan(json::object()));
    const json& pair2 = status.at("result").at("pairs")[0];
    ASSERT_EQ(boundaryOf(pair2), 2);
    std::set<std::string> shown;
    for (const json& shot : sheet.at("shots")) shown.insert(shot.at("shotID").get<std::string>());
    // Makes sure of the premise: if a context shot of boundary 2 were missing from the sheet, the
    // refusal below could be due to that and would prove nothing about the pair.
    for (const json& shot : pair2.at("contextShotIDs")) ASSERT_TRUE(shown.contains(shot.get<std::string>()));

    json decision = verdict(sheet, id, 3, "same_scene");
    decision["pairID"] = pair2.at("id");
    // All of the verdict's evidence is genuine apart from the pair it names, so the pair has to be
    // looked up among those compared.
    EXPECT_EQ(error("grouping_stage", withPlan({{"groupingDecisions", json::array({decision})}})), kStale);
}

TEST_F(GroupingMethods, TheStatusOfAFreshPlanListsNoVerdictsYet) {
    makePlan();
    // With no boundary named, the overview alone completes the plan, so zero planned pairs is a
    // finished state and not a missing one.
    overviewAll({});
    const json none = call("grouping_status", withPlan(json::object()));
    ASSERT_EQ(none.at("ok"), true) << none.dump();
    EXPECT_EQ(none.at("result").at("plannedPairs"), 0);
    EXPECT_EQ(none.at("result").at("decisions"), json::array());
    EXPECT_TRUE(none.at("result").at("nextOffset").is_null());
    EXPECT_TRUE(none.at("result").contains("changePreview")) << "nothing to judge: the preview is ready";
}

TEST_F(GroupingMethods, AComparisonShowsSharedContextOnceInShotOrder) {
    makePlan();
    // Neighbouring boundaries have context shots in common, so a sheet that lists shots pair by
    // pair would repeat some of them.
    overviewAll({5, 4});
    const json status = call("grouping_status", withPlan(json::object()));
    ASSERT_EQ(status.at("result").at("nextOffset"), 0);
    ASSERT_EQ(status.at("result").at("decisions"), json::array());
    std::string id;
    const json sheet = compare(0, 4, id);
    ASSERT_EQ(sheet.at("phase"), "completed") << sheet.dump();
    ASSERT_EQ(sheet.at("pairIDs").size(), 2u);
    std::vector<std::string> shown;
    for (const json& shot : sheet.at("shots")) shown.push_back(shot.at("shotID"));
    std::vector<std::string> expected;
    const auto shots = shoot->shots();
    std::set<std::string> context;
    for (const json& pair : sheet.at("pairs")) {
        for (const json& shot : pair.at("contextShotIDs")) context.insert(shot.get<std::string>());
    }
    // The expected list is the union of both contexts, put in order by walking the shots of the
    // shoot and not the pairs.
    for (const auto& shot : shots) {
        if (context.contains(shot.shotID.text())) expected.push_back(shot.shotID.text());
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size());
}

TEST_F(GroupingMethods, ApplyingCommitsTheRevisedGroupsAsOneUndoableStep) {
    review({{3, "different_scene"}, {5, "same_scene"}});
    std::string id;
    const json applied = call("grouping_apply", withPlan(json::object()), &id);
    // Copied at once, because each later call replaces lastRequest and this one is replayed at the
    // end.
    const json applyRequest = lastRequest;
    ASSERT_EQ(applied.at("ok"), true) << applied.dump();
    const json& result = applied.at("result");
    EXPECT_EQ(result.at("phase"), "completed");
    EXPECT_EQ(result.at("saved"), true);
    // The token is the ID of the request that applied the plan; the undo further down names it as
    // its target.
    EXPECT_EQ(result.at("undoToken"), id);
    // The shoot starts at revision 4, and the commit raises it by one.
    EXPECT_EQ(result.at("revision"), 5);
    EXPECT_EQ(result.at("groupsBefore"), 2);
    EXPECT_EQ(result.at("groupsAfter"), 2);
    // No group is the same on both sides: shots 1-4 and 5-7 before, 1-2 and 3-7 after.
    EXPECT_EQ(result.at("changedGroups"), 4);
    EXPECT_EQ(result.at("checkedPairs"), 2);
    EXPECT_EQ(result.at("reviewsUnchanged"), true);
    EXPECT_EQ(result.at("editsUnchanged"), true);
    EXPECT_EQ(result.at("wholeProjectOverviewInspected"), true);
    EXPECT_EQ(result.at("allNativeDetailsInspected"), false);

    const ProjectRecord& after = *rig.app->openProject;
    ASSERT_EQ(after.groups.size(), 2u);
    EXPECT_EQ(after.groups[0].assetIDs.size(), 2u);
    EXPECT_EQ(after.groups[1].assetIDs.size(), 5u);
    EXPECT_EQ(after.groups[0].title, "AI調整 1");
    ASSERT_EQ(rig.app->v12->undoHistory.size(), 1u);
    EXPECT_TRUE(rig.app->v12->undoHistory.back().isAgentStep(*platform::Uuid::parse(id)));
    EXPECT_EQ(rig.app->status, GroupingMethodTexts::kSaved);
    EXPECT_EQ(rig.app->groupingPlan->finishedOperationID, platform::Uuid::parse(id));

    // The plan was made for the revision before: it is stale now, and the next request makes another.
    EXPECT_EQ(error("grouping_apply", withPlan(json::object())), kStale);
    const std::string finished = planID;
    makePlan();
    EXPECT_NE(planID, finished);

    // One undo puts the groups back; the decisions never moved.
    const json undone = call("undo", {{"targetOperationID", id}});
    ASSERT_EQ(undone.at("ok"), true) << undone.dump();
    EXPECT_EQ(undone.at("result").at("undoneOperationID"), id);
    // shoot->project was not touched by the commands, so it still has the groups from before the
    // commit.
    EXPECT_EQ(rig.app->openProject->groups, shoot->project.groups);
    for (std::size_t i = 0; i < shoot->project.assets.size(); ++i) {
        EXPECT_EQ(rig.app->openProject->assets[i].groupID, shoot->project.assets[i].groupID);
        EXPECT_EQ(rig.app->openProject->assets[i].review, shoot->project.assets[i].review);
    }
    // The finished request is answered from its receipt, as it was: nothing runs again.
    const json replayed = answer(applyRequest);
    EXPECT_EQ(replayed.at("result").at("phase"), "completed") << replayed.dump();
    EXPECT_EQ(rig.app->openProject->groups, shoot->project.groups) << "the replay applies nothing again";
}

TEST_F(GroupingMethods, ARepairThatChangesNothingFinishesThePlanWithoutACommit) {
    review({{3, "uncertain"}, {5, "uncertain"}});
    const json applied = call("grouping_apply", withPlan(json::object()));
    ASSERT_EQ(applied.at("ok"), true) << applied.dump();
    // "Uncertain" keeps shots 2 and 3 together and the two groups apart, so there is nothing to
    // write: no commit, no new revision, yet the plan is finished.
    EXPECT_EQ(applied.at("result").at("saved"), false);
    EXPECT_EQ(applied.at("result").at("changedGroups"), 0);
    EXPECT_EQ(applied.at("result").at("revision"), 4);
    EXPECT_EQ(applied.at("result").at("message"), GroupingMethodTexts::kNothingToChange);
    EXPECT_EQ(rig.app->commits, 0);
    EXPECT_EQ(error("grouping_apply", withPlan(json::object())), kConflict) << "a finished plan";
    const json status = call("grouping_status", withPlan(json::object()));
    EXPECT_EQ(status.at("result").at("finished"), true);
    EXPECT_EQ(status.at("result").at("phase"), "finished");
    EXPECT_FALSE(status.at("result").contains("changePreview"));

    const json reused = call("grouping_plan", json::object());
    // The revision has not moved, so asking for a plan gives back this finished one, and it takes
    // no further overview page. A new plan needs a changed project.
    EXPECT_EQ(reused.at("result").at("reusedPlan"), true);
    EXPECT_EQ(reused.at("result").at("planID"), planID);
    EXPECT_EQ(error("grouping_overview", withPlan({{"allowImageTransfer", true}, {"limit", 15}})), kConflict);
}

TEST_F(GroupingMethods, ARefusedCommitIsReportedAndLeavesThePlanOpen) {
    review({{3, "different_scene"}, {5, "uncertain"}});
    rig.app->declineCommit = true;
    std::string id;
    const json applied = call("grouping_apply", withPlan(json::object()), &id);
    // The request itself was handled, so it is answered ok; that the commit was refused is told by
    // phase and message. A client has to look at the phase, not at "ok" alone.
    ASSERT_EQ(applied.at("ok"), true) << applied.dump();
    EXPECT_EQ(applied.at("result").at("phase"), "failed");
    EXPECT_EQ(applied.at("result").at("saved"), false);
    EXPECT_EQ(applied.at("result").at("message"), "保存失敗／操作前の状態を維持しています");
    EXPECT_EQ(rig.app->openProject->groups, shoot->project.groups);
    EXPECT_TRUE(rig.app->v12->undoHistory.empty());
    rig.app->declineCommit = false;
    const json status = call("grouping_status", withPlan(json::object()));
    EXPECT_EQ(status.at("result").at("finished"), false);
    // The plan was not marked finished by the failed attempt, so the same verdicts can be applied
    // again without another review.
    const json again = call("grouping_apply", withPlan(json::object()));
    ASSERT_EQ(again.at("ok"), true) << again.dump();
    EXPECT_EQ(again.at("result").at("saved"), true);
}

TEST_F(GroupingMethods, ApplyingAfterAPhotoChangedCommitsNothing) {
    review({{3, "different_scene"}, {5, "same_scene"}});
    // Changed after every verdict was staged, so the photos are checked once more at the moment of
    // applying and the refusal comes before any commit.
    shoot->touch(shoot->project.assets[6]);
    EXPECT_EQ(error("grouping_apply", withPlan(json::object())), FaceReviewFailure::sourceChanged().what());
    EXPECT_EQ(rig.app->commits, 0);
}

}  // namespace
}  // namespace selvarin
