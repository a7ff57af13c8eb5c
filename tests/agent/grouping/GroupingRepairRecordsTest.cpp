/*
 * Checks how the grouping repair records turn into JSON and back: which keys appear, what reading
 * refuses and which values compare equal afterwards. Plans are built over a temporary shoot and
 * then go one of two ways. Either roundTrip encodes and decodes the record itself, or a test edits
 * the record's Json tree and hands the dumped text to fromText. The second way covers input such
 * as a missing key, a null or a malformed sources array.
 */
#include "agent/grouping/GroupingRepairPlan.h"

#include "agent/grouping/GroupingShoot.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using platform::Json;
using platform::Uuid;

template <class T>
T roundTrip(const T& record) {
    return decodeRecord<T>(encodeRecord(record, platform::JsonWriteOptions::platformDefault()));
}

template <class T>
T fromText(const std::string& text) {
    return decodeRecord<T>(text);
}

// Without an id argument make draws a random one, so two calls give unequal plans; a test has to
// keep one plan and compare against that.
GroupingRepairPlan smallPlan(const testing::GroupingShoot& shoot) { return shoot.make(); }

TEST(GroupingRepairRecords, APlanSurvivesItsJsonFormWithEveryField) {
    testing::GroupingShoot shoot({2, 3});
    GroupingRepairPlan plan = smallPlan(shoot);
    // Five shots fit one page, so exactly one overview record exists afterwards for front() to
    // change.
    testing::acknowledgeAll(plan, {3});
    plan.overview.front().localInspectBoundaries = std::vector<std::int64_t>{};
    // Zero is a real measurement here, not a missing one. An encoder that tested the value instead
    // of its presence would drop the key, so the zeros are checked again one by one after the
    // comparison.
    plan.pairs[1].hashDistance = 0;
    plan.pairs[2].seconds = 0.0;
    plan.decisions.push_back(testing::verdict(plan, 3, "different_scene"));
    plan.finishedOperationID = Uuid::random();

    const GroupingRepairPlan read = roundTrip(plan);
    EXPECT_EQ(read, plan);
    ASSERT_TRUE(read.pairs[1].hashDistance);
    EXPECT_EQ(*read.pairs[1].hashDistance, 0);
    ASSERT_TRUE(read.pairs[2].seconds);
    EXPECT_EQ(*read.pairs[2].seconds, 0.0);
}

TEST(GroupingRepairRecords, TheJsonKeysAreTheFieldNamesWithTheOptionalOnesLeftOutWhenAbsent) {
    testing::GroupingShoot shoot({2});
    const GroupingRepairPlan plan = smallPlan(shoot);
    const Json json = plan.toJson();
    EXPECT_FALSE(json.contains("finishedOperationID"));
    for (const char* key : {"version", "id", "projectID", "revision", "projectDigest", "shots", "sources", "pairs",
                            "candidateCount", "budget", "overview", "decisions"}) {
        EXPECT_TRUE(json.contains(key)) << key;
    }
    const Json pair = json.at("pairs").at(0);
    EXPECT_FALSE(pair.contains("hashDistance"));
    EXPECT_EQ(pair.at("left"), plan.shots[0].shotID.text());
    // The sources map: asset id text, then its stamp, for each photo.
    const Json sources = json.at("sources");
    // The map is written as one flat array of alternating keys and values: two shots of one photo
    // each give 2 × 2 = 4 entries, with ids at 0 and 2 and stamps at 1 and 3.
    ASSERT_EQ(sources.size(), 4U);
    EXPECT_TRUE(Uuid::parse(sources.at(0).get<std::string>()));
    EXPECT_TRUE(sources.at(1).contains("key"));
    // Written compact with slashes escaped.
    GroupingRepairPlan slashed = plan;
    slashed.pairs[0].trigger = "a/b";
    const std::string text = encodeRecord(slashed, platform::JsonWriteOptions::platformDefault());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("a\\/b"), std::string::npos);
}

