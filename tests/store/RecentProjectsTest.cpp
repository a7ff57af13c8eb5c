/*
 * Tests the list of recently opened projects: its order and length, reopening an entry through its
 * access grant, choosing its folder again, and forgetting it. Most tests start from
 * TwoRecentProjects, with the party open and the wedding waiting second. They act on the wedding
 * entry through the store's opening part, let the rig's loop settle, and then compare the open
 * project, the list in memory, the list on disk and the alert or error shown. The last test covers
 * the stored startup target by itself, because forgetting an entry may remove that too.
 */
#include "store/ProjectOpenRig.h"

#include "platform/PreferenceStore.h"
#include "project/StartupProjectTarget.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/failures/AccessFailure.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "store/navigation/ActionGuards.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::Uuid;
using testing::ProjectOpenRig;

// Two shoots opened one after the other by choosing their folders, so each
// has a grant: "Wedding" second in the recent list, "Party" open and first.
struct TwoRecentProjects {
    // Must stay the first member: the two paths below are initialised in declaration order by
    // calling writeShoot on it.
    ProjectOpenRig r;
    fs::path wedding = r.writeShoot("Wedding");
    fs::path party = r.writeShoot("Party");

    TwoRecentProjects() {
        // Waits until the wedding is open before the party is chosen, so the two opens cannot
        // overlap and the order of the list is certain.
        choose(wedding);
        choose(party);
    }
    bool choose(const fs::path& folder) { return openedBy([&] { r.store->opening().openChosenFolder(folder); },
                                                          folder); }
    // Runs `start` and waits until `folder` is the open project.
    bool openedBy(const std::function<void()>& start, const fs::path& folder) {
        start();
        // Both halves are needed. The flag is also down before an open begins and after one was
        // refused, and during an open the earlier project may still be there; only the path tells
        // which project it is.
        return r.settle([&] {
            return !r.store->core().openRequest().isOpeningProject && r.store->core().project() &&
                   r.store->core().project()->projectRootPath == folder.string();
        });
    }
    const std::vector<RecentProjectEntry>& recents() const { return r.store->opening().state().recentProjects; }
    // Returns a copy, because opening a project reorders the list. ADD_FAILURE marks the test as
    // failed but does not stop it, so an empty entry is handed back for a path not listed.
    RecentProjectEntry entryOf(const fs::path& folder) const {
        for (const auto& entry : recents())
            if (entry.path == folder.string()) return entry;
        ADD_FAILURE() << "no entry for " << folder;
        return {};
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& entry : recents()) out.push_back(entry.path);
        return out;
    }
    // Reads the registry file anew instead of asking the store, so comparing it with paths() shows
    // that a change was also written.
    std::vector<std::string> storedPaths() const {
        std::vector<std::string> out;
        for (const auto& entry : RecentProjectRegistry::load(r.recents, platform::realFileSystem()))
            out.push_back(entry.path);
        return out;
    }
};

TEST(RecentProjects, anEntryReopensThroughItsGrantAndMovesToTheFront) {
    TwoRecentProjects t;
    ASSERT_EQ(t.paths(), (std::vector<std::string>{t.party.string(), t.wedding.string()}));
    const RecentProjectEntry wedding = t.entryOf(t.wedding);
    ASSERT_TRUE(wedding.grantID);

    ASSERT_TRUE(t.openedBy([&] { t.r.store->opening().openRecentProject(wedding); }, t.wedding));
    // openedBy returns as soon as the project is open; work still queued then is run before the
    // list and its file are compared.
    t.r.rig.loop.runUntilIdle();
    EXPECT_EQ(t.r.store->core().open().activeContext->grantID(), wedding.grantID);
    EXPECT_EQ(t.r.store->core().project()->projectID, wedding.projectID);
    EXPECT_EQ(t.paths(), (std::vector<std::string>{t.wedding.string(), t.party.string()}));
    EXPECT_EQ(t.storedPaths(), t.paths());
    EXPECT_EQ(t.r.store->opening().state().recentProjectAlert, std::nullopt);
}

