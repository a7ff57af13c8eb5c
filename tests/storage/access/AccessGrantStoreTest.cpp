/*
 * Exercises the JSON file that holds folder grants: what a put writes, what a read returns, and
 * which file contents make both refuse. Each test works in a temporary folder of its own on the
 * real file system, and some prepare the starting file with encode or raw text instead of going
 * through put. Refusals are checked by the error and also by the file's bytes, since a put that
 * fails must leave the old list as it was.
 */
#include "support/FailureCase.h"
#include "support/TempFolder.h"
#include "storage/failures/AccessFailure.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/LocationsFixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace selvarin {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

AccessGrant grantFor(const std::string& path) {
    AccessGrant grant;
    grant.id = platform::Uuid::random();
    grant.path = path;
    // In Base64 these three bytes are AQL/, so the bookmark holds a slash that must come out
    // escaped, just like those in the path.
    grant.bookmark = {0x01, 0x02, 0xff};
    grant.fileIdentity = "vol:42";
    // Half a second is exact in binary, so both the equality check and the text 700000000.5 hold
    // without rounding.
    grant.updatedAt = platform::Date::fromSecondsSinceReferenceDate(700000000.5);
    return grant;
}

template <class Call>
std::optional<AccessFailure::Case> accessFailureOf(Call&& call) {
    // An empty optional equals no Case, so EXPECT_EQ on the result passes only when the expected
    // case came back.
    return testing::failureCaseOf<AccessFailure>(std::forward<Call>(call));
}

TEST(AccessGrantStore, APutIntoAMissingFileCreatesItsFolderAndOneGrant) {
    TempFolder temp;
    const AccessGrantStore store(temp / "support/Selvarin/AccessGrants.json", platform::realFileSystem());
    // A missing file reads as an empty list, not as an error; the first put depends on that.
    EXPECT_TRUE(store.readAll().empty());
    const AccessGrant grant = grantFor("/photos/2024/shoot");
    // The put goes through a second store on the same path, so the reads below must come from disk
    // and not from anything the first store remembers.
    AccessGrantStore(store.url(), platform::realFileSystem()).put(grant);

    const std::vector<AccessGrant> grants = store.readAll();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].id, grant.id);
    EXPECT_EQ(grants[0].path, grant.path);
    EXPECT_EQ(grants[0].bookmark, grant.bookmark);
    EXPECT_EQ(grants[0].updatedAt, grant.updatedAt);
    EXPECT_FALSE(grants[0].projectID);

    // The platform coder's form: slashes escaped, the date a number, bytes Base64, no projectID key.
    const std::string text = readFile(store.url());
    EXPECT_NE(text.find("\\/photos\\/2024\\/shoot"), std::string::npos) << text;
    EXPECT_NE(text.find("\"updatedAt\":700000000.5"), std::string::npos) << text;
    EXPECT_NE(text.find("\"bookmark\":\"AQL\\/\""), std::string::npos) << text;
    EXPECT_EQ(text.find("projectID"), std::string::npos) << text;
    EXPECT_EQ(text.front(), '[');
}

TEST(AccessGrantStore, APutReplacesEveryGrantOfItsIdAndPutsItLast) {
    TempFolder temp;
    const AccessGrant first = grantFor("/a");
    const AccessGrant other = grantFor("/b");
    AccessGrant renewed = first;
    renewed.path = "/a-renewed";
    renewed.projectID = platform::Uuid::random();
    // A hand-edited file that holds the same grant twice.
    writeFile(temp / "grants.json", AccessGrantStore::encode({first, other, first}));
    // The file starts as first, other, first. The put drops both copies of the id and appends the
    // new one, which leaves other, renewed.
    AccessGrantStore store(temp / "grants.json", platform::realFileSystem());
    store.put(renewed);

    const std::vector<AccessGrant> grants = store.readAll();
    ASSERT_EQ(grants.size(), 2u);
    EXPECT_EQ(grants[0].id, other.id);
    EXPECT_EQ(grants[1].id, first.id);
    EXPECT_EQ(grants[1].path, "/a-renewed");
    EXPECT_EQ(grants[1].projectID, renewed.projectID);
    EXPECT_EQ(store.grant(first.id)->path, "/a-renewed");
    EXPECT_FALSE(store.grant(platform::Uuid::random()));
}

