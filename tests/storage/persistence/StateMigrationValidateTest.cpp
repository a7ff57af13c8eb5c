/*
 * Checks which stored records `StateMigration::validateRecord` accepts, given a record's bytes and
 * its relative path. The path selects the rules: names under `Projects/` are read as snapshots,
 * companions or projects, while `preferences.json` and `RecentProjects.json` have rules of their
 * own. Refusals differ in kind, and two helpers turn them into an access case or a message that a
 * test can compare. The project records come from one consistent fixture that tests spoil one
 * point at a time, and binary property lists are assembled byte by byte.
 */
#include "storage/persistence/StateMigration.h"

#include "model/OLError.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/Base64.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "storage/failures/AccessFailure.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using platform::Json;

// Returns the case of the refusal. If the record is accepted, the failure is already recorded and
// the value returned only completes the function. Exceptions of other types are not caught and
// fail the test.
AccessFailure::Case accessCase(std::string_view bytes, std::string_view path) {
    try {
        StateMigration::validateRecord(bytes, path);
    } catch (const AccessFailure& error) {
        return error.which();
    }
    ADD_FAILURE() << "accepted " << path;
    return AccessFailure::Case::authorization;
}

// Acceptance gives the text "accepted", so a test that expects a certain message fails without a
// separate check, and one that only rules a message out also passes for an accepted record.
std::string unsafeMessage(std::string_view bytes, std::string_view path) {
    try {
        StateMigration::validateRecord(bytes, path);
    } catch (const Error& error) {
        return error.message();
    }
    return "accepted";
}

class RecordFixture : public ::testing::Test {
protected:
    // The order matters: the asset is added before the snapshot copies the project and the
    // companions are derived from it. Both companions are then set to the project's revision 4,
    // because a snapshot whose parts disagree on the revision is refused.
    RecordFixture() {
        project = ProjectRecord::makeNew("/photos/Shoot", platform::Date::fromSecondsSince1970(1700000000));
        project.revision = 4;
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.shotID = asset.id;
        asset.originalName = "a.jpg";
        asset.originalRelativePath = "00_全データ_Shoot/a.jpg";
        asset.currentRelativePath = "00_全データ_Shoot/a.jpg";
        asset.ext = "jpg";
        project.assets.push_back(asset);
        snapshot.project = project;
        snapshot.extensionRecord = ProjectExtensionRecord::bootstrap(project);
        snapshot.v12 = ProjectV12Record::bootstrap(project);
        snapshot.extensionRecord.coreRevision = project.revision;
        snapshot.v12.coreRevision = project.revision;
    }
    std::string id() const { return project.projectID.text(); }
    // Encodes the snapshot anew on each call, so a test can change `snapshot` and get matching
    // bytes at once.
    std::string snapshotBytes() const {
        return platform::writeJson(snapshot.toJson(platform::JsonCoding::iso8601()),
                                   platform::JsonWriteOptions::compactRecord());
    }
    std::string projectBytes(const ProjectRecord& record) const {
        return platform::writeJson(record.toJson(platform::JsonCoding::iso8601()),
                                   platform::JsonWriteOptions::portable());
    }
    // `snapshot.project` is a copy of this one; a later change here does not reach the snapshot.
    ProjectRecord project;
    RecoverySnapshot snapshot;
};

// A snapshot is the kind of record that is handed back decoded. The backup folder below
// `Projects/` is accepted under the same naming rule.
TEST_F(RecordFixture, ASnapshotIsAcceptedAndHandedBackInBothProjectFolders) {
    const auto direct = StateMigration::validateRecord(snapshotBytes(), "Projects/" + id() + ".recovery.json");
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(direct->project.projectID, project.projectID);
    EXPECT_TRUE(StateMigration::validateRecord(snapshotBytes(),
                                               "Projects/Migration-v14-Backups/" + id() + ".recovery.json")
                    .has_value());
}

TEST_F(RecordFixture, PathsOutsideTheKnownLayoutAreRefused) {
    // The bytes are those of a valid snapshot, so each refusal comes from the path alone.
    const std::string bytes = snapshotBytes();
    // One departure per path: a doubled dot, an unknown subfolder, a leading slash, a wrong
    // ending, a name outside `Projects/`, and one folder level too many.
    for (const std::string& path : {"Projects/" + id() + "..recovery.json", "Projects/Other/" + id() + ".json",
                                   "/Projects/" + id() + ".json", "Projects/" + id() + ".recovery.txt",
                                   std::string("SelvarinCatalog.json"), "Projects/a/b/" + id() + ".json"}) {
        EXPECT_EQ(accessCase(bytes, path), AccessFailure::Case::invalidPath) << path;
    }
}

