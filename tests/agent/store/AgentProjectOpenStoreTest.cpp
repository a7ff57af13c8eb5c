// The agent's "open" through the link folder and the real store: an agent
// that lists the allowed photo libraries opens a shoot from no project, is
// answered from its receipt when it sends the same request again, finds the
// open project already open, and sees every way an opening can end without a
// project (a refused folder, the time limit, the link stopped) recorded as
// failed while the store keeps what it had.
#include "agent/store/AgentOpenRig.h"

#include "agent/AgentProjectOpenMethod.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using json = nlohmann::json;

constexpr const char* kOwnFolderRefused =
    "管理フォルダではなく、その1階層上の案件ルートを選んでください。自己取り込みを防止しました。";

class AgentProjectOpen : public testing::AgentOpenRig {
protected:
    void SetUp() override {
        AgentOpenRig::SetUp();
        allowLibrary(library.path());
    }

    // Opens the shoot `name` from what is open now and waits for its record.
    json openAndSettle(const std::string& name, json* sent = nullptr) {
        const json request = openEnvelope(candidateOf(name));
        if (sent) *sent = request;
        const json accepted = answer(request);
        if (accepted.value("ok", false) != true) throw std::runtime_error(accepted.dump());
        return settled(request.at("id").get<std::string>());
    }

    // Opens the shoot `name` with the store's scan held back; the request, answered "running".
    json startHeldOpening(const std::string& candidate) {
        holdOpenWork = true;
        const json request = openEnvelope(candidate);
        const json accepted = answer(request);
        if (accepted.value("ok", false) != true || accepted.at("result").at("phase") != "running")
            throw std::runtime_error(accepted.dump());
        return request;
    }
};

TEST_F(AgentProjectOpen, FromNoProjectTheSessionOpensAShootOnceAndTheSameRequestIsAnsweredFromItsReceipt) {
    const std::filesystem::path shoot = shootIn("Wedding");
    const std::string candidate = candidateOf("Wedding");
    ASSERT_EQ(project(), nullptr);

    // With no project open only the control session and revision 0 are current.
    json wrong = openEnvelope(candidate);
    wrong["projectID"] = client.newID();
    EXPECT_EQ(answer(wrong).at("error"), SelvarinAgentFailure::stale().message());
    wrong = openEnvelope(candidate);
    wrong["revision"] = 1;
    EXPECT_EQ(answer(wrong).at("error"), SelvarinAgentFailure::stale().message());
    EXPECT_FALSE(store->core().openRequest().isOpeningProject) << "a refused request starts nothing";

    holdOpenWork = true;
    const json request = openEnvelope(candidate);
    const std::string id = request.at("id");
    const json accepted = answer(request);
    ASSERT_EQ(accepted.value("ok", false), true) << accepted.dump();
    const json& running = accepted.at("result");
    EXPECT_EQ(running.at("phase"), "running");
    EXPECT_EQ(running.at("candidateID"), candidate);
    EXPECT_EQ(running.at("saved"), false);
    EXPECT_EQ(running.at("projectID"), receiver()->session().text());
    EXPECT_EQ(running.at("baseRevision"), 0);
    EXPECT_EQ(receiver()->activeID(), platform::Uuid::parse(id));
    EXPECT_TRUE(store->core().openRequest().isOpeningProject);
    EXPECT_EQ(receiver()->ownedOpenGeneration(), store->core().openRequest().scanRequest);

    // While it runs: the same request gets its "running" record, another opening is refused.
    EXPECT_EQ(answer(request).at("result").at("phase"), "running");
    EXPECT_EQ(answer(openEnvelope(candidate)).at("error"), SelvarinAgentFailure::stale().message());
    ASSERT_EQ(heldOpenWork.size(), 1u) << "nothing opened twice";

    holdOpenWork = false;
    for (platform::Work& work : std::exchange(heldOpenWork, {})) std::thread(work).join();
    const json opened = settled(id);
    ASSERT_EQ(opened.at("phase"), "completed") << opened.dump();
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(project()->projectRootPath, shoot.string());
    EXPECT_EQ(opened.at("opened"), true);
    EXPECT_EQ(opened.at("saved"), false);
    EXPECT_EQ(opened.at("changedReviews"), false);
    EXPECT_EQ(opened.at("projectID"), project()->projectID.text()) << "the new project's id, not the session's";
    EXPECT_EQ(opened.at("baseRevision"), 0) << "the request's revision";
    EXPECT_EQ(opened.at("revision"), project()->revision);
    EXPECT_EQ(opened.at("projectName"), project()->originalProjectName);
    EXPECT_EQ(opened.at("assetCount"), 2);
    EXPECT_EQ(opened.at("candidateID"), candidate);
    EXPECT_EQ(agent().agentStatus(), AgentProjectOpenMethod::kOpenedStatus);
    EXPECT_FALSE(receiver()->activeID());
    EXPECT_FALSE(receiver()->ownedOpenGeneration());

    // The agent now works on the opened project; the old request is answered from its receipt.
    tick();
    EXPECT_EQ(client.state()->at("projectID"), project()->projectID.text());
    const platform::Uuid scan = store->core().openRequest().scanRequest;
    EXPECT_EQ(answer(request).at("result"), opened);
    EXPECT_EQ(store->core().openRequest().scanRequest, scan) << "nothing opened twice";
    const json job = call("control_job", {{"targetOperationID", id}});
    EXPECT_EQ(job.at("result"), opened);

    // The same id with other content is a conflict, whatever it changes.
    for (const auto& [key, value] : {std::pair<std::string, json>{"candidateID", std::string(64, 'a')},
                                     {"revision", 1},
                                     {"projectID", project()->projectID.text()}}) {
        json changed = request;
        if (key == "candidateID") changed["arguments"]["candidateID"] = value;
        else changed[key] = value;
        EXPECT_EQ(answer(changed).at("error"), SelvarinAgentFailure::conflict().message()) << key;
    }
}

