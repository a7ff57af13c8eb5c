/*
 * Checks how shots are cut into groups, without photo files: build() turns a short plan of shots
 * into asset records plus a fake image source that answers for their sizes and previews.
 * groupWork() then returns the groups and writes their IDs back into the assets, so the tests hold
 * both sides against each other. The table covers the rules for time, orientation, scene and group
 * size; the single tests after it cover order, the choice of preview and cancellation. groupWork()
 * refuses the main thread, which is why the calls go through offMainThread().
 */
#include "project/ProjectScanner.h"

#include "project/ScanTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <set>

namespace selvarin {
namespace {

using testing::offMainThread;
using testing::solidImage;

constexpr const char* kSub = CaptureTime::kSubsecondPrecision;
constexpr const char* kWhole = CaptureTime::kSecondPrecision;

enum Scene { noPicture = -1, red = 0, green, blue, warm, yellowGreen };

// Solid colours: red, green and blue are far apart; red, warm and
// yellow-green drift so that neighbours are alike and the ends are not.
imaging::Image pictureOf(Scene scene) {
    switch (scene) {
    case red: return solidImage(12, 8, 250, 0, 0);
    case green: return solidImage(12, 8, 0, 250, 0);
    case blue: return solidImage(12, 8, 0, 0, 250);
    case warm: return solidImage(12, 8, 150, 100, 0);
    case yellowGreen: return solidImage(12, 8, 50, 200, 0);
    case noPicture: break;
    }
    return {};
}

// The helpers below fill this by position, so a field added or moved in the middle changes what
// they mean. at() sets nothing but the time and leaves a red landscape photo, so that neither
// scene nor orientation can split such shots.
struct PlannedShot {
    std::optional<double> at;  // seconds after 10:00:00; none: undated
    const char* precision = kSub;
    int width = 60;
    int height = 40;
    Scene scene = red;
    bool paired = false;  // a RAW (listed first) and its JPEG twin
};

PlannedShot at(double seconds) { return PlannedShot{seconds}; }
PlannedShot undated() { return PlannedShot{std::nullopt, CaptureTime::kUnknownPrecision}; }
PlannedShot whole(double seconds) { return PlannedShot{seconds, kWhole}; }
PlannedShot sized(double seconds, int w, int h) { return PlannedShot{seconds, kSub, w, h}; }
PlannedShot scene(double seconds, Scene s) { return PlannedShot{seconds, kSub, 60, 40, s}; }
PlannedShot pair(double seconds) { return PlannedShot{seconds, kSub, 60, 40, red, true}; }

// burst(120, 0.5) runs from 0 to 59.5 seconds. Its steps stay within the default window, which
// leaves the size limit to cut it.
std::vector<PlannedShot> burst(int count, double step, bool paired = false) {
    std::vector<PlannedShot> out;
    for (int i = 0; i < count; ++i) out.push_back(paired ? pair(i * step) : at(i * step));
    return out;
}

const platform::Date kBase = platform::Date::fromSecondsSince1970(1718445600);  // 2024-06-15 10:00:00Z

// The assets of `shots` (in that order) and a source that answers for them.
struct Built {
    std::vector<AssetRecord> assets;
    testing::FakeImageSource images;
};

void build(const std::vector<PlannedShot>& shots, Built& out) {
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const PlannedShot& s = shots[i];
        std::string stem = std::to_string(i);
        // Pads to three digits: 7 becomes S007 and 119 becomes S119. The size test keeps the
        // unsigned subtraction from wrapping round once the index has more than three digits.
        stem = "S" + std::string(stem.size() < 3 ? 3 - stem.size() : 0, '0') + stem;
        const platform::Uuid shot = platform::Uuid::random();
        std::vector<std::string> names;
        if (s.paired) names.push_back(stem + ".ARW");
        names.push_back(stem + ".JPG");
        for (const auto& name : names) {
            AssetRecord a;
            a.id = platform::Uuid::random();
            a.shotID = shot;
            // A random ID that belongs to no group, so a later match with a group's ID shows that
            // groupWork() wrote it.
            a.groupID = platform::Uuid::random();
            a.originalName = name;
            a.originalRelativePath = a.currentRelativePath = name;
            a.ext = name.substr(name.size() - 3);
            a.captureTime.precision = s.precision;
            if (s.at) a.captureTime.parsed = kBase.addingSeconds(*s.at);
            out.assets.push_back(a);
            out.images.setSize(name, s.width, s.height);
        }
        // names.back() is the JPEG, also in a pair, where the RAW comes first. The RAW gets a size
        // but no preview.
        if (s.scene != noPicture) out.images.setPreview(names.back(), pictureOf(s.scene));
    }
}

// Filled by position as well. shotsPerGroup counts shots and not files, in the order of the
// groups. PrintTo makes a failure show the case's name instead of its raw bytes.
struct GroupingCase {
    const char* name;
    friend void PrintTo(const GroupingCase& c, std::ostream* os) { *os << c.name; }
    ShotGroupingOptions options;
    std::vector<PlannedShot> shots;
    std::vector<int> shotsPerGroup;
    std::vector<std::string> titles = {};  // checked when given
};

class ShotGrouping : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(ShotGrouping, CutsTheShotsAsTheWindowOrientationAndSceneRulesSay) {
    const GroupingCase& c = GetParam();
    Built built;
    build(c.shots, built);
    testing::ScanRig rig(true);
    const auto groups = offMainThread([&] {
        return ProjectScanner::groupWork(built.assets, "/photos", c.options, built.images, rig.workers, nullptr, nullptr);
    });

