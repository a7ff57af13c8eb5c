/*
 * Checks the extension record kept for a project: the keys it needs, how its nested sets and
 * checklist entries decode, and how a first record is derived from a project. Bootstrap takes over
 * the project's id and revision, gathers asset anchors into one position set keyed by shot id
 * text, and makes that set active. Anchor lookup reads the same kind of map, by shot first and by
 * asset second. Decoding checks shape alone, so a revision or set id that matches nothing is
 * accepted.
 */
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"

#include "model/RecordTestSupport.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

using namespace test;
using platform::Uuid;

// Holds just the nine required keys. Each call parses the text anew, so a test can erase or add
// keys without affecting another.
Json minimalExtension() {
    return parse(std::string(R"({"schemaVersion": 1, "projectID": ")") + kProject +
                 R"(", "coreRevision": 4, "positionSets": [], "comparedAssetIDs": [],
                    "excludedComparisonAssetIDs": [], "abMode": false, "checklistItems": [],
                    "checklistAssignments": []})");
}

TEST(ProjectExtensionRecord, RequiredAndOptionalKeys) {
    const auto record = decode<ProjectExtensionRecord>(minimalExtension());
    // None of these keys is in the minimal text, so absence must read as empty.
    EXPECT_FALSE(record.activePositionSetID || record.activeAssetID || record.abActiveAssetID || record.presetName);
    for (const char* key : {"schemaVersion", "projectID", "coreRevision", "positionSets", "comparedAssetIDs",
                            "excludedComparisonAssetIDs", "abMode", "checklistItems", "checklistAssignments"}) {
        Json j = minimalExtension();
        j.erase(key);
        EXPECT_FALSE(decodes<ProjectExtensionRecord>(j)) << key;
    }
    Json j = minimalExtension();
    j["coreRevision"] = 99;  // the loader passes it over; decoding does not judge
    j["activePositionSetID"] = kGroupB;  // names no set: accepted as read
    EXPECT_TRUE(decodes<ProjectExtensionRecord>(j));
}

TEST(ProjectExtensionRecord, NestedRecords) {
    EXPECT_FALSE(decode<ChecklistItem>(Json{{"id", kGroupA}, {"title", "空"}}).targetCount);
    EXPECT_FALSE(decodes<ChecklistItem>(Json{{"id", kGroupA}, {"targetCount", 3}}));
    EXPECT_FALSE(decodes<ChecklistAssignment>(Json{{"itemID", kGroupA}}));
    // The extra braces around the anchors entry matter: a list of key and value pairs becomes a
    // JSON object, while a bare key followed by its value would become a two-element array.
    const Json set = {{"id", kGroupA},
                      {"name", "位置 1"},
                      {"anchors", {{kShotA, {{"x", 0.1}, {"y", 0.2}}}}},
                      {"seenAssetIDs", Json::array()},
                      {"coordinateVersion", 1}};
    EXPECT_TRUE(decodes<ComparisonPositionSet>(set));
    for (const char* key : {"id", "name", "anchors", "seenAssetIDs", "coordinateVersion"}) {
        Json j = set;
        j.erase(key);
        EXPECT_FALSE(decodes<ComparisonPositionSet>(j)) << key;
    }
    Json alternating = set;
    // This is the flat key, value layout that the id-keyed maps in ProjectSettings use. Anchors
    // are keyed by text and must not be read that way.
    alternating["anchors"] = Json::array({kShotA, {{"x", 0.1}, {"y", 0.2}}});
    EXPECT_FALSE(decodes<ComparisonPositionSet>(alternating)) << "anchors is an object keyed by text";
}

TEST(ProjectExtensionRecord, FullRecordRoundTrips) {
    ProjectExtensionRecord r;
    r.projectID = id(kProject);
    r.coreRevision = 5;
    // The braces fill the set by position, so swapping two fields of the same type in the struct
    // would change what is tested here without a compile error.
    r.positionSets.push_back({id(kGroupA), "位置 1", id(kGroupB), std::nullopt,
                              {{kShotA, {0.1, 0.9}}}, {id(kAssetA)}, 1});
    r.activePositionSetID = id(kGroupA);
    r.comparedAssetIDs = {id(kAssetA), id(kAssetB)};
    r.excludedComparisonAssetIDs = {id(kAssetB)};
    r.abMode = true;
    r.abActiveAssetID = id(kAssetB);
    r.checklistItems = {{id(kGroupB), "表情", 3}, {id(kGroupA), "全体", std::nullopt}};
    r.checklistAssignments = {{id(kGroupB), id(kShotA)}};
    r.presetName = "結婚式";
    EXPECT_EQ(roundTrip(r), r);
}