TEST_F(AgentProjectOpen, TheOpenProjectIsAlreadyOpenUntilItsSavedRevisionMovesOn) {
    shootIn("Wedding");
    ASSERT_EQ(openAndSettle("Wedding").at("phase"), "completed");
    const platform::Uuid scan = store->core().openRequest().scanRequest;

    const json already = openAndSettle("Wedding");
    EXPECT_EQ(already.at("phase"), "completed");
    EXPECT_EQ(already.at("alreadyOpen"), true);
    EXPECT_EQ(already.at("opened"), true);
    EXPECT_EQ(already.at("changedReviews"), false);
    EXPECT_EQ(already.at("projectID"), project()->projectID.text());
    EXPECT_EQ(already.at("revision"), project()->revision);
    EXPECT_EQ(already.at("assetCount"), 2);
    EXPECT_EQ(already.at("startupRestorePhase"), "none");
    EXPECT_EQ(store->core().openRequest().scanRequest, scan) << "nothing reopened";
    EXPECT_FALSE(receiver()->activeID());

    // A decision moves the revision past the saved one of the listing: the folder is opened
    // again, through the grant it was saved with.
    const json listed = call("projects", json::object());
    const std::string candidate = listed.at("result").at("candidates")[0].at("candidateID");
    store->decisions().setReview(ReviewState::keep, {project()->assets[0].id});
    pump();
    const platform::Uuid projectID = project()->projectID;
    const json request = openEnvelope(candidate);
    const json accepted = answer(request);
    ASSERT_EQ(accepted.value("ok", false), true) << accepted.dump();
    EXPECT_EQ(accepted.at("result").at("phase"), "running");
    const json reopened = settled(request.at("id"));
    ASSERT_EQ(reopened.at("phase"), "completed") << reopened.dump();
    EXPECT_FALSE(reopened.contains("alreadyOpen"));
    EXPECT_EQ(reopened.at("projectID"), projectID.text()) << "the same project, from its saved records";
    EXPECT_NE(store->core().openRequest().scanRequest, scan);
    EXPECT_EQ(project()->assets[0].review, ReviewState::keep);
}

