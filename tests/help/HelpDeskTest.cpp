// The store's help desk: made by the store from its environment's maker, it
// answers the guided actions (their conditions, the pending flag it
// publishes, the wait for the window's sheets, the data folder switch this
// build does not offer), the browser only for addresses that pass the strict
// https check, and the diagnostics export into a chosen folder, never into
// the open photo folder.
#include "help/store/HelpDesk.h"

#include "store/StoreTestRig.h"
#include "store/core/StoreCoreState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace selvarin::testing {
namespace {

// A store with a help desk whose services are all recorded or answered by the test. Panels,
// addresses and background work are only collected; nothing outside the test is opened, and
// background work waits until a test runs it.
class HelpDeskTest : public ::testing::Test {
protected:
    // The reopening of the last project at launch has ended.
    HelpDeskTest() { AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none); }

    // The data folder switch is deliberately absent from what is filled in here, which is why the
    // desk does not offer it in this fixture.
    HelpDeskServices services() {
        HelpDeskServices out;
        // The answer is kept instead of being called, so a test can choose a folder or cancel
        // later, as a user would.
        out.showFolderPanel = [this](const DiagnosticsFolderPanel& panel, DiagnosticsFolderChosen chosen) {
            panels.push_back(panel);
            answers.push_back(std::move(chosen));
        };
        // The address is noted before the result is given, so an attempt is on record even when
        // the browser is said to fail.
        out.openURL = [this](const std::string& url) {
            opened.push_back(url);
            return browserOpens;
        };
        out.background = [this](platform::Work work) { background.push_back(std::move(work)); };
        // Fixed facts, so the exported text does not depend on the computer running the tests; the
        // export test looks for this architecture.
        out.system = [] { return SystemFacts{"x86_64", "Debian GNU/Linux 12 (bookworm)"}; };
        return out;
    }

    std::vector<DiagnosticsFolderPanel> panels;
    std::vector<DiagnosticsFolderChosen> answers;
    std::vector<std::string> opened;
    std::vector<platform::Work> background;
    bool browserOpens = true;
    // Its maker and the services it plugs in capture this fixture, so the lists they write to must
    // be declared above and exist first.
    StoreRig rig{8ULL << 30, [this](AppStore::Environment& environment) { HelpDesk::plugInto(environment, services()); }};
    // Relies on the maker plugged in above; a store without it returns null here. It must come
    // after the rig it is taken from.
    HelpDesk& desk = *rig.store.helpDesk();
};

TEST(HelpDeskMaker, AStoreWithoutTheMakerHasNoDesk) {
    StoreRig rig;
    EXPECT_EQ(rig.store.helpDesk(), nullptr);
}

TEST_F(HelpDeskTest, AnAcceptedActionIsPublishedAsPendingAndRunsOnlyOnceTheSheetsAreGone) {
    // Gathers the bits of every change notice, so one notice among several is enough to be found.
    std::uint32_t seen = 0;
    rig.store.core().subscribe([&](StoreChanges changes) { seen |= changes; });
    std::optional<DeferredGettingStartedAction> deferred;
    int closed = 0;
    ASSERT_TRUE(desk.beginGettingStarted(GettingStartedAction::sample, [&] { ++closed; },
                                         [&](DeferredGettingStartedAction action) { deferred = std::move(action); }));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(desk.gettingStartedActionPending());
    // The loop is turned before the bits are read, to let the store's change notices arrive.
    rig.loop.runUntilIdle();
    EXPECT_NE(seen & bit(StoreChange::guidance), 0u);
    // While one waits, every action is refused.
    for (const GettingStartedAction action : kGettingStartedActions) EXPECT_FALSE(desk.canBeginGettingStarted(action));
    EXPECT_FALSE(desk.beginGettingStarted(GettingStartedAction::photos, [&] { ++closed; }));
    // The reason for the refusal reaches the user as the store's activity text, while the second
    // close is not called.
    EXPECT_EQ(rig.store.core().save().activity, GettingStartedActions::kRefused);
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(deferred.has_value());
    deferred->run();
    EXPECT_FALSE(desk.gettingStartedActionPending());
}

