// The exported culling package's tool server driven by a client nobody here
// wrote: the official Model Context Protocol TypeScript SDK client (installed
// from npm by the test setup into tests/agent/mcp) starts server/launch over
// standard input and output, lists the tools and calls them against a running
// receiver on a temporary link folder; the application's records show exactly
// the changes the calls asked for. The same client cancels a change at each
// moment the server can meet the cancel. Beside it, the server's own checks
// in Python.
#include "agent/AgentControlMethods.h"
#include "agent/AgentRig.h"
#include "agent/ToolServerHost.h"
#include "model/FastUndoEntry.h"
#include "platform/JsonTree.h"
#include "platform/PosixFileSystem.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using platform::Json;
using testing::AgentRig;
using testing::RecordingFamily;

// tests/agent/mcp of this checkout, or the folder SELVARIN_MCP_CLIENT_DIR names.
fs::path clientFolder() {
    if (const char* named = std::getenv("SELVARIN_MCP_CLIENT_DIR")) return named;
    return testing::sourceTree() / "tests" / "agent" / "mcp";
}

// The culling operations as their contract says, over the fake application:
// "propose" plans to keep every undecided photo; "apply" saves that as one
// undoable step marked with the operation, "running" first and "completed" last.
std::shared_ptr<RecordingFamily> cullingStandIn(testing::FakeAgentApplication& app) {
    auto family = std::make_shared<RecordingFamily>();
    family->answer = [&app](SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                            AgentApplication&) -> Json {
        ProjectRecord& project = *app.openProject;
        if (request.method == "propose") {
            Json decisions = Json::array();
            for (const AssetRecord& asset : project.assets) {
                decisions.push_back(Json{{"id", asset.shotID.text()}, {"review", "keep"}});
            }
            return Json{{"phase", "proposed"},
                        {"saved", false},
                        {"proposal", Json{{"revision", project.revision}, {"decisions", decisions}}}};
        }
        receiver.publishJob(request, receiver.job(request, "running", Json::object()));
        const Json proposal = platform::parseJson(request.arguments.proposal.value_or("{}"));
        FastUndoEntry step = FastUndoEntry::recorded("AIで採否を保存" + FastUndoEntry::agentLabelSuffix(request.id), {},
                                                     {}, std::nullopt, std::nullopt, {}, {});
        for (AssetRecord& asset : project.assets) {
            step.before.push_back(ReviewChange{asset.id, asset.review});
            asset.review = ReviewState::keep;
            step.after.push_back(ReviewChange{asset.id, ReviewState::keep});
        }
        app.v12->undoHistory.push_back(step);
        project.revision += 1;
        const Json record = receiver.job(request, "completed",
                                         Json{{"revision", project.revision},
                                              {"saved", true},
                                              {"changedAssets", step.after.size()},
                                              {"keptShots", proposal.at("decisions").size()},
                                              {"rejectedShots", 0},
                                              {"undoToken", request.id.text()}});
        receiver.publishJob(request, record);
        return record;
    };
    return family;
}

// "undo" of the agent's own latest step: it moves to the redo history and
// the reviews it changed return.
std::shared_ptr<RecordingFamily> undoStandIn(testing::FakeAgentApplication& app) {
    auto family = std::make_shared<RecordingFamily>();
    family->answer = [&app](SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                            AgentApplication&) -> Json {
        const auto& target = request.arguments.targetOperationID;
        auto& history = app.v12->undoHistory;
        if (!target || history.empty() || !history.back().isAgentStep(*target)) throw SelvarinAgentFailure::conflict();
        receiver.publishJob(request, receiver.job(request, "running", Json::object()));
        const FastUndoEntry step = history.back();
        history.pop_back();
        for (const ReviewChange& change : step.before) {
            for (AssetRecord& asset : app.openProject->assets) {
                if (asset.id == change.assetID) asset.review = change.review;
            }
        }
        app.v12->redoHistory.push_back(step);
        app.openProject->revision += 1;
        const Json record = receiver.job(request, "completed",
                                         Json{{"revision", app.openProject->revision},
                                              {"undoneOperationID", target->text()},
                                              {"saved", true}});
        receiver.publishJob(request, record);
        return record;
    };
    return family;
}

