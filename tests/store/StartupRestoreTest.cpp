// The reopening of the last project at launch, through the store as the
// application builds it: a first store opens shoots by choosing their folders
// (so each has a grant and the next launch's target is stored), then a second
// store over the same data is the restart. Refusals name their reason after
// the fixed first line and leave the recent list, the stored target and the
// saved records as they were.
#include "store/ProjectOpenRig.h"

#include "platform/CancellationError.h"
#include "platform/PreferenceStore.h"
#include "project/StartupProjectTarget.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "store/groups/ScanRegrouping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::Uuid;
using testing::ProjectOpenRig;

// The tests compare the status texts word for word, so a change of wording in the store has to be
// repeated here.
constexpr const char* kRestored = "最後に開いた案件を復元しました";
// Ends with a line break because the store appends the reason directly after it. Tests build the
// full expected message as this text plus the reason.
constexpr const char* kNotRestored =
    "最後の案件を自動で開けません。接続・アクセス権を確認してください。保存済みの判定は保持しています。\n";

// A launch of the application over the rig's data: the store reopens the
// last project itself, as the application's does.
std::unique_ptr<AppStore> launch(ProjectOpenRig& r,
                                 const std::function<void(AppStore::Environment&)>& adjust = {}) {
    // Every launch starts from the same rig, so a second store finds the preferences and files the
    // first one left. The environment also holds pointers and references into the rig, which must
    // therefore outlive the store.
    AppStore::Environment environment = r.rig.environment();
    environment.reopenLastProjectAtLaunch = true;
    // The time is passed as a function that reads the rig's clock at each call, so a test can move
    // the clock while a store is running.
    environment.opening.scan = ScanServices{&r.access, &r.access, &r.images, &r.workers, [&r] { return r.rig.clock; }};
    environment.opening.folderAccess = r.rig.accessServices.services().access();
    // The flag is read once, when the environment is built. It has to be set before the launch,
    // and clearing it later does not take the queue away from a store that already has it.
    if (r.holdOpenWork)
        environment.opening.runInBackground = [&r](platform::Work work) { r.heldWork.push_back(std::move(work)); };
    environment.regrouping.grouping = scanRegrouping(r.images, r.workers);
    environment.regrouping.runInBackground = nullptr;
    environment.recentProjectsFile = r.recents;
    // Runs last, so a test's replacement wins over everything set above.
    if (adjust) adjust(environment);
    return std::make_unique<AppStore>(std::move(environment));
}