TEST_F(HelpDeskTest, TheStartupRestoreHoldsEveryActionBack) {
    // With the restore scheduled nothing may begin; setting it back to none is enough to free the
    // actions, with no other step between.
    AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::scheduled);
    for (const GettingStartedAction action : kGettingStartedActions) EXPECT_FALSE(desk.canBeginGettingStarted(action));
    AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
    EXPECT_TRUE(desk.canBeginGettingStarted(GettingStartedAction::photos));
    EXPECT_TRUE(desk.gettingStartedConditions().startupRestorePending == false);
    // Compared with the store's own transfer answer and not with a fixed value: the desk has to
    // pass that answer on unchanged.
    EXPECT_EQ(desk.gettingStartedConditions().canTransferSavedRecords, rig.store.transfer().canTransferSavedRecords());
}

// The window reports a sheet at every check. Pending is read before each step, so it must hold
// right up to the last check, and only that one gives up. With 15 checks the final reading of true
// is at check = 14.
TEST_F(HelpDeskTest, AWindowThatKeepsASheetUpMakesTheWaitGiveUp) {
    rig.hooks.modalOrSheet = true;
    ASSERT_TRUE(desk.beginGettingStarted(GettingStartedAction::photos, [] {}));
    for (int check = 0; check < GettingStartedActions::kMaxChecks; ++check) {
        EXPECT_TRUE(desk.gettingStartedActionPending()) << check;
        rig.loop.advance(GettingStartedActions::kCheckInterval);
    }
    EXPECT_FALSE(desk.gettingStartedActionPending());
    EXPECT_EQ(rig.store.core().save().activity, GettingStartedActions::kGaveUp);
}

// Where no switch is plugged in, the storage action is refused before the sheet closes and no wait
// begins. It gets a text of its own rather than the general refusal, because finishing other work
// would not make it available.
TEST_F(HelpDeskTest, TheDataFolderChoiceIsNotOfferedWithoutTheStorageSwitch) {
    EXPECT_FALSE(desk.storageSwitchOffered());
    EXPECT_FALSE(desk.canBeginGettingStarted(GettingStartedAction::storage));
    EXPECT_TRUE(desk.canBeginGettingStarted(GettingStartedAction::photos));
    int closed = 0;
    EXPECT_FALSE(desk.beginGettingStarted(GettingStartedAction::storage, [&] { ++closed; }));
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(desk.gettingStartedActionPending());
    EXPECT_EQ(rig.store.core().save().activity, HelpDesk::kStorageSwitchUnavailable);
}

// The other side of the case above: plugging in the one service makes the action available, and
// the wait then ends in calling it exactly once.
TEST(HelpDeskStorageSwitch, AnOfferedSwitchIsWhatTheGuidedActionRuns) {
    int switches = 0;
    HelpDeskServices services;
    services.chooseExternalStorage = [&] { ++switches; };
    StoreRig rig{8ULL << 30, [&](AppStore::Environment& environment) { HelpDesk::plugInto(environment, services); }};
    // The fixture's constructor does this for the other tests; here the startup restore has to be
    // ended by hand or no action could begin.
    AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
    HelpDesk& desk = *rig.store.helpDesk();
    ASSERT_TRUE(desk.canBeginGettingStarted(GettingStartedAction::storage));
    ASSERT_TRUE(desk.beginGettingStarted(GettingStartedAction::storage, [] {}));
    // No sheet is up in this window, so a single check interval brings the action to its end.
    rig.loop.advance(GettingStartedActions::kCheckInterval);
    EXPECT_EQ(switches, 1);
    EXPECT_FALSE(desk.gettingStartedActionPending());
}