// An image job that completes at once with a contact sheet.
std::shared_ptr<RecordingFamily> visualStandIn() {
    auto family = std::make_shared<RecordingFamily>();
    family->answer = [](SelvarinAutomationService& receiver, const SelvarinAgentRequest& request,
                        AgentApplication&) -> Json {
        Json record = receiver.job(request, "completed", Json{{"comparisonJPEG", "/9j/4AAQSkZJRg=="},
                                                             {"imageSHA256", std::string(64, 'c')}});
        receiver.publishJob(request, record);
        return record;
    };
    return family;
}

TEST(AgentToolServer, TheSdkClientDrivesTheLinkThroughTheExportedServer) {
    const fs::path client = clientFolder();
    ASSERT_TRUE(fs::exists(client / "drive-server.mjs")) << client << " holds no tool server test client";
    ASSERT_TRUE(fs::exists(client / "node_modules" / "@modelcontextprotocol" / "sdk" / "package.json"))
        << "the SDK client is not installed: run scripts/setup (npm ci in tests/agent/mcp)";

    AgentRig rig;
    rig.setWallSeconds(platform::Date::now().secondsSince1970());
    rig.openProject(4);
    rig.app->report = std::make_unique<testing::FakeFaceReport>();
    rig.app->report->assets_ = {R"({"id":"one"})"};

    // One photo library with one shoot in it, for the real listing.
    testing::TempFolder libraries;
    testing::writeFile(libraries / "Wedding" / "IMG_0001.jpg", "photo");
    const AgentPhotoLibraryServices libraryServices{&rig.test.preferences(), &rig.test.services().bookmarks(),
                                                    std::nullopt};
    AgentPhotoLibraryStore::add(libraries.path(), libraryServices);
    platform::PosixFileSystem files;
    AgentProjectSources sources;
    sources.libraries = [&] { return AgentPhotoLibraryStore::load(libraryServices); };
    sources.grants = [] { return std::vector<AccessGrant>{}; };
    sources.savedProject = [](const std::string&, const platform::Uuid&) { return std::optional<ProjectRecord>(); };
    sources.files = &files;

    const auto culling = cullingStandIn(*rig.app);
    const auto undo = undoStandIn(*rig.app);
    const auto appearance = std::make_shared<RecordingFamily>();
    rig.families.faceCulling = culling;
    rig.families.undo = undo;
    rig.families.appearance = appearance;
    rig.families.visual = visualStandIn();
    rig.families.control = std::make_shared<AgentControlMethods>(sources);
    const auto receiver = rig.startReceiver();

    testing::TempFolder exported;
    testing::ToolServerHost host(rig, exported.path());
    testing::ChildProcess node({"node", (client / "drive-server.mjs").string(), host.launcher().string()}, false);
    std::string output;
    const bool inTime = host.serveUntil(node, output, testing::ToolServerHost::Clock::now() + std::chrono::seconds(120),
                                        [](const std::string& o) { return o.find('\n') != std::string::npos; });
    ASSERT_TRUE(inTime) << "the client did not finish in time; it printed: " << output;
    EXPECT_EQ(node.wait(), 0);
    const json report = json::parse(output.substr(0, output.find('\n')));

    EXPECT_EQ(report.at("server").at("name"), "selvarin-culling");
    std::vector<std::string> tools = report.at("tools");
    std::sort(tools.begin(), tools.end());
    std::vector<std::string> expected{"status", "wait_job"};
    for (const auto method : SelvarinDistribution::requestMethods()) expected.emplace_back(method);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tools, expected);
    EXPECT_EQ(report.at("openSchema").at("required"), json::array({"candidateID"}));

    const json& status = report.at("status").at("structured");
    EXPECT_EQ(status.at("ready"), true);
    EXPECT_EQ(status.at("revision"), 7);
    EXPECT_EQ(status.at("session"), receiver->session().text());

    EXPECT_EQ(report.at("analysis").at("structured").at("assets"), json::parse(R"([{"id":"one"}])"));
    EXPECT_EQ(report.at("projects").at("structured").at("candidates").at(0).at("name"), "Wedding");
    EXPECT_EQ(report.at("projects").at("structured").at("setupRequired"), false);

    EXPECT_EQ(report.at("dark").at("structured"), json::parse(R"({"ran":"appearance"})"));
    // Arguments outside a tool's schema never become a request.
    EXPECT_EQ(report.at("wrongCase").at("isError"), true);
    EXPECT_EQ(report.at("unknownArgument").at("isError"), true);
    EXPECT_NE(report.at("unknownArgument").at("text").get<std::string>().find("shell"), std::string::npos);
    EXPECT_EQ(appearance->methods.size(), 1u);

    const json& applied = report.at("apply").at("structured");
    ASSERT_EQ(report.at("apply").at("isError"), false) << report.at("apply").dump();
    EXPECT_EQ(applied.at("phase"), "completed");
    EXPECT_EQ(applied.at("saved"), true);
    const std::string operation = applied.at("operationID");
    EXPECT_EQ(applied.at("undoToken"), operation);
    EXPECT_EQ(report.at("job").at("structured").at("phase"), "completed");
    EXPECT_EQ(report.at("job").at("structured").at("operationID"), operation);
    EXPECT_EQ(report.at("waited").at("structured").at("finished"), true);
    EXPECT_EQ(report.at("waited").at("structured").at("record").at("operationID"), operation)
        << "the job record as the application wrote it";
    EXPECT_EQ(report.at("afterApply").at("structured").at("revision"), 8);
    EXPECT_EQ(report.at("afterApply").at("structured").at("reviews"), json::parse(R"({"keep":4})"));

    EXPECT_EQ(report.at("undo").at("structured").at("undoneOperationID"), operation);
    EXPECT_EQ(report.at("undoJob").at("structured").at("phase"), "completed");
    EXPECT_EQ(report.at("afterUndo").at("structured").at("revision"), 9);
    EXPECT_EQ(report.at("afterUndo").at("structured").at("reviews"), json::parse(R"({"unreviewed":4})"));

    // An apply based on the revision before the change is refused, not run.
    EXPECT_EQ(report.at("staleApply").at("isError"), true);
    EXPECT_EQ(report.at("staleApply").at("structured").at("error"), SelvarinAgentFailure::stale().message());

    // The contact sheet reaches the client as an image, not as text.
    EXPECT_EQ(report.at("compare").at("images"), 1);
    EXPECT_FALSE(report.at("compare").at("structured").contains("comparisonJPEG"));
    EXPECT_EQ(report.at("unknownTool"), -32602);

    // What the application holds now: the apply and its undo, nothing else.
    EXPECT_EQ(culling->methods, (std::vector<std::string>{"propose", "apply"}));
    EXPECT_EQ(undo->methods, std::vector<std::string>{"undo"});
    EXPECT_EQ(rig.app->openProject->revision, 9);
    for (const AssetRecord& asset : rig.app->openProject->assets) EXPECT_EQ(asset.review, ReviewState::unreviewed);
    EXPECT_TRUE(rig.app->v12->undoHistory.empty());
    ASSERT_EQ(rig.app->v12->redoHistory.size(), 1u);
    EXPECT_TRUE(rig.app->v12->redoHistory[0].isAgentStep(platform::Uuid::parse(operation).value()));
    const auto answered = std::distance(fs::directory_iterator(rig.linkRoot() / "responses"), fs::directory_iterator());
    EXPECT_EQ(answered, 10) << "one request per call that reached the application";
}