TEST_F(RecordFixture, ACompanionOfAnotherRevisionOrProjectIsAnotherIdentity) {
    // Revision 3 against the project's 4, within an otherwise valid snapshot.
    snapshot.v12.coreRevision = project.revision - 1;
    EXPECT_EQ(accessCase(snapshotBytes(), "Projects/" + id() + ".recovery.json"), AccessFailure::Case::identity);
    // Put back first, so the second refusal can come only from the foreign ID in the file name.
    snapshot.v12.coreRevision = project.revision;
    EXPECT_EQ(accessCase(snapshotBytes(), "Projects/" + platform::Uuid::random().text() + ".recovery.json"),
              AccessFailure::Case::identity);
}

// The name is bad in both calls, but the second record also has schema version 2 and gets the
// schema message. That fixes the order: the schema is judged before the ID in the name.
TEST_F(RecordFixture, ANameWhoseIdIsNoUuidIsRefusedAfterTheSchemaCheck) {
    EXPECT_EQ(accessCase(snapshotBytes(), "Projects/not-a-uuid.recovery.json"), AccessFailure::Case::invalidPath);
    EXPECT_EQ(unsafeMessage(R"({"schemaVersion":2})", "Projects/not-a-uuid.json"),
              "未知の記録schemaです。元データは変更しません");
}

TEST_F(RecordFixture, ASchemaVersionOtherThanOneAnywhereInsideIsRefused) {
    Json nested = snapshot.toJson(platform::JsonCoding::iso8601());
    // The version sits two levels down while the outer records keep theirs, so a check of the top
    // level alone would miss it.
    nested["v12"]["focusWorkflow"] = Json{{"schemaVersion", 2}};
    EXPECT_EQ(unsafeMessage(platform::writeJson(nested, {}), "Projects/" + id() + ".recovery.json"),
              "未知の記録schemaです。元データは変更しません");
    // Text is not checked; the record then fails or passes on its own decoding.
    EXPECT_NE(unsafeMessage(R"({"list":[{"schema_version":"2"}]})", "Projects/" + id() + ".json"),
              "未知の記録schemaです。元データは変更しません");
}

// The ending of the name picks the record type: `.p1.json` the extension, `.v12.json` the second
// companion, plain `.json` the project. These three are checked but give no value back, unlike a
// snapshot.
TEST_F(RecordFixture, CompanionAndProjectRecordsAreCheckedByName) {
    const std::string extension = platform::writeJson(snapshot.extensionRecord.toJson(platform::JsonCoding::iso8601()), {});
    const std::string v12 = platform::writeJson(snapshot.v12.toJson(platform::JsonCoding::iso8601()), {});
    EXPECT_FALSE(StateMigration::validateRecord(extension, "Projects/" + id() + ".p1.json").has_value());
    EXPECT_FALSE(StateMigration::validateRecord(v12, "Projects/" + id() + ".v12.json").has_value());
    EXPECT_FALSE(StateMigration::validateRecord(projectBytes(project), "Projects/" + id() + ".json").has_value());
    const std::string other = platform::Uuid::random().text();
    EXPECT_EQ(accessCase(v12, "Projects/" + other + ".v12.json"), AccessFailure::Case::identity);
    // The name decides, not the content: a valid record of one companion under the other's name
    // fails in decoding.
    EXPECT_THROW(StateMigration::validateRecord(v12, "Projects/" + id() + ".p1.json"), platform::JsonDecodeError);
}