TEST_F(HelpDeskTest, AnOpenProjectHoldsTheImportBackAndIsNotedForTheWait) {
    rig.open(rig.makeProject("撮影"));
    // Of the two actions asked about, the open project holds back only the import; the sample may
    // still begin.
    EXPECT_FALSE(desk.canBeginGettingStarted(GettingStartedAction::importRecords));
    EXPECT_TRUE(desk.canBeginGettingStarted(GettingStartedAction::sample));
    const std::optional<OpenProjectMark> mark = desk.openProject();
    ASSERT_TRUE(mark.has_value());
    // The mark is compared with the store's own project, since these two values are what the
    // action is later held against.
    EXPECT_EQ(mark->projectID, rig.store.core().project()->projectID);
    EXPECT_EQ(mark->revision, rig.store.core().project()->revision);
    // A change committed while the action waits: it is dropped without a word.
    std::optional<DeferredGettingStartedAction> deferred;
    ASSERT_TRUE(desk.beginGettingStarted(GettingStartedAction::sample, [] {},
                                         [&](DeferredGettingStartedAction action) { deferred = std::move(action); }));
    ASSERT_TRUE(rig.commit(ReviewState::keep));
    // Emptied after the commit, so that any text found at the end would have to come from the
    // deferred action.
    rig.store.core().setActivity("");
    deferred->run();
    EXPECT_FALSE(desk.gettingStartedActionPending());
    EXPECT_EQ(rig.store.core().save().activity, "");
}

// An address and whether it should reach the browser.
struct LinkCase {
    const char* name;
    const char* url;
    bool opens;
};

// Found by argument-dependent lookup, so it has to stand in the same namespace as the struct;
// failures then show the case name.
void PrintTo(const LinkCase& value, std::ostream* out) { *out << value.name; }

// The fixture already derives from the GoogleTest base class, so the parameter comes in through
// the interface alone; deriving from TestWithParam as well would bring in a second copy of that
// base.
class HelpDeskLinks : public HelpDeskTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(HelpDeskLinks, OnlyAddressesThatPassTheHttpsRuleReachTheBrowser) {
    const LinkCase& c = GetParam();
    // The fake browser answers true here, so a false result means the desk refused the address
    // itself. The list of opened addresses confirms that the browser was not even asked.
    EXPECT_EQ(desk.openWebPage(c.url), c.opens);
    if (c.opens) {
        ASSERT_EQ(opened.size(), 1u);
        // The address must arrive exactly as given, with nothing normalised on the way.
        EXPECT_EQ(opened[0], c.url);
    } else {
        EXPECT_TRUE(opened.empty());
    }
}