// Two assets share a shot but carry different anchors, and a third has no anchor, which gives
// bootstrap a clash to settle and a gap to skip. The visible list starts with the second asset, so
// picking the project's first asset as active would be noticed.
ProjectRecord projectWithAnchors() {
    ProjectRecord p = ProjectRecord::makeNew("/p/Shoot", platform::Date::now());
    p.revision = 6;
    AssetRecord raw, jpeg, plain;
    raw.id = id(kAssetA);
    raw.shotID = id(kShotA);
    raw.anchor = NormalizedPoint{0.1, 0.1};
    jpeg.id = id(kAssetB);
    jpeg.shotID = id(kShotA);
    jpeg.anchor = NormalizedPoint{0.7, 0.3};
    plain.id = id(kGroupB);
    plain.shotID = id(kGroupB);
    p.assets = {raw, jpeg, plain};
    p.settings.lastGroupID = id(kGroupA);
    p.settings.visibleAssetIDs = {id(kAssetB), id(kAssetA)};
    return p;
}

TEST(ProjectExtensionRecord, BootstrapFromAProject) {
    const ProjectRecord p = projectWithAnchors();
    const auto r = ProjectExtensionRecord::bootstrap(p);
    EXPECT_EQ(r.schemaVersion, 1);
    EXPECT_EQ(r.projectID, p.projectID);
    EXPECT_EQ(r.coreRevision, 6);
    ASSERT_EQ(r.positionSets.size(), 1u);
    const auto& set = r.positionSets[0];
    EXPECT_EQ(set.name, "位置 1");
    EXPECT_EQ(set.groupID, id(kGroupA));
    EXPECT_FALSE(set.referenceAssetID);
    // Both anchored assets map to the key kShotA: 0.1, 0.1 is replaced by 0.7, 0.3, so the order
    // of p.assets decides the result.
    ASSERT_EQ(set.anchors.size(), 1u) << "one entry per shot; assets without an anchor add nothing";
    EXPECT_EQ(set.anchors.at(kShotA), (NormalizedPoint{0.7, 0.3})) << "the later asset of the shot wins";
    EXPECT_TRUE(set.seenAssetIDs.empty());
    EXPECT_EQ(set.coordinateVersion, 1);
    EXPECT_EQ(r.activePositionSetID, set.id);
    // The active asset is the first entry of visibleAssetIDs.
    EXPECT_EQ(r.activeAssetID, id(kAssetB));
    EXPECT_FALSE(r.abMode);
    EXPECT_TRUE(r.comparedAssetIDs.empty() && r.excludedComparisonAssetIDs.empty());
    EXPECT_TRUE(r.checklistItems.empty() && r.checklistAssignments.empty());
    EXPECT_FALSE(r.presetName || r.abActiveAssetID);

    auto again = ProjectExtensionRecord::bootstrap(p);
    EXPECT_NE(again.positionSets[0].id, set.id);
    // The fresh id appears twice, in the set and as the active id, so both must be aligned before
    // whole records can be compared.
    again.positionSets[0].id = set.id;
    again.activePositionSetID = set.id;
    EXPECT_EQ(again, r) << "two bootstraps differ only in the set's id";
}

TEST(ProjectExtensionRecord, BootstrapOfAnEmptyProject) {
    const ProjectRecord p = ProjectRecord::makeNew("/p/Empty", platform::Date::now());
    const auto r = ProjectExtensionRecord::bootstrap(p);
    // Even with no assets there is one set, so the active set id has something to name.
    ASSERT_EQ(r.positionSets.size(), 1u);
    EXPECT_TRUE(r.positionSets[0].anchors.empty());
    EXPECT_FALSE(r.activeAssetID);
}

TEST(ComparisonPositionSet, AnchorLookup) {
    ComparisonPositionSet set;
    set.anchors = {{kShotA, {0.1, 0.1}}, {kAssetA, {0.9, 0.9}}};
    // The shot's entry wins over the asset's when both exist. The asset is tried when the shot has
    // no entry, and with neither the result is empty.
    EXPECT_EQ(set.anchor(id(kShotA), id(kAssetA)), (NormalizedPoint{0.1, 0.1}));
    EXPECT_EQ(set.anchor(id(kShotA), std::nullopt), (NormalizedPoint{0.1, 0.1}));
    EXPECT_EQ(set.anchor(id(kGroupA), id(kAssetA)), (NormalizedPoint{0.9, 0.9}));
    EXPECT_FALSE(set.anchor(id(kGroupA), std::nullopt));
    ComparisonPositionSet lower;
    // Uuid writes its text in upper case, so a lower-case key in the map is not found even though
    // it spells the same id.
    lower.anchors = {{"2c7f5e40-3d6f-4081-acbd-2e3f40516c7d", {0.5, 0.5}}};
    EXPECT_FALSE(lower.anchor(id(kShotA), std::nullopt)) << "keys compare as exact text";
}

}  // namespace
}  // namespace selvarin