// Turns the main loop, moving its clock on by the restore's poll interval,
// until `done` holds (at most about 20 s of real time).
bool settle(ProjectOpenRig& r, const std::function<bool()>& done) {
    // At 1 ms of sleep a round, 20000 rounds make the 20 s of real time, while the loop's own
    // clock can move by up to 2000 s. The condition is tested before the clock moves, so one that
    // already holds costs no loop time. The sleep lets work on other threads finish.
    for (int i = 0; i < 20000; ++i) {
        r.rig.loop.runUntilIdle();
        if (done()) return true;
        r.rig.loop.advance(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Running out of rounds is reported only through this result, so callers have to check it.
    return false;
}

// Both parts are needed. A restore can give up while the open it started still runs, and an open
// by the user runs with no restore pending.
bool restoreEnded(const AppStore& store) {
    return !store.opening().startupRestorePending() && !store.core().openRequest().isOpeningProject;
}

// Returns the raw bytes and does not decode them, so a test can show that even an unreadable
// target was left exactly as it was.
std::optional<std::string> storedTarget(ProjectOpenRig& r) {
    const auto data = r.rig.persistence.defaults->dataValue(StartupProjectTarget::kPreferenceKey);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}
// Writes the bytes without checking them, which lets the refusal cases plant targets the
// application itself would not write.
void storeTarget(ProjectOpenRig& r, const std::string& bytes) {
    r.rig.persistence.defaults->setValue(StartupProjectTarget::kPreferenceKey,
                                         platform::PreferenceValue(platform::PreferenceValue::Data(bytes.begin(), bytes.end())));
}

// Two shoots chosen one after the other in a first run of the application:
// "Party" first, then "Wedding", which is open when it quits.
struct LastProject {
    // Must stay the first member: the initialisers of the folders below call it, and members are
    // initialised in the order of their declaration.
    ProjectOpenRig r;
    fs::path party = r.writeShoot("Party");
    fs::path wedding = r.writeShoot("Wedding");
    Uuid weddingID;
    // Newest first, so front() is the entry of "Wedding" and back() that of "Party".
    std::vector<RecentProjectEntry> recents;
    std::string weddingRecords;  // the saved recovery snapshot of "Wedding"

    // Uses EXPECT throughout because GoogleTest's ASSERT macros return from the function and
    // cannot be used in a constructor. A failed step is recorded, but the set-up carries on.
    LastProject() {
        std::unique_ptr<AppStore> first = launch(r);
        // Waits for the first launch's own restore to finish before a folder is chosen; an open
        // during the restore would supersede it.
        EXPECT_TRUE(settle(r, [&] { return restoreEnded(*first); }));
        EXPECT_EQ(first->opening().state().startupRestorePhase, StartupRestorePhase::none);
        for (const fs::path& folder : {party, wedding}) {
            first->opening().openChosenFolder(folder);
            // Having some project open is not enough of a condition: when "Wedding" is chosen,
            // "Party" is already open. The root path tells which of the two the store shows.
            EXPECT_TRUE(settle(r, [&] {
                return restoreEnded(*first) && first->core().project() &&
                       first->core().project()->projectRootPath == folder.string();
            }));
        }
        weddingID = first->core().project()->projectID;
        recents = first->opening().state().recentProjects;
        // The first store is gone before the records are read and before a second one starts, so
        // the snapshot is what the quit left on disk and no two stores share the data.
        first.reset();  // the application quits
        weddingRecords = readFile(records());
    }

    // The path is built from weddingID, so it is meaningful only after the constructor has set
    // that.
    fs::path records() const {
        return PersistenceService::recoveryFile(r.rig.persistence.locations->projects(), weddingID);
    }
    // A file that cannot be opened reads as an empty string. Two missing files therefore compare
    // equal.
    std::string readFile(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The application starts again and its restore ends.
    std::unique_ptr<AppStore> restart(const std::function<void(AppStore::Environment&)>& adjust = {}) {
        // The returned store refers to the rig inside this object. Tests declare the LastProject
        // first, so that the store is destroyed before it.
        std::unique_ptr<AppStore> store = launch(r, adjust);
        EXPECT_TRUE(settle(r, [&] { return restoreEnded(*store); }));
        return store;
    }
    AccessGrantStore grants() { return r.rig.accessServices.services().access().grantStore(); }
};

// Checks both halves of the round trip: the first run stored a target with the project, path and
// grant of "Wedding", and the second run opens that same project through that same grant.
TEST(StartupRestore, theLastProjectReopensAtLaunchThroughItsGrant) {
    LastProject t;
    const std::optional<std::string> stored = storedTarget(t.r);
    ASSERT_TRUE(stored);
    const auto target = StartupProjectTarget::decode(*stored);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->projectID, t.weddingID);
    EXPECT_EQ(target->path, t.wedding.string());
    EXPECT_EQ(std::optional(target->grantID), t.recents.front().grantID);

    // Drops the calls recorded during the first run; otherwise they could satisfy the hook checks
    // further down.
    t.r.rig.hooks.calls.clear();
    const auto store = t.restart();
    EXPECT_EQ(store->opening().state().startupRestorePhase, StartupRestorePhase::restored);
    EXPECT_EQ(store->opening().state().startupRestoreMessage, kRestored);
    EXPECT_EQ(store->opening().state().startupRestoredProjectID, t.weddingID);
    EXPECT_TRUE(store->opening().state().startupRestoreTask == nullptr);
    ASSERT_TRUE(store->core().project());
    EXPECT_EQ(store->core().project()->projectID, t.weddingID);
    EXPECT_EQ(store->core().project()->projectRootPath, t.wedding.string());
    // The context of the open project carries the grant named in the stored target, which shows
    // that the folder was reached through it and not merely by its path.
    EXPECT_EQ(store->core().open().activeContext->grantID(), std::optional(target->grantID));
    // The hand-over to Lightroom is offered without forcing a sync.
    EXPECT_TRUE(t.r.rig.hooks.called("offerLightroom:open"));
    EXPECT_TRUE(t.r.rig.hooks.called("lightroomSync"));
    EXPECT_EQ(store->opening().state().recentProjects.front().path, t.wedding.string());

    // The run happens once per launch.
    store->opening().restoreLastProjectOnLaunch();
    t.r.rig.loop.runUntilIdle();
    // The second request starts nothing: the phase is still restored after the loop has run, and
    // no new task appears.
    EXPECT_EQ(store->opening().state().startupRestorePhase, StartupRestorePhase::restored);
    EXPECT_TRUE(store->opening().state().startupRestoreTask == nullptr);
}

TEST(StartupRestore, withoutAStoredTargetTheNewestRecentProjectReopens) {
    LastProject t;
    // Without the key the restore falls back on the recent list, whose front entry is "Wedding".
    // The result has to match the one with a stored target.
    t.r.rig.persistence.defaults->removeValue(StartupProjectTarget::kPreferenceKey);
    const auto store = t.restart();
    EXPECT_EQ(store->opening().state().startupRestorePhase, StartupRestorePhase::restored);
    ASSERT_TRUE(store->core().project());
    EXPECT_EQ(store->core().project()->projectRootPath, t.wedding.string());
}

// Having nothing to restore is not a failure. The phase goes from restoring to none and no message
// is shown, unlike the refusals, which end as blocked.
TEST(StartupRestore, aFreshInstallationHasNothingToRestore) {
    ProjectOpenRig r;
    const auto store = launch(r);
    EXPECT_EQ(store->opening().state().startupRestorePhase,
              StartupRestorePhase::restoring) << "the run starts after construction";
    // The attempt is already marked when the constructor returns, before the main loop has turned
    // once.
    EXPECT_TRUE(store->opening().state().startupRestoreAttempted);
    ASSERT_TRUE(settle(r, [&] { return restoreEnded(*store); }));
    EXPECT_EQ(store->opening().state().startupRestorePhase, StartupRestorePhase::none);
    EXPECT_EQ(store->opening().state().startupRestoreMessage, "");
    EXPECT_EQ(store->core().save().activity, "");
    EXPECT_FALSE(store->core().project());
}

// Why the last project cannot be reopened: the store stays without a
// project, says why, and changes nothing on disk.
struct RefusalCase {
    // `arrange` runs between the two launches, after the first store has quit. It may also edit
    // the LastProject itself when the expected recent list changes with the set-up.
    std::string name;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(LastProject&)> arrange;
    std::optional<std::string> reason;  // none: whatever the folder access reports, as long as it says something
};

class StartupRestoreRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StartupRestoreRefusal, landsWithoutAProjectAndKeepsTheListTheTargetAndTheRecords) {
    LastProject t;
    // The arrangement comes before the target and the list file are captured, since several cases
    // rewrite them. What is compared afterwards is the effect of the restart alone.
    GetParam().arrange(t);
    const std::optional<std::string> target = storedTarget(t.r);
    const std::string recentsFile = t.readFile(t.r.recents);

    const auto store = t.restart();
    EXPECT_EQ(store->opening().state().startupRestorePhase, StartupRestorePhase::blocked);
    const std::string& message = store->opening().state().startupRestoreMessage;
    // An ASSERT with the message attached, so a wrong text stops the test here and is shown in
    // full.
    ASSERT_TRUE(message.starts_with(kNotRestored)) << message;
    if (GetParam().reason) {
        EXPECT_EQ(message, std::string(kNotRestored) + *GetParam().reason);
    } else {
        // These cases do not fix the wording of the reason, only that something follows the first
        // line.
        EXPECT_GT(message.size(), std::string(kNotRestored).size());
    }
    // The same text has to appear as the general status, not only in the state of the restore.
    EXPECT_EQ(store->core().save().activity, message);
    EXPECT_FALSE(store->core().project());
    EXPECT_EQ(store->opening().state().startupRestoredProjectID, std::nullopt);
    EXPECT_TRUE(store->opening().state().startupRestoreTask == nullptr);
    // Nothing is forgotten: the list, its file, the next launch's target and the records.
    EXPECT_EQ(store->opening().state().recentProjects, t.recents);
    EXPECT_EQ(t.readFile(t.r.recents), recentsFile);
    EXPECT_EQ(storedTarget(t.r), target);
    // Compared with the snapshot taken when the first run quit, because no case touches the saved
    // records.
    EXPECT_EQ(t.readFile(t.records()), t.weddingRecords);
}

// Builds a target that is right in everything but what the caller varies, so that a refusal can be
// traced to that one difference. The newest recent entry must have a grant, as it is dereferenced
// here.
std::string targetBytes(const std::string& path, const LastProject& t, std::int64_t version = 1) {
    StartupProjectTarget target;
    target.version = version;
    target.projectID = t.weddingID;
    target.grantID = *t.recents.front().grantID;
    target.path = path;
    return target.encode();
}

// Three groups of reasons show in the expectations. A target or grant that does not fit the folder
// gives identity, a grants file of another schema version or an entry without a grant gives
// authorization, and a path with parent parts or through a link gives invalid.
INSTANTIATE_TEST_SUITE_P(
    StartupRestore, StartupRestoreRefusal,
    ::testing::Values(
        RefusalCase{"aFolderMovedAway", [](LastProject& t) { fs::rename(t.wedding, t.wedding.string() + "-moved"); },
                    std::nullopt},
        RefusalCase{"aFolderReplacedByAnother",
                    [](LastProject& t) {
                        // The path exists again after these two lines, but it is a different
                        // directory. A check that only looks for a folder at the stored path would
                        // wrongly accept it.
                        fs::rename(t.wedding, t.wedding.string() + "-old");
                        fs::create_directories(t.wedding);
                    },
                    std::nullopt},
        RefusalCase{"aFileWhereTheFolderWas",
                    [](LastProject& t) {
                        // Something still exists under the stored path, but it is a regular file,
                        // so existence alone must not be enough either.
                        fs::rename(t.wedding, t.wedding.string() + "-old");
                        std::ofstream(t.wedding) << "not a folder";
                    },
                    std::nullopt},
        RefusalCase{"aGrantNoLongerKept",
                    [](LastProject& t) {
                        // Rewrites the grants file without the one entry and keeps the others, so
                        // that the file stays readable and only the grant of "Wedding" is missing.
                        std::vector<AccessGrant> all = t.grants().readAll();
                        std::erase_if(all, [&](const AccessGrant& g) { return g.id == *t.recents.front().grantID; });
                        std::ofstream(t.grants().url(), std::ios::binary | std::ios::trunc) << AccessGrantStore::encode(all);
                    },
                    AccessFailure::identity().message()},
        RefusalCase{"aGrantsFileOfAnotherSchemaVersion",
                    [](LastProject& t) {
                        std::vector<AccessGrant> all = t.grants().readAll();
                        // Only the first entry is altered, whichever folder it belongs to. The
                        // expected reason is authorization, where a grant that is simply missing
                        // gives identity.
                        all.front().schemaVersion = 2;
                        std::ofstream(t.grants().url(), std::ios::binary | std::ios::trunc) << AccessGrantStore::encode(all);
                    },
                    AccessFailure::authorization().message()},
        RefusalCase{"aGrantOfAnotherFolder",
                    [](LastProject& t) {
                        // The target names the grant of "Party" for the folder of "Wedding".
                        StartupProjectTarget target = *StartupProjectTarget::decode(*storedTarget(t.r));
                        // back() is the entry of "Party". That grant exists and is readable, so
                        // the refusal comes from the mismatch between grant and folder.
                        target.grantID = *t.recents.back().grantID;
                        storeTarget(t.r, target.encode());
                    },
                    AccessFailure::identity().message()},
        RefusalCase{"aStoredTargetOverItsBound",
                    [](LastProject& t) { storeTarget(t.r, std::string(StartupProjectTarget::kMaxStoredBytes + 1, ' ')); },
                    AccessFailure::identity().message()},
        RefusalCase{"aStoredTargetOfAnotherVersion",
                    [](LastProject& t) { storeTarget(t.r, targetBytes(t.wedding.string(), t, 2)); },
                    AccessFailure::identity().message()},
        RefusalCase{"aStoredTargetWithARelativePath",
                    [](LastProject& t) { storeTarget(t.r, targetBytes("Wedding", t)); },
                    AccessFailure::identity().message()},
        RefusalCase{"aStoredTargetWithParentParts",
                    [](LastProject& t) {
                        // The path goes up from the folder and down to "Wedding" again. It is
                        // refused for its form and reported as invalid, not as a folder of another
                        // identity.
                        storeTarget(t.r, targetBytes((t.wedding / ".." / "Wedding").string(), t));
                    },
                    SelvarinAgentFailure::invalid().message()},
        RefusalCase{"aStoredTargetThroughALink",
                    [](LastProject& t) {
                        // The link points at the directory that contains it, so the stored path
                        // passes through a symbolic link on its way to "Wedding".
                        const fs::path link = t.r.rig.folder.path() / "shortcut";
                        fs::create_directory_symlink(t.r.rig.folder.path(), link);
                        storeTarget(t.r, targetBytes((link / "Wedding").string(), t));
                    },
                    SelvarinAgentFailure::invalid().message()},
        RefusalCase{"theNewestRecentProjectWithoutAGrant",
                    [](LastProject& t) {
                        // No stored target: the newest entry stands in, and an older complete one is not tried.
                        t.r.rig.persistence.defaults->removeValue(StartupProjectTarget::kPreferenceKey);
                        // The front entry loses its grant while the one for "Party" keeps its own.
                        // A restore that moved on to the next usable entry would open "Party" and
                        // fail this case.
                        std::vector<RecentProjectEntry> entries = t.recents;
                        entries.front().grantID.reset();
                        RecentProjectRegistry::save(entries, t.r.recents, platform::realFileSystem());
                        // The test compares the list after the restart with t.recents, so the
                        // edited list has to become the expected one.
                        t.recents = entries;
                    },
                    AccessFailure::authorization().message()}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(StartupRestore, anOpenByTheUserWhileTheRestoreRunsSupersedesItSilently) {
    LastProject t;
    // Set before the launch, because only then does launch() install the queue that holds
    // background work back.
    t.r.holdOpenWork = true;
    const auto store = launch(t.r);
    t.r.rig.loop.runUntilIdle();
    // The run goes in two held steps, first the target and then the access. Checking for exactly
    // one item each time pins down where the user's open cuts in.
    ASSERT_EQ(t.r.heldWork.size(), 1u) << "the target is looked for off the main thread";
    t.r.runHeldWork();
    ASSERT_EQ(t.r.heldWork.size(), 1u) << "then the folder's access is prepared";

    // The user opens another project meanwhile.
    store->opening().open(t.party, t.r.contextFor(t.party), false);
    // The phase changes within the call to open, before the held access step gets to run.
    EXPECT_EQ(store->opening().state().startupRestorePhase, StartupRestorePhase::superseded);
    t.r.holdOpenWork = false;
    while (!t.r.heldWork.empty()) t.r.runHeldWork();
    // The access step prepared for "Wedding" finishes only after it was superseded. Its late
    // result must neither open that project nor set a message, so "Party" is the one that ends up
    // open.
    ASSERT_TRUE(settle(t.r, [&] { return restoreEnded(*store) && store->core().project(); }));
    EXPECT_EQ(store->opening().state().startupRestorePhase, StartupRestorePhase::superseded);
    EXPECT_EQ(store->opening().state().startupRestoreMessage, "");
    EXPECT_EQ(store->opening().state().startupRestoredProjectID, std::nullopt);
    EXPECT_TRUE(store->opening().state().startupRestoreTask == nullptr);
    EXPECT_EQ(store->core().project()->projectRootPath, t.party.string());
    EXPECT_EQ(t.readFile(t.records()), t.weddingRecords);
}

TEST(StartupRestore, aProjectAlreadyOpenWhenTheRunStartsSupersedesIt) {
    LastProject t;
    // The loop is not turned after the launch, so the run is scheduled but has not taken its first
    // step.
    const auto store = launch(t.r);
    // Opened before the run's first step, outside any open.
    const ProjectRecord open = t.r.rig.makeProject("Open");
    // finishOpen puts the project in place directly. The run therefore has to notice the open
    // project by itself when it starts, with no call to open to tell it.
    store->opening().finishOpen(open, ProjectExtensionRecord::bootstrap(open), ProjectV12Record::bootstrap(open),
                                std::nullopt,
                      std::nullopt, false, store->core().openRequest().scanRequest, nullptr);
    ASSERT_TRUE(settle(t.r, [&] { return restoreEnded(*store); }));
    EXPECT_EQ(store->opening().state().startupRestorePhase, StartupRestorePhase::superseded);
    EXPECT_EQ(store->core().project()->projectID, open.projectID);
    EXPECT_EQ(store->opening().state().startupRestoreMessage, "");
}

TEST(StartupRestore, anOpenThatOutlastsTheDeadlineIsReportedAndGoesOn) {
    LastProject t;
    t.r.holdOpenWork = true;
    const auto store = launch(t.r);
    // Lets the run reach its first held step; runHeldWork then releases one step at a time.
    t.r.rig.loop.runUntilIdle();
    t.r.runHeldWork();  // the target
    t.r.runHeldWork();  // the folder's access; the open starts and its work waits
    ASSERT_TRUE(store->core().openRequest().isOpeningProject);
    ASSERT_EQ(t.r.heldWork.size(), 1u);
    // Ten poll intervals pass on the loop while the rig's clock stands still, and the restore
    // keeps waiting.
    t.r.rig.loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(store->opening().state().startupRestorePhase, StartupRestorePhase::restoring) << "it waits, polling";

    // The deadline follows the rig's clock, which is moved on by 300 s here. The next poll, one
    // interval later on the loop, is what notices it, so both lines are needed.
    t.r.rig.clock = platform::Date::fromSecondsSince1970(t.r.rig.clock.secondsSince1970() + 300);
    t.r.rig.loop.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(store->opening().state().startupRestorePhase, StartupRestorePhase::blocked);
    EXPECT_EQ(store->opening().state().startupRestoreMessage,
              std::string(kNotRestored) + "前回の操作が中断しました。状態を確認してから新しい操作IDで依頼してください。");
    EXPECT_TRUE(store->core().openRequest().isOpeningProject) << "the open itself goes on";

    // The open was never cancelled, so releasing its work completes it and "Wedding" does open.
    // The restore had already reported its outcome and does not turn it into restored.
    t.r.holdOpenWork = false;
    t.r.runHeldWork();
    ASSERT_TRUE(settle(t.r, [&] { return !store->core().openRequest().isOpeningProject; }));
    ASSERT_TRUE(store->core().project());
    EXPECT_EQ(store->core().project()->projectID, t.weddingID);
    EXPECT_EQ(store->opening().state().startupRestorePhase, StartupRestorePhase::blocked) << "the outcome is final";
}

// The next launch's target is written only for a folder reached through its
// grant, and a target that does not read back as written is reported.
TEST(StartupRestore, theNextTargetIsRememberedOnlyForAGrantedFolder) {
    ProjectOpenRig r;
    const fs::path shoot = r.writeShoot();
    const auto store = launch(r);
    ASSERT_TRUE(settle(r, [&] { return restoreEnded(*store); }));
    // A context without a grant (an automatic open of a folder given by path).
    ASSERT_TRUE(r.openAndWait(shoot, false, store.get()));
    ASSERT_TRUE(store->core().project());
    // The project opens and enters the recent list, but no target is written and no message
    // appears: leaving the target out is the expected course here, not a failure to save it.
    EXPECT_EQ(storedTarget(r), std::nullopt);
    EXPECT_EQ(store->opening().state().startupRestoreMessage, "");
    EXPECT_EQ(store->opening().state().recentProjects.size(), 1u);
}

// Reads back something else than what was stored under the start-up target's key.
class ForgetfulPreferences final : public platform::PreferenceStore {
public:
    // Answers `{}` for the target's key whether or not anything was stored there, so a comparison
    // with the bytes just written fails. Other keys pass through unchanged.
    std::optional<platform::PreferenceValue> value(std::string_view key) const override {
        if (key == StartupProjectTarget::kPreferenceKey) return platform::PreferenceValue(platform::PreferenceValue::Data{'{', '}'});
        return inner_.value(key);
    }
    void setValue(std::string_view key, platform::PreferenceValue value) override { inner_.setValue(key, std::move(value)); }
    void removeValue(std::string_view key) override { inner_.removeValue(key); }
    std::vector<std::string> keys() const override { return inner_.keys(); }
    void flush() override {}

private:
    platform::InMemoryPreferenceStore inner_;
};

TEST(StartupRestore, aTargetThatDoesNotReadBackIsReportedAndTheOpenStands) {
    ProjectOpenRig r;
    const fs::path shoot = r.writeShoot();
    const auto store = launch(r, [](AppStore::Environment& environment) {
        // Replaces the preferences only for this store, through the adjustment that launch()
        // applies last.
        environment.persistence.defaults = std::make_shared<ForgetfulPreferences>();
        // Gives the run nothing to restore. Otherwise it would be given the `{}` that these
        // preferences return as its stored target.
        environment.startupTargetProvider = [] { return std::optional<StartupProjectTarget>(); };
    });
    ASSERT_TRUE(settle(r, [&] { return restoreEnded(*store); }));
    store->opening().openChosenFolder(shoot);
    ASSERT_TRUE(settle(r, [&] { return restoreEnded(*store) && store->core().project(); }));
    // Failing to store the next target does not undo the open: the project stays open and is
    // listed as recent, and only the message tells of it.
    EXPECT_EQ(store->opening().state().startupRestoreMessage, "次回の自動復元先を保存できませんでした。案件の判定は保持しています");
    EXPECT_EQ(store->core().project()->projectRootPath, shoot.string());
    EXPECT_EQ(store->opening().state().recentProjects.size(), 1u);
}

TEST(StartupRestore, theProvidersGivenAreTheOnesAsked) {
    ProjectOpenRig r;
    const fs::path shoot = r.writeShoot();
    // Declared before the store because the context provider keeps a reference to it.
    std::vector<StartupProjectTarget> asked;
    StartupProjectTarget target;
    // Random ids match no grant in the rig, so the read-only reason expected below can come only
    // from the provider given here.
    target.projectID = Uuid::random();
    target.grantID = Uuid::random();
    target.path = shoot.string();
    const auto store = launch(r, [&](AppStore::Environment& environment) {
        environment.startupTargetProvider = [target] { return std::optional(target); };
        environment.startupContextProvider = [&asked](const StartupProjectTarget& given) -> std::shared_ptr<ActiveProjectContext> {
            asked.push_back(given);
            // A context provider reports failure by throwing. The message of the exception becomes
            // the reason after the fixed first line.
            throw AccessFailure::readOnly();
        };
    });
    ASSERT_TRUE(settle(r, [&] { return restoreEnded(*store); }));
    // One request and no retry after the failure, made with the very target the other provider
    // returned.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), target);
    EXPECT_EQ(store->opening().state().startupRestoreMessage,
              std::string(kNotRestored) + AccessFailure::readOnly().message());
}

}  // namespace
}  // namespace selvarin