    std::vector<int> sizes;
    std::map<platform::Uuid, int> seen;
    for (const GroupRecord& g : groups) {
        // The set folds a RAW and its JPEG into one shot: burst(51, 0.5, true) has 102 assets, and
        // the expected sizes are 50 and 1.
        std::set<platform::Uuid> shots;
        for (const auto& id : g.assetIDs) {
            ++seen[id];
            const auto a = std::find_if(built.assets.begin(), built.assets.end(), [&](const AssetRecord& x) { return x.id == id; });
            ASSERT_NE(a, built.assets.end());
            EXPECT_EQ(a->groupID, g.id);
            shots.insert(a->shotID);
        }
        sizes.push_back(static_cast<int>(shots.size()));
    }
    EXPECT_EQ(sizes, c.shotsPerGroup);
    EXPECT_EQ(seen.size(), built.assets.size()) << "every asset is in a group";
    for (const auto& [id, count] : seen) EXPECT_EQ(count, 1);
    if (!c.titles.empty()) {
        std::vector<std::string> titles;
        for (const GroupRecord& g : groups) titles.push_back(g.title);
        EXPECT_EQ(titles, c.titles);
    }
}

const ShotGroupingOptions kDefaults{};
// A gap next to a whole-second time is allowed at least one second, even if only one of the two
// shots is that coarse: with window(0), the shots at 0, whole 1 and 1.9 form one group. window(45)
// is cut to 30, so the 31.5 seconds from 29.5 to 61 split.
ShotGroupingOptions window(double seconds) { return {seconds, true, true}; }
// Orientation is held against the group's first shot. After a square first shot a portrait and a
// landscape both stay, although those two differ. A 1x1 size, used for an unknown one, counts as
// square too.
const ShotGroupingOptions kNoOrientation{2.0, true, false};
// With the visual rule off, a changed scene and a shot without a picture both stay in the group;
// the portrait shot at 1.5 is still split off by its orientation.
const ShotGroupingOptions kNoVisual{2.0, false, true};
// Infinity falls back to 2 and is not cut to 30: the gap of 2.5 seconds from 1.5 to 4 splits.
const double kInfinity = std::numeric_limits<double>::infinity();

// Gaps are measured from the latest shot, scenes from the first. In the chaining case 5.7 seconds
// pass in total, but each step is 1.9, so the four shots stay together. In the drift case
// yellow-green is like warm, yet too far from red, the first shot, and starts a new group. A burst
// is cut after 50 shots, so 120 give 50, 50 and 20. Shots without a time come last, one to a
// group.
INSTANTIATE_TEST_SUITE_P(
    ProjectScanner, ShotGrouping,
    ::testing::Values(
        GroupingCase{"gapOf1_5JoinsAndOf2_5Splits", kDefaults, {at(0), at(1.5), at(4.0)}, {2, 1}},
        GroupingCase{"chainingMeasuresFromTheLatestShot", kDefaults, {at(0), at(1.9), at(3.8), at(5.7)}, {4}},
        GroupingCase{"wholeSecondsKeepAOneSecondWindow", window(0), {whole(0), whole(1), whole(3)}, {2, 1}},
        GroupingCase{"oneWholeSecondShotWidensTheWindow", window(0), {at(0), whole(1), at(1.9)}, {3}},
        GroupingCase{"subsecondTimesWithAZeroWindow", window(0), {at(0), at(0), at(0.1)}, {2, 1}},
        GroupingCase{"windowOver30ActsAs30", window(45), {at(0), at(29.5), at(61)}, {2, 1}},
        GroupingCase{"negativeWindowActsAsZero", window(-3), {at(0), at(0), at(0.1)}, {2, 1}},
        GroupingCase{"infiniteWindowActsAsTwo", window(kInfinity), {at(0), at(1.5), at(4)}, {2, 1}},
        GroupingCase{"notANumberWindowActsAsTwo", window(std::nan("")), {at(0), at(1.5), at(4)}, {2, 1}},
        GroupingCase{"shotsComeInTimeOrder", kDefaults, {at(10), at(0), at(11), at(1)}, {2, 2}},
        GroupingCase{"burstOf120MakesGroupsOf50", kDefaults, burst(120, 0.5), {50, 50, 20}},
        GroupingCase{"pairsCountOnceTowardsFifty", kDefaults, burst(51, 0.5, true), {50, 1}},
        GroupingCase{"portraitBetweenLandscapes", kDefaults, {sized(0, 60, 40), sized(0.5, 40, 60), sized(1, 60, 40)}, {1, 1, 1}},
        GroupingCase{"squareNeverSplits", kDefaults, {sized(0, 60, 40), sized(0.5, 50, 50), sized(1, 60, 40)}, {3}},
        GroupingCase{"squareFirstShotNeverSplits", kDefaults, {sized(0, 50, 50), sized(0.5, 40, 60), sized(1, 60, 40)}, {3}},
        GroupingCase{"unknownSizeNeverSplits", kDefaults, {sized(0, 60, 40), sized(0.5, 1, 1), sized(1, 60, 40)}, {3}},
        GroupingCase{"orientationSplitOff", kNoOrientation, {sized(0, 60, 40), sized(0.5, 40, 60), sized(1, 60, 40)}, {3}},
        GroupingCase{"sceneChange", kDefaults, {scene(0, red), scene(0.5, red), scene(1, blue), scene(1.5, blue)}, {2, 2}},
        GroupingCase{"shotWithoutPictureStandsAlone", kDefaults, {scene(0, red), scene(0.5, noPicture), scene(1, red)}, {1, 1, 1}},
        GroupingCase{"driftIsCutAgainstTheFirstShot", kDefaults, {scene(0, red), scene(0.5, warm), scene(1, yellowGreen)}, {2, 1}},
        GroupingCase{"visualSplitOff", kNoVisual, {scene(0, red), scene(0.5, green), scene(1, noPicture), sized(1.5, 40, 60)}, {3, 1}},
        GroupingCase{"undatedShotsLastAndAlone", kDefaults, {undated(), at(0), undated(), at(1)}, {2, 1, 1},
                     {"候補 1", "撮影日時不明 1", "撮影日時不明 2"}},
        GroupingCase{"titlesCountEveryGroup", kDefaults, {at(0), at(10), at(20), undated(), undated()}, {1, 1, 1, 1, 1},
                     {"候補 1", "候補 2", "候補 3", "撮影日時不明 1", "撮影日時不明 2"}},
        GroupingCase{"noShots", kDefaults, {}, {}}),
    [](const ::testing::TestParamInfo<GroupingCase>& info) { return std::string(info.param.name); });

TEST(ShotGroupingDetails, AGroupListsItsPhotosInAssetListOrder) {
    Built built;
    // By time the order would be the pair, then 0.5, then 1.0; the group must keep the order of
    // the asset list instead.
    build({at(1.0), at(0.5), pair(0)}, built);
    testing::ScanRig rig(true);
    const auto groups = offMainThread([&] {
        return ProjectScanner::groupWork(built.assets, "/p", kDefaults, built.images, rig.workers, nullptr, nullptr);
    });
    ASSERT_EQ(groups.size(), 1u);
    std::vector<platform::Uuid> expected;
    for (const auto& a : built.assets) expected.push_back(a.id);
    EXPECT_EQ(groups[0].assetIDs, expected);
}

TEST(ShotGroupingDetails, TakesAShotsSignatureFromItsJpegTwin) {
    Built built;
    build({pair(0), pair(0.5)}, built);
    // The RAW files show another scene; only their JPEG twins are to be asked.
    built.images.setPreview("S000.ARW", pictureOf(blue));
    built.images.setPreview("S001.ARW", pictureOf(green));
    testing::ScanRig rig(true);
    const auto groups = offMainThread([&] {
        return ProjectScanner::groupWork(built.assets, "/p", kDefaults, built.images, rig.workers, nullptr, nullptr);
    });
    // Taken from the RAW files, blue and green would make two groups.
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_EQ(built.images.previewRequests("S000.ARW"), 0);
    EXPECT_EQ(built.images.previewRequests("S000.JPG"), 1);
    EXPECT_EQ(built.images.previewRequests("S001.JPG"), 1);
}

TEST(ShotGroupingDetails, UsesTheReadabilityPreviewsInsteadOfDecodingAgain) {
    Built built;
    build({scene(0, red), scene(0.5, red), scene(1, red)}, built);
    // What the readability check saw: the last photo changed scene, the middle one had no picture.
    ScanPreviewMap previews;
    previews[built.assets[0].id] = {true, VisualSceneSignature::make(pictureOf(red))};
    previews[built.assets[1].id] = {true, VisualSceneSignature::make(pictureOf(red))};
    previews[built.assets[2].id] = {true, VisualSceneSignature::make(pictureOf(blue))};
    testing::ScanRig rig(true);
    const auto groups = offMainThread([&] {
        return ProjectScanner::groupWork(built.assets, "/p", kDefaults, built.images, rig.workers, nullptr, &previews);
    });
    // The image source holds three red pictures, which alone would give one group. The blue
    // signature in the map makes the second.
    EXPECT_EQ(groups.size(), 2u);
    for (const auto* name : {"S000.JPG", "S001.JPG", "S002.JPG"}) EXPECT_EQ(built.images.previewRequests(name), 0) << name;
}

TEST(ShotGroupingDetails, ACancelledRunReturnsNoGroupsAndKeepsEveryGroupID) {
    Built built;
    build(burst(30, 0.5), built);
    const auto before = built.assets;
    testing::ScanRig rig(true);
    ProjectScanCancellation cancellation;
    std::atomic<int> sizes{0};
    // The hook may be called from several workers at once, so the counter is atomic; exactly one
    // call sees 10 and cancels.
    built.images.onSize = [&](const std::filesystem::path&) {
        if (++sizes == 10) cancellation.cancel();
    };
    const auto groups = offMainThread([&] {
        return ProjectScanner::groupWork(built.assets, "/p", kDefaults, built.images, rig.workers, &cancellation, nullptr);
    });
    EXPECT_TRUE(groups.empty());
    // The copy still holds the random IDs: a run stopped half way must not leave some assets with
    // new group IDs.
    EXPECT_EQ(built.assets, before);

    ProjectScanCancellation already;
    already.cancel();
    EXPECT_TRUE(offMainThread([&] {
                    return ProjectScanner::groupWork(built.assets, "/p", kDefaults, built.images, rig.workers, &already,
                                                     nullptr);
                }).empty());
}

}  // namespace
}  // namespace selvarin
