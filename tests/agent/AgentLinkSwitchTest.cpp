// The link's switch, its folder choice and their preferences.
#include "agent/AgentLinkSwitch.h"
#include "agent/AgentRig.h"
#include "agent/AgentWireClient.h"
#include "platform/JsonTree.h"
#include "storage/LocationsFixtures.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::AgentRig;
using Switch = AgentLinkSwitch;

// Joins the switch to a rig and to fake bookmarks. The folder question is captured instead of
// shown: its title and message go to asked and its callback to answer, so a test plays the user by
// calling answer with a folder, or with nullopt to cancel.
class AgentLinkSwitchTest : public ::testing::Test {
protected:
    // The callback captures the fixture, so the switch must not outlive it; the tests hold it in a
    // local or a temporary, which is gone before the fixture is.
    std::unique_ptr<Switch> makeSwitch() {
        return std::make_unique<Switch>(rig.app, rig.services(), bookmarks,
                                        [this](const std::string& title, const std::string& message,
                                               std::function<void(std::optional<fs::path>)> chosen) {
                                            asked.emplace_back(title, message);
                                            // A later question overwrites the earlier callback, so
                                            // a test answers the latest one.
                                            answer = std::move(chosen);
                                        });
    }

    platform::PreferenceStore& preferences() { return rig.test.preferences(); }
    // Stores the same two values that a successful choice leaves behind, the bookmark and the
    // path, so a start finds a folder without asking.
    void rememberFolder(const fs::path& folder) {
        const std::vector<std::uint8_t> bookmark = bookmarks.create(folder);
        preferences().setValue(Switch::kFolderBookmarkKey, bookmark);
        preferences().setValue(Switch::kFolderPathKey, folder.string());
    }

    AgentRig rig;
    testing::FakeBookmarks bookmarks;
    std::vector<std::pair<std::string, std::string>> asked;
    std::function<void(std::optional<fs::path>)> answer;
};

TEST_F(AgentLinkSwitchTest, AtLaunchWithoutAFolderTheStatusAsksForOne) {
    const auto link = makeSwitch();
    // True stands for the start at launch; the tests of a start on request pass false.
    link->startAgentConnection(true);
    EXPECT_EQ(rig.app->status, "このコンピュータ内の連携フォルダを初回に選んでください。");
    // The failed launch writes false here, whereas a launch with connecting turned off leaves the
    // key unset, as the next test checks.
    EXPECT_EQ(preferences().boolValue(Switch::kEnabledKey), false);
    EXPECT_FALSE(link->agentEnabled());
    EXPECT_FALSE(link->automationService());
    EXPECT_EQ(link->agentFolderPath(), "");
}

TEST_F(AgentLinkSwitchTest, AtLaunchWithConnectingAtLaunchOffNothingChanges) {
    rememberFolder(rig.chosen.path());
    preferences().setValue(Switch::kAutoConnectKey, false);
    const auto link = makeSwitch();
    // The remembered path is known as soon as the switch is made, before any start.
    EXPECT_EQ(link->agentFolderPath(), rig.chosen.path().string());
    link->startAgentConnection(true);
    EXPECT_EQ(rig.app->status, "ChatGPT連携オフ");
    // Looks for the value itself and not for false: the launch returns without touching the
    // preference.
    EXPECT_FALSE(preferences().value(Switch::kEnabledKey));
    EXPECT_FALSE(link->automationService());
    // No link folder is prepared either, so the chosen folder stays as the user left it.
    EXPECT_FALSE(fs::exists(rig.linkRoot()));
}

struct AutoConnectCase {
    std::string name;
    // Without a value the key is left unset; otherwise the value is stored as it is, whatever its
    // type.
    std::optional<platform::PreferenceValue> stored;
    bool autoConnect;
};

// GoogleTest finds this by the argument's namespace, so it must stay in the namespace of the
// struct for failures to show the case name.
void PrintTo(const AutoConnectCase& value, std::ostream* out) { *out << value.name; }

class AgentAutoConnect : public AgentLinkSwitchTest, public ::testing::WithParamInterface<AutoConnectCase> {};

TEST_P(AgentAutoConnect, IsOnUnlessStoredOff) {
    if (GetParam().stored) preferences().setValue(Switch::kAutoConnectKey, *GetParam().stored);
    EXPECT_EQ(makeSwitch()->agentAutoConnect(), GetParam().autoConnect);
}

