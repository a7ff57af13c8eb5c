/*
 * Checks how a project's photos are gathered into shots, how the shots are cut into pages and how
 * pictures are arranged on a comparison sheet. The helpers build projects in memory with random
 * ids, so no image file is read and the expected order comes from the order of the vectors. Photos
 * with the same shot id become one shot, and a page is a slice of the resulting list. The layout
 * tests stand apart and work from picture sizes alone.
 */
#include "agent/visual/ComparisonSheetLayout.h"
#include "agent/visual/VisualSelection.h"

#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;
using VisualSelection::Shot;

// A fresh id per photo also makes the relative path unique. Photos belong to the same shot only if
// the caller passes the same shot id again.
AssetRecord photo(const Uuid& shot, const Uuid& group, std::string ext, ReviewState review = ReviewState::unreviewed,
                  std::optional<DecisionOrigin> origin = std::nullopt) {
    AssetRecord asset;
    asset.id = Uuid::random();
    asset.shotID = shot;
    asset.groupID = group;
    asset.ext = std::move(ext);
    asset.currentRelativePath = asset.id.text() + "." + asset.ext;
    asset.review = review;
    asset.decisionOrigin = origin;
    return asset;
}

// Without group records the photos count as unlisted, even though each carries a group id.
ProjectRecord projectOf(std::vector<AssetRecord> assets, std::vector<GroupRecord> groups = {}) {
    ProjectRecord project = ProjectRecord::makeNew("/photos/shoot", platform::Date::fromSecondsSince1970(1.7e9));
    project.assets = std::move(assets);
    project.groups = std::move(groups);
    return project;
}

// n single-JPEG shots in one group that lists them all.
ProjectRecord burst(std::size_t n) {
    // Each photo gets a shot id of its own, so n photos make n shots, and the group lists them in
    // asset order, which gives them the indexes 1 to n. With n = 0 the group stays, with an empty
    // list.
    const Uuid group = Uuid::random();
    std::vector<AssetRecord> assets;
    GroupRecord record{group, "G", {}};
    for (std::size_t i = 0; i < n; ++i) {
        assets.push_back(photo(Uuid::random(), group, "jpg"));
        record.assetIDs.push_back(assets.back().id);
    }
    return projectOf(std::move(assets), {record});
}

// The extension is matched without regard to case. Both members stay in assetIDs, the raw photo
// first, although only the JPEG represents the shot. index and groupNumber count from 1.
TEST(VisualSelectionShots, ARawAndJpegPairIsOneShotShownByItsJpegWhateverTheCase) {
    const Uuid shot = Uuid::random();
    const Uuid group = Uuid::random();
    AssetRecord raw = photo(shot, group, "ARW");
    AssetRecord jpeg = photo(shot, group, "JPG");
    const ProjectRecord project = projectOf({raw, jpeg}, {GroupRecord{group, "G", {raw.id, jpeg.id}}});
    const std::vector<Shot> list = VisualSelection::shots(project);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].assetIDs, (std::vector<Uuid>{raw.id, jpeg.id}));
    EXPECT_EQ(list[0].representativeID, jpeg.id);
    EXPECT_EQ(list[0].index, 1);
    EXPECT_EQ(list[0].groupNumber, 1);
}

struct RepresentativeCase {
    std::string name;
    friend void PrintTo(const RepresentativeCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> extensions;  // members in asset order
    std::size_t expected;                 // which member stands for the shot
};

class Representatives : public ::testing::TestWithParam<RepresentativeCase> {};

// The photos have different group ids and no group record, so the shot id alone joins them. A JPEG
// wins over an earlier ARW, and an ARW over an earlier PNG. Among equals the first is kept: of
// arw, JPG, jpg it is member 1.
TEST_P(Representatives, TheJpegThenTheArwThenTheFirstVisitedPhoto) {
    const Uuid shot = Uuid::random();
    std::vector<AssetRecord> assets;
    for (const std::string& ext : GetParam().extensions) assets.push_back(photo(shot, Uuid::random(), ext));
    const std::vector<Shot> list = VisualSelection::shots(projectOf(assets));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].representativeID, assets[GetParam().expected].id);
}

