/*
 * Checks how the plan, storage binding, naming and error types behave when they are read from and
 * written to JSON. Full objects are built by hand, and a shared helper removes one key at a time
 * to show that decoding then fails. Round trips check that an encoded value decodes to an equal
 * one. Decoding looks at keys and kinds, not ranges, and the error tests tie the factories to the
 * text they carry.
 */
#include "model/OLError.h"
#include "model/OrganizationPlan.h"
#include "model/OutputPlan.h"
#include "model/StorageBinding.h"
#include "model/OutputNamingOptions.h"
#include "platform/JsonTree.h"

#include "model/RecordTestSupport.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using namespace test;

// The full object has to decode first, since a failure after an erase proves nothing if the object
// was already bad. Each pass starts from a fresh copy, so exactly one key is missing at a time.
template <class T>
void expectEachKeyRequired(const Json& full, std::initializer_list<const char*> keys) {
    EXPECT_TRUE(decodes<T>(full));
    for (const char* key : keys) {
        Json j = full;
        j.erase(key);
        EXPECT_FALSE(decodes<T>(j)) << key;
    }
}

TEST(PlanRecords, RequiredKeys) {
    const Json item = {{"assetID", kAssetA}, {"source", "a/b.ARW"}, {"destinationName", "x.ARW"}, {"byteSize", 3}};
    expectEachKeyRequired<CopyItem>(item, {"assetID", "source", "destinationName", "byteSize"});
    const Json plan = {{"generationID", kGroupA}, {"createdAt", "2024-05-01T00:00:00Z"}, {"mode", "RAW優先"},
                       {"items", {item}},         {"heldCount", 1},                      {"unreviewedCount", 2}};
    expectEachKeyRequired<OutputPlan>(plan, {"generationID", "createdAt", "mode", "items", "heldCount",
                                             "unreviewedCount"});
    // The plan above carries none of these three keys, so they must read as empty instead of
    // failing the record.
    const auto decoded = decode<OutputPlan>(plan);
    EXPECT_FALSE(decoded.projectID || decoded.revision || decoded.contextGeneration);
    const Json move = {{"sourceRelativePath", "a.jpg"}, {"destinationRelativePath", "00_全データ_S/a.jpg"}};
    expectEachKeyRequired<OrganizationMove>(move, {"sourceRelativePath", "destinationRelativePath"});
    const Json org = {{"projectName", "S"}, {"createdAt", "2024-05-01T00:00:00Z"}, {"moves", {move}},
                      {"totalBytes", 10}};
    expectEachKeyRequired<OrganizationPlan>(org, {"projectName", "createdAt", "moves", "totalBytes"});
}

TEST(PlanRecords, RoundTrips) {
    OutputPlan p;
    p.generationID = platform::Uuid::random();
    p.createdAt = *platform::parseIso8601("2024-05-01T00:00:00Z");
    p.mode = "RAW＋JPEG";
    p.items = {{platform::Uuid::random(), "a.ARW", "b.ARW", 5}, {platform::Uuid::random(), "a.xmp", "b.xmp", 0}};
    p.projectID = platform::Uuid::random();
    p.revision = 9;
    p.contextGeneration = platform::Uuid::random();
    EXPECT_EQ(roundTrip(p), p);
    // createdAt and totalBytes keep their defaults here, so the default date has to survive coding
    // too.
    OrganizationPlan o;
    o.projectName = "S";
    o.moves = {{"A", "00_全データ_S/A"}};
    o.revision = 0;
    EXPECT_EQ(roundTrip(o), o);
}

TEST(StorageBinding, AllFourKeysRequired) {
    const Json full = {{"version", 1}, {"projectID", kProject}, {"photoRootIdentity", "uuid:42"}, {"fingerprint", "ab"}};
    expectEachKeyRequired<StorageBinding>(full, {"version", "projectID", "photoRootIdentity", "fingerprint"});
    const auto b = decode<StorageBinding>(full);
    // Comparing the whole written object with the input also shows that writing adds no key and
    // alters no value.
    EXPECT_EQ(b.toJson(platform::JsonCoding::iso8601()), full);
}

TEST(OutputNamingOptions, AllFourKeysRequiredRangesNotChecked) {
    const Json full = {{"template", "{元の名前}_採用_{連番}"}, {"start", -5}, {"digits", 99}, {"increment", 0}};
    expectEachKeyRequired<OutputNamingOptions>(full, {"template", "start", "digits", "increment"});
    // A fraction is the wrong kind for start and is refused, while -5, 99 and 0 above pass
    // unchanged. Code that uses these options must do its own range checks.
    EXPECT_FALSE(decodes<OutputNamingOptions>(Json{{"template", "x"}, {"start", 1.5}, {"digits", 4}, {"increment", 1}}));
    EXPECT_EQ(decode<OutputNamingOptions>(full).toJson(platform::JsonCoding::iso8601()), full);
}

TEST(OLError, DescriptionIsThePayloadOrTheFixedText) {
    EXPECT_EQ(OLError::staleRevision().description(),
              "案件側のrevisionが変更されています。自動上書きせず停止しました。");
    EXPECT_EQ(OLError::staleRevision().kind(), OLError::Kind::staleRevision);
    // An empty payload stays empty; it is not replaced by a fixed text.
    EXPECT_EQ(OLError::unsafe("").description(), "");
    const std::string interpolated = std::string("案件外を参照するパスを拒否しました: ") + "../x";
    const OLError unsafe = OLError::unsafe(interpolated);
    EXPECT_EQ(unsafe.kind(), OLError::Kind::unsafe);
    EXPECT_STREQ(unsafe.what(), interpolated.c_str());
    const OLError conflict = OLError::conflict("空き容量が不足しています（必要: 10 bytes）");
    EXPECT_EQ(conflict.description(), "空き容量が不足しています（必要: 10 bytes）");
    // Catching by the base type must still give the payload text, so handlers that know just Error
    // keep working.
    try {
        throw OLError::conflict("x");
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "x");
    }
}

}  // namespace
}  // namespace selvarin