TEST(AccessGrantStore, AnEmptyArrayReadsAsNoGrants) {
    TempFolder temp;
    writeFile(temp / "grants.json", "[]");
    EXPECT_TRUE(AccessGrantStore(temp / "grants.json", platform::realFileSystem()).readAll().empty());
}

TEST(AccessGrantStore, AGrantOfAnotherSchemaVersionBlocksEveryReadAndPut) {
    TempFolder temp;
    AccessGrant future = grantFor("/a");
    future.schemaVersion = 2;
    // The readable grant comes first, so the refusal shows that one grant of version 2 blocks the
    // whole list and is not merely skipped.
    const std::string bytes = AccessGrantStore::encode({grantFor("/b"), future});
    writeFile(temp / "grants.json", bytes);
    AccessGrantStore store(temp / "grants.json", platform::realFileSystem());
    EXPECT_EQ(accessFailureOf([&] { store.readAll(); }), AccessFailure::Case::authorization);
    EXPECT_EQ(accessFailureOf([&] { store.put(grantFor("/c")); }), AccessFailure::Case::authorization);
    // Writing back only the understood grants would lose the newer one, so the refused put must
    // not touch the file.
    EXPECT_EQ(readFile(temp / "grants.json"), bytes);
}

TEST(AccessGrantStore, ADamagedOrHugeFileIsAnErrorAndStaysAsItIs) {
    TempFolder temp;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"not JSON", "[{\"id\":"},
        {"not an array", "{}"},
        {"a grant without its path", "[{\"id\":\"" + platform::Uuid::random().text() +
                                         "\",\"schemaVersion\":1,\"bookmark\":\"\",\"fileIdentity\":\"x\",\"updatedAt\":1}]"},
        {"a date as text", "[{\"id\":\"" + platform::Uuid::random().text() +
                               "\",\"schemaVersion\":1,\"path\":\"/a\",\"bookmark\":\"\",\"fileIdentity\":\"x\","
                               "\"updatedAt\":\"2024-01-01T00:00:00Z\"}]"},
        {"larger than the bound", std::string(AccessGrantStore::kMaxFileBytes + 1, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(temp / "grants.json", c.bytes);
        AccessGrantStore store(temp / "grants.json", platform::realFileSystem());
        // Any Error will do here, while a foreign schema version must give the authorization case.
        EXPECT_THROW(store.readAll(), Error);
        EXPECT_THROW(store.put(grantFor("/c")), Error);
        EXPECT_EQ(readFile(temp / "grants.json"), c.bytes);
    }
}

TEST(AccessGrantStore, WritersOnSeveralThreadsNeverLoseEachOthersGrants) {
    TempFolder temp;
    const std::filesystem::path file = temp / "grants.json";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&file] {
            // Each thread has its own store, so whatever keeps the writers apart must work across
            // store objects.
            AccessGrantStore store(file, platform::realFileSystem());
            // Every grant gets a random id, so the shared path replaces nothing: 4 threads with 5
            // puts each must leave 20 grants. Two overlapping read-then-write rounds would leave
            // fewer.
            for (int i = 0; i < 5; ++i) store.put(grantFor("/p"));
        });
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(AccessGrantStore(file, platform::realFileSystem()).readAll().size(), 20u);
}

TEST(AccessGrantStore, FolderAccessWithoutAFileOfItsOwnUsesTheInternalSupportFolder) {
    testing::ExternalFolderSetup setup;
    ExternalStorage storage(setup.environment());
    ProjectAccessServices services;
    services.storage = &storage;
    services.files = &platform::realFileSystem();
    const AccessGrantStore store = services.grantStore();
    EXPECT_EQ(store.url().filename(), "AccessGrants.json");
    EXPECT_EQ(store.url().parent_path().filename(), "Selvarin");
    EXPECT_EQ(store.url().parent_path().parent_path(), setup.support);
}

}  // namespace
}  // namespace selvarin