INSTANTIATE_TEST_SUITE_P(, Representatives,
                         ::testing::Values(RepresentativeCase{"OnlyPng", {"png"}, 0},
                                           RepresentativeCase{"OnlyTiff", {"tif"}, 0},
                                           RepresentativeCase{"ArwBeforePng", {"png", "arw"}, 1},
                                           RepresentativeCase{"JpegLast", {"arw", "tif", "jpeg"}, 2},
                                           RepresentativeCase{"FirstJpegOfTwo", {"arw", "JPG", "jpg"}, 1}),
                         [](const auto& info) { return info.param.name; });

struct ProtectionCase {
    std::string name;
    friend void PrintTo(const ProtectionCase& c, std::ostream* os) { *os << c.name; }
    ReviewState rawReview;
    ReviewState jpegReview;
    std::optional<DecisionOrigin> jpegOrigin;
    ReviewState review;
    bool protectedDecision;
};

class Protection : public ::testing::TestWithParam<ProtectionCase> {};

// The shot takes the review of its first decided member: reject on the raw photo and keep on the
// JPEG give reject. Protection is wider than that, since a manual origin protects a shot whose
// members are both unreviewed, while a fresh origin does not.
TEST_P(Protection, ADecidedOrManualMemberProtectsTheShot) {
    const ProtectionCase& c = GetParam();
    const Uuid shot = Uuid::random();
    const std::vector<Shot> list = VisualSelection::shots(projectOf(
        {photo(shot, Uuid::random(), "arw", c.rawReview), photo(shot, Uuid::random(), "jpg", c.jpegReview, c.jpegOrigin)}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].review, c.review);
    EXPECT_EQ(list[0].protectedDecision, c.protectedDecision);
}

INSTANTIATE_TEST_SUITE_P(
    , Protection,
    ::testing::Values(
        ProtectionCase{"RawKept", ReviewState::keep, ReviewState::unreviewed, std::nullopt, ReviewState::keep, true},
        ProtectionCase{"ManualOrigin", ReviewState::unreviewed, ReviewState::unreviewed, DecisionOrigin::manual,
                       ReviewState::unreviewed, true},
        ProtectionCase{"FreshOrigin", ReviewState::unreviewed, ReviewState::unreviewed, DecisionOrigin::fresh,
                       ReviewState::unreviewed, false},
        ProtectionCase{"NoOrigin", ReviewState::unreviewed, ReviewState::unreviewed, std::nullopt,
                       ReviewState::unreviewed, false},
        ProtectionCase{"FirstDecidedMemberWins", ReviewState::reject, ReviewState::keep, std::nullopt,
                       ReviewState::reject, true}),
    [](const auto& info) { return info.param.name; });

// groupNumber is the one-based place of the photo's own group in the project, not of the group
// whose list names it. B is stored first, so it is 1 and A is 2. stray is visited within B but
// still says 2, and a group id without a record gives 0.
TEST(VisualSelectionShots, GroupsComeInTheirStoredOrderAndUnlistedPhotosLast) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    const Uuid nowhere = Uuid::random();
    AssetRecord inA = photo(Uuid::random(), a, "jpg");
    AssetRecord inB = photo(Uuid::random(), b, "jpg");
    AssetRecord unlisted = photo(Uuid::random(), nowhere, "jpg");
    AssetRecord unlistedInA = photo(Uuid::random(), a, "jpg");
    // Listed by B although its own group is A: it keeps A.
    AssetRecord stray = photo(Uuid::random(), a, "jpg");
    // B's list also names an id that no photo has, which must be passed over, so five shots come
    // out. The two unlisted photos follow in asset order, unlisted before unlistedInA, although
    // only the second has a group with a record.
    const ProjectRecord project = projectOf(
        {unlisted, inA, unlistedInA, inB, stray},
        {GroupRecord{b, "B", {inB.id, Uuid::random(), stray.id}}, GroupRecord{a, "A", {inA.id}}});
    const std::vector<Shot> list = VisualSelection::shots(project);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].shotID, inB.shotID);
    EXPECT_EQ(list[0].groupNumber, 1);
    EXPECT_EQ(list[1].shotID, stray.shotID);
    EXPECT_EQ(list[1].groupID, a);
    EXPECT_EQ(list[1].groupNumber, 2);
    EXPECT_EQ(list[2].shotID, inA.shotID);
    EXPECT_EQ(list[3].shotID, unlisted.shotID);
    EXPECT_EQ(list[3].groupNumber, 0);
    EXPECT_EQ(list[4].shotID, unlistedInA.shotID);
    EXPECT_EQ(list[4].groupNumber, 2);
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].index, static_cast<std::int64_t>(i + 1));
}