TEST(RecentProjects, theListKeepsTheTwelveNewestNewestFirst) {
    ProjectOpenRig r;
    std::vector<std::string> opened;
    // Thirteen projects for twelve places. After index 12 the front is opened[12], and opened[0]
    // has dropped off, which leaves opened[1] at the back. The paths are only strings:
    // rememberRecentProject is called directly, without opening a folder.
    for (int index = 0; index < 13; ++index) {
        ProjectRecord project = r.rig.makeProject("案件" + std::to_string(index));
        project.projectRootPath = "/写真/案件" + std::to_string(index);
        r.store->opening().rememberRecentProject(project);
        opened.push_back(project.projectRootPath);
    }
    const auto& recents = r.store->opening().state().recentProjects;
    ASSERT_EQ(recents.size(), RecentProjectRegistry::kMaxEntries);
    EXPECT_EQ(recents.front().path, opened.back());
    EXPECT_EQ(recents.back().path, opened[1]);  // the first one was pushed out
    EXPECT_EQ(RecentProjectRegistry::load(r.recents, platform::realFileSystem()), recents);
}

// Why an entry cannot be reached: the previous project stays open, the list
// stays, and the alert carries the reason after its fixed first line.
struct UnreachableCase {
    // Becomes part of the test's name in GoogleTest, so it must be unique in its suite and made of
    // letters and digits only.
    std::string name;
    friend void PrintTo(const UnreachableCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(TwoRecentProjects&, RecentProjectEntry&)> arrange;
    std::optional<std::string> reason;  // none: whatever the folder's own failure says
};

class RecentProjectUnreachable : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(RecentProjectUnreachable, asksWhatToDoAndChangesNothing) {
    TwoRecentProjects t;
    RecentProjectEntry entry = t.entryOf(t.wedding);
    // Runs before the list and the project are noted, so what is compared later is the effect of
    // the refused open and not that of the arrangement.
    GetParam().arrange(t, entry);
    const auto before = t.paths();
    const auto project = t.r.store->core().project();

