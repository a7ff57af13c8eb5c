// The agent's "appearance" over the link: the brightness mode set on the
// window's session and proven stored, or refused; the project untouched.
#include "agent/AgentRig.h"
#include "agent/AgentWireClient.h"
#include "app/AgentAppearanceMethod.h"
#include "model/SelvarinTheme.h"
#include "output/store/FileOperations.h"
#include "platform/InMemoryPreferenceStore.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "store/StoreTestRig.h"
#include "workspace/shell/ShellSession.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace selvarin {
namespace {

using json = nlohmann::json;

// Preferences whose writes can be made to fail to reach the disk.
class FlakyPreferences final : public platform::PreferenceStore {
public:
    std::optional<platform::PreferenceValue> value(std::string_view key) const override { return held.value(key); }
    // Goes through even while flushes fail, so a value can be read back although it was never made
    // durable.
    void setValue(std::string_view key, platform::PreferenceValue value) override {
        held.setValue(key, std::move(value));
    }
    void removeValue(std::string_view key) override { held.removeValue(key); }
    std::vector<std::string> keys() const override { return held.keys(); }
    void flush() override {
        if (failFlush) throw std::runtime_error("preferences not written");
    }

    platform::InMemoryPreferenceStore held;
    bool failFlush = false;
};

// Joins an agent with an open project to a shell session through the method under test. The
// session is not attached in SetUp(), so each test decides whether a window is there.
class AgentAppearanceMethodTest : public ::testing::Test {
protected:
    void SetUp() override {
        agent.openProject(2);
        agent.families.appearance = method;
        receiver = agent.startReceiver();
    }

    // Sends one request and drives the agent by hand until its answer arrives. The wait is bounded
    // at ten ticks; without an answer value() throws, which fails the test instead of hanging it.
    json call(const json& arguments) {
        agent.tick();
        const json request = client.envelope("appearance", arguments, agent.wallSeconds());
        const std::string sent = request.at("id").get<std::string>();
        client.send(request);
        for (int i = 0; i < 10 && !client.response(sent); ++i) agent.tick();
        return client.response(sent).value();
    }

    // The order of these members matters: the session and the method refer to the preferences, and
    // the client needs the agent's chosen folder. Destruction runs the other way, so the agent and
    // the method go before the session that was attached.
    testing::StoreRig storeRig;
    FlakyPreferences preferences;
    ShellSession session{storeRig.store.core(), storeRig.store.commands(), storeRig.store.keepCopyControls(),
                         &preferences, storeRig.loop};
    std::shared_ptr<app::AgentAppearanceMethod> method = std::make_shared<app::AgentAppearanceMethod>(preferences);
    testing::AgentRig agent;
    testing::AgentWireClient client{agent.chosen.path()};
    std::shared_ptr<SelvarinAutomationService> receiver;
};

TEST_F(AgentAppearanceMethodTest, AModeIsSetStoredAndReportedWithoutTouchingTheProject) {
    method->attach(&session);
    // Taken before the call, to compare with both the answer and the project afterwards.
    const std::int64_t revision = agent.app->openProject->revision;
    const json answer = call({{"appearanceMode", "dark"}});
    // A missing "ok" counts as false here, and the dump then shows the error that came instead.
    ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
    const json& result = answer.at("result");
    EXPECT_EQ(result.at("phase"), "completed");
    EXPECT_EQ(result.at("appearanceMode"), "dark");
    EXPECT_EQ(result.at("preferenceSaved"), true);
    EXPECT_EQ(result.at("appearanceActive"), false) << "no window has appeared yet";
    EXPECT_EQ(result.at("dockIconStyle"), "pending");
    EXPECT_EQ(result.at("revision"), revision);
    EXPECT_EQ(result.at("projectUnchanged"), true);
    EXPECT_EQ(session.state().appearanceMode, SelvarinAppearance::dark);
    // Read back from the store itself, apart from the session's state, so both places are shown to
    // have the mode.
    EXPECT_EQ(loadAppearance(preferences), SelvarinAppearance::dark);
    EXPECT_EQ(agent.app->openProject->revision, revision);

    // The status report leaves the icon style empty where the answer above said "pending".
    AgentStatusInputs inputs;
    method->addStatus(inputs);
    EXPECT_EQ(inputs.appearanceMode, "dark");
    EXPECT_FALSE(inputs.dockIconStyle);
}

TEST_F(AgentAppearanceMethodTest, AnUnknownModeOrNoWindowIsRefusedAsInvalid) {
    // "dark" is a valid mode, so this refusal can only come from the session that is not attached
    // yet.
    const json detached = call({{"appearanceMode", "dark"}});
    EXPECT_EQ(detached.at("error"), SelvarinAgentFailure::invalid().message());
    method->attach(&session);
    // Wrong case, no mode at all and an unknown word: names are matched exactly, and a missing
    // argument gets no default.
    for (const json& arguments : {json{{"appearanceMode", "Dark"}}, json::object(), json{{"appearanceMode", "dusk"}}}) {
        const json answer = call(arguments);
        EXPECT_EQ(answer.at("error"), SelvarinAgentFailure::invalid().message()) << arguments.dump();
    }
    // The session is still on the system mode, so none of the refused calls changed it.
    EXPECT_EQ(session.state().appearanceMode, SelvarinAppearance::system);
}

TEST_F(AgentAppearanceMethodTest, APreferenceThatCannotBeMadeDurableIsASaveFailure) {
    method->attach(&session);
    // From here flush() throws, while setValue() goes on working.
    preferences.failFlush = true;
    const json answer = call({{"appearanceMode", "light"}});
    EXPECT_EQ(answer.at("error"), SelvarinAgentFailure::save().message());
    EXPECT_EQ(session.state().appearanceMode, SelvarinAppearance::light) << "the mode stays applied on screen";
}

}  // namespace
}  // namespace selvarin