// The application side of tests/agent/mcp/cancel-calls.mjs: serves the
// link when the client asks (see there), on the real clock.
class CancellingHost {
public:
    CancellingHost(AgentRig& rig, testing::ToolServerHost& host) : rig_(rig), host_(host) {}

    void perform(const std::string& ask) {
        if (ask == "serve") return host_.serveNow();
        if (ask == "answer") return rig_.pump();
        ASSERT_TRUE(ask == "take" || ask == "answerOnly") << ask;
        // One poll: the status and the listing on the transport queue, then
        // the requests found taken and run on the main loop, their answers
        // left queued.
        rig_.setWallSeconds(platform::Date::now().secondsSince1970());
        rig_.loop.advance(SelvarinAutomationService::kPollInterval);
        rig_.loop.runUntilIdle();
        ASSERT_TRUE(rig_.queue->runNext()) << "no poll started";
        rig_.loop.runUntilIdle();
        if (ask == "answerOnly") ASSERT_TRUE(rig_.queue->runNext()) << "nothing to answer";
    }

    // Reads the client's lines and does what each asks until its report; false on the deadline.
    bool serve(testing::ChildProcess& client, json& report) {
        const auto deadline = testing::ToolServerHost::Clock::now() + std::chrono::seconds(120);
        std::string output;
        std::size_t read = 0;
        for (;;) {
            const bool whole = testing::serveUntil(
                client, nullptr, output, deadline,
                [&](const std::string& o) { return o.find('\n', read) != std::string::npos; }, [] {});
            if (!whole) return false;
            const std::size_t end = output.find('\n', read);
            if (end == std::string::npos) return false;  // the client ended without its report
            const json line = json::parse(output.substr(read, end - read));
            read = end + 1;
            if (line.contains("report")) {
                report = line.at("report");
                client.closeInput();
                return true;
            }
            perform(line.at("ask").get<std::string>());
            const std::string done = "done\n";
            if (::write(client.input(), done.data(), done.size()) != static_cast<ssize_t>(done.size())) return false;
        }
    }

private:
    AgentRig& rig_;
    testing::ToolServerHost& host_;
};