TEST_F(AgentProjectOpen, AProjectsOwnFolderIsRefusedByTheStoreAndRecordedWithItsMessage) {
    shootIn("00_全データ_Wedding");
    const json failed = openAndSettle("00_全データ_Wedding");
    EXPECT_EQ(failed.at("phase"), "failed");
    EXPECT_EQ(failed.at("message"), kOwnFolderRefused);
    EXPECT_EQ(failed.at("saved"), false);
    EXPECT_EQ(agent().agentStatus(), AgentProjectOpenMethod::kFailedStatus);
    EXPECT_EQ(project(), nullptr);
    EXPECT_FALSE(receiver()->activeID()) << "the next request is served";
    EXPECT_EQ(call("projects", json::object()).value("ok", false), true);
}

TEST_F(AgentProjectOpen, AnOpeningStillRunningAfterFiveMinutesIsCancelledAndRecordedAsFailed) {
    shootIn("Wedding");
    const json request = startHeldOpening(candidateOf("Wedding"));
    const std::string id = request.at("id");

    wall = wall.addingSeconds(290);
    tick();
    EXPECT_EQ(client.jobFile(id)->at("phase"), "running");
    EXPECT_TRUE(store->core().openRequest().isOpeningProject);
    wall = wall.addingSeconds(10);
    const json failed = settled(id);
    EXPECT_EQ(failed.at("phase"), "failed");
    EXPECT_EQ(failed.at("message"), SelvarinAgentFailure::interrupted().message());
    EXPECT_FALSE(store->core().openRequest().isOpeningProject) << "cancelled in the store";
    EXPECT_FALSE(receiver()->activeID());

    // The scan that comes back late installs nothing.
    for (platform::Work& work : std::exchange(heldOpenWork, {})) std::thread(work).join();
    pump();
    EXPECT_EQ(project(), nullptr);
}

TEST_F(AgentProjectOpen, StoppingTheLinkDuringAnOpeningCancelsItInTheStore) {
    shootIn("Wedding");
    const json request = startHeldOpening(candidateOf("Wedding"));
    const std::string id = request.at("id");

    // Stopped for good (as at quit): the watcher ends through its failure path.
    agent().stopReceiver();
    pump();
    EXPECT_FALSE(store->core().openRequest().isOpeningProject);
    const json failed = *client.jobFile(id);
    EXPECT_EQ(failed.at("phase"), "failed");
    EXPECT_EQ(failed.at("message"), AgentProjectOpenMethod::kStoppedMessage);
    EXPECT_EQ(agent().agentStatus(), AgentProjectOpenMethod::kFailedStatus);
    EXPECT_FALSE(receiver()->activeID());
}

TEST_F(AgentProjectOpen, ALinkSwitchedOffMidOpeningLeavesAnInterruptedReceiptAndForgetsItsListing) {
    shootIn("Wedding");
    const std::string candidate = candidateOf("Wedding");
    const json request = startHeldOpening(candidate);

    agent().stopAgentConnection();
    pump();
    EXPECT_FALSE(store->core().openRequest().isOpeningProject);
    EXPECT_EQ(agent().agentStatus(), AgentLinkSwitch::kOffStatus) << "the gone receiver's watcher reports nothing";

    agent().startAgentConnection(false);
    pump();
    const json job = call("control_job", {{"targetOperationID", request.at("id")}});
    EXPECT_EQ(job.at("result").at("phase"), "interrupted");
    EXPECT_EQ(answer(openEnvelope(candidate)).at("error"), AccessFailure::identity().message())
        << "a candidate of the earlier link's listing";
}

}  // namespace
}  // namespace selvarin