// Just a stored boolean false turns connecting off. The text "no" and the number 0 are not
// booleans, so both read as the default, true. The names become part of the test names and must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, AgentAutoConnect,
                         ::testing::Values(AutoConnectCase{"Missing", std::nullopt, true},
                                           AutoConnectCase{"StoredOn", true, true},
                                           AutoConnectCase{"StoredOff", false, false},
                                           AutoConnectCase{"NotABoolean", platform::PreferenceValue("no"), true},
                                           AutoConnectCase{"ANumber", platform::PreferenceValue(0), true}),
                         [](const ::testing::TestParamInfo<AutoConnectCase>& info) { return info.param.name; });

TEST_F(AgentLinkSwitchTest, ARememberedFolderConnectsAtLaunchAndStopsOnRequest) {
    rig.openProject();
    rememberFolder(rig.chosen.path());
    const auto link = makeSwitch();
    link->startAgentConnection(true);
    ASSERT_TRUE(link->automationService());
    EXPECT_TRUE(link->automationService()->running());
    EXPECT_TRUE(link->agentEnabled());
    ASSERT_TRUE(link->agentLease());
    // The lease covers the chosen folder itself and not the link root below it.
    EXPECT_EQ(link->agentLease()->root(), rig.chosen.path());
    EXPECT_TRUE(link->agentLease()->explicitlyStarted());
    EXPECT_EQ(rig.app->status, "ChatGPT連携中（案件をチャットから切替できます）");
    EXPECT_EQ(preferences().boolValue(Switch::kEnabledKey), true);
    // The open project is remembered by its ID, which is why the project is opened before the
    // start.
    EXPECT_EQ(preferences().stringValue(Switch::kProjectIDKey), rig.app->openProject->projectID.text());

    // Stopping makes the switch drop its receiver, so this copy is what still shows that the
    // receiver was really stopped.
    const auto receiver = link->automationService();
    link->stopAgentConnection();
    EXPECT_TRUE(receiver->stopped());
    EXPECT_FALSE(link->automationService());
    EXPECT_FALSE(link->agentLease());
    EXPECT_FALSE(link->agentEnabled());
    EXPECT_EQ(rig.app->status, "ChatGPT連携オフ");
    EXPECT_EQ(preferences().boolValue(Switch::kEnabledKey), false);
}

TEST_F(AgentLinkSwitchTest, StartingFailsIntoTheStatusLine) {
    const auto link = makeSwitch();
    // A bookmark that cannot be resolved.
    preferences().setValue(Switch::kFolderBookmarkKey, std::vector<std::uint8_t>{1, 2, 3});
    // The start returns normally and puts the failure's own text into the status line.
    link->startAgentConnection(false);
    EXPECT_EQ(rig.app->status, "unresolvable");
    EXPECT_FALSE(link->agentEnabled());

    // A folder found elsewhere: the user must choose it again.
    rememberFolder(rig.chosen.path());
    // The bookmark now resolves to a path other than the remembered one. The setting is cleared
    // afterwards so that the next step fails for its own reason.
    bookmarks.moved[rig.chosen.path().string()] = (rig.chosen / "moved").string();
    link->startAgentConnection(false);
    EXPECT_EQ(rig.app->status, SelvarinAgentFailure::folder().message());
    bookmarks.moved.clear();

    // The bookmark resolves again, but access to the folder is refused, which gives a different
    // message from a moved folder.
    bookmarks.refuseAccess = true;
    link->startAgentConnection(false);
    EXPECT_EQ(rig.app->status, AccessFailure::authorization().message());
    bookmarks.refuseAccess = false;

    // Another instance holds the folder.
    rig.openProject();
    // This receiver has to run first, since the folder belongs to whoever locks it first.
    const auto other = rig.startReceiver();
    link->startAgentConnection(false);
    EXPECT_EQ(rig.app->status, "別のSelvarinがこの連携先を使用中です。");
    // A start that fails at the lock leaves neither a receiver nor a lease behind, and the stored
    // switch reads off.
    EXPECT_FALSE(link->automationService());
    EXPECT_FALSE(link->agentLease());
    EXPECT_EQ(preferences().boolValue(Switch::kEnabledKey), false);
}

TEST_F(AgentLinkSwitchTest, ConnectingAgainReplacesTheRunningReceiver) {
    rig.openProject();
    rememberFolder(rig.chosen.path());
    const auto link = makeSwitch();
    link->startAgentConnection(false);
    const auto first = link->automationService();
    // Both starts use the same folder, so the second can succeed only after the first receiver has
    // given up its lock.
    link->startAgentConnection(false);
    EXPECT_TRUE(first->stopped());
    ASSERT_TRUE(link->automationService());
    EXPECT_NE(link->automationService(), first);
    EXPECT_TRUE(link->automationService()->running());
}