TEST_F(RecordFixture, EveryRelativePathOfTheProjectMustBePlain) {
    struct Row {
        const char* name;
        void (*spoil)(ProjectRecord&);
    };
    // The rows cover an absolute path, an empty one, a parent step hidden in the middle, an
    // embedded NUL and a path nested in an output record. The NUL row passes its length 3
    // explicitly, as the text would otherwise end after "a".
    const Row rows[] = {
        {"all data absolute", [](ProjectRecord& r) { r.allDataRelativePath = "/etc"; }},
        {"selected empty", [](ProjectRecord& r) { r.selectedRelativePath = ""; }},
        {"records parent", [](ProjectRecord& r) { r.recordsRelativePath = "a/../../b"; }},
        {"asset current NUL", [](ProjectRecord& r) { r.assets[0].currentRelativePath = std::string("a\0b", 3); }},
        {"output parent", [](ProjectRecord& r) {
             OutputRecord output;
             output.outputRelativePath = "../escape.jpg";
             r.assets[0].outputRecords.push_back(output);
         }},
    };
    // The unspoiled project passes first, so each refusal below is due to its row's one change.
    EXPECT_NO_THROW(StateMigration::validatePaths(project));
    for (const auto& row : rows) {
        // A fresh copy per row keeps the spoiled values from adding up.
        ProjectRecord spoiled = project;
        row.spoil(spoiled);
        EXPECT_THROW(StateMigration::validatePaths(spoiled), AccessFailure) << row.name;
        // The same project goes through the whole record check as well, which shows that
        // `validateRecord` applies the path rules after decoding.
        EXPECT_EQ(accessCase(projectBytes(spoiled), "Projects/" + id() + ".json"), AccessFailure::Case::invalidPath)
            << row.name;
    }
}

// The smallest binary property list: the Boolean true.
std::string plistTrue() {
    // Four parts in a fixed order: the 8-byte header, the object at byte 8, the offset table at
    // byte 9 and the 32-byte trailer, 42 bytes in all. The trailer states one-byte offsets and
    // references, one object, root object 0 and the table's place, 9, so moving a part means
    // changing these numbers too.
    std::string bytes = "bplist00";
    bytes += '\x09';
    const std::string trailer{0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
    bytes += '\x08';  // offset table: object 0 at byte 8
    return bytes + trailer;
}

std::string base64(const std::string& bytes) {
    return platform::base64Encode(std::string_view(bytes));
}

// An empty object is accepted, so no key is required. An unknown key is refused as `invalidPath`
// even with a valid value, while a known key with a value that is no property list is a decoding
// error.
TEST(StateMigrationPreferences, OnlyTheBackedUpKeysWithPropertyListValuesAreAccepted) {
    ASSERT_TRUE(StateMigration::isPropertyList(plistTrue()));
    EXPECT_NO_THROW(StateMigration::validateRecord("{}", "preferences.json"));
    const Json good{{"Selvarin.simpleInterface", base64(plistTrue())}};
    EXPECT_NO_THROW(StateMigration::validateRecord(platform::writeJson(good, {}), "preferences.json"));

    Json unknown = good;
    unknown["Selvarin.agent.enabled.v1"] = base64(plistTrue());
    EXPECT_EQ(accessCase(platform::writeJson(unknown, {}), "preferences.json"), AccessFailure::Case::invalidPath);

    const Json notPlist{{"Selvarin.simpleInterface", base64("not a plist")}};
    EXPECT_THROW(StateMigration::validateRecord(platform::writeJson(notPlist, {}), "preferences.json"),
                 platform::JsonDecodeError);
}

TEST(StateMigrationPreferences, MalformedBinaryPropertyListsAreRecognised) {
    std::string truncated = plistTrue();
    // The reader finds the trailer by counting 32 bytes back from the end, so one missing byte
    // shifts every field in it.
    truncated.pop_back();
    EXPECT_FALSE(StateMigration::isPropertyList(truncated));
    std::string badOffset = plistTrue();
    // Byte 9 is the table's single entry. An object must lie before the table, which starts at 9,
    // so 100 cannot be right.
    badOffset[9] = 100;  // object 0 beyond the table
    EXPECT_FALSE(StateMigration::isPropertyList(badOffset));
    // The XML form counts as a property list too.
    EXPECT_TRUE(StateMigration::isPropertyList("<?xml version=\"1.0\"?><plist><true/></plist>"));
}

// A binary property list of `levels` arrays, each holding the next one
// `shares` times, the last holding the Boolean true; with `cycle` the last
// array holds the first instead. One-byte offsets and references.
std::string sharedArrays(int levels, int shares, bool cycle = false) {
    // Object i is the array of level i and starts at 8 + i * (1 + shares); the Boolean follows as
    // object number `levels`. For 40 levels of 2 that makes 121 object bytes, the table at 129, 41
    // offsets and a total of 202 bytes.
    std::string objects;
    std::vector<int> offsets;
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(8 + static_cast<int>(objects.size()));
        // The high half of the byte marks an array and the low half holds its count, so `shares`
        // must stay below 15, the value that announces a separate count.
        objects += static_cast<char>(0xA0 | shares);
        // Each level refers to the next, the last to the Boolean at index `levels`, or with
        // `cycle` back to 0. The Boolean is then still written, but nothing refers to it.
        const int child = i + 1 < levels ? i + 1 : (cycle ? 0 : levels);
        for (int k = 0; k < shares; ++k) objects += static_cast<char>(child);
    }
    offsets.push_back(8 + static_cast<int>(objects.size()));
    objects += '\x09';
    std::string bytes = "bplist00" + objects;
    const int table = static_cast<int>(bytes.size());
    for (const int offset : offsets) bytes += static_cast<char>(offset);
    std::string trailer(32, '\0');
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    // The trailer's numbers are big-endian, so setting just the last byte of a field is enough
    // while the value fits in one byte. The root stays object 0.
    trailer[15] = static_cast<char>(offsets.size());
    trailer[31] = static_cast<char>(table);
    return bytes + trailer;
}