TEST(GroupingRepairRecords, ReadingRefusesAMissingRequiredKeyAndTakesNullForAbsent) {
    testing::GroupingShoot shoot({2});
    const Json plan = smallPlan(shoot).toJson();
    for (const char* key : {"overview", "decisions", "budget", "sources"}) {
        // Each round erases one key from a fresh copy, so the refusal can only come from that key.
        Json without = plan;
        without.erase(key);
        EXPECT_THROW(fromText<GroupingRepairPlan>(without.dump()), platform::JsonDecodeError) << key;
    }
    Json withNull = plan;
    withNull["finishedOperationID"] = nullptr;
    EXPECT_FALSE(fromText<GroupingRepairPlan>(withNull.dump()).finishedOperationID);

    Json odd = plan;
    // Dropping the last entry leaves 3 of 4, an id without its stamp, which cannot be paired.
    odd["sources"].erase(odd["sources"].size() - 1);
    EXPECT_THROW(fromText<GroupingRepairPlan>(odd.dump()), platform::JsonDecodeError);
    Json badKey = plan;
    badKey["sources"][0] = "not-a-uuid";
    EXPECT_THROW(fromText<GroupingRepairPlan>(badKey.dump()), platform::JsonDecodeError);
    Json wrongType = plan;
    // A number written as text is refused, not converted, even in an optional field.
    wrongType["pairs"][0]["seconds"] = "1.0";
    EXPECT_THROW(fromText<GroupingRepairPlan>(wrongType.dump()), platform::JsonDecodeError);
}

TEST(GroupingRepairRecords, SourcesReadInAnyOrderAndCompareAsAMap) {
    testing::GroupingShoot shoot({3});
    const GroupingRepairPlan plan = smallPlan(shoot);
    Json json = plan.toJson();
    Json reversed = Json::array();
    // Walks the array from its end in steps of two but pushes each id before its stamp. With 6
    // entries the order becomes 4, 5, 2, 3, 0, 1. The test i >= 2 ends the loop at 0, before the
    // unsigned index could wrap.
    for (std::size_t i = json["sources"].size(); i >= 2; i -= 2) {
        reversed.push_back(json["sources"][i - 2]);
        reversed.push_back(json["sources"][i - 1]);
    }
    json["sources"] = reversed;
    EXPECT_EQ(fromText<GroupingRepairPlan>(json.dump()), plan);
}

TEST(GroupingRepairRecords, AnAbsentBoundaryListIsNotAnEmptyOne) {
    GroupingOverviewRecord absent;
    absent.offset = 0;
    absent.count = 3;
    absent.input = {Uuid::random(), testing::hexDigest(), "見た", {2}};
    GroupingOverviewRecord empty = absent;
    // From here the two records differ only in having an empty list against having none, so the
    // inequality below rests on that difference alone.
    empty.localInspectBoundaries = std::vector<std::int64_t>{};
    EXPECT_NE(absent, empty);
    EXPECT_EQ(roundTrip(absent), absent);
    EXPECT_EQ(roundTrip(empty), empty);
    EXPECT_FALSE(absent.toJson().contains("localInspectBoundaries"));
}

TEST(GroupingRepairRecords, AVerdictOfAnyRelationTextDecodesAndABatchKeepsItsOrder) {
    // Decoding takes the relation as plain text and keeps its capitals; it does not hold it to the
    // relations used elsewhere in these tests.
    const GroupingRepairDecision odd =
        fromText<GroupingRepairDecision>(R"({"pairID":")" + Uuid::random().text() +
                                         R"(","relation":"Same_Scene","reason":"r","evidenceID":")" +
                                         Uuid::random().text() + R"(","imageSHA256":"x"})");
    EXPECT_EQ(odd.relation, "Same_Scene");
    GroupingDecisionBatch batch{Uuid::random(), {odd, odd}};
    batch.decisions[1].reason = "second";
    EXPECT_EQ(roundTrip(batch), batch);
    // The relation may be any text, but reason, evidenceID and imageSHA256 must still be present.
    EXPECT_THROW(fromText<GroupingRepairDecision>(R"({"pairID":")" + Uuid::random().text() + R"(","relation":"x"})"),
                 platform::JsonDecodeError);
}

TEST(GroupingRepairRecords, ATriageReceiptCarriesItsAnchorOnlyWhenThereIsOne) {
    // The values are, in order, plan id, project id, revision, evidence id, image digest and
    // anchor.
    GroupingTriageReceipt receipt{Uuid::random(), Uuid::random(), 7, Uuid::random(), testing::hexDigest(), std::nullopt};
    EXPECT_FALSE(receipt.toJson().contains("anchor"));
    EXPECT_EQ(roundTrip(receipt), receipt);
    GroupingSceneAnchor anchor;
    anchor.groupID = Uuid::random();
    anchor.shotID = Uuid::random();
    anchor.shotIndex = 3;
    anchor.signature.meanLuma = 120;
    receipt.anchor = anchor;
    EXPECT_EQ(roundTrip(receipt), receipt);
}

}  // namespace
}  // namespace selvarin
