/*
 * Checks how asset, output, group and point records are read from JSON and written back: which
 * keys must be there, which may be absent, and that points outside 0 to 1 pass unchanged. The
 * tests for required keys take a tree that decodes, spoil one key in a copy and expect a refusal,
 * so a failure points to that key.
 */
#include "model/AssetRecord.h"
#include "model/GroupRecord.h"
#include "platform/JsonTree.h"

#include "model/RecordTestSupport.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using namespace test;

TEST(AssetRecord, RequiredKeysFailWhenMissingOrNull) {
    for (const char* key : {"id", "shotID", "originalName", "originalRelativePath", "currentRelativePath", "ext",
                            "byteSize", "captureTime", "review", "groupID", "outputRecords"}) {
        // Each key gets fresh copies, so exactly one thing is wrong at a time; absence and null
        // are tried apart because they are different states of a JSON tree.
        Json missing = sampleAssetJson();
        missing.erase(key);
        EXPECT_FALSE(decodes<AssetRecord>(missing)) << key;
        Json null = sampleAssetJson();
        null[key] = nullptr;
        EXPECT_FALSE(decodes<AssetRecord>(null)) << key;
    }
}

TEST(AssetRecord, OptionalKeysReadAbsentWithoutDefaultsAndStayOut) {
    const char* const optionalKeys[] = {"cameraModel", "cameraSerial", "anchor", "decisionOrigin",
                                        "singletonSuppressed", "pairingUnresolved", "readableImage"};
    Json withNulls = sampleAssetJson();
    for (const char* key : optionalKeys) withNulls[key] = nullptr;
    // Absent and null must read alike, and neither may come back as null in the output: the keys
    // are left out again.
    for (const Json& j : {sampleAssetJson(), withNulls}) {
        const auto asset = decode<AssetRecord>(j);
        EXPECT_FALSE(asset.cameraModel);
        EXPECT_FALSE(asset.cameraSerial);
        EXPECT_FALSE(asset.anchor);
        EXPECT_FALSE(asset.decisionOrigin) << "a missing origin is not legacyUnknown";
        EXPECT_FALSE(asset.singletonSuppressed);
        EXPECT_FALSE(asset.pairingUnresolved);
        EXPECT_FALSE(asset.readableImage);
        const Json written = asset.toJson(platform::JsonCoding::iso8601());
        for (const char* key : optionalKeys) EXPECT_FALSE(written.contains(key)) << key;
        EXPECT_TRUE(written.contains("outputRecords"));
    }
}

TEST(AssetRecord, AllFieldsRoundTrip) {
    Json j = sampleAssetJson();
    j["cameraModel"] = "ILCE-7RM5";
    j["cameraSerial"] = "0123456";
    j["anchor"] = {{"x", 0.25}, {"y", 1.5}};
    j["decisionOrigin"] = "legacyUnknown";
    j["singletonSuppressed"] = true;
    j["pairingUnresolved"] = false;
    j["readableImage"] = true;
    // This entry leaves out sourceRelativePath, which is checked below to read as absent rather
    // than fail the record.
    j["outputRecords"] = Json::array({{{"generationID", kGroupB},
                                       {"outputRelativePath", "01_採用データ_Shoot/a.ARW"},
                                       {"sha256", std::string(64, 'a')},
                                       {"completedAt", "2024-05-03T00:00:00Z"},
                                       {"isSidecar", false},
                                       {"externalDestinationPath", "/media/disk/out"},
                                       {"externalDestinationIdentity", "vol:12"}}});
    const auto asset = decode<AssetRecord>(j);
    EXPECT_EQ(asset.decisionOrigin, DecisionOrigin::legacyUnknown);
    // ASSERT stops the test here, since the next line dereferences the anchor.
    ASSERT_TRUE(asset.anchor);
    EXPECT_EQ(asset.anchor->y, 1.5) << "points are not clamped";
    ASSERT_EQ(asset.outputRecords.size(), 1u);
    EXPECT_FALSE(asset.outputRecords[0].sourceRelativePath);
    EXPECT_EQ(roundTrip(asset), asset);
}

TEST(AssetRecord, EnumerationWordsAreExact) {
    for (const char* review : {"keep", "reject", "hold", "unreviewed"}) {
        Json j = sampleAssetJson();
        j["review"] = review;
        EXPECT_EQ(rawValue(decode<AssetRecord>(j).review), review);
    }
    // The key may be absent, but a word outside the list fails the whole record; it is not taken
    // as absent or as legacyUnknown.
    for (const char* origin : {"Fresh", "unknown", ""}) {
        Json j = sampleAssetJson();
        j["decisionOrigin"] = origin;
        EXPECT_FALSE(decodes<AssetRecord>(j)) << origin;
    }
}

TEST(OutputRecord, RequiredKeys) {
    // Only the four required keys are here, so isSidecar and the external destination keys prove
    // optional; the two-character sha256 shows that decoding does not insist on the length of a
    // real hash.
    const Json full = {{"generationID", kGroupB},
                       {"outputRelativePath", "out/a.jpg"},
                       {"sha256", "ab"},
                       {"completedAt", "2024-05-03T00:00:00Z"}};
    EXPECT_TRUE(decodes<OutputRecord>(full));
    for (const char* key : {"generationID", "outputRelativePath", "sha256", "completedAt"}) {
        Json j = full;
        j.erase(key);
        EXPECT_FALSE(decodes<OutputRecord>(j)) << key;
    }
}

TEST(GroupRecord, AllKeysRequiredEmptyListValid) {
    const Json group = {{"id", kGroupA}, {"title", "G"}, {"assetIDs", Json::array()}};
    EXPECT_TRUE(decode<GroupRecord>(group).assetIDs.empty());
    for (const char* key : {"id", "title", "assetIDs"}) {
        Json j = group;
        j.erase(key);
        EXPECT_FALSE(decodes<GroupRecord>(j)) << key;
    }
}

TEST(NormalizedPoint, BothCoordinatesRequired) {
    EXPECT_FALSE(decodes<NormalizedPoint>(Json{{"x", 0.5}}));
    // A number written as text is not converted, so "1" for y fails the point.
    EXPECT_FALSE(decodes<NormalizedPoint>(Json{{"x", 0.5}, {"y", "1"}}));
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(decode<NormalizedPoint>(Json{{"x", -3}, {"y", 12.5}}), (NormalizedPoint{-3, 12.5}));
}

}  // namespace
}  // namespace selvarin
