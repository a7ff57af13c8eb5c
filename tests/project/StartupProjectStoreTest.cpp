// Where the reopening at launch finds its target, and the checks a grant must
// pass before its folder is even activated: the rules a store-level test
// cannot pick apart (which recent entry stands in, what is compared first).
#include "project/StartupProjectStore.h"
#include "project/StartupRestorePhase.h"

#include "platform/InMemoryPreferenceStore.h"
#include "platform/Json.h"
#include "platform/PosixFileSystem.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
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
using testing::TempFolder;

// With complete false both the grant ID and the project ID stay unset, so the entry names a folder
// but holds nothing to open it with.
RecentProjectEntry entry(const std::string& path, double openedAt, bool complete = true) {
    RecentProjectEntry e;
    e.path = path;
    e.name = fs::path(path).filename().string();
    e.openedAt = platform::Date::fromSecondsSince1970(openedAt);
    if (complete) {
        e.grantID = Uuid::random();
        e.projectID = Uuid::random();
    }
    return e;
}

// Holds the two places load reads from, the preferences and the recent projects file. Both start
// empty, and a test fills just the one it needs.
struct Recents {
    TempFolder folder;
    // Built from folder, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    fs::path file = folder.path() / "Selvarin" / "RecentProjects.json";
    platform::InMemoryPreferenceStore defaults;

    std::optional<StartupProjectTarget> load() {
        return StartupProjectStore::load(defaults, file, platform::realFileSystem());
    }
    // Replaces the whole list. The stream is a temporary that closes at the end of the statement,
    // so the bytes are in the file before a following load.
    void write(const std::vector<RecentProjectEntry>& entries) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << RecentProjectRegistry::encode(entries);
    }
    // Creates the folder as well, so an entry or target made from the result points at one that
    // exists.
    std::string path(const std::string& name) {
        fs::create_directories(folder.path() / name);
        return (folder.path() / name).string();
    }
};

TEST(StartupProjectStore, theNewestRecentEntryStandsInAndTheFirstInTheFileWinsATie) {
    Recents r;
    const auto older = entry(r.path("Older"), 1000);
    const auto first = entry(r.path("First"), 2000);
    const auto second = entry(r.path("Second"), 2000);
    // The older entry stands first in the file, so taking simply the first one would fail. First
    // and Second share the time 2000, and file order decides between them.
    r.write({older, first, second});
    const auto target = r.load();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->path, first.path);
    EXPECT_EQ(target->projectID, *first.projectID);
    EXPECT_EQ(target->grantID, *first.grantID);
    EXPECT_EQ(target->version, 1);
}

// The older entry is complete and could be opened, so a search that skipped the incomplete one
// would return it. The test expects the authorization failure instead.
TEST(StartupProjectStore, aNewestEntryWithoutItsGrantIsRefusedAndNoOlderOneTried) {
    Recents r;
    r.write({entry(r.path("Complete"), 1000), entry(r.path("Newest"), 2000, false)});
    try {
        r.load();
        FAIL() << "the newest entry has no grant";
    } catch (const AccessFailure& failure) {
        EXPECT_EQ(failure, AccessFailure::authorization());
    }
}

// Three ways to have no target, none of them an error: no file yet, a file with an empty list, and
// no file path at all.
TEST(StartupProjectStore, nothingStoredAndNoRecentProjectIsNoTarget) {
    Recents r;
    EXPECT_EQ(r.load(), std::nullopt) << "no file";
    r.write({});
    EXPECT_EQ(r.load(), std::nullopt) << "an empty list";
    EXPECT_EQ(StartupProjectStore::load(r.defaults, std::nullopt, platform::realFileSystem()), std::nullopt);
}

TEST(StartupProjectStore, aStoredTargetComesFirstAndItsDecodingFailurePassesOn) {
    Recents r;
    // This entry is usable, so getting the stored target back shows that the preference wins, and
    // the later decoding failure shows that load does not fall back to the recent list.
    r.write({entry(r.path("Recent"), 1000)});
    StartupProjectTarget stored;
    stored.projectID = Uuid::random();
    stored.grantID = Uuid::random();
    stored.path = r.path("Stored");
    const std::string bytes = stored.encode();
    r.defaults.setValue(StartupProjectTarget::kPreferenceKey,
                        platform::PreferenceValue(platform::PreferenceValue::Data(bytes.begin(), bytes.end())));
    EXPECT_EQ(r.load(), stored);

    // Valid JSON, but without projectID and grantID. It replaces the good value under the same
    // key.
    const std::string missing = "{\"version\":1,\"path\":\"" + stored.path + "\"}";
    r.defaults.setValue(StartupProjectTarget::kPreferenceKey,
                        platform::PreferenceValue(platform::PreferenceValue::Data(missing.begin(), missing.end())));
    EXPECT_THROW(r.load(), platform::JsonDecodeError);
}

// The grant is compared with the target before any folder is activated.
struct PrepareCase {
    std::string name;
    friend void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.name; }
    // Receives a target and a grant that agree, and changes one value so that they no longer do.
    std::function<void(StartupProjectTarget&, AccessGrant&)> arrange;
};

class StartupProjectPrepare : public ::testing::TestWithParam<PrepareCase> {};