TEST(VisualSelectionShots, AShotReadsBackFromItsJsonAndEveryKeyIsRequired) {
    const std::vector<Shot> list = VisualSelection::shots(burst(1));
    const platform::Json json = list[0].toJson();
    EXPECT_EQ(Shot::fromJson(platform::JsonReader(json)), list[0]);
    EXPECT_EQ(json.at("groupID").get<std::string>(), list[0].groupID.text());
    // Each round erases one key from a fresh copy, because erasing from the object being walked
    // would upset the loop. A key added to toJson is tried here without a change to the test.
    for (const auto& [key, value] : json.items()) {
        platform::Json missing = json;
        missing.erase(key);
        EXPECT_THROW(Shot::fromJson(platform::JsonReader(missing)), platform::JsonDecodeError) << key;
    }
}

struct PageCase {
    std::string name;
    friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
    std::size_t shots;
    std::int64_t offset;
    std::int64_t limit;
    std::optional<std::vector<std::int64_t>> indexes;  // none: refused
};

class Pages : public ::testing::TestWithParam<PageCase> {};

TEST_P(Pages, ShotsKeepTheirProjectWideIndexes) {
    const PageCase& c = GetParam();
    const ProjectRecord project = burst(c.shots);
    if (!c.indexes) {
        EXPECT_THROW(VisualSelection::page(project, c.offset, c.limit), SelvarinAgentFailure);
        return;
    }
    std::vector<std::int64_t> indexes;
    for (const Shot& shot : VisualSelection::page(project, c.offset, c.limit)) indexes.push_back(shot.index);
    EXPECT_EQ(indexes, *c.indexes);
}

// The limit runs from 1 to 16 and the offset has to point at an existing shot, so offset 5 of five
// shots is refused and an empty project has no valid page. A page may be shorter than its limit:
// offset 16 of 20 leaves four shots, indexed 17 to 20 rather than 1 to 4.
INSTANTIATE_TEST_SUITE_P(, Pages,
                         ::testing::Values(PageCase{"TailOfTwenty", 20, 16, 16, std::vector<std::int64_t>{17, 18, 19, 20}},
                                           PageCase{"LastShotAlone", 5, 4, 16, std::vector<std::int64_t>{5}},
                                           PageCase{"SixteenAtOnce", 20, 0, 16,
                                                    std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                                              13, 14, 15, 16}},
                                           PageCase{"LimitSeventeen", 20, 0, 17, std::nullopt},
                                           PageCase{"LimitZero", 20, 0, 0, std::nullopt},
                                           PageCase{"OffsetAtTheEnd", 5, 5, 1, std::nullopt},
                                           PageCase{"NegativeOffset", 5, -1, 1, std::nullopt},
                                           PageCase{"NoPhotos", 0, 0, 1, std::nullopt}),
                         [](const auto& info) { return info.param.name; });

struct LayoutCase {
    std::string name;
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
    std::vector<SheetSize> sizes;
    std::int64_t width;
    std::int64_t height;
    int columns;
    SheetRect firstTile;  // bounds
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, TheSmallestSheetWithinThePageSizesLimits) {
    const LayoutCase& c = GetParam();
    const ComparisonSheetLayout layout = ComparisonSheetLayout::make(c.sizes);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.columns, c.columns);
    ASSERT_EQ(layout.tiles.size(), c.sizes.size());
    EXPECT_EQ(layout.tiles[0].bounds, c.firstTile);
}

