// The link from outside: an agent that knows only the mailbox and its files
// opens the link, reads "state.json", sends requests of every family and
// reads each answer, while the poll runs as in the application.
#include "agent/AgentRig.h"
#include "agent/AgentWireClient.h"
#include "model/FastUndoEntry.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/FailureCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::AgentRig;
using testing::AgentWireClient;
using testing::RecordingFamily;

// A stand-in for the culling operations: "apply" keeps every photo of the
// project as one undoable step marked with the operation, as the real
// operation's contract says, publishing "running" first and "completed" last.
std::shared_ptr<RecordingFamily> keepingEverything(testing::FakeAgentApplication& app) {
    auto family = std::make_shared<RecordingFamily>();
    family->answer = [&app](SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                            AgentApplication&) {
        receiver.publishJob(request, receiver.job(request, "running", platform::Json::object()));
        ProjectRecord& project = *app.openProject;
        FastUndoEntry step = FastUndoEntry::recorded(
            "AIで採否を保存" + FastUndoEntry::agentLabelSuffix(request.id), {}, {}, std::nullopt, std::nullopt, {}, {});
        for (AssetRecord& asset : project.assets) {
            asset.review = ReviewState::keep;
            step.after.push_back(ReviewChange{asset.id, ReviewState::keep});
        }
        app.v12->undoHistory.push_back(step);
        project.revision += 1;
        const platform::Json record = receiver.job(
            request, "completed",
            platform::Json{{"revision", project.revision}, {"saved", true}, {"changedAssets", project.assets.size()},
                           {"undoToken", request.id.text()}});
        receiver.publishJob(request, record);
        return record;
    };
    return family;
}

class AgentLinkEndToEnd : public ::testing::Test {
protected:
    explicit AgentLinkEndToEnd(const fs::path& parent = fs::temp_directory_path()) : rig(parent) {}

    // Polls until every id has its answer (at most `polls` polls).
    void serve(const std::vector<std::string>& ids, int polls = 20) {
        for (int i = 0; i < polls; ++i) {
            rig.tick();
            if (std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return client.response(id); })) return;
        }
        ADD_FAILURE() << "requests left unanswered";
    }

    AgentRig rig;
    AgentWireClient client{rig.chosen.path()};
};

TEST_F(AgentLinkEndToEnd, AnAgentDrivesTheLinkThroughItsFiles) {
    rig.openProject(6);
    rig.app->report = std::make_unique<testing::FakeFaceReport>();
    rig.app->report->assets_ = {R"({"id":"one"})"};
    const auto culling = keepingEverything(*rig.app);
    const auto appearance = std::make_shared<RecordingFamily>();
    rig.families.faceCulling = culling;
    rig.families.appearance = appearance;
    const auto receiver = rig.startReceiver();

    const json state = *client.state();
    EXPECT_EQ(state.at("ready"), true);
    EXPECT_EQ(state.at("enabled"), true);
    EXPECT_EQ(state.at("projectID"), rig.app->openProject->projectID.text());
    EXPECT_EQ(state.at("revision"), 7);
    EXPECT_EQ(state.at("capabilities"), (json{"appearance"}));

    const double now = rig.wallSeconds();
    std::map<std::string, std::string> sent;  // id → bytes
    std::vector<std::string> ids;
    const auto send = [&](const std::string& method, const json& arguments) {
        const json request = client.envelope(method, arguments, now);
        const std::string id = request.at("id").get<std::string>();
        sent[id] = client.send(request);
        ids.push_back(id);
        return id;
    };
    const std::string analysis = send("analysis", {{"limit", 5}});
    const std::string cancel = send("cancel", {{"targetOperationID", client.newID()}});
    const std::string dark = send("appearance", {{"appearanceMode", "dark"}});
    const std::string visual = send("visual_queue", json::object());
    const std::string grouping = send("grouping_status", json::object());
    const std::string projects = send("projects", {{"query", "夏"}});
    serve(ids);
    // The apply goes alone: it changes the revision, so a request of the same
    // poll processed after it would be stale.
    const std::string apply = send("apply", {{"includeRejects", false}});
    serve(ids);

    for (const auto& [id, bytes] : sent) {
        const json response = *client.response(id);
        EXPECT_EQ(response.at("requestDigest"), AgentWireClient::digestOf(bytes)) << id;
    }
    const json answered = *client.response(analysis);
    ASSERT_EQ(answered.at("ok"), true) << answered.dump();
    EXPECT_EQ(answered.at("result").at("assets"), (json{{{"id", "one"}}}));
    EXPECT_EQ(client.response(cancel)->at("error"), SelvarinAgentFailure::conflict().message());
    const json applied = *client.response(apply);
    EXPECT_EQ(applied.at("ok"), true) << applied.dump();
    EXPECT_EQ(applied.at("result").at("phase"), "completed");
    EXPECT_EQ(client.jobFile(apply)->at("phase"), "completed");
    EXPECT_EQ(client.response(dark)->at("result").at("ran"), "appearance");
    for (const std::string& id : {visual, grouping, projects}) {
        EXPECT_EQ(client.response(id)->at("error"), SelvarinAgentFailure::invalid().message());
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(rig.linkRoot() / "responses"), fs::directory_iterator()), 7);

    // Later polls answer nothing again.
    const std::string before = testing::readFile(rig.linkRoot() / "responses" / (apply + ".json"));
    rig.tick();
    rig.tick();
    EXPECT_EQ(culling->methods.size(), 1u);
    EXPECT_EQ(appearance->methods.size(), 1u);
    EXPECT_EQ(testing::readFile(rig.linkRoot() / "responses" / (apply + ".json")), before);
    EXPECT_EQ(client.state()->at("revision"), 8);
    EXPECT_EQ(client.state()->at("reviews"), (json{{"keep", 6}}));

    // The answer to the apply is lost and the agent sends it again later, with
    // new times: it is answered from the receipt and nothing is applied twice.
    fs::remove(rig.linkRoot() / "responses" / (apply + ".json"));
    rig.setWallSeconds(rig.wallSeconds() + 30);
    json retry = json::parse(sent[apply]);
    retry["createdAt"] = rig.wallSeconds();
    retry["expiresAt"] = rig.wallSeconds() + 60;
    client.send(retry);
    serve({apply});
    const json replayed = *client.response(apply);
    EXPECT_EQ(replayed.at("ok"), true);
    EXPECT_EQ(replayed.at("result").at("phase"), "completed");
    EXPECT_EQ(replayed.at("result").at("undoToken"), apply);
    EXPECT_EQ(culling->methods.size(), 1u);
    EXPECT_EQ(rig.app->v12->undoHistory.size(), 1u);

    // "job" finds the operation's record by its id.
    const json asked = client.envelope("job", {{"targetOperationID", apply}}, rig.wallSeconds());
    client.send(asked);
    serve({asked.at("id").get<std::string>()});
    EXPECT_EQ(client.response(asked.at("id").get<std::string>())->at("result").at("revision"), 8);
}

