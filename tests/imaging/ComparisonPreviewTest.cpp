// The image cache's preparation of comparison previews into the prepared-preview
// store, and its reuse of a stored preview for display-size previews.
#include "imaging/ImageCache.h"

#include "imaging/PngCodec.h"
#include "model/MetadataReader.h"
#include "platform/ManualMainLoop.h"
#include "storage/PersistenceFakes.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <future>

namespace selvarin::imaging {
namespace {

namespace fs = std::filesystem;
using Result = ComparisonPreviewPreparationResult;
namespace Failure = ComparisonPreviewFailure;

class ComparisonPreviews : public ::testing::Test {
protected:
    ComparisonPreviews() { access->addRoot(folder.path() / "shoot"); }

    std::unique_ptr<ImageCache> makeCache() {
        ImageCache::Services services;
        services.access = access;
        services.mainQueue = &loop;
        services.physicalMemory = 8ULL << 30;
        services.preparedPreviews = stores;
        return std::make_unique<ImageCache>(std::move(services));
    }
    fs::path photo(const std::string& name, int width = 1600, int height = 1200) {
        const fs::path file = folder.path() / "shoot" / name;
        fs::create_directories(file.parent_path());
        fixtures::PhotoFixtureOptions options;
        options.width = width;
        options.height = height;
        options.pattern = fixtures::FixturePattern::gradient;
        options.dateTimeOriginal = "2024:05:01 09:30:15";
        fixtures::writeJpegFixture(file, options);
        return file;
    }
    template <class Work>
    auto offMain(Work work) {
        return std::async(std::launch::async, std::move(work)).get();
    }
    Result prepare(ImageCache& cache, const fs::path& file, PreparedPreviewStore::Cancelled cancelled = {}) {
        return offMain([&] { return cache.prepareComparisonPreview(file, cancelled, *stores->shared()); });
    }
    std::optional<Result> cached(ImageCache& cache, const fs::path& file) {
        return offMain([&] { return cache.cachedComparisonPreview(file, {}); });
    }
    fs::path entryOf(const fs::path& file) {
        return cacheRoot / PreparedPreviewStore::relativePath(*PreparedPreviewStore::sourceKey(file));
    }

    testing::TempFolder folder;
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    fs::path cacheRoot = folder.path() / "cache";
    std::int64_t limit = PreparedPreviewStore::kDefaultByteLimit;
    std::shared_ptr<PreparedPreviewStores> stores = std::make_shared<PreparedPreviewStores>(
        PreparedPreviewStore::Location{[this] { return cacheRoot; }, [] { return std::string("legacy"); }},
        platform::realFileSystem(), limit);
};

TEST_F(ComparisonPreviews, aPhotoIsPreparedOnceThenFoundPreparedByEveryLaterCheck) {
    const auto cache = makeCache();
    const fs::path file = photo("DSC1.JPG");
    EXPECT_EQ(cached(*cache, file), std::nullopt);  // never prepared: still to do, not a failure

    EXPECT_EQ(prepare(*cache, file), Result::ready(false));
    EXPECT_EQ(cache->previewDecodeCount(), 1);
    const SharedImage stored = stores->shared()->image(*PreparedPreviewStore::sourceKey(file));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width(), 1400);
    EXPECT_EQ(stored->height(), 1050);