std::vector<SheetSize> copies(std::size_t n, SheetSize size) { return std::vector<SheetSize>(n, size); }

// For the 3:2 pictures a tile is 12 pixels wider and 40 higher than the picture: 720 − 12 = 708,
// 708 × 2/3 = 472, and 472 + 40 = 512. Four such tiles in two columns give 1440 × 1024, and the
// height is raised to 1440 × 3/4 = 1080. The sixteen portraits are fitted by height: 360 − 40 =
// 320, 320 × 2/3 = 213.3, and with 12 more, rounded up, 226.
INSTANTIATE_TEST_SUITE_P(
    , Layouts,
    ::testing::Values(LayoutCase{"OneLandscape", {{2560, 1707}}, 1280, 960, 1, {0, 0, 1280, 886}},
                      LayoutCase{"OnePortrait", {{1707, 2560}}, 720, 960, 1, {0, 0, 626, 960}},
                      LayoutCase{"OneSliver", {{100, 2560}}, 720, 960, 1, {0, 0, 190, 960}},
                      LayoutCase{"TwoLandscapesStack", copies(2, {1440, 960}), 720, 1024, 1, {0, 0, 720, 512}},
                      LayoutCase{"TwoPortraitsSideBySide", copies(2, {960, 1440}), 692, 540, 2, {0, 0, 346, 540}},
                      LayoutCase{"FourLandscapes", copies(4, {1440, 960}), 1440, 1080, 2, {0, 0, 720, 512}},
                      LayoutCase{"FiveLandscapes", copies(5, {960, 640}), 960, 1056, 2, {0, 0, 480, 352}},
                      LayoutCase{"SixteenLandscapes", copies(16, {960, 640}), 1920, 1440, 4, {0, 0, 480, 352}},
                      LayoutCase{"SixteenPortraits", copies(16, {640, 960}), 1356, 1080, 6, {0, 0, 226, 360}}),
    [](const auto& info) { return info.param.name; });

// The picture keeps 6 pixels from the sides and the bottom. Its width is 1280 − 12 = 1268 and its
// height 1268 × 1707 / 2560 = 845.50. It starts at 34.50 and so ends at 880 in a tile 886 high.
TEST(ComparisonSheetLayoutPictures, APictureIsCentredWithItsLabelBandAbove) {
    const ComparisonSheetLayout one = ComparisonSheetLayout::make({{2560, 1707}});
    EXPECT_DOUBLE_EQ(one.tiles[0].image.x, 6);
    EXPECT_NEAR(one.tiles[0].image.y, 34.50, 0.005);
    EXPECT_DOUBLE_EQ(one.tiles[0].image.width, 1268);
    EXPECT_NEAR(one.tiles[0].image.height, 845.50, 0.005);
    const ComparisonSheetLayout sliver = ComparisonSheetLayout::make({{100, 2560}});
    // A tile may be much wider than its picture: 190 − 2 × 77.03 leaves about 36 pixels, with
    // equal margins on both sides.
    EXPECT_NEAR(sliver.tiles[0].image.x, 77.03, 0.005);
    const ComparisonSheetLayout two = ComparisonSheetLayout::make(copies(2, {1440, 960}));
    EXPECT_EQ(two.tiles[1].bounds, (SheetRect{0, 512, 720, 512}));
}

// A sheet takes 1 to 16 pictures with finite sides above zero. NaN needs a case of its own because
// ordered comparisons with it are false, so a check written as side <= 0 would let it through.
TEST(ComparisonSheetLayoutPictures, SizesThatCannotBeLaidOutAreRefused) {
    const double infinity = std::numeric_limits<double>::infinity();
    for (const std::vector<SheetSize>& sizes :
         {std::vector<SheetSize>{}, copies(17, {960, 640}), std::vector<SheetSize>{{0, 100}},
          std::vector<SheetSize>{{-5, 100}}, std::vector<SheetSize>{{infinity, 100}},
          std::vector<SheetSize>{{100, std::nan("")}}}) {
        EXPECT_THROW(ComparisonSheetLayout::make(sizes), SelvarinAgentFailure) << sizes.size();
    }
}

}  // namespace
}  // namespace selvarin