// Target and grant start with the same grant ID, project ID and path, so the one change made by
// arrange is the sole cause of the refusal. All rows expect the same identity failure.
TEST_P(StartupProjectPrepare, refusesWithoutActivating) {
    TempFolder folder;
    StartupProjectTarget target;
    target.projectID = Uuid::random();
    target.grantID = Uuid::random();
    target.path = folder.path().string();
    AccessGrant grant;
    grant.id = target.grantID;
    grant.projectID = target.projectID;
    grant.path = target.path;
    GetParam().arrange(target, grant);
    // Both callbacks only count and return nothing useful. They must not run at all, so what they
    // return never matters here.
    int activated = 0;
    int read = 0;
    try {
        StartupProjectStore::prepare(
            target, {grant},
            [&](const AccessGrant&) -> std::shared_ptr<ActiveProjectContext> {
                ++activated;
                return nullptr;
            },
            [&](const std::string&, const Uuid&) -> std::optional<ProjectRecord> {
                ++read;
                return std::nullopt;
            });
        // Reached only when prepare returns without throwing, which would otherwise let the test
        // pass unnoticed.
        FAIL() << "prepared";
    } catch (const AccessFailure& failure) {
        EXPECT_EQ(failure, AccessFailure::identity());
    }
    // The failure alone could also come after activation; the zero counts show that the refusal
    // came before the folder was activated or the project record read.
    EXPECT_EQ(activated, 0);
    EXPECT_EQ(read, 0);
}

// The first row changes the ID in the target, so the list has no grant to match it. The other
// three keep the ID, so the grant is found and must be refused for its missing project, other
// project or other path.
INSTANTIATE_TEST_SUITE_P(
    StartupProjectStore, StartupProjectPrepare,
    ::testing::Values(
        PrepareCase{"noGrantWithItsID", [](StartupProjectTarget& t, AccessGrant&) { t.grantID = Uuid::random(); }},
        PrepareCase{"aGrantWithoutAProject", [](StartupProjectTarget&, AccessGrant& g) { g.projectID.reset(); }},
        PrepareCase{"aGrantOfAnotherProject",
                    [](StartupProjectTarget&, AccessGrant& g) { g.projectID = Uuid::random(); }},
        PrepareCase{"aGrantOfAnotherPath", [](StartupProjectTarget&, AccessGrant& g) { g.path += "-other"; }}),
    [](const ::testing::TestParamInfo<PrepareCase>& info) { return info.param.name; });

// Reads back other bytes than the ones stored under the target's key.
class ChangingPreferences final : public platform::PreferenceStore {
public:
    std::optional<platform::PreferenceValue> value(std::string_view key) const override {
        auto stored = inner_.value(key);
        if (stored && stored->ifData()) {
            platform::PreferenceValue::Data data = *stored->ifData();
            // A trailing space is legal in JSON, so the text still means the same target while its
            // bytes differ. Values that are missing or not data pass through unchanged.
            data.push_back(' ');
            return platform::PreferenceValue(std::move(data));
        }
        return stored;
    }
    // Writes go through untouched; only reading alters the bytes, so save meets the difference
    // when it reads back.
    void setValue(std::string_view key, platform::PreferenceValue value) override { inner_.setValue(key, std::move(value)); }
    void removeValue(std::string_view key) override { inner_.removeValue(key); }
    std::vector<std::string> keys() const override { return inner_.keys(); }
    void flush() override {}

private:
    platform::InMemoryPreferenceStore inner_;
};

// The first half saves to a plain store and decodes the stored bytes to the same target. The
// second half uses a store that accepts the write but returns one byte more, and save must then
// throw its save failure instead of reporting success.
TEST(StartupProjectStore, aSavedTargetMustReadBackAsWritten) {
    TempFolder folder;
    StartupProjectTarget target;
    target.projectID = Uuid::random();
    target.grantID = Uuid::random();
    target.path = folder.path().string();
    platform::InMemoryPreferenceStore plain;
    StartupProjectStore::save(target, plain);
    const auto stored = plain.dataValue(StartupProjectTarget::kPreferenceKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(StartupProjectTarget::decode(std::string(stored->begin(), stored->end())), target);

    ChangingPreferences changing;
    try {
        StartupProjectStore::save(target, changing);
        FAIL() << "saved";
    } catch (const SelvarinAgentFailure& failure) {
        EXPECT_EQ(failure, SelvarinAgentFailure::save());
    }
}

TEST(StartupRestorePhase, readsBackOnlyItsOwnRawValues) {
    // Lists the phases by hand, so a new phase is covered only once it is added here.
    for (const auto phase : {StartupRestorePhase::idle, StartupRestorePhase::scheduled, StartupRestorePhase::restoring,
                             StartupRestorePhase::restored, StartupRestorePhase::none, StartupRestorePhase::blocked,
                             StartupRestorePhase::superseded})
        EXPECT_EQ(startupRestorePhaseFromRawValue(rawValue(phase)), phase) << rawValue(phase);
    EXPECT_EQ(startupRestorePhaseFromRawValue("Restored"), std::nullopt);
    EXPECT_EQ(startupRestorePhaseFromRawValue(""), std::nullopt);
}

}  // namespace
}  // namespace selvarin