// The request id a request file's name gives.
std::string idOf(const json& name) { return name.get<std::string>().substr(0, 36); }

// An "apply" the SDK client cancels (its "notifications/cancelled") at each
// moment: written and not taken yet, it is withdrawn and never runs; taken
// by the application, the change stands, and "status" names it with its
// undo token, by which it is undone; cancelled while the server still waits
// to write it, nothing is written. The cancelled calls are never answered.
TEST(AgentToolServer, ACancelledChangeIsWithdrawnOrStandsAndStatusNamesItsUndoToken) {
    const fs::path client = clientFolder();
    ASSERT_TRUE(fs::exists(client / "node_modules" / "@modelcontextprotocol" / "sdk" / "package.json"))
        << "the SDK client is not installed: run scripts/setup (npm ci in tests/agent/mcp)";

    AgentRig rig;
    rig.setWallSeconds(platform::Date::now().secondsSince1970());
    rig.openProject(4);
    const auto culling = cullingStandIn(*rig.app);
    const auto undo = undoStandIn(*rig.app);
    rig.families.faceCulling = culling;
    rig.families.undo = undo;
    const auto receiver = rig.startReceiver();

    testing::TempFolder exported;
    testing::ToolServerHost host(rig, exported.path());
    testing::ChildProcess node(
        {"node", (client / "cancel-calls.mjs").string(), host.launcher().string(), rig.linkRoot().string()}, true);
    CancellingHost application(rig, host);
    json report;
    ASSERT_TRUE(application.serve(node, report)) << "the client did not finish in time";
    EXPECT_EQ(node.wait(), 0);

    EXPECT_EQ(report.at("status").at("structured").at("revision"), 7);
    EXPECT_EQ(report.at("status").at("structured").at("recentChanges"), json::array());

    // Written, not taken: withdrawn, never run.
    const json& written = report.at("written");
    EXPECT_EQ(written.at("outcome").at("aborted"), true) << written.dump();
    EXPECT_EQ(written.at("gone"), true);
    EXPECT_EQ(written.at("after").at("structured").at("revision"), 7);
    EXPECT_EQ(written.at("after").at("structured").at("recentChanges"), json::array());

    // Taken: the change stands and the status names it.
    const json& taken = report.at("taken");
    EXPECT_EQ(taken.at("outcome").at("aborted"), true) << taken.dump();
    const std::string applied = idOf(taken.at("name"));
    EXPECT_NE(std::find(taken.at("listed").begin(), taken.at("listed").end(), applied + ".taken.json"),
              taken.at("listed").end());
    const json& after = taken.at("after").at("structured");
    EXPECT_EQ(after.at("revision"), 8);
    EXPECT_EQ(after.at("reviews"), json::parse(R"({"keep":4})"));
    ASSERT_EQ(after.at("recentChanges").size(), 1u) << after.dump();
    EXPECT_EQ(after.at("recentChanges").at(0),
              (json{{"undoToken", applied},
                    {"label", "AIで採否を保存"},
                    {"changedAssets", 4},
                    {"createdAt", after.at("recentChanges").at(0).at("createdAt")},
                    {"undoable", true}}));
    EXPECT_EQ(report.at("undo").at("structured").at("undoneOperationID"), applied);

    // Cancelled before it was written: nothing reached the folder.
    const json& held = report.at("beforeWritten");
    EXPECT_EQ(held.at("outcome").at("aborted"), true) << held.dump();
    EXPECT_EQ(held.at("after").at("structured").at("revision"), 9);
    EXPECT_EQ(held.at("after").at("structured").at("recentChanges"), json::array());

    // What the application holds: the taken change and its undo, nothing else.
    EXPECT_EQ(culling->methods, (std::vector<std::string>{"propose", "apply"}));
    ASSERT_EQ(culling->ids.size(), 2u);
    EXPECT_EQ(culling->ids[1].text(), applied);
    EXPECT_EQ(undo->methods, std::vector<std::string>{"undo"});
    EXPECT_EQ(rig.app->openProject->revision, 9);
    for (const AssetRecord& asset : rig.app->openProject->assets) EXPECT_EQ(asset.review, ReviewState::unreviewed);
    std::vector<std::string> requests;
    for (const auto& entry : fs::directory_iterator(rig.linkRoot() / "requests")) {
        requests.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(requests.size(), 3u) << "propose, the taken apply and the undo";
    for (const std::string& name : requests) EXPECT_TRUE(name.ends_with(".taken.json")) << name;
    const auto answered = std::distance(fs::directory_iterator(rig.linkRoot() / "responses"), fs::directory_iterator());
    EXPECT_EQ(answered, 3);
}

// The server's own rules (its argument checks, bounded reads that never follow
// a link, the request it writes, the answers it takes and how long it waits),
// checked by tests/agent/mcp/test_selvarin_mcp.py on a stand-in link with a
// stand-in clock; its report goes to standard error.
TEST(AgentToolServer, TheServersOwnRulesHoldOnAStandInLink) {
    const fs::path client = clientFolder();
    ASSERT_TRUE(fs::exists(client / "drive-server.mjs")) << client << " holds no tool server test client";
    testing::ChildProcess python({"python3", "-B", (client / "test_selvarin_mcp.py").string()}, false);
    std::string output;
    ASSERT_TRUE(testing::readToEnd(python, output, std::chrono::steady_clock::now() + std::chrono::seconds(120)))
        << "the checks did not finish in time";
    EXPECT_EQ(python.wait(), 0) << output;
}

}  // namespace
}  // namespace selvarin
