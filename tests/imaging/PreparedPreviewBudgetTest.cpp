// The size of a preparation run's previews so that a whole shoot fits the
// prepared-preview store, the image cache's preparation within that size,
// the reading of previews an earlier run stored at the display size, and the
// ready-made picture a photo carries.
#include "imaging/PreparedPreviewBudget.h"

#include "PixelProbe.h"
#include "imaging/ImageCache.h"
#include "platform/ManualMainLoop.h"
#include "storage/PersistenceFakes.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>

namespace selvarin::imaging {
namespace {

namespace fs = std::filesystem;
using Result = ComparisonPreviewPreparationResult;
constexpr std::int64_t kTwoGiB = PreparedPreviewStore::kDefaultByteLimit;

// --- The run's size ---------------------------------------------------------------------

struct RunSizeCase {
    const char* name;
    std::int64_t shots;
    int side;
};

class RunSize : public ::testing::TestWithParam<RunSizeCase> {};

// 2 GiB less a thirty-second, shared over the shots, against 1.5 bytes a pixel
// of a 3:2 preview: 1400 needs 1.96 MB a shot, 1152 1.33 MB, 960 0.92 MB, 448 0.20 MB.
TEST_P(RunSize, isTheLargestStepAtWhichTheWholeShootIsExpectedToFit) {
    const PreparedPreviewBudget budget(kTwoGiB, GetParam().shots);
    EXPECT_EQ(budget.longSide(), GetParam().side);
    EXPECT_EQ(budget.nextFileBytes(), (kTwoGiB - kTwoGiB / 32) / std::max<std::int64_t>(1, GetParam().shots));
}

INSTANTIATE_TEST_SUITE_P(
    AtTheStoresLimit, RunSize,
    ::testing::Values(RunSizeCase{"noShots", 0, 1400}, RunSizeCase{"aHundredShots", 100, 1400},
                      RunSizeCase{"aThousandShots", 1000, 1400}, RunSizeCase{"fifteenHundredShots", 1500, 1152},
                      RunSizeCase{"aWedding", 2127, 960}, RunSizeCase{"tenThousandPhotos", 10000, 448},
                      RunSizeCase{"tenMillionPhotos", 10'000'000, 256}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreparedPreviewBudgetClaims, aLargerStoredPreviewServesOnlyWhileTheRestStillHaveTheirShare) {
    // 3.1 MB usable over 10 shots: 310 kB a shot, which holds the 512 step (262 kB).
    PreparedPreviewBudget budget(3'200'000, 10);
    ASSERT_EQ(budget.longSide(), 512);
    EXPECT_TRUE(budget.claimStored(400, 100'000));  // no larger than the run's size
    // 1400 pixels in 2 MB would leave 1 MB for eight shots of 262 kB: prepared again instead.
    EXPECT_FALSE(budget.claimStored(1400, 2'000'000));
    EXPECT_EQ(budget.claimedBytes(), 100'000);
    // 600 pixels in 300 kB leaves 2.7 MB for the other eight: it serves.
    EXPECT_TRUE(budget.claimStored(600, 300'000));
    EXPECT_EQ(budget.claimedBytes(), 400'000);
    // What is left, over the eight shots not settled.
    EXPECT_EQ(budget.nextFileBytes(), (3'100'000 - 400'000) / 8);
    budget.settle();
    EXPECT_EQ(budget.nextFileBytes(), (3'100'000 - 400'000) / 7);
}

TEST(PreparedPreviewBudgetClaims, theSizeForAShareFollowsTheBytesPerPixelWrittenSoFar) {
    PreparedPreviewBudget budget(kTwoGiB, 10);
    // Before any write: 1.5 bytes a pixel; a 3:2 picture of 600 000 bytes is 774 pixels long.
    EXPECT_EQ(budget.sideFor(600'068, 1500, 1000), 774);
    // A square picture at the same bytes: 632.
    EXPECT_EQ(budget.sideFor(600'068, 1000, 1000), 632);
    // Files written at 3 bytes a pixel: the same share gives a smaller picture.
    budget.claim(3'000'068, 1'000'000);
    EXPECT_EQ(budget.sideFor(600'068, 1500, 1000), 547);
    // Never above the run's size.
    EXPECT_EQ(budget.sideFor(kTwoGiB, 1500, 1000), 1400);
}

// --- Preparing within the budget -----------------------------------------------------------

class BudgetedPreparation : public ::testing::Test {
protected:
    BudgetedPreparation() { access->addRoot(folder.path() / "shoot"); }

    std::unique_ptr<ImageCache> makeCache(std::function<void(const fs::path&)> willDecode = {}) {
        ImageCache::Services services;
        services.access = access;
        services.mainQueue = &loop;
        services.physicalMemory = 8ULL << 30;
        services.preparedPreviews = stores;
        services.willDecode = std::move(willDecode);
        return std::make_unique<ImageCache>(std::move(services));
    }
    fs::path photo(const std::string& name, std::uint32_t seed = 1) {
        const fs::path file = folder.path() / "shoot" / name;
        fs::create_directories(file.parent_path());
        fixtures::PhotoFixtureOptions options;
        options.width = 1600;
        options.height = 1200;
        options.pattern = fixtures::FixturePattern::photographic;
        options.seed = seed;
        fixtures::writeJpegFixture(file, options);
        return file;
    }
    template <class Work>
    auto offMain(Work work) {
        return std::async(std::launch::async, std::move(work)).get();
    }
    std::optional<PreparedPreviewStore::StoredEntry> storedOf(const fs::path& file) {
        return stores->shared()->stored(*PreparedPreviewStore::sourceKey(file));
    }

    testing::TempFolder folder;
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    fs::path cacheRoot = folder.path() / "cache";
    std::shared_ptr<PreparedPreviewStores> stores = std::make_shared<PreparedPreviewStores>(
        PreparedPreviewStore::Location{[this] { return cacheRoot; }, [] { return std::string("legacy"); }},
        platform::realFileSystem());
};

TEST_F(BudgetedPreparation, aPreviewIsMadeAtTheRunsSizeAndSmallerUntilItsFileFitsTheShare) {
    const fs::path file = photo("DSC1.JPG");
    const auto cache = makeCache();
    // The whole-display file of this photo, for scale.
    ASSERT_EQ(offMain([&] { return cache->prepareComparisonPreview(file, {}, *stores->shared()); }), Result::ready(false));
    const std::int64_t displayBytes = storedOf(file)->fileBytes;
    ASSERT_TRUE(stores->shared()->clear());

    // A limit that leaves each of four shots a quarter of that file: far less
    // than the 1.5 bytes a pixel the run's size is chosen by.
    PreparedPreviewBudget budget(displayBytes + displayBytes / 31, 4);
    const std::int64_t share = budget.nextFileBytes();
    ASSERT_LE(share, displayBytes / 4 + 1);
    const auto result = offMain([&] { return cache->prepareComparisonPreview(file, {}, *stores->shared(), &budget); });
    ASSERT_EQ(result, Result::ready(false));
    const auto stored = storedOf(file);
    ASSERT_TRUE(stored);
    EXPECT_LE(stored->fileBytes, share);
    EXPECT_LE(std::max(stored->width, stored->height), budget.longSide());
    EXPECT_LE(std::abs(stored->width * 3 - stored->height * 4), 4);  // the photo's proportions
    EXPECT_EQ(budget.claimedBytes(), stored->fileBytes);
    // The display reads it as the photo's preview.
    const auto shown = offMain([&] { return makeCache()->preview(file, ImageCache::kDisplayPreviewSize); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), stored->width);
}

TEST_F(BudgetedPreparation, aShareTooSmallForTheSmallestSizeIsLeftForLackOfRoomWithNothingWritten) {
    const fs::path file = photo("DSC1.JPG");
    PreparedPreviewBudget budget(2'000'000, 1000);  // 1.9 kB a shot
    const auto result =
        offMain([&] { return makeCache()->prepareComparisonPreview(file, {}, *stores->shared(), &budget); });
    EXPECT_EQ(result, Result::cacheCapacity());
    EXPECT_FALSE(storedOf(file));
    EXPECT_EQ(budget.claimedBytes(), 0);
}

// An earlier run stored display-size previews: they still read, serve a run
// whose shoot fits beside them, and are made smaller in place when it does not.
TEST_F(BudgetedPreparation, aPreviewStoredAtTheDisplaySizeStillReadsAndIsRemadeSmallerOnlyWhenTheShootNeedsTheRoom) {
    const fs::path file = photo("DSC1.JPG");
    ASSERT_EQ(offMain([&] { return makeCache()->prepareComparisonPreview(file, {}, *stores->shared()); }),
              Result::ready(false));
    const auto old = storedOf(file);
    ASSERT_TRUE(old);
    ASSERT_EQ(std::max(old->width, old->height), 1400);

    {  // a later launch shows it without decoding the photo
        const auto cache = makeCache();
        const auto shown = offMain([&] { return cache->preview(file, ImageCache::kDisplayPreviewSize); });
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width(), 1400);
        EXPECT_EQ(cache->preparedPreviewHits(), 1);
        EXPECT_EQ(cache->previewDecodeCount(), 0);
    }
    {  // a run over a few shots: found prepared as it is
        PreparedPreviewBudget budget(kTwoGiB, 10);
        const auto cache = makeCache();
        EXPECT_EQ(offMain([&] { return cache->cachedComparisonPreview(file, {}, nullptr, &budget); }), Result::ready(true));
        EXPECT_EQ(budget.claimedBytes(), old->fileBytes);
    }
    {  // a run over a few shots at a limit one such file would crowd out: still to
       // prepare, then remade smaller under the same name
        PreparedPreviewBudget budget(old->fileBytes * 2, 4);
        ASSERT_LT(budget.longSide(), 1400);
        const auto cache = makeCache();
        EXPECT_EQ(offMain([&] { return cache->cachedComparisonPreview(file, {}, nullptr, &budget); }), std::nullopt);
        EXPECT_EQ(offMain([&] { return cache->prepareComparisonPreview(file, {}, *stores->shared(), &budget); }),
                  Result::ready(false));
        const auto remade = storedOf(file);
        ASSERT_TRUE(remade);
        EXPECT_LE(std::max(remade->width, remade->height), budget.longSide());
        EXPECT_LT(remade->fileBytes, old->fileBytes);
        std::int64_t total = 0;
        for (const auto& entry : stores->shared()->cacheFiles()) total += entry.bytes;
        EXPECT_EQ(total, remade->fileBytes);  // replaced, not added beside
    }
}

// --- The ready-made picture --------------------------------------------------------------

TEST_F(BudgetedPreparation, theReadyMadePictureOfARawFileIsItsEmbeddedPreviewNeverADevelopment) {
    const fs::path raw = folder.path() / "shoot" / "DSC2.ARW";
    fs::create_directories(raw.parent_path());
    fixtures::PhotoFixtureOptions options;
    options.width = 800;
    options.height = 600;
    options.previewLongSide = 400;  // too small for the display size: that one is developed
    options.embeddedPattern = fixtures::FixturePattern::solid;
    options.colour = {0, 0, 255};
    fixtures::writeArwFixture(raw, options);
    std::atomic<int> decodes{0};
    const auto cache = makeCache([&](const fs::path&) { decodes.fetch_add(1); });

    const SharedImage quick = offMain([&] { return cache->readyMadePreview(raw, 720).image; });
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->width(), 400);
    EXPECT_EQ(quick->height(), 300);
    EXPECT_TRUE(test::near(test::pixelAt(*quick, 0.1, 0.1), test::kBlue, 24));
    EXPECT_EQ(decodes.load(), 0);
    EXPECT_EQ(cache->previewDecodeCount(), 0);
    EXPECT_EQ(cache->cachedPreviewCount(), 0u);  // kept nowhere

    // The display preview is the development: the photo's own quadrants, not the embedded picture.
    const SharedImage shown = offMain([&] { return cache->preview(raw, ImageCache::kDisplayPreviewSize); });
    ASSERT_TRUE(shown);
    EXPECT_FALSE(test::near(test::pixelAt(*shown, 0.1, 0.1), test::kBlue, 24));
}

TEST_F(BudgetedPreparation, aJpegsReadyMadePictureIsItsOwnScaledDownAndOtherFormatsHaveNone) {
    const fs::path jpeg = photo("DSC3.JPG");
    const auto cache = makeCache();
    const SharedImage quick = offMain([&] { return cache->readyMadePreview(jpeg, 720).image; });
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->width(), 720);
    EXPECT_EQ(quick->height(), 540);

    const fs::path png = folder.path() / "shoot" / "scan.png";
    fixtures::writePngFixture(png, fixtures::PhotoFixtureOptions{});
    EXPECT_FALSE(offMain([&] { return cache->readyMadePreview(png, 720).image; }));
    const fs::path outside = folder.path() / "elsewhere.JPG";
    fixtures::writeJpegFixture(outside, fixtures::PhotoFixtureOptions{});
    EXPECT_FALSE(offMain([&] { return cache->readyMadePreview(outside, 720).image; }));
}

TEST_F(BudgetedPreparation, anArwShortOfAPreviewTakesItsShotsJpegWhereThatGivesMoreAndIsInTheOpenFolder) {
    using Source = ImageCache::ReadyMadeSource;
    struct Case {
        const char* name;
        int embeddedSide;  // 0: the arw carries none
        const char* twin;  // relative to the test folder; empty: none given
        bool jpegIsTheFile;  // the photo asked for is the JPEG itself
        std::optional<Source> source;  // none: nothing stands in
        int side;
    };
    const Case cases[] = {
        {"no embedded preview: the twin scaled", 0, "shoot/T.JPG", false, Source::jpegTwin, 720},
        {"an embedded preview too small: the longer twin", 400, "shoot/T.JPG", false, Source::jpegTwin, 720},
        {"an embedded preview of the size: the twin unread", 1000, "shoot/T.JPG", false, Source::embeddedPreview, 720},
        {"a twin outside the open folder is not read", 400, "elsewhere/T.JPG", false, Source::embeddedPreview, 400},
        {"neither the preview nor a readable twin: nothing", 0, "elsewhere/T.JPG", false, std::nullopt, 0},
        {"a twin that is not there: the embedded one", 400, "shoot/gone.JPG", false, Source::embeddedPreview, 400},
        {"no twin given: the embedded one", 400, "", false, Source::embeddedPreview, 400},
        {"a JPEG is its own picture, whatever is named beside it", 0, "shoot/T.JPG", true, Source::ownPicture, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path() / "shoot");
        fs::remove_all(folder.path() / "elsewhere");
        const fs::path raw = folder.path() / "shoot" / "T.ARW";
        fs::create_directories(raw.parent_path());
        fs::create_directories(folder.path() / "elsewhere");
        fixtures::writeArwWithBluePreview(raw, c.embeddedSide);
        fixtures::PhotoFixtureOptions jpeg;
        jpeg.width = 1200;
        jpeg.height = 900;
        jpeg.pattern = fixtures::FixturePattern::solid;
        jpeg.colour = {0, 255, 0};
        for (const char* at : {"shoot/T.JPG", "elsewhere/T.JPG"}) fixtures::writeJpegFixture(folder.path() / at, jpeg);
        const fs::path twin = *c.twin ? folder.path() / c.twin : fs::path();
        const fs::path asked = c.jpegIsTheFile ? folder.path() / "shoot" / "T.JPG" : raw;
        const auto cache = makeCache();

        const ImageCache::ReadyMadePicture picture = offMain([&] { return cache->readyMadePreview(asked, 720, {}, twin); });
        if (!c.source) {
            EXPECT_FALSE(picture.image);
            continue;
        }
        ASSERT_TRUE(picture.image);
        EXPECT_EQ(picture.source, *c.source);
        EXPECT_EQ(std::max(picture.image->width(), picture.image->height()), c.side);
        const bool green = *c.source == Source::jpegTwin || *c.source == Source::ownPicture;
        EXPECT_TRUE(test::near(test::pixelAt(*picture.image, 0.5, 0.5), green ? test::kGreen : test::kBlue, 24));
        EXPECT_EQ(cache->previewDecodeCount(), 0);
        EXPECT_EQ(cache->cachedPreviewCount(), 0u);  // kept nowhere
    }
}

}  // namespace
}  // namespace selvarin::imaging
