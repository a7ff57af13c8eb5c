/*
 * Checks that a recovery snapshot can be written as JSON and read back unchanged, with and without
 * its two optional parts. Both tests start from one sample built on the shared project JSON. The
 * first edits the encoded tree to null, add or remove keys before decoding it; the second encodes
 * to text and compares the compact and portable forms and the order of the keys.
 */
#include "model/RecoverySnapshot.h"

#include "model/RecordCoding.h"
#include "model/RecordTestSupport.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using namespace test;

// Leaves storageBinding and localViewResume unset, which the first test relies on when it expects
// their keys to be absent.
RecoverySnapshot sampleSnapshot() {
    RecoverySnapshot s;
    s.project = decode<ProjectRecord>(sampleProjectJson());
    // This part and v12 are derived from the project, so the project has to be decoded before
    // them.
    s.extensionRecord = ProjectExtensionRecord::bootstrap(s.project);
    s.v12 = ProjectV12Record::bootstrap(s.project);
    return s;
}

TEST(RecoverySnapshot, OptionalPartsAbsentOrNullAndUnknownKeysIgnored) {
    const RecoverySnapshot s = sampleSnapshot();
    Json j = s.toJson(platform::JsonCoding::iso8601());
    EXPECT_FALSE(j.contains("storageBinding"));
    EXPECT_FALSE(j.contains("localViewResume"));
    j["storageBinding"] = nullptr;
    j["localViewResume"] = nullptr;
    j["somethingNew"] = Json::array();
    EXPECT_EQ(decode<RecoverySnapshot>(j), s);
    for (const char* key : {"project", "extensionRecord", "v12"}) {
        // A fresh tree for each key keeps the removals apart, so each refusal is due to one
        // missing part alone.
        Json missing = s.toJson(platform::JsonCoding::iso8601());
        missing.erase(key);
        EXPECT_FALSE(decodes<RecoverySnapshot>(missing)) << key;
    }
}

TEST(RecoverySnapshot, CompactAndPrettyFormsReadAlike) {
    RecoverySnapshot s = sampleSnapshot();
    s.storageBinding = StorageBinding{1, s.project.projectID, "vol:7", std::string(64, '0')};
    s.localViewResume = LocalViewResume::forProject(s.project);
    const std::string compact = encodeRecord(s, platform::JsonWriteOptions::compactRecord());
    const std::string pretty = encodeRecord(s, platform::JsonWriteOptions::portable());
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    // The sample holds paths such as day1/DSC0001.ARW, whose slashes must be written plainly and
    // not escaped.
    EXPECT_EQ(compact.find("\\/"), std::string::npos);
    EXPECT_EQ(decodeRecord<RecoverySnapshot>(compact), s);
    EXPECT_EQ(decodeRecord<RecoverySnapshot>(pretty), s);
    // Sorted top level: extensionRecord, localViewResume, project, storageBinding, v12.
    const auto at = [&](const char* key) { return compact.find(std::string("\"") + key + "\":{"); };
    // The searched text includes the colon and the opening brace, so it finds a key that holds an
    // object and not the same word used as a string value.
    EXPECT_LT(at("extensionRecord"), at("localViewResume"));
    EXPECT_LT(at("localViewResume"), at("project"));
    EXPECT_LT(at("project"), at("storageBinding"));
    EXPECT_LT(at("storageBinding"), at("v12"));
}

}  // namespace
}  // namespace selvarin