TEST_F(AgentLinkSwitchTest, ChoosingAFolderAsksWithTheLinksWordsAndConnects) {
    rig.openProject();
    const auto link = makeSwitch();
    link->chooseAgentFolder();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "ChatGPTと連携する、このコンピュータ内のフォルダ");
    EXPECT_EQ(asked[0].second,
              "写真フォルダとは別の、このコンピュータ内の専用フォルダを選んでください。初回設定後はマウスを使わず解析・保存できます。");
    // Cancelling is no failure: nothing starts, and the folder can be asked for again.
    answer(std::nullopt);  // cancelled
    EXPECT_FALSE(link->automationService());

    link->chooseAgentFolder();
    // The answer alone connects; no separate start call is needed after a choice.
    answer(rig.chosen.path());
    ASSERT_TRUE(link->automationService());
    EXPECT_TRUE(link->automationService()->running());
    EXPECT_EQ(link->agentFolderPath(), rig.chosen.path().string());
    // Path and bookmark are stored together, as a later start needs the bookmark and compares the
    // place it finds.
    EXPECT_EQ(preferences().stringValue(Switch::kFolderPathKey), rig.chosen.path().string());
    EXPECT_TRUE(preferences().dataValue(Switch::kFolderBookmarkKey));
    EXPECT_TRUE(rig.app->errorMessage.empty());
}

TEST_F(AgentLinkSwitchTest, ThePhotoFolderOrAFolderInsideItIsRefusedWhileAProjectIsOpen) {
    rig.openProject();
    rememberFolder(rig.chosen.path());
    const auto link = makeSwitch();
    link->startAgentConnection(false);
    const auto running = link->automationService();
    const fs::path inside = rig.photos / "link";
    fs::create_directories(inside);
    for (const fs::path& folder : {rig.photos.path(), inside}) {
        // Cleared in each round, or the message of the first folder would satisfy the check for
        // the second.
        rig.app->errorMessage.clear();
        link->useChosenFolder(folder);
        EXPECT_EQ(rig.app->errorMessage, SelvarinAgentFailure::invalid().message()) << folder;
        // The folder must be checked before the old receiver is stopped and before the preferences
        // are written, so a bad choice costs the user nothing.
        EXPECT_EQ(link->automationService(), running);  // the link keeps running
        EXPECT_EQ(preferences().stringValue(Switch::kFolderPathKey), rig.chosen.path().string());
    }
    // A synced place is refused with the shared check's own words.
    const fs::path synced = rig.chosen / "Dropbox";
    // An ordinary directory that differs from the accepted folder by its last part alone.
    fs::create_directories(synced);
    link->useChosenFolder(synced);
    EXPECT_EQ(rig.app->errorMessage, LightroomLinkFailure::unsafeDestination().message());

    // With no project open, the same folder is accepted.
    link->stopAgentConnection();
    rig.closeProject();
    rig.app->errorMessage.clear();
    // The very folder that was refused in the loop above; what has changed is that no photo folder
    // is open to compare it with.
    link->useChosenFolder(inside);
    EXPECT_TRUE(rig.app->errorMessage.empty());
    EXPECT_TRUE(link->automationService() && link->automationService()->running());
}

TEST_F(AgentLinkSwitchTest, ChoosingWhileTheLinkRunsStopsTheOldReceiverBeforeTheNewTakesTheLock) {
    rig.openProject();
    rememberFolder(rig.chosen.path());
    const auto link = makeSwitch();
    link->startAgentConnection(false);
    const auto first = link->automationService();
    // The same folder chosen again: only a stopped first receiver lets the new one lock it.
    link->useChosenFolder(rig.chosen.path());
    EXPECT_TRUE(first->stopped());
    ASSERT_TRUE(link->automationService());
    EXPECT_NE(link->automationService(), first);
    EXPECT_EQ(rig.app->status, "ChatGPT連携中（案件をチャットから切替できます）");
    // Reads the state from the link folder as a client would. The session there must be that of
    // the new receiver, so the stopped one may not leave its own state as the last word.
    const auto state = testing::AgentWireClient(rig.chosen.path()).state();
    EXPECT_EQ(state->at("session"), link->automationService()->session().text());
}

}  // namespace
}  // namespace selvarin