    t.r.store->opening().openRecentProject(entry);
    ASSERT_TRUE(t.r.settle([&] { return t.r.store->opening().state().recentProjectAlert.has_value(); }));
    const RecentProjectAlert& alert = *t.r.store->opening().state().recentProjectAlert;
    // The alert carries the entry as it was passed in, including a grant the case removed or
    // replaced, and not the one from the list.
    EXPECT_EQ(alert.entry, entry);
    ASSERT_TRUE(alert.message.starts_with(RecentProjectAlert::kBody));
    if (GetParam().reason) {
        EXPECT_EQ(alert.message, std::string(RecentProjectAlert::kBody) + *GetParam().reason);
    } else {
        EXPECT_GT(alert.message.size(), std::string(RecentProjectAlert::kBody).size());
    }
    EXPECT_EQ(t.r.store->core().project(), project);
    EXPECT_EQ(t.paths(), before);
    EXPECT_FALSE(t.r.store->core().openRequest().isOpeningProject);
}

INSTANTIATE_TEST_SUITE_P(
    RecentProjects, RecentProjectUnreachable,
    ::testing::Values(
        UnreachableCase{"anEntryWithoutAGrant", [](TwoRecentProjects&, RecentProjectEntry& e) { e.grantID.reset(); },
                        AccessFailure::authorization().message()},
        UnreachableCase{"aGrantTheFileDoesNotHold",
                        [](TwoRecentProjects&, RecentProjectEntry& e) { e.grantID = Uuid::random(); },
                        AccessFailure::authorization().message()},
        UnreachableCase{"aGrantFileWithAnotherSchemaVersion",
                        [](TwoRecentProjects& t, RecentProjectEntry&) {
                            const AccessGrantStore grants = t.r.rig.accessServices.services().access().grantStore();
                            std::vector<AccessGrant> all = grants.readAll();
                            ASSERT_FALSE(all.empty());
                            all.back().schemaVersion = 2;
                            // Writes the file directly, with only the last grant's version
                            // changed. The stream is a temporary, so it is flushed and closed at
                            // the end of this statement, before the reopen reads the file.
                            std::ofstream(grants.url(), std::ios::binary | std::ios::trunc)
                                << AccessGrantStore::encode(all);
                        },
                        AccessFailure::authorization().message()},
        UnreachableCase{"aFolderThatIsGone",
                        [](TwoRecentProjects& t, RecentProjectEntry&) { fs::remove_all(t.wedding); }, std::nullopt},
        UnreachableCase{"aFolderReplacedByAnother",
                        [](TwoRecentProjects& t, RecentProjectEntry&) {
                            // The path exists again afterwards but leads to a different, empty
                            // folder, so a check of the path alone would not notice the exchange.
                            fs::rename(t.wedding, t.wedding.string() + "-old");
                            fs::create_directories(t.wedding);
                        },
                        std::nullopt}),
    [](const ::testing::TestParamInfo<UnreachableCase>& info) { return info.param.name; });

TEST(RecentProjects, stagedChoicesRefuseTheReopenWithTheirText) {
    TwoRecentProjects t;
    // Batch mode and one chosen file of the open party project together make a staged decision,
    // which the reopen would otherwise leave behind.
    AppStoreTestAccess::setViewExplicitBatchMode(t.r.store->core(), true);
    AppStoreTestAccess::setViewPendingKeepIDs(t.r.store->core(), {t.r.store->core().project()->assets.front().id});
    t.r.store->opening().openRecentProject(t.entryOf(t.wedding));
    // A refusal here raises no alert to wait for, so the loop is run dry before checking that
    // nothing was opened.
    t.r.rig.loop.runUntilIdle();
    EXPECT_EQ(t.r.store->core().save().activity, ActionGuards::kStagedDecisionsText);
    EXPECT_EQ(t.r.store->core().project()->projectRootPath, t.party.string());
    EXPECT_EQ(t.r.store->opening().state().recentProjectAlert, std::nullopt);
}

TEST(RecentProjects, choosingTheFolderAgainRenewsItsGrantAndOpensIt) {
    TwoRecentProjects t;
    const RecentProjectEntry wedding = t.entryOf(t.wedding);
    t.r.store->opening().reauthorizeProject(wedding);
    // The rig records the folder request instead of showing a dialog. Its `chosen` callback plays
    // the user's answer, and the size is asserted first because element 0 is used next.
    ASSERT_EQ(t.r.rig.hooks.folderRequests.size(), 1u);
    EXPECT_EQ(t.r.rig.hooks.folderRequests[0].message,
              "「Wedding」の元の案件フォルダを選択してください。履歴・判定は保持されています。");
    ASSERT_TRUE(t.openedBy([&] { t.r.rig.hooks.folderRequests[0].chosen(t.wedding); }, t.wedding));
    // The same ID as before: the entry's grant was renewed in place and not replaced by a new one.
    EXPECT_EQ(t.r.store->core().open().activeContext->grantID(), wedding.grantID);
}

struct ReauthorizeCase {
    std::string name;
    friend void PrintTo(const ReauthorizeCase& c, std::ostream* os) { *os << c.name; }
    bool withGrant;
    bool chooseOther;
    std::optional<std::string> error;  // none: the entry's folder opens
};

class RecentProjectReauthorize : public ::testing::TestWithParam<ReauthorizeCase> {};

// The folder chosen again must be the entry's own: by path without a grant,
// by the folder's identity when the grant is renewed.
TEST_P(RecentProjectReauthorize, acceptsOnlyTheEntrysFolder) {
    const ReauthorizeCase& c = GetParam();
    TwoRecentProjects t;
    RecentProjectEntry entry = t.entryOf(t.wedding);
    // Without a grant the folder can only be compared by its path; with one, the folder's identity
    // decides.
    if (!c.withGrant) entry.grantID.reset();
    t.r.store->opening().reauthorizeProject(entry);
    ASSERT_EQ(t.r.rig.hooks.folderRequests.size(), 1u);
    const fs::path chosen = c.chooseOther ? t.party : t.wedding;
    if (c.error) {
        t.r.rig.hooks.folderRequests[0].chosen(chosen);
        // Waits for the error and not for an open, since a refused folder leaves the party as the
        // open project.
        ASSERT_TRUE(t.r.settle([&] { return t.r.store->core().save().errorMessage.has_value(); }));
        EXPECT_EQ(t.r.store->core().save().errorMessage, c.error);
        EXPECT_EQ(t.r.store->core().project()->projectRootPath, t.party.string());
    } else {
        EXPECT_TRUE(t.openedBy([&] { t.r.rig.hooks.folderRequests[0].chosen(chosen); }, t.wedding));
    }
}

// The fourth combination, a grant and the entry's own folder, is covered by
// choosingTheFolderAgainRenewsItsGrantAndOpensIt.
INSTANTIATE_TEST_SUITE_P(
    RecentProjects, RecentProjectReauthorize,
    ::testing::Values(ReauthorizeCase{"withoutAGrantTheSamePathOpens", false, false, std::nullopt},
                      ReauthorizeCase{"withoutAGrantAnotherFolderIsRefused", false, true,
                                      AccessFailure::identity().message()},
                      ReauthorizeCase{"aGrantIsNotRenewedForAnotherFolder", true, true,
                                      AccessFailure::identity().message()}),
    [](const ::testing::TestParamInfo<ReauthorizeCase>& info) { return info.param.name; });

TEST(RecentProjects, cancellingTheFolderChoiceChangesNothing) {
    TwoRecentProjects t;
    t.r.store->opening().reauthorizeProject(t.entryOf(t.wedding));
    ASSERT_EQ(t.r.rig.hooks.folderRequests.size(), 1u);
    // An empty optional is the answer of a user who cancels; it must neither open a project nor
    // leave an error.
    t.r.rig.hooks.folderRequests[0].chosen(std::nullopt);
    t.r.rig.loop.runUntilIdle();
    EXPECT_EQ(t.r.store->core().project()->projectRootPath, t.party.string());
    EXPECT_EQ(t.r.store->core().save().errorMessage, std::nullopt);
}

// What the next launch's project is when an entry is forgotten.
struct ForgetCase {
    std::string name;
    friend void PrintTo(const ForgetCase& c, std::ostream* os) { *os << c.name; }
    // The preference's bytes; none: no target.
    std::function<std::optional<std::string>(const TwoRecentProjects&)> stored;
    // Whether the preference still holds data afterwards. It is false as well for the case that
    // stored none to begin with.
    bool targetRemains;
};

class RecentProjectForget : public ::testing::TestWithParam<ForgetCase> {};

std::string targetAt(const fs::path& folder) {
    StartupProjectTarget target;
    // Random IDs match no entry in the list, so when the wedding's target is removed it can only
    // have been recognised by its path.
    target.projectID = Uuid::random();
    target.grantID = Uuid::random();
    target.path = folder.string();
    return target.encode();
}

TEST_P(RecentProjectForget, removesEveryEntryOfThePathAndTheStartupTargetOnlyWhenItIsThatFolder) {
    TwoRecentProjects t;
    // A second entry of the same path, as an older file may hold.
    std::vector<RecentProjectEntry> entries = t.recents();
    // Index 1 is the wedding, since the party was opened last and stands first. The copy gets
    // another name, so removing only entries equal to the forgotten one would leave it behind.
    entries.push_back(entries[1]);
    entries.back().name = "古い名前";
    t.r.store->opening().setRecentProjects(entries);
    const auto& defaults = t.r.rig.persistence.defaults;
    // In place of the target the opens saved (the party's folder, opened last).
    const std::optional<std::string> stored = GetParam().stored(t);
    if (stored)
        defaults->setValue(StartupProjectTarget::kPreferenceKey,
                           platform::PreferenceValue(platform::PreferenceValue::Data(stored->begin(), stored->end())));
    else
        defaults->removeValue(StartupProjectTarget::kPreferenceKey);

    const RecentProjectEntry wedding = t.entryOf(t.wedding);
    t.r.store->opening().forgetRecentProject(wedding);
    EXPECT_EQ(t.paths(), std::vector<std::string>{t.party.string()});
    EXPECT_EQ(t.storedPaths(), t.paths());
    EXPECT_EQ(defaults->dataValue(StartupProjectTarget::kPreferenceKey).has_value(), GetParam().targetRemains);
    // The folder's grant stays: choosing it again renews it.
    ASSERT_TRUE(wedding.grantID);
    EXPECT_TRUE(t.r.rig.accessServices.services().access().grantStore().grant(*wedding.grantID));
}

INSTANTIATE_TEST_SUITE_P(
    RecentProjects, RecentProjectForget,
    ::testing::Values(
        ForgetCase{"theStartupTargetsFolder", [](const TwoRecentProjects& t) { return targetAt(t.wedding); }, false},
        ForgetCase{"anotherFolderIsTheStartupTarget", [](const TwoRecentProjects& t) { return targetAt(t.party); },
                   true},
        ForgetCase{"anUnreadableStartupTargetStays",
                   [](const TwoRecentProjects& t) {
                       // Readable JSON that names the forgotten folder but has neither project nor
                       // grant ID. It does not decode as a target, so it must stay although the
                       // path would match.
                       return "{\"version\":1,\"path\":\"" + t.wedding.string() + "\"}";
                   },
                   true},
        ForgetCase{"noStartupTarget", [](const TwoRecentProjects&) { return std::optional<std::string>(); }, false}),
    [](const ::testing::TestParamInfo<ForgetCase>& info) { return info.param.name; });

TEST(RecentProjects, forgettingTheEntryAnAlertAsksAboutClosesTheAlert) {
    TwoRecentProjects t;
    RecentProjectEntry entry = t.entryOf(t.wedding);
    // Without its grant the entry cannot be reopened, which raises the alert. The same copy is
    // then forgotten, while the listed entry still has its grant.
    entry.grantID.reset();
    t.r.store->opening().openRecentProject(entry);
    ASSERT_TRUE(t.r.settle([&] { return t.r.store->opening().state().recentProjectAlert.has_value(); }));
    t.r.store->opening().forgetRecentProject(entry);
    EXPECT_EQ(t.r.store->opening().state().recentProjectAlert, std::nullopt);
}

TEST(StartupProjectTarget, readsOnlyTheWholeFirstVersionWithinItsBound) {
    StartupProjectTarget target;
    target.projectID = Uuid::random();
    target.grantID = Uuid::random();
    target.path = "/写真/案件";
    EXPECT_EQ(StartupProjectTarget::decode(target.encode()), target);
    StartupProjectTarget later = target;
    // encode writes whatever version the record carries; it is decode that refuses one other than
    // 1.
    later.version = 2;
    EXPECT_EQ(StartupProjectTarget::decode(later.encode()), std::nullopt);
    EXPECT_EQ(StartupProjectTarget::decode("{\"version\":1}"), std::nullopt);
    EXPECT_EQ(StartupProjectTarget::decode("not json"), std::nullopt);
    StartupProjectTarget huge = target;
    // The path alone is one byte longer than the bound, so the encoded target exceeds it whatever
    // the other fields add.
    huge.path = "/" + std::string(StartupProjectTarget::kMaxStoredBytes, 'a');
    EXPECT_EQ(StartupProjectTarget::decode(huge.encode()), std::nullopt);
}

}  // namespace
}  // namespace selvarin