    EXPECT_EQ(prepare(*cache, file), Result::ready(true));
    EXPECT_EQ(cached(*cache, file), Result::ready(true));
    EXPECT_EQ(cache->previewDecodeCount(), 1);
}

// A later launch checks what is prepared from each entry's file checks, never
// decoding the stored pixels: an entry whose digests are right but whose
// pixel data would not decode still counts as prepared (the display's read,
// which decodes, refuses it and decodes the photo instead).
TEST_F(ComparisonPreviews, theCheckOfAPreparedPhotoDecodesNoStoredPixels) {
    const fs::path file = photo("DSC1.JPG");
    ASSERT_EQ(prepare(*makeCache(), file), Result::ready(false));
    std::vector<std::uint8_t> png = PngCodec::encode(Image(1400, 1050, PixelFormat::rgb8), 1);
    for (std::size_t i = png.size() / 2; i < png.size() - 16; ++i) png[i] = static_cast<std::uint8_t>(png[i] ^ 0xa5);
    const std::string entry = PreparedPreviewStore::encodeFile(*PreparedPreviewStore::sourceKey(file), png);
    testing::writeFile(entryOf(file), entry);
    ASSERT_FALSE(stores->shared()->image(*PreparedPreviewStore::sourceKey(file)));

    const auto cache = makeCache();  // a later launch
    EXPECT_EQ(cached(*cache, file), Result::ready(true));
    EXPECT_EQ(prepare(*cache, file), Result::ready(true));
    EXPECT_EQ(cache->previewDecodeCount(), 0);
    // The display still gets a whole picture: the photo's own.
    const SharedImage shown = offMain([&] { return cache->preview(file, ImageCache::kDisplayPreviewSize); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(cache->previewDecodeCount(), 1);
}

TEST_F(ComparisonPreviews, aDisplaySizePreviewOfAPreparedPhotoComesFromDiskWithItsSizeAndTexts) {
    const fs::path file = photo("DSC1.JPG");
    ASSERT_EQ(prepare(*makeCache(), file), Result::ready(false));
    MetadataReader::removeDisplayInfo(file.string());

    const auto cache = makeCache();  // a later launch: nothing in memory
    std::vector<fs::path> announced;
    cache->subscribeMetadataReady([&](const fs::path& url) { announced.push_back(url); });
    const SharedImage image = offMain([&] { return cache->preview(file, ImageCache::kDisplayPreviewSize); });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 1400);
    EXPECT_EQ(cache->previewDecodeCount(), 0);
    EXPECT_EQ(cache->preparedPreviewHits(), 1);
    EXPECT_EQ(cache->cachedPixelSize(file), (PixelSize{1600, 1200}));
    const auto texts = MetadataReader::cachedDisplayInfo(file.string());
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->value().capture, "2024:05:01 09:30:15");
    loop.runUntilIdle();
    EXPECT_EQ(announced, std::vector<fs::path>{file});

    // Any other size is decoded from the photo.
    ASSERT_TRUE(offMain([&] { return cache->preview(file, 700); }));
    EXPECT_EQ(cache->previewDecodeCount(), 1);
}

// A small preview (a board tile's) is scaled from the display-size preview at
// hand for the photo's current state; the photo itself is decoded only when
// there is none, or the one there is does not match the file any more.
struct SmallPreviewCase {
    const char* name;
    bool prepared;        // a comparison preview was prepared by an earlier launch
    bool displayInMemory; // this launch has the display-size preview decoded already
    bool rewritten;       // the photo changed after its preparation
    bool damaged;         // the prepared file was cut short
    std::int64_t decodes; // photo decodes the small preview takes
    int width, height;
};

class SmallPreviews : public ComparisonPreviews, public ::testing::WithParamInterface<SmallPreviewCase> {};

TEST_P(SmallPreviews, decodeThePhotoOnlyWithoutAMatchingDisplayPreview) {
    const SmallPreviewCase c = GetParam();
    const fs::path file = photo("DSC1.JPG");
    if (c.prepared) ASSERT_EQ(prepare(*makeCache(), file), Result::ready(false));
    if (c.rewritten) photo("DSC1.JPG", 1200, 1600);  // rewritten in place, upright: a new state
    if (c.damaged) {
        std::string bytes = testing::readFile(entryOf(file));
        bytes.resize(bytes.size() - 100);
        testing::writeFile(entryOf(file), bytes);
    }
    MetadataReader::removeDisplayInfo(file.string());
    const auto cache = makeCache();  // a later launch
    if (c.displayInMemory) ASSERT_TRUE(offMain([&] { return cache->preview(file, ImageCache::kDisplayPreviewSize); }));
    const std::int64_t before = cache->previewDecodeCount();

    const SharedImage image = offMain([&] { return cache->smallPreview(file, 192); });
    ASSERT_TRUE(image);
    EXPECT_EQ(cache->previewDecodeCount() - before, c.decodes);
    EXPECT_EQ(image->width(), c.width);
    EXPECT_EQ(image->height(), c.height);
    // Its size and texts are known afterwards, whichever way it came.
    EXPECT_EQ(cache->cachedPixelSize(file), c.rewritten ? (PixelSize{1200, 1600}) : (PixelSize{1600, 1200}));
    EXPECT_TRUE(MetadataReader::cachedDisplayInfo(file.string()));

    // Asked again, it comes from memory.
    const std::int64_t decoded = cache->previewDecodeCount();
    const std::int64_t scaled = cache->scaledPreviewCount();
    EXPECT_EQ(offMain([&] { return cache->smallPreview(file, 192); }), image);
    EXPECT_EQ(cache->previewDecodeCount(), decoded);
    EXPECT_EQ(cache->scaledPreviewCount(), scaled);
}

INSTANTIATE_TEST_SUITE_P(
    ComparisonPreviews, SmallPreviews,
    ::testing::Values(SmallPreviewCase{"preparedEarlier", true, false, false, false, 0, 192, 144},
                      SmallPreviewCase{"displayPreviewInMemory", false, true, false, false, 0, 192, 144},
                      SmallPreviewCase{"neverPrepared", false, false, false, false, 1, 192, 144},
                      SmallPreviewCase{"photoChangedSincePrepared", true, false, true, false, 1, 144, 192},
                      SmallPreviewCase{"preparedFileDamaged", true, false, false, true, 1, 192, 144}),
    [](const ::testing::TestParamInfo<SmallPreviewCase>& info) { return std::string(info.param.name); });

TEST_F(ComparisonPreviews, aSmallPreviewOfAPhotoThatChangesWhileItIsScaledIsNotKept) {
    const fs::path file = photo("DSC1.JPG");
    ASSERT_EQ(prepare(*makeCache(), file), Result::ready(false));
    const auto cache = makeCache();
    // The photo changes as the prepared preview is read: the old picture is neither shown nor kept.
    bool rewritten = false;
    const SharedImage image = offMain([&] {
        return cache->smallPreview(file, 192, [&] {
            if (!rewritten && cache->preparedPreviewHits() == 1) {
                rewritten = true;
                photo("DSC1.JPG", 1200, 1600);
            }
            return false;
        });
    });
    ASSERT_TRUE(rewritten);
    EXPECT_FALSE(image);
    EXPECT_FALSE(cache->cachedPreview(file, 192));
    const SharedImage again = offMain([&] { return cache->smallPreview(file, 192); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width(), 144);
}

TEST_F(ComparisonPreviews, aChangedPhotoIsNeverShownFromItsOldPreparedPreview) {
    const fs::path file = photo("DSC1.JPG");
    ASSERT_EQ(prepare(*makeCache(), file), Result::ready(false));
    fixtures::PhotoFixtureOptions other;
    other.width = 800;
    other.height = 1200;
    fixtures::writeJpegFixture(file, other);  // rewritten in place: a new state

    const auto cache = makeCache();
    EXPECT_EQ(cached(*cache, file), std::nullopt);
    const SharedImage image = offMain([&] { return cache->preview(file, ImageCache::kDisplayPreviewSize); });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 800);  // decoded afresh
    EXPECT_EQ(cache->preparedPreviewHits(), 0);
}

TEST_F(ComparisonPreviews, aDamagedPreparedFileIsRefusedAndPreparedAgain) {
    const auto cache = makeCache();
    const fs::path file = photo("DSC1.JPG");
    ASSERT_EQ(prepare(*cache, file), Result::ready(false));
    std::string bytes = testing::readFile(entryOf(file));
    bytes.resize(bytes.size() - 100);  // cut short
    testing::writeFile(entryOf(file), bytes);

    EXPECT_EQ(cached(*cache, file), std::nullopt);
    const auto fresh = makeCache();
    EXPECT_TRUE(offMain([&] { return fresh->preview(file, ImageCache::kDisplayPreviewSize); }));
    EXPECT_EQ(fresh->preparedPreviewHits(), 0);  // decoded from the photo, not taken from the damaged file

    EXPECT_EQ(prepare(*makeCache(), file), Result::ready(false));
    EXPECT_EQ(cached(*cache, file), Result::ready(true));
}

TEST_F(ComparisonPreviews, everyFailureCarriesTheReasonTheUserReads) {
    const auto cache = makeCache();
    const fs::path outside = folder.path() / "elsewhere" / "DSC1.JPG";
    fs::create_directories(outside.parent_path());
    fixtures::writeJpegFixture(outside, {});
    EXPECT_EQ(prepare(*cache, outside), Result::failed(Failure::kNoAccess));
    EXPECT_EQ(cached(*cache, outside), Result::failed(Failure::kNoAccess));

    EXPECT_EQ(prepare(*cache, folder.path() / "shoot" / "missing.jpg"), Result::failed(Failure::kUnreadable));
    EXPECT_EQ(cached(*cache, folder.path() / "shoot" / "missing.jpg"), Result::failed(Failure::kUnreadable));

    const fs::path broken = folder.path() / "shoot" / "broken.jpg";
    testing::writeFile(broken, "not a photo at all");
    EXPECT_EQ(prepare(*cache, broken), Result::failed(Failure::kUndecodable));

    EXPECT_EQ(prepare(*cache, photo("DSC2.JPG"), [] { return true; }), Result::cancelled());
}

TEST_F(ComparisonPreviews, aFullStoreIsReportedAsCapacityAndAnUnwritableOneAsAWriteFailure) {
    limit = 1000;
    stores = std::make_shared<PreparedPreviewStores>(
        PreparedPreviewStore::Location{[this] { return cacheRoot; }, [] { return std::string("legacy"); }},
        platform::realFileSystem(), limit);
    const auto cache = makeCache();
    EXPECT_EQ(prepare(*cache, photo("DSC1.JPG")), Result::cacheCapacity());

    cacheRoot = folder.path() / "blocked";
    testing::writeFile(cacheRoot, "a file where the cache folder should be");
    stores = std::make_shared<PreparedPreviewStores>(
        PreparedPreviewStore::Location{[this] { return cacheRoot; }, [] { return std::string("legacy"); }},
        platform::realFileSystem());
    EXPECT_EQ(prepare(*makeCache(), photo("DSC2.JPG")), Result::failed(Failure::kWriteFailed));
}

}  // namespace
}  // namespace selvarin::imaging