// An object referred to many times is checked once: a list whose every
// level holds the next twice is reached 2^levels times by a check that
// follows each reference anew.
TEST(StateMigrationPreferences, SharedObjectsAreCheckedOnceAndCyclesRefused) {
    // Offsets and the table's place are single bytes, so the whole list has to stay below 256
    // bytes.
    ASSERT_LT(sharedArrays(40, 2).size(), 256u);
    struct Case {
        const char* name;
        std::string bytes;
        bool propertyList;
    };
    // Forty levels of two references make 2^40 paths, about a trillion, so a check that walked
    // each path would not finish. The bound on nesting lies between the 40 levels accepted here
    // and the 70 refused; the 70 have a single reference each, so depth is their only fault.
    const std::vector<Case> cases = {
        {"fortyLevelsEachHoldingTheNextTwice", sharedArrays(40, 2), true},
        {"thirtyLevelsEachHoldingTheNextThrice", sharedArrays(30, 3), true},
        {"oneLevelHoldingTheBooleanOnce", sharedArrays(1, 1), true},
        {"aCycleThroughFortyLevels", sharedArrays(40, 2, true), false},
        {"anArrayHoldingItself", sharedArrays(1, 2, true), false},
        {"deeperThanTheNestingBound", sharedArrays(70, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StateMigration::isPropertyList(c.bytes), c.propertyList);
        // Every list is also sent through the preferences record, where a refusal has to appear as
        // a decoding error.
        const Json preferences{{"Selvarin.simpleInterface", base64(c.bytes)}};
        const std::string record = platform::writeJson(preferences, {});
        if (c.propertyList) {
            EXPECT_NO_THROW(StateMigration::validateRecord(record, "preferences.json"));
        } else {
            EXPECT_THROW(StateMigration::validateRecord(record, "preferences.json"), platform::JsonDecodeError);
        }
    }
}

Json recentEntry(const std::string& path) {
    return Json{{"path", path}, {"name", "Shoot"}, {"openedAt", 720000000.0}};
}

// Twelve entries are the most that is accepted; the thirteenth is refused.
TEST(StateMigrationRecentProjects, AcceptsTwelveAbsoluteEntriesWithoutGrants) {
    Json list = Json::array();
    for (int i = 0; i < 12; ++i) list.push_back(recentEntry("/photos/" + std::to_string(i)));
    EXPECT_NO_THROW(StateMigration::validateRecord(platform::writeJson(list, {}), "RecentProjects.json"));

    Json thirteen = list;
    thirteen.push_back(recentEntry("/photos/13"));
    // Each refused list is a copy of the accepted one with a single change. The grant and the
    // relative path sit at entries 3 and 5, so a check of the first entry alone would not find
    // them.
    Json granted = list;
    granted[3]["grantID"] = platform::Uuid::random().text();
    Json relative = list;
    relative[5]["path"] = "photos/5";
    for (const Json& refused : {thirteen, granted, relative}) {
        EXPECT_EQ(accessCase(platform::writeJson(refused, {}), "RecentProjects.json"),
                  AccessFailure::Case::invalidPath);
    }
    // A missing field is a decoding error, unlike the three lists above, which decode well but
    // break a rule.
    Json missingName = list;
    missingName[0].erase("name");
    EXPECT_THROW(StateMigration::validateRecord(platform::writeJson(missingName, {}), "RecentProjects.json"),
                 platform::JsonDecodeError);
}

}  // namespace
}  // namespace selvarin
