/*
 * Pins down how a stored focus workflow record is read, repaired and written. The tests feed
 * hand-built JSON through the decode helpers, then compare the resulting record with expected
 * fields or with the JSON it writes back. Two kinds of bad input are kept apart: a number of the
 * right type but out of range is repaired, while a wrong type, an unknown enum text or a missing
 * required key fails the whole decode. The remaining tests cover the nested inspection and
 * position records and the raw texts of the enums.
 */
#include "model/FocusWorkflowRecord.h"

#include "model/RecordTestSupport.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace selvarin {
namespace {

using namespace test;
using platform::Uuid;

// The shot ID goes inside the object as well as into the flat key and value array that callers
// build around it, so both must be given the same ID.
Json recordJson(const char* shot) {
    return {{"shotID", shot},     {"fingerprint", "12:34"},          {"status", "confirmedRetain"},
            {"date", "2024-05-01T00:00:00Z"}, {"magnification", 2.0}, {"quality", "原寸描画済み"},
            {"center", {{"x", 0.5}, {"y", 0.5}}}, {"originalDrawn", true}, {"source", "selfReview"}};
}

TEST(FocusWorkflowRecord, EmptyObjectIsTheDefaultRecord) {
    const auto w = decode<FocusWorkflowRecord>(Json::object());
    EXPECT_EQ(w, FocusWorkflowRecord{});
    const Json written = w.toJson(platform::JsonCoding::iso8601());
    // The count catches a key that is added or dropped without being named below. An unset session
    // is left out altogether, not written as null.
    EXPECT_EQ(written.size(), 12u);
    EXPECT_FALSE(written.contains("inspectionSession"));
    // Both maps are written as arrays even when empty, because an ID-keyed map is stored as key,
    // value, key, value and not as an object.
    EXPECT_EQ(written["records"], Json::array());
    EXPECT_EQ(written["positions"], Json::array());
    EXPECT_EQ(written["dockSide"], "auto");
    EXPECT_EQ(written["destination"], "docked");
    EXPECT_EQ(written["shape"], "adaptiveRectangle");
    EXPECT_EQ(written["comparisonPresentation"], "detailLoupe");
    EXPECT_EQ(written["dockFraction"], 0.33);
    EXPECT_EQ(written["singletonBatchSize"], 6);
    EXPECT_EQ(written["singletonDefaultRejects"], true);
}

TEST(FocusWorkflowRecord, RepairsOnRead) {
    struct Case {
        Json json;
        std::function<bool(const FocusWorkflowRecord&)> holds;
    };
    // The repairs differ by field. A policy outside its range falls back to 0 and a batch size to
    // 6, so 10 becomes 6 and not 9 or 8, but a dock fraction moves to the nearest limit: 0.1 gives
    // 0.2 and 0.9 gives 0.6. Null reads like a missing key.
    const Case cases[] = {
        {{{"comparisonPolicy", 12}}, [](auto& w) { return w.comparisonPolicy == 12; }},
        {{{"comparisonPolicy", 13}}, [](auto& w) { return w.comparisonPolicy == 0; }},
        {{{"comparisonPolicy", -1}}, [](auto& w) { return w.comparisonPolicy == 0; }},
        {{{"singletonBatchSize", 8}}, [](auto& w) { return w.singletonBatchSize == 8; }},
        {{{"singletonBatchSize", 5}}, [](auto& w) { return w.singletonBatchSize == 6; }},
        {{{"singletonBatchSize", 0}}, [](auto& w) { return w.singletonBatchSize == 6; }},
        {{{"singletonBatchSize", 10}}, [](auto& w) { return w.singletonBatchSize == 6; }},
        {{{"dockFraction", 0.45}}, [](auto& w) { return w.dockFraction == 0.45; }},
        {{{"dockFraction", 0.1}}, [](auto& w) { return w.dockFraction == 0.2; }},
        {{{"dockFraction", 0.9}}, [](auto& w) { return w.dockFraction == 0.6; }},
        {{{"singletonDefaultRejects", false}}, [](auto& w) { return !w.singletonDefaultRejects; }},
        {{{"schemaVersion", 2}}, [](auto& w) { return w.schemaVersion == 2; }},
        {{{"inspectionSession", nullptr}}, [](auto& w) { return !w.inspectionSession; }},
        {{{"destination", nullptr}, {"singletonReview", nullptr}},
         [](auto& w) { return w.destination == LoupeDestination::docked && !w.singletonReview; }},
        {{{"records", Json::array()}}, [](auto& w) { return w.records.empty(); }},
        {{{"dockSide", "right"}, {"comparisonPresentation", "wholeFrames"}},
         [](auto& w) { return w.dockSide == DockSide::right && w.comparisonPresentation == ComparisonPresentation::wholeFrames; }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.holds(decode<FocusWorkflowRecord>(c.json))) << c.json.dump();
}

TEST(FocusWorkflowRecord, RepairedValueIsWrittenBack) {
    // The record holds the repaired value, not the text it was read from, so saving after a load
    // replaces 0.9 with 0.6 in storage.
    const auto w = decode<FocusWorkflowRecord>(Json{{"dockFraction", 0.9}, {"inspectionSession", nullptr}});
    const Json written = w.toJson(platform::JsonCoding::iso8601());
    EXPECT_EQ(written["dockFraction"], 0.6);
    EXPECT_FALSE(written.contains("inspectionSession"));
}

TEST(FocusWorkflowRecord, MalformedValuesFailTheDecode) {
    // Nothing here is repairable. Policy 1.5 is not an integer, whereas 13 would be reset;
    // "Docked" differs from the stored text by case alone; and three elements in "records" leave
    // the last key without a value.
    const Json cases[] = {
        {{"destination", "Docked"}},
        {{"shape", "oval"}},
        {{"records", {kShotA, recordJson(kShotA), kShotA}}},
        {{"positions", {{kShotA, {{"fingerprint", "f"}}}}}},
        {{"comparisonPolicy", 1.5}},
        {{"inspectionSession", {{"id", kGroupA}, {"batches", Json::array()}}}},
        {{"inspectionSession", {{"id", kGroupA}, {"batches", {{{"id", kGroupB}, {"shotIDs", Json::array()},
                                                             {"completed", false}}}}, {"completed", false}}}},
        {{"records", {kShotA, [] { Json r = recordJson(kShotA); r.erase("source"); return r; }()}}},
        {{"records", {kShotA, [] { Json r = recordJson(kShotA); r["status"] = "done"; return r; }()}}},
    };
    for (const auto& j : cases) EXPECT_FALSE(decodes<FocusWorkflowRecord>(j)) << j.dump();
}

TEST(FocusWorkflowRecord, FullRecordRoundTrips) {
    FocusWorkflowRecord w;
    w.singletonReview = true;
    w.comparisonPolicy = 3;
    w.destination = LoupeDestination::secondaryDisplay;
    InspectionBatch batch;
    batch.shotIDs = {id(kShotA), id(kAssetA)};
    batch.draftReject = {id(kAssetA)};
    InspectionSession session;
    session.batches = {batch};
    // The session points at the batch through the ID the batch got on construction, so that ID has
    // to survive the round trip too.
    session.currentBatchID = batch.id;
    w.inspectionSession = session;
    w.records[id(kShotA)] = decode<InspectionRecord>(recordJson(kShotA));
    w.positions[id(kShotA)] = {"12:34", {0.2, 0.8}, true, IndependentLoupePosition::kManualSource};
    EXPECT_EQ(roundTrip(w), w);

    const auto s = decode<InspectionSession>(Json{{"id", kGroupA}, {"batches", Json::array()}, {"completed", true}});
    EXPECT_FALSE(s.currentBatchID || s.selectedShotID);
    EXPECT_FALSE(session.toJson(platform::JsonCoding::iso8601()).contains("selectedShotID"));
}

TEST(InspectionRecord, WholeSecondNowDropsTheFraction) {
    const double t = InspectionRecord::wholeSecondNow().secondsSince1970();
    // Flooring changes a number only if it has a fraction: 100.0 passes, 100.5 would not.
    EXPECT_EQ(t, std::floor(t));
}

TEST(IndependentLoupePosition, AllKeysRequired) {
    const Json full = {{"fingerprint", "f"}, {"center", {{"x", 0.5}, {"y", 0.5}}}, {"locked", false},
                       {"locationSource", "中央"}};
    // The complete object must decode first; otherwise the failures below could come from
    // something other than the erased key.
    EXPECT_TRUE(decodes<IndependentLoupePosition>(full));
    for (const char* key : {"fingerprint", "center", "locked", "locationSource"}) {
        Json j = full;
        j.erase(key);
        EXPECT_FALSE(decodes<IndependentLoupePosition>(j)) << key;
    }
}

TEST(LoupeEnums, RawValuesAndFocusShortcutPreference) {
    EXPECT_EQ(rawValue(DockSide::automatic), "auto");
    EXPECT_EQ(fromRawValue<ViewportShape>("circle"), ViewportShape::circle);
    EXPECT_FALSE(fromRawValue<LoupeDestination>("Docked"));
    EXPECT_EQ(allCases<ViewportShape>().size(), 3u);
    EXPECT_EQ(focusModeShortcutFromPreference("optionP"), FocusModeShortcut::optionP);
    // Matching is exact in case, and a text that matches no shortcut, or no text at all, gives tab
    // instead of an error.
    EXPECT_EQ(focusModeShortcutFromPreference("OptionP"), FocusModeShortcut::tab);
    EXPECT_EQ(focusModeShortcutFromPreference("optionp"), FocusModeShortcut::tab);
    EXPECT_EQ(focusModeShortcutFromPreference(std::nullopt), FocusModeShortcut::tab);
}

}  // namespace
}  // namespace selvarin
