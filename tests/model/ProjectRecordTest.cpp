/*
 * Checks the stored form of the project record, which is strict about shape and lenient about
 * extras. Tests take a fresh copy of the sample JSON, change one spot and decode it: a missing,
 * null or wrongly typed top-level value fails the record, as does a bad nested value. Unknown
 * keys, other schema versions and empty settings are accepted. The remaining tests check the
 * written text and the values of a newly made record.
 */
#include "model/ProjectRecord.h"

#include "model/RecordCoding.h"
#include "model/RecordTestSupport.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using namespace test;

// Serves both as the list of keys required on read and as the list expected on write. A key added
// to the record belongs here and in the size check of 13 below.
const char* const kTopLevelKeys[] = {
    "schema_version", "project_id", "revision", "original_project_name", "project_root_path",
    "all_data_relative_path", "selected_relative_path", "records_relative_path", "created_at",
    "updated_at", "assets", "groups", "settings"};

TEST(ProjectRecord, EveryTopLevelKeyIsRequiredAndNullCountsAsMissing) {
    for (const char* key : kTopLevelKeys) {
        Json missing = sampleProjectJson();
        missing.erase(key);
        EXPECT_FALSE(decodes<ProjectRecord>(missing)) << key;
        Json null = sampleProjectJson();
        null[key] = nullptr;
        EXPECT_FALSE(decodes<ProjectRecord>(null)) << key;
    }
    // Guards the loop above: if the sample itself did not decode, the failures would prove
    // nothing.
    EXPECT_TRUE(decodes<ProjectRecord>(sampleProjectJson()));
}

TEST(ProjectRecord, ValueOfTheWrongKindFailsTheWholeRecord) {
    // Nothing is converted between kinds: text "1" is not a number and true is not 1. Dates must
    // be text with a T between date and time and no fractional seconds, so both the space and the
    // .5 fail.
    const std::pair<const char*, Json> cases[] = {
        {"schema_version", "1"},
        {"schema_version", 1.5},
        {"project_id", "not-a-uuid"},
        {"revision", true},
        {"original_project_name", 7},
        {"created_at", 1234.0},
        {"created_at", "2024-05-01 10:00:00"},
        {"created_at", "2024-05-01T10:00:00.5Z"},
        {"assets", Json::object()},
        {"groups", "[]"},
        {"settings", Json::array()},
    };
    for (const auto& [key, value] : cases) {
        Json j = sampleProjectJson();
        j[key] = value;
        EXPECT_FALSE(decodes<ProjectRecord>(j)) << key << " = " << value.dump();
    }
}

TEST(ProjectRecord, NestedFailureFailsTheProject) {
    // Review texts match by exact case, and an empty text does not fall back to a default.
    for (const char* review : {"Keep", "KEEP", "kept", ""}) {
        Json j = sampleProjectJson();
        j["assets"][0]["review"] = review;
        EXPECT_FALSE(decodes<ProjectRecord>(j)) << review;
    }
    Json j = sampleProjectJson();
    // Settings tolerate missing keys, but an unknown zoom text still fails, and that failure
    // reaches the whole project.
    j["settings"]["zoom"] = "300";
    EXPECT_FALSE(decodes<ProjectRecord>(j));
}

TEST(ProjectRecord, AnySchemaVersionDecodes) {
    Json j = sampleProjectJson();
    // The version is kept as read and not judged, so a caller that supports certain versions must
    // check it after decoding.
    j["schema_version"] = 2;
    const auto record = decode<ProjectRecord>(j);
    EXPECT_EQ(record.schemaVersion, 2);
}

TEST(ProjectRecord, EmptySettingsObjectGivesTheTolerantDefaults) {
    const auto record = decode<ProjectRecord>(sampleProjectJson());
    ProjectSettings expected;
    // A freshly built ProjectSettings has this set to true, whereas a missing key reads as false.
    expected.visualGrouping = false;
    EXPECT_EQ(record.settings, expected);
}

TEST(ProjectRecord, EmptyAssetsAndGroupsAreValid) {
    Json j = sampleProjectJson();
    j["assets"] = Json::array();
    j["groups"] = Json::array();
    const auto record = decode<ProjectRecord>(j);
    EXPECT_TRUE(record.assets.empty());
    EXPECT_TRUE(record.groups.empty());
}