// An agent that reads the status right after an answer sees the change it
// was answered about: the poll that answered writes the status again behind
// its answers, before any later poll.
TEST_F(AgentLinkEndToEnd, ThePollThatAnswersAChangeWritesTheStatusOfItBehindTheAnswer) {
    rig.openProject(3);
    rig.families.faceCulling = keepingEverything(*rig.app);
    const auto receiver = rig.startReceiver();
    const json request = client.envelope("apply", json::object(), rig.wallSeconds());
    client.send(request);
    rig.tick();
    const std::optional<json> answer = client.response(request.at("id").get<std::string>());
    ASSERT_TRUE(answer) << "answered in the poll that found it";
    ASSERT_EQ(answer->at("result").at("revision"), 8);
    EXPECT_EQ(client.state()->at("revision"), 8);
    EXPECT_EQ(client.state()->at("reviews"), (json{{"keep", 3}}));
}

// Thousands of requests: on a fast temporary folder, two polls' worth.
class AgentLinkBacklog : public AgentLinkEndToEnd {
protected:
    AgentLinkBacklog() : AgentLinkEndToEnd(AgentRig::fastTemporaryParent()) {}
};

TEST_F(AgentLinkBacklog, TwentyFiveHundredQueuedRequestsAreDrainedInOrder) {
    rig.openProject();
    const auto family = std::make_shared<RecordingFamily>();
    rig.families.appearance = family;
    const auto receiver = rig.startReceiver();
    std::vector<std::string> ids;
    for (int i = 0; i < 2500; ++i) {
        const json request = client.envelope("appearance", {{"appearanceMode", "light"}}, rig.wallSeconds());
        client.send(request);
        ids.push_back(request.at("id").get<std::string>());
    }
    rig.tick();
    EXPECT_EQ(family->ids.size(), 2000u);
    serve(ids);
    ASSERT_EQ(family->ids.size(), 2500u);
    std::vector<std::string> served;
    for (const auto& id : family->ids) served.push_back(id.text());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(served, ids);
    for (const auto& id : {ids.front(), ids.back()}) EXPECT_EQ(client.response(id)->at("ok"), true);
}

TEST_F(AgentLinkEndToEnd, ASecondInstanceIsRefusedByTheLock) {
    rig.openProject();
    const auto receiver = rig.startReceiver();
    AgentRig second;
    second.openProject();
    EXPECT_EQ(testing::failureCaseOf<SelvarinAgentFailure>([&] { second.makeReceiver(true, rig.chosen.path()); }),
              SelvarinAgentFailure::Case::locked);
    EXPECT_EQ(client.state()->at("session"), receiver->session().text());
    receiver->stop();
    const auto taken = second.makeReceiver(true, rig.chosen.path());
    taken->start();
    EXPECT_EQ(client.state()->at("session"), taken->session().text());
}

// Links planted in the mailbox: a request file that is a link is refused
// without being read through, and "responses" replaced by a link stops the
// link before anything is written through it.
TEST_F(AgentLinkEndToEnd, ALinkPlantedInTheFolderIsRefused) {
    rig.openProject();
    rig.app->report = std::make_unique<testing::FakeFaceReport>();
    const auto receiver = rig.startReceiver();
    const json request = client.envelope("analysis", json::object(), rig.wallSeconds());
    const std::string id = request.at("id").get<std::string>();
    testing::writeFile(rig.chosen / "elsewhere.json", request.dump());
    fs::create_symlink(rig.chosen / "elsewhere.json", rig.linkRoot() / "requests" / (id + ".json"));
    serve({id});
    EXPECT_EQ(client.response(id)->at("error"), SelvarinAgentFailure::invalid().message());
    EXPECT_EQ(client.response(id)->at("requestDigest"), "");

    const fs::path target = rig.chosen / "taken";
    fs::create_directories(target);
    fs::rename(rig.linkRoot() / "responses", rig.chosen / "old-responses");
    fs::create_directory_symlink(target, rig.linkRoot() / "responses");
    client.send(client.envelope("analysis", json::object(), rig.wallSeconds()));
    rig.tick();
    EXPECT_TRUE(receiver->stopped());
    EXPECT_EQ(rig.app->status, std::string("連携停止：") + SelvarinAgentFailure::invalid().message());
    EXPECT_TRUE(fs::is_empty(target));
}

}  // namespace
}  // namespace selvarin
