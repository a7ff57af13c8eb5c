/*
 * Checks how project settings are read, repaired and written. Missing keys take defaults,
 * out-of-range numbers are clamped, wrapped or replaced, and a value of the wrong kind fails the
 * whole record. The repair rules live in a table that pairs a small JSON object with a check on
 * the decoded settings. Because repair happens on read, the round trips use values already in
 * range. The last test covers the helpers that turn a text or number into an output or overlay
 * mode.
 */
#include "model/ProjectSettings.h"

#include "model/RecordTestSupport.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <functional>

namespace selvarin {
namespace {

using namespace test;

ProjectSettings settingsFrom(const Json& j) { return decode<ProjectSettings>(j); }

// The next test compares an empty object with a record built this way, so a default changed for
// new records alone, or for reading alone, fails there.
TEST(ProjectSettings, NewRecordValues) {
    const ProjectSettings s;
    EXPECT_EQ(s.loupeShape, LoupeShape::circle);
    EXPECT_EQ(s.magnification, 1.0);
    EXPECT_EQ(s.eyeTarget, EyeTarget::both);
    EXPECT_EQ(s.comparisonCount, 4);
    EXPECT_EQ(s.zoom, ZoomLevel::fit);
    EXPECT_TRUE(s.loupeEnabled);
    EXPECT_FALSE(s.loupeLocked);
    EXPECT_EQ(s.loupeSize, 220.0);
    EXPECT_EQ(s.photoScale, 1.0);
    EXPECT_EQ(s.photoInfoOverlayCorner, PhotoInfoOverlayCorner::topLeft);
    EXPECT_EQ(s.displayExposure, 0.0);
    EXPECT_TRUE(s.applyExposureToAllGroups);
    EXPECT_EQ(s.loupePlacement, (NormalizedPoint{0.82, 0.62}));
    EXPECT_EQ(s.syncMode, SyncMode::coordinate);
    EXPECT_EQ(s.timeWindowSeconds, 2.0);
    EXPECT_TRUE(s.visualGrouping);
    EXPECT_TRUE(s.separateOrientationGroups);
    EXPECT_EQ(s.outputMode, "RAW優先");
    EXPECT_FALSE(s.renameEnabled);
    EXPECT_EQ(s.renameTemplate, "yyyy-MM-dd_HH-mm-ss_連番");
    EXPECT_FALSE(s.outputNaming || s.referenceAssetID || s.lastGroupID || s.loupePoint);
}

TEST(ProjectSettings, EmptyObjectIsANewRecordExceptVisualGrouping) {
    ProjectSettings expected;
    // Absence does not mean the new-record value here: a missing key reads as false, while a new
    // record starts with true. A new record therefore has to write this key for true to survive.
    expected.visualGrouping = false;
    EXPECT_EQ(settingsFrom(Json::object()), expected);
}

// Continuous numbers are clamped to the nearer limit: magnification to 0.1 and 4, loupe size to 80
// and 2000, photo scale to 0.5 and 1.5, the time window to 0 and 30 seconds, and exposures to -3
// and 3. A magnification of 9 thus reads as 4. Loupe placement is limited to 10 either way on both
// axes, but loupePoint is kept as read.
TEST(ProjectSettings, RepairsOnRead) {
    // Each row tests just the field its JSON touches, and the label is printed when the row fails.
    struct Case {
        Json json;
        std::function<bool(const ProjectSettings&)> holds;
        const char* what;
    };
    // With these ids, braces such as {g, 7} build the flat array [g, 7], the stored form of an
    // id-keyed map.
    const std::string a = kAssetA, g = kGroupA;
    // Some fields are not clamped. A comparison count of 3, 12, 0 or -2 becomes 4, while 8 is
    // kept. Rotation steps wrap modulo four into 0 to 3: -1 gives 3, 5 gives 1, -5 gives 3, and 4
    // gives 0, which stays in the map as an entry. Magnification is taken from zoom when its own
    // key is missing, so zoom 200 alone gives 2.0, but an explicit 1.5 wins.
    const Case cases[] = {
        {{{"zoom", "200"}}, [](auto& s) { return s.magnification == 2.0; }, "200% without magnification"},
        {{{"zoom", "200"}, {"magnification", 1.5}}, [](auto& s) { return s.magnification == 1.5; }, "kept"},
        {{{"zoom", "100"}}, [](auto& s) { return s.magnification == 1.0 && s.zoom == ZoomLevel::one; }, "100%"},
        {{{"magnification", 9}}, [](auto& s) { return s.magnification == 4.0; }, "magnification high"},
        {{{"magnification", 0.01}}, [](auto& s) { return s.magnification == 0.1; }, "magnification low"},
        {{{"loupeSize", 10}}, [](auto& s) { return s.loupeSize == 80; }, "loupe low"},
        {{{"loupeSize", 5000}}, [](auto& s) { return s.loupeSize == 2000; }, "loupe high"},
        {{{"photoScale", 3}}, [](auto& s) { return s.photoScale == 1.5; }, "scale high"},
        {{{"photoScale", 0.1}}, [](auto& s) { return s.photoScale == 0.5; }, "scale low"},
        {{{"comparisonCount", 8}}, [](auto& s) { return s.comparisonCount == 8; }, "count 8"},
        {{{"comparisonCount", 3}}, [](auto& s) { return s.comparisonCount == 4; }, "count 3"},
        {{{"comparisonCount", 12}}, [](auto& s) { return s.comparisonCount == 4; }, "count 12"},
        {{{"comparisonCount", 0}}, [](auto& s) { return s.comparisonCount == 4; }, "count 0"},
        {{{"comparisonCount", -2}}, [](auto& s) { return s.comparisonCount == 4; }, "count -2"},
        {{{"timeWindowSeconds", -5}}, [](auto& s) { return s.timeWindowSeconds == 0; }, "window -5"},
        {{{"timeWindowSeconds", 45}}, [](auto& s) { return s.timeWindowSeconds == 30; }, "window 45"},
        {{{"timeWindowSeconds", 30}}, [](auto& s) { return s.timeWindowSeconds == 30; }, "window 30"},
        {{{"timeWindowSeconds", 29.5}}, [](auto& s) { return s.timeWindowSeconds == 29.5; }, "window 29.5"},
        {{{"displayExposure", -4.5}}, [](auto& s) { return s.displayExposure == -3; }, "exposure"},
        {{{"groupDisplayExposures", {g, 7}}},
         [&](auto& s) { return s.groupDisplayExposures.at(*platform::Uuid::parse(g)) == 3; }, "group exposure"},
        {{{"displayRotationSteps", {a, -1}}},
         [&](auto& s) { return s.displayRotationSteps.at(*platform::Uuid::parse(a)) == 3; }, "rotation -1"},
        {{{"displayRotationSteps", {a, 4}}},
         [&](auto& s) { return s.displayRotationSteps.size() == 1 && s.displayRotationSteps.begin()->second == 0; },
         "rotation 4 stays in the map"},
        {{{"displayRotationSteps", {a, -5}}}, [](auto& s) { return s.displayRotationSteps.begin()->second == 3; },
         "rotation -5"},
        {{{"displayRotationSteps", {a, 5}}}, [](auto& s) { return s.displayRotationSteps.begin()->second == 1; },
         "rotation 5"},
        {{{"loupePlacement", {{"x", 20}, {"y", -11}}}},
         [](auto& s) { return s.loupePlacement == NormalizedPoint{10, -10}; }, "placement"},
        {{{"loupePoint", {{"x", 20}, {"y", -11}}}},
         [](auto& s) { return s.loupePoint == NormalizedPoint{20, -11}; }, "loupe point is not clamped"},
        {{{"outputMode", "何か"}}, [](auto& s) { return s.outputMode == "何か"; }, "unknown output mode kept"},
        {{{"referenceAssetID", nullptr}}, [](auto& s) { return !s.referenceAssetID; }, "null reads absent"},
        {{{"visualGrouping", nullptr}}, [](auto& s) { return !s.visualGrouping; }, "null visualGrouping"},
        {{{"visualGrouping", true}}, [](auto& s) { return s.visualGrouping; }, "visualGrouping true"},
        {{{"visibleAssetIDs", {a, a}}}, [](auto& s) { return s.visibleAssetIDs.size() == 2; }, "repeats kept"},
        {{{"futureKey", 1}}, [](auto& s) { return s.toJson(platform::JsonCoding::iso8601()).count("futureKey") == 0; },
         "unknown key dropped"},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.holds(settingsFrom(c.json))) << c.what << ": " << c.json.dump();
}

TEST(ProjectSettings, WrongKindFailsTheWholeRecord) {
    const std::string a = kAssetA;
    // Kind is stricter than range: a count of 3 is repaired, but 4.5 or the text "4" is refused.
    // The naming options lack increment, and that nested failure is not softened. For rotation
    // steps, an object, a key without a value and a fractional step all fail.
    const Json cases[] = {
        {{"zoom", "300"}},
        {{"loupeShape", "triangle"}},
        {{"loupeShape", "Circle"}},
        {{"eyeTarget", 1}},
        {{"comparisonCount", 4.5}},
        {{"comparisonCount", "4"}},
        {{"loupeEnabled", 1}},
        {{"magnification", "2"}},
        {{"referenceAssetID", "not-a-uuid"}},
        {{"outputNaming", {{"template", "x"}, {"start", 1}, {"digits", 4}}}},
        {{"displayRotationSteps", {{a, 1}}}},
        {{"displayRotationSteps", {a}}},
        {{"displayRotationSteps", {a, 1.5}}},
        {{"groupDisplayExposures", {"nope", 1}}},
        Json::array(),
    };
    for (const auto& j : cases) EXPECT_FALSE(decodes<ProjectSettings>(j)) << j.dump();
}

TEST(ProjectSettings, InRangeRecordRoundTripsAndOmitsAbsentOptionals) {
    ProjectSettings s;
    // Steps 1 and 3 already lie in 0 to 3, and -1.5 lies within the exposure limits, so reading
    // repairs nothing and equality holds.
    s.displayRotationSteps = {{*platform::Uuid::parse(kAssetA), 1}, {*platform::Uuid::parse(kAssetB), 3}};
    s.groupDisplayExposures = {{*platform::Uuid::parse(kGroupA), -1.5}};
    s.outputMode = "RAW＋JPEG";
    EXPECT_EQ(roundTrip(s), s);
    const Json written = s.toJson(platform::JsonCoding::iso8601());
    // The 23 keys are those written whatever their value; the four empty optionals are left out,
    // not written as null.
    EXPECT_EQ(written.size(), 23u);
    for (const char* key : {"outputNaming", "referenceAssetID", "lastGroupID", "loupePoint"})
        EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_TRUE(written["displayRotationSteps"].is_array());
    // Two map entries become four array elements, key and value in turn.
    EXPECT_EQ(written["displayRotationSteps"].size(), 4u);

    // Setting the four optionals brings the written size from 23 to 27.
    s.outputNaming = OutputNamingOptions{"{元の名前}_採用_{連番}", 1, 4, 1};
    s.referenceAssetID = *platform::Uuid::parse(kAssetA);
    s.lastGroupID = *platform::Uuid::parse(kGroupA);
    s.loupePoint = NormalizedPoint{0.3, 0.7};
    EXPECT_EQ(roundTrip(s), s);
    EXPECT_EQ(s.toJson(platform::JsonCoding::iso8601()).size(), 27u);
}

TEST(ProjectSettings, RepeatedMapKeyKeepsTheLaterValue) {
    const std::string a = kAssetA;
    // The array is read left to right, so the 2 replaces the 1 under the same id.
    const auto s = settingsFrom(Json{{"displayRotationSteps", {a, 1, a, 2}}});
    ASSERT_EQ(s.displayRotationSteps.size(), 1u);
    EXPECT_EQ(s.displayRotationSteps.begin()->second, 2);
}

TEST(OutputMode, TextsAndFallback) {
    // The plus sign in this text is the full-width one, three bytes in UTF-8. The plain ASCII plus
    // further down is a different text and so falls back to rawFirst.
    EXPECT_EQ(rawValue(OutputMode::both), "RAW\xEF\xBC\x8BJPEG");
    EXPECT_EQ(outputModeForText("RAW＋JPEG"), OutputMode::both);
    EXPECT_EQ(outputModeForText("JPEG優先"), OutputMode::jpegFirst);
    EXPECT_EQ(outputModeForText("RAW優先"), OutputMode::rawFirst);
    EXPECT_EQ(outputModeForText("RAW+JPEG"), OutputMode::rawFirst);
    EXPECT_EQ(photoInfoOverlayMode(3), PhotoInfoOverlayMode::cameraAndLens);
    // Unlike the text lookup, a number outside the known modes gives no value instead of a
    // default.
    EXPECT_FALSE(photoInfoOverlayMode(4));
    EXPECT_FALSE(photoInfoOverlayMode(-1));
}

}  // namespace
}  // namespace selvarin