TEST(ProjectRecord, UnknownKeysAreIgnoredAndDroppedOnWrite) {
    Json j = sampleProjectJson();
    j["future_key"] = "x";
    j["assets"][0]["futureAssetKey"] = 1;
    const auto record = decode<ProjectRecord>(j);
    // Reading and then writing loses unknown keys, at the top level and inside an asset alike.
    const Json written = record.toJson(platform::JsonCoding::iso8601());
    EXPECT_FALSE(written.contains("future_key"));
    EXPECT_FALSE(written["assets"][0].contains("futureAssetKey"));
    EXPECT_EQ(written.size(), 13u);
    for (const char* key : kTopLevelKeys) EXPECT_TRUE(written.contains(key)) << key;
}

TEST(ProjectRecord, RoundTripKeepsEveryField) {
    const auto record = decode<ProjectRecord>(sampleProjectJson());
    EXPECT_EQ(roundTrip(record), record);
    EXPECT_EQ(record.projectID.text(), kProject);
    EXPECT_EQ(record.revision, 3);
    EXPECT_EQ(record.createdAt, *platform::parseIso8601("2024-05-01T10:00:00Z"));
}

TEST(ProjectRecord, LowerCaseUuidsReadAndAreWrittenUpperCase) {
    Json j = sampleProjectJson();
    j["project_id"] = "5fa28173-6092-43b4-dfe0-5162738495a0";
    const auto record = decode<ProjectRecord>(j);
    EXPECT_EQ(record.toJson(platform::JsonCoding::iso8601())["project_id"], kProject);
}

TEST(ProjectRecord, PortableFormIsPrettySortedWithPlainSlashes) {
    const auto record = decode<ProjectRecord>(sampleProjectJson());
    const std::string text = encodeRecord(record, platform::JsonWriteOptions::portable());
    // JSON allows a slash to be escaped with a backslash; the portable form leaves it plain.
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_NE(text.find("\"project_root_path\" : \"/home/u/Pictures/Shoot\""), std::string::npos);
    // Searching backwards from position 0 can match just at the start, so this is a starts-with
    // test.
    EXPECT_EQ(text.rfind("{\n  \"all_data_relative_path\" : ", 0), 0u) << text.substr(0, 60);
    const auto updated = text.find("\"updated_at\"");
    const auto settings = text.find("\n  \"settings\"");
    ASSERT_NE(updated, std::string::npos);
    EXPECT_GT(updated, settings);
    // A line break, exactly two spaces and a quote mark a top-level key, because deeper keys are
    // indented further. The search starts at the key's own quote, so it cannot match its own line.
    EXPECT_EQ(text.find("\n  \"", updated), std::string::npos) << "updated_at is the last top-level key";
    EXPECT_EQ(decodeRecord<ProjectRecord>(text), record);
}

TEST(ProjectRecord, NewRecordForAFolder) {
    // The time is passed in, so createdAt and updatedAt can be compared exactly.
    const auto now = *platform::parseIso8601("2024-06-01T08:00:00Z");
    const auto a = ProjectRecord::makeNew("/home/u/Pictures/旅行", now);
    const auto b = ProjectRecord::makeNew("/home/u/Pictures/旅行", now);
    EXPECT_NE(a.projectID, b.projectID);
    EXPECT_EQ(a.schemaVersion, 1);
    EXPECT_EQ(a.revision, 0);
    EXPECT_EQ(a.originalProjectName, "旅行");
    EXPECT_EQ(a.projectRootPath, "/home/u/Pictures/旅行");
    // The project name is the last part of the path, and each folder name is a fixed prefix
    // followed by it.
    EXPECT_EQ(a.allDataRelativePath, "00_全データ_旅行");
    EXPECT_EQ(a.selectedRelativePath, "01_採用データ_旅行");
    EXPECT_EQ(a.recordsRelativePath, "99_選別記録_旅行");
    EXPECT_EQ(a.createdAt, now);
    EXPECT_EQ(a.updatedAt, now);
    EXPECT_EQ(a.settings, ProjectSettings{});
}

}  // namespace
}  // namespace selvarin
