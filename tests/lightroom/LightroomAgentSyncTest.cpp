// The agent's "lightroom_sync" through the receiver's routing: it starts the
// explicit hand-over of the request's operation without unregistered photos
// and answers with its "completed" record carrying the lease's revision; a
// refusal of the link is the answer, with its own message; and the same
// request again is answered from its receipt without a second hand-over.
#include "agent/AgentLightroomSyncMethod.h"
#include "agent/AgentRig.h"
#include "agent/SelvarinAgentRequest.h"
#include "lightroom/LightroomExplicitRefusal.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using platform::Json;
using platform::Uuid;

class LightroomAgentSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.families.lightroomSync = method;
        rig.openProject();
        receiver = rig.startReceiver();
    }

    SelvarinAgentRequest request() const {
        SelvarinAgentRequest out;
        out.id = Uuid::random();
        out.session = receiver->session();
        out.projectID = rig.app->openProject->projectID;
        out.revision = rig.app->openProject->revision;
        out.method = "lightroom_sync";
        out.createdAt = rig.wallSeconds();
        out.expiresAt = rig.wallSeconds() + 60;
        return out;
    }

    testing::AgentRig rig;
    std::shared_ptr<AgentLightroomSyncMethod> method = std::make_shared<AgentLightroomSyncMethod>();
    std::shared_ptr<SelvarinAutomationService> receiver;
    std::vector<Uuid> begun;
};

TEST_F(LightroomAgentSyncTest, StartsTheHandOverAndAnswersWithItsRevisionOnce) {
    method->attach([this](const Uuid& operation) {
        begun.push_back(operation);
        return std::int64_t{42};
    });
    const SelvarinAgentRequest r = request();
    const Json answer = receiver->dispatch(r, *rig.app);
    ASSERT_EQ(begun, std::vector<Uuid>{r.id});
    EXPECT_EQ(answer.at("phase"), "completed");
    const Json& fields = answer;
    EXPECT_EQ(fields.at("requested"), true);
    EXPECT_EQ(fields.at("lightroomConfirmed"), false);
    EXPECT_EQ(fields.at("importsAllowed"), false);
    EXPECT_EQ(fields.at("maximumSeconds"), 300);
    EXPECT_EQ(fields.at("revision"), 42);
    EXPECT_EQ(fields.at("projectUnchanged"), true);

    // The same request again: its receipt answers, no second hand-over.
    EXPECT_EQ(receiver->dispatch(r, *rig.app), answer);
    EXPECT_EQ(begun.size(), 1u);
}

TEST_F(LightroomAgentSyncTest, TheLinksRefusalIsTheAnswerWithItsOwnMessage) {
    method->attach([](const Uuid&) -> std::int64_t { throw lightroom::LightroomExplicitRefusal::linkOff(); });
    try {
        receiver->dispatch(request(), *rig.app);
        ADD_FAILURE() << "no refusal";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), lightroom::LightroomExplicitRefusal::linkOff().message());
    }
}

}  // namespace
}  // namespace selvarin