// One address passes. The others bring in a plain scheme, an upper-case host, a port, a query, a
// user name, a local or numeric host, a dot-dot path or a blank, so a rule that is loosened fails
// under its own name. The help link belongs to the help window, which handles it without a
// browser.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpDeskLinks,
    ::testing::Values(LinkCase{"contactForm", "https://selvarin.app/support/contact", true},
                      LinkCase{"plainHttp", "http://selvarin.app/support/contact", false},
                      LinkCase{"upperCaseHost", "https://Selvarin.app/", false},
                      LinkCase{"port", "https://selvarin.app:8443/", false},
                      LinkCase{"query", "https://selvarin.app/?next=file:///etc/passwd", false},
                      LinkCase{"userInfo", "https://user@selvarin.app/", false},
                      LinkCase{"localhost", "https://localhost/", false},
                      LinkCase{"numericHost", "https://127.0.0.1/", false},
                      LinkCase{"fileScheme", "file:///home/user/.ssh/id_rsa", false},
                      LinkCase{"helpLink", "selvarin-help://guide/SUPPORT", false},
                      LinkCase{"dotDotPath", "https://selvarin.app/a/../b", false},
                      LinkCase{"blank", "https://selvarin.app/a b", false}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST_F(HelpDeskTest, ABrowserThatCannotOpenIsReported) {
    // The address itself passes the check, so the false result can come only from the browser.
    browserOpens = false;
    EXPECT_FALSE(desk.openWebPage("https://selvarin.app/support/contact"));
}

// Three exports in a row: into the open photo folder, into another folder, and cancelled. Each
// asks for a folder anew, so the answers are numbered 0, 1 and 2.
TEST_F(HelpDeskTest, TheDiagnosticsGoIntoTheChosenFolderButNeverIntoTheOpenPhotoFolder) {
    const ProjectRecord project = rig.makeProject("撮影_秘密");
    rig.open(project);
    const std::filesystem::path photos = rig.folder.path() / "撮影_秘密";
    // Makes this folder the open one for the store; it is the folder the first answer is refused
    // for.
    AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(photos));

    desk.exportSupportDiagnostics();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0], SupportDiagnosticsExport::panel());
    answers[0](photos);
    rig.loop.runUntilIdle();
    EXPECT_EQ(rig.store.core().save().errorMessage, SupportDiagnosticsExport::kFailed);
    // Searching backwards from position 0 can match only at the start, so this asks whether a name
    // begins with the export's prefix. None may, which shows that no file was left behind by the
    // failed export.
    for (const auto& entry : std::filesystem::directory_iterator(photos))
        EXPECT_EQ(entry.path().filename().string().rfind(SupportDiagnostics::kFilePrefix, 0), std::string::npos);

    // Cleared so that the check after the second export speaks of that export and not of the
    // first.
    rig.store.core().setErrorMessage(std::nullopt);
    TempFolder destination;
    desk.exportSupportDiagnostics();
    ASSERT_EQ(answers.size(), 2u);
    answers[1](destination.path());
    rig.loop.runUntilIdle();
    EXPECT_EQ(rig.store.core().save().activity, SupportDiagnosticsExport::kSaved);
    EXPECT_FALSE(rig.store.core().save().errorMessage.has_value());
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(destination.path())) {
        ++files;
        std::ifstream in(entry.path());
        // The extra brackets keep the line from being read as a function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file is meant to be passed on, so neither the project's name nor the path of its
        // folder may appear in it.
        EXPECT_EQ(text.find("撮影_秘密"), std::string::npos);
        EXPECT_EQ(text.find(rig.folder.path().string()), std::string::npos);
        EXPECT_NE(text.find("\"architecture\" : \"x86_64\""), std::string::npos);
        EXPECT_NE(text.find("\"photoCount\" : 6"), std::string::npos);
    }
    // Without this count an empty folder would skip the loop above and pass.
    EXPECT_EQ(files, 1);

    // A cancelled panel changes nothing and says nothing.
    rig.store.core().setActivity("");
    desk.exportSupportDiagnostics();
    // An empty answer is how the panel reports that it was cancelled.
    answers[2](std::nullopt);
    rig.loop.runUntilIdle();
    EXPECT_EQ(rig.store.core().save().activity, "");
    EXPECT_FALSE(rig.store.core().save().errorMessage.has_value());
}

// With no project open there is a single place to look at, the records on this computer. The
// reader is given the desk's own services, so its work lands in the fixture's list.
TEST_F(HelpDeskTest, TheStatusScreenLooksAtThisComputersRecordsOffTheMainThread) {
    const std::vector<StorageDiagnosticRequest> requests = desk.storageDiagnosticRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, "local");
    StorageDiagnosticReader reader(desk.readerServices());
    reader.refresh(requests);
    // Loading begins with the call itself, before any of the work has run.
    EXPECT_TRUE(reader.isLoading());
    ASSERT_EQ(background.size(), 1u);
    // Run by hand in place of another thread. The result is handed back through the main loop,
    // which is why the loop is turned before the rows are read.
    background[0]();
    rig.loop.runUntilIdle();
    EXPECT_FALSE(reader.isLoading());
    ASSERT_EQ(reader.rows().size(), 1u);
    EXPECT_EQ(reader.rows()[0].id, "local");
}

}  // namespace
}  // namespace selvarin::testing
