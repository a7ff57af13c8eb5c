#include "imaging/ImageCache.h"

#include "imaging/Image.h"
#include "imaging/PixelProbe.h"
#include "model/MetadataReader.h"
#include "platform/ManualMainLoop.h"
#include "storage/PersistenceFakes.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

namespace selvarin::imaging {
namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kGiB = 1ULL << 30;

// --- Limits -------------------------------------------------------------------------

struct LimitsCase {
    const char* name;
    friend void PrintTo(const LimitsCase& c, std::ostream* os) { *os << c.name; }
    std::uint64_t memory;
    std::int64_t full;
    std::int64_t preview;
    int decodes;
};

class ImageCacheLimitsTest : public ::testing::TestWithParam<LimitsCase> {};

TEST_P(ImageCacheLimitsTest, budgetsAndDecodeWidthsFollowPhysicalMemory) {
    const LimitsCase& c = GetParam();
    const ImageCacheLimits limits = ImageCacheLimits::forPhysicalMemory(c.memory);
    EXPECT_EQ(limits.fullCostLimit, c.full);
    EXPECT_EQ(limits.previewBudget, c.preview);
    EXPECT_EQ(limits.previewDecodeConcurrency, c.decodes);
    EXPECT_EQ(limits.fullDecodeConcurrency, c.decodes);
}

INSTANTIATE_TEST_SUITE_P(
    ImageCache, ImageCacheLimitsTest,
    ::testing::Values(LimitsCase{"justUnderOnePointFiveGiB", 1'610'612'735, 128'000'000, 50'331'648, 1},
                      LimitsCase{"onePointFiveGiB", 1'610'612'736, 128'000'000, 50'331'648, 1},
                      LimitsCase{"justUnderTwoGigabytes", 2'047'999'999, 128'000'000, 63'999'999, 1},
                      LimitsCase{"twoGigabytes", 2'048'000'000, 128'000'000, 64'000'000, 1},
                      LimitsCase{"eightGiB", 8 * kGiB, 536'870'912, 180'000'000, 1},
                      LimitsCase{"fullCapReached", 9'600'000'000, 600'000'000, 180'000'000, 1},
                      LimitsCase{"justUnderSixteenGiB", 17'179'869'183, 600'000'000, 180'000'000, 1},
                      LimitsCase{"sixteenGiB", 17'179'869'184, 600'000'000, 180'000'000, 2},
                      LimitsCase{"unknownMemory", 0, 128'000'000, 50'331'648, 1}),
    [](const ::testing::TestParamInfo<LimitsCase>& info) { return std::string(info.param.name); });

TEST(ImageCacheQuality, fromTheExtensionInAnyCase) {
    EXPECT_EQ(ImageCache::quality("/p/DSC1.ARW"), ImageQuality::rawFull);
    EXPECT_EQ(ImageCache::quality("/p/DSC1.jpg"), ImageQuality::jpegFull);
    EXPECT_EQ(ImageCache::quality("/p/DSC1.JPEG"), ImageQuality::jpegFull);
    EXPECT_EQ(ImageCache::quality("/p/scan.tif"), ImageQuality::generalFull);
    EXPECT_EQ(ImageCache::quality("/p/noextension"), ImageQuality::generalFull);
    EXPECT_EQ(imageQualityLabel(ImageQuality::rawFull), "RAW原寸");
    EXPECT_EQ(imageQualityLabel(ImageQuality::authorization), "フォルダの再許可が必要");
}

// --- Decoding ---------------------------------------------------------------------------

// A gate a decode can be held at until the test opens it.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        wake_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        wake_.notify_all();
        wake_.wait(lock, [this] { return open_; });
    }
    // Blocks until `count` decodes wait at the gate.
    void awaitWaiting(int count) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return waiting_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool open_ = false;
    int waiting_ = 0;
};

class ImageCacheTest : public ::testing::Test {
protected:
    ImageCacheTest() { access->addRoot(folder.path() / "shoot"); }

    // `fullBudget`: the full-image budget in place of the memory's (0: the memory's).
    std::unique_ptr<ImageCache> makeCache(std::uint64_t memory = 8 * kGiB, std::int64_t fullBudget = 0) {
        ImageCache::Services services;
        services.access = access;
        services.mainQueue = &loop;
        services.physicalMemory = memory;
        services.fullCostLimit = fullBudget;
        services.willDecode = [this](const fs::path& file) {
            decodedOnMain = decodedOnMain || loop.isMainThread();
            if (willDecode) willDecode(file);
        };
        return std::make_unique<ImageCache>(std::move(services));
    }

    fs::path photo(const std::string& name, int width = 60, int height = 40, int orientation = 1) {
        const fs::path file = folder.path() / "shoot" / name;
        fs::create_directories(file.parent_path());
        fixtures::PhotoFixtureOptions options;
        options.width = width;
        options.height = height;
        options.orientation = orientation;
        options.dateTimeOriginal = "2024:05:01 09:30:15";
        fixtures::writeJpegFixture(file, options);
        return file;
    }

    // Runs `work` on another thread, as a decode queue would.
    template <class Work>
    auto offMain(Work work) {
        return std::async(std::launch::async, std::move(work)).get();
    }

    testing::TempFolder folder;
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    std::function<void(const fs::path&)> willDecode;
    std::atomic<bool> decodedOnMain{false};
};

TEST_F(ImageCacheTest, aPreviewIsUprightCachedAndAnnouncedOnceWithItsSizeAndTexts) {
    const auto cache = makeCache();
    const fs::path file = photo("DSC1.JPG", 60, 40, 6);
    std::vector<fs::path> announced;
    cache->subscribeMetadataReady([&](const fs::path& url) { announced.push_back(url); });

    const SharedImage first = offMain([&] { return cache->preview(file, 30); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 20);  // 40 × 60 upright, fitted into 30
    EXPECT_EQ(first->height(), 30);
    EXPECT_EQ(cache->cachedPixelSize(file), (PixelSize{40, 60}));
    const auto texts = MetadataReader::cachedDisplayInfo(file.string());
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->value().capture, "2024:05:01 09:30:15");

    EXPECT_EQ(offMain([&] { return cache->preview(file, 30); }), first);
    EXPECT_EQ(cache->cachedPreview(file, 30), first);
    EXPECT_EQ(cache->previewDecodeCount(), 1);
    EXPECT_TRUE(announced.empty());  // told on the main queue
    loop.runUntilIdle();
    EXPECT_EQ(announced, std::vector<fs::path>{file});
    EXPECT_FALSE(decodedOnMain);
}

TEST_F(ImageCacheTest, twoSimultaneousRequestsForOnePreviewDecodeOnce) {
    const auto cache = makeCache(32 * kGiB);  // two decode slots: the second caller could decode
    const fs::path file = photo("DSC1.JPG");
    Gate gate;
    willDecode = [&](const fs::path&) { gate.pass(); };
    auto first = std::async(std::launch::async, [&] { return cache->preview(file, 30); });
    gate.awaitWaiting(1);
    auto second = std::async(std::launch::async, [&] { return cache->preview(file, 30); });
    gate.open();
    const SharedImage a = first.get();
    const SharedImage b = second.get();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache->previewDecodeCount(), 1);
}

TEST_F(ImageCacheTest, aCallerCancelledWhileWaitingForASlotGetsNothingAndLeavesNoKeyInFlight) {
    const auto cache = makeCache();  // one decode slot
    const fs::path busy = photo("DSC1.JPG");
    const fs::path waiting = photo("DSC2.JPG");
    Gate gate;
    willDecode = [&](const fs::path& file) {
        if (file == busy) gate.pass();
    };
    auto holder = std::async(std::launch::async, [&] { return cache->preview(busy, 30); });
    gate.awaitWaiting(1);
    std::atomic<bool> cancelled{false};
    auto waiter = std::async(std::launch::async, [&] { return cache->preview(waiting, 30, [&] { return cancelled.load(); }); });
    cancelled = true;
    EXPECT_FALSE(waiter.get());
    gate.open();
    EXPECT_TRUE(holder.get());
    EXPECT_TRUE(offMain([&] { return cache->preview(waiting, 30); }));  // not stranded behind a withdrawn key
}

TEST_F(ImageCacheTest, aFileRewrittenWhileDecodingGivesAndCachesNothing) {
    const auto cache = makeCache();
    const fs::path file = photo("DSC1.JPG");
    bool rewritten = false;
    willDecode = [&](const fs::path&) {
        if (std::exchange(rewritten, true)) return;
        photo("DSC1.JPG", 80, 40);
    };
    EXPECT_FALSE(offMain([&] { return cache->preview(file, 30); }));
    EXPECT_EQ(cache->cachedPreviewCount(), 0u);
    EXPECT_EQ(cache->cachedPixelSize(file), (PixelSize{1, 1}));
    EXPECT_EQ(loop.runUntilIdle(), 0u);  // nothing announced
}

TEST_F(ImageCacheTest, aClearDuringADecodeStillAnswersTheCallerButCachesNothing) {
    const auto cache = makeCache();
    const fs::path file = photo("DSC1.JPG");
    std::vector<fs::path> announced;
    cache->subscribeMetadataReady([&](const fs::path& url) { announced.push_back(url); });
    willDecode = [&](const fs::path&) { cache->clear(); };
    EXPECT_TRUE(offMain([&] { return cache->preview(file, 30); }));
    EXPECT_FALSE(cache->cachedPreview(file, 30));
    loop.runUntilIdle();
    EXPECT_TRUE(announced.empty());

    willDecode = [&](const fs::path&) { cache->releaseMemory({}); };
    EXPECT_TRUE(offMain([&] { return cache->fullResolution(file); }));
    EXPECT_FALSE(cache->cachedFullResolution(file));
}

TEST_F(ImageCacheTest, filesOutsideEveryOpenFolderAreNeverRead) {
    const auto cache = makeCache();
    const fs::path inside = photo("DSC1.JPG");
    const fs::path outside = folder.path() / "elsewhere.jpg";
    fs::copy_file(inside, outside);
    EXPECT_FALSE(offMain([&] { return cache->preview(outside, 30); }));
    EXPECT_FALSE(offMain([&] { return cache->fullResolution(outside); }));
    EXPECT_EQ(offMain([&] { return cache->pixelSize(outside); }), (PixelSize{1, 1}));
    EXPECT_FALSE(cache->cachedPreview(outside, 30));
    EXPECT_FALSE(cache->cachedFullResolution(outside));
    EXPECT_EQ(cache->previewDecodeCount() + cache->fullDecodeCount(), 0);
    EXPECT_EQ(cache->cachedPixelSize(inside), (PixelSize{1, 1}));  // never decoded
}

TEST_F(ImageCacheTest, aFullDecodeIsUprightLabelledCachedAndSharedByJoiners) {
    const auto cache = makeCache(32 * kGiB);
    const fs::path file = photo("DSC1.JPG", 60, 40, 6);
    Gate gate;
    willDecode = [&](const fs::path&) { gate.pass(); };
    auto first = std::async(std::launch::async, [&] { return cache->fullResolution(file); });
    gate.awaitWaiting(1);
    auto joiner = std::async(std::launch::async, [&] { return cache->fullResolution(file); });
    gate.open();
    const auto a = first.get();
    const auto b = joiner.get();
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->image->width(), 40);
    EXPECT_EQ(a->image->height(), 60);
    EXPECT_EQ(a->quality, ImageQuality::jpegFull);
    EXPECT_EQ(cache->fullDecodeCount(), 1);
    EXPECT_EQ(cache->cachedFullResolution(file)->image, a->image);
    EXPECT_EQ(cache->cachedFullBytes(), 40 * 60 * 3);
}

TEST_F(ImageCacheTest, aJoinerOfAFullDecodeWhoseOwnerWasCancelledDecodesItself) {
    const auto cache = makeCache();  // one full decode slot
    const fs::path busy = photo("DSC1.JPG");
    const fs::path file = photo("DSC2.JPG");
    Gate gate;
    willDecode = [&](const fs::path& f) {
        if (f == busy) gate.pass();
    };
    auto holder = std::async(std::launch::async, [&] { return cache->fullResolution(busy); });
    gate.awaitWaiting(1);
    std::atomic<bool> ownerCancelled{false};
    auto owner = std::async(std::launch::async, [&] { return cache->fullResolution(file, [&] { return ownerCancelled.load(); }); });
    auto joiner = std::async(std::launch::async, [&] { return cache->fullResolution(file); });
    ownerCancelled = true;
    EXPECT_FALSE(owner.get());
    gate.open();
    EXPECT_TRUE(holder.get());
    EXPECT_TRUE(joiner.get());
}

TEST_F(ImageCacheTest, pixelSizesAreUprightAndKeptAcrossAMemoryRelease) {
    const auto cache = makeCache();
    const fs::path turned = photo("DSC1.JPG", 60, 40, 6);
    const fs::path plain = photo("DSC2.JPG", 60, 40, 1);
    EXPECT_EQ(offMain([&] { return cache->pixelSize(turned); }), (PixelSize{40, 60}));
    EXPECT_EQ(offMain([&] { return cache->pixelSize(plain); }), (PixelSize{60, 40}));
    EXPECT_TRUE(offMain([&] { return cache->preview(plain, 30); }));
    EXPECT_TRUE(offMain([&] { return cache->preview(turned, 30); }));
    EXPECT_TRUE(offMain([&] { return cache->fullResolution(plain); }));

    cache->releaseMemory({ImageCache::standardizedPath(plain)});
    EXPECT_TRUE(cache->cachedPreview(plain, 30));
    EXPECT_FALSE(cache->cachedPreview(turned, 30));
    EXPECT_EQ(cache->cachedFullBytes(), 0);
    EXPECT_EQ(cache->cachedPixelSize(turned), (PixelSize{40, 60}));

    cache->clear();
    EXPECT_EQ(cache->cachedPreviewCount(), 0u);
    EXPECT_EQ(cache->cachedPixelSize(turned), (PixelSize{1, 1}));
}

// The pages kept for the next pictures hold none: a memory release sends them back too.
TEST_F(ImageCacheTest, aMemoryReleaseSendsBackThePagesKeptForTheNextPictures) {
    const auto cache = makeCache();
    { const Image dropped(1400, 933, PixelFormat::rgb8); }
    ASSERT_GT(pixelpages::keptBytes(), 0);
    cache->releaseMemory({});
    EXPECT_EQ(pixelpages::keptBytes(), 0);
}

TEST_F(ImageCacheTest, anUndecodableFileGivesNothingAndAnUnknownSize) {
    const auto cache = makeCache();
    const fs::path file = folder.path() / "shoot" / "broken.jpg";
    fs::create_directories(file.parent_path());
    fixtures::writeFileBytes(file, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'});
    EXPECT_FALSE(offMain([&] { return cache->preview(file, 30); }));
    EXPECT_FALSE(offMain([&] { return cache->fullResolution(file); }));
    EXPECT_EQ(offMain([&] { return cache->pixelSize(file); }), (PixelSize{1, 1}));
    EXPECT_EQ(cache->cachedPreviewCount(), 0u);
}

// --- The full-image budget over every picture alive ------------------------------------

// Photos of 400 x 300 (360,000 bytes upright, on pages of their own), and a
// full-image budget of three and a half of them beside the pictures already
// alive in the process when the cache is made.
class FullBudgetTest : public ImageCacheTest {
protected:
    static constexpr int kWidth = 400, kHeight = 300;
    static constexpr std::int64_t kBytes = std::int64_t{kWidth} * kHeight * 3;

    std::unique_ptr<ImageCache> makeBudgetedCache(std::uint64_t memory = 8 * kGiB) {
        return makeCache(memory, pixelpages::mappedBytes() + kBytes * 7 / 2);
    }
    std::vector<fs::path> photos(int count) {
        std::vector<fs::path> files;
        for (int i = 0; i < count; ++i) files.push_back(photo("FB" + std::to_string(i) + ".JPG", kWidth, kHeight));
        return files;
    }
    // Which of `files` the cache keeps as full images, by index, in order.
    std::vector<int> keptFull(ImageCache& cache, const std::vector<fs::path>& files) {
        std::vector<int> kept;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (cache.cachedFullResolution(files[i])) kept.push_back(static_cast<int>(i));
        return kept;
    }
};

struct HeldOutsideCase {
    const char* name;
    friend void PrintTo(const HeldOutsideCase& c, std::ostream* os) { *os << c.name; }
    int otherPicturesHeld;      // pictures of a photo's size a view holds, kept by no cache
    bool viewHoldsTheOldest;    // a view still holds the first photo's full image
    std::vector<int> kept;      // photos 0-2 decoded in turn, then photo 3
};

class FullBudgetHeldOutsideTest : public FullBudgetTest, public ::testing::WithParamInterface<HeldOutsideCase> {};

TEST_P(FullBudgetHeldOutsideTest, theFullImagesKeptMakeRoomForThePicturesHeldOutsideTheCache) {
    const HeldOutsideCase& c = GetParam();
    const auto cache = makeBudgetedCache();
    const std::vector<fs::path> files = photos(4);
    SharedImage oldest;
    for (int i = 0; i < 3; ++i) {
        const auto decoded = offMain([&] { return cache->fullResolution(files[i]); });
        ASSERT_TRUE(decoded);
        if (i == 0 && c.viewHoldsTheOldest) oldest = decoded->image;
    }
    EXPECT_EQ(cache->cachedFullBytes(), 3 * kBytes);  // all three fit the budget by themselves
    std::vector<Image> held;
    for (int i = 0; i < c.otherPicturesHeld; ++i) held.emplace_back(kWidth, kHeight, PixelFormat::rgb8);
    ASSERT_TRUE(offMain([&] { return cache->fullResolution(files[3]); }));
    EXPECT_EQ(keptFull(*cache, files), c.kept);
    EXPECT_EQ(cache->reservedFullBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ImageCache, FullBudgetHeldOutsideTest,
    ::testing::Values(
        // The budget alone: the least recently used goes for the fourth.
        HeldOutsideCase{"nothingHeldOutside", 0, false, {1, 2, 3}},
        HeldOutsideCase{"onePictureHeldOutside", 1, false, {2, 3}},
        HeldOutsideCase{"twoPicturesHeldOutside", 2, false, {3}},
        // The view's copy is the cache's own pages, counted once; its going
        // would free nothing, so the next least recently used goes instead.
        HeldOutsideCase{"aViewHoldsTheOldestKeptImage", 0, true, {0, 2, 3}},
        HeldOutsideCase{"aViewHoldsTheOldestAndOnePictureIsHeldOutside", 1, true, {0, 3}}),
    [](const ::testing::TestParamInfo<HeldOutsideCase>& info) { return std::string(info.param.name); });

TEST_F(FullBudgetTest, aDecodeUnderWayReservesItsPictureAndTheCacheMakesRoomBeforeItLands) {
    const auto cache = makeBudgetedCache(32 * kGiB);  // two full decodes at once
    const std::vector<fs::path> files = photos(5);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(offMain([&] { return cache->fullResolution(files[i]); }));
    Gate gate;
    willDecode = [&](const fs::path&) { gate.pass(); };
    auto fourth = std::async(std::launch::async, [&] { return cache->fullResolution(files[3]); });
    gate.awaitWaiting(1);
    // The fourth's picture is not made yet, but its bytes are taken: the oldest went.
    EXPECT_EQ(cache->reservedFullBytes(), kBytes);
    EXPECT_EQ(cache->cachedFullBytes(), 2 * kBytes);
    auto fifth = std::async(std::launch::async, [&] { return cache->fullResolution(files[4]); });
    gate.awaitWaiting(2);
    EXPECT_EQ(cache->reservedFullBytes(), 2 * kBytes);
    EXPECT_EQ(cache->cachedFullBytes(), kBytes);
    gate.open();
    ASSERT_TRUE(fourth.get());
    ASSERT_TRUE(fifth.get());
    EXPECT_EQ(cache->reservedFullBytes(), 0);
    EXPECT_EQ(keptFull(*cache, files), (std::vector<int>{2, 3, 4}));
}

enum class ReservedFile { jpeg, turnedJpeg, raw, previewOnlyRaw };

struct ReservationCase {
    const char* name;
    friend void PrintTo(const ReservationCase& c, std::ostream* os) { *os << c.name; }
    ReservedFile file;
    std::int64_t bytesPerPixel;  // reserved while it is decoded
    std::int64_t keptMeanwhile;  // of the three other photos' full images
    bool decoded;
};

class FullBudgetReservationTest : public FullBudgetTest, public ::testing::WithParamInterface<ReservationCase> {};

TEST_P(FullBudgetReservationTest, aDecodeReservesWhatItHoldsAtItsHeight) {
    const ReservationCase& c = GetParam();
    const auto cache = makeBudgetedCache();
    const std::vector<fs::path> files = photos(3);
    for (const fs::path& file : files) ASSERT_TRUE(offMain([&] { return cache->fullResolution(file); }));
    fs::path decoding;
    if (c.file == ReservedFile::jpeg || c.file == ReservedFile::turnedJpeg) {
        decoding = photo("FBX.JPG", c.file == ReservedFile::turnedJpeg ? kHeight : kWidth,
                         c.file == ReservedFile::turnedJpeg ? kWidth : kHeight,
                         c.file == ReservedFile::turnedJpeg ? 6 : 1);
    } else {
        decoding = folder.path() / "shoot" / "FBX.ARW";
        fixtures::PhotoFixtureOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.rawPixels = c.file == ReservedFile::raw;
        fixtures::writeArwFixture(decoding, options);
    }
    Gate gate;
    willDecode = [&](const fs::path&) { gate.pass(); };
    auto decode = std::async(std::launch::async, [&] { return cache->fullResolution(decoding); });
    gate.awaitWaiting(1);
    EXPECT_EQ(cache->reservedFullBytes(), std::int64_t{kWidth} * kHeight * c.bytesPerPixel);
    EXPECT_EQ(cache->cachedFullBytes(), c.keptMeanwhile * kBytes);
    gate.open();
    EXPECT_EQ(decode.get().has_value(), c.decoded);
    EXPECT_EQ(cache->reservedFullBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ImageCache, FullBudgetReservationTest,
    ::testing::Values(
        // Its picture, 3 bytes a pixel: the oldest of the three goes.
        ReservationCase{"uprightJpeg", ReservedFile::jpeg, 3, 2, true},
        // Decoded as stored, then copied upright: two pictures at once.
        ReservationCase{"turnedJpeg", ReservedFile::turnedJpeg, 6, 1, true},
        // Its picture (3) and LibRaw's sensor copy (2) and developing picture (8): every other goes.
        ReservationCase{"developedRaw", ReservedFile::raw, 13, 0, true},
        // Only previews in the file: nothing will be developed, and nothing is taken.
        ReservationCase{"previewOnlyRaw", ReservedFile::previewOnlyRaw, 0, 3, false}),
    [](const ::testing::TestParamInfo<ReservationCase>& info) { return std::string(info.param.name); });

TEST_F(FullBudgetTest, aDecodeThatFailsOrIsCancelledGivesItsReservationBack) {
    const auto cache = makeBudgetedCache();
    const std::vector<fs::path> files = photos(2);
    // Rewritten while it is decoded: nothing is kept, and nothing stays reserved.
    willDecode = [&](const fs::path& f) {
        if (f == files[0]) photo("FB0.JPG", kWidth, kHeight + 8);
    };
    EXPECT_FALSE(offMain([&] { return cache->fullResolution(files[0]); }));
    EXPECT_EQ(cache->reservedFullBytes(), 0);
    EXPECT_EQ(cache->cachedFullBytes(), 0);
    // Cancelled once its bytes are reserved.
    std::atomic<bool> cancelled{false};
    willDecode = [&](const fs::path&) { cancelled = true; };
    EXPECT_FALSE(offMain([&] { return cache->fullResolution(files[1], [&] { return cancelled.load(); }); }));
    EXPECT_EQ(cache->reservedFullBytes(), 0);
    EXPECT_EQ(cache->fullDecodesInFlight(), 0);
}

// --- Room for work outside the caches ------------------------------------------------------

// A room makes room as a full decode does and counts its bytes until it goes;
// the pictures made on its thread meanwhile count as themselves instead.
TEST_F(FullBudgetTest, aRoomMakesRoomCountsItsBytesAndGivesThemBack) {
    const auto cache = makeBudgetedCache();
    const std::vector<fs::path> files = photos(3);
    for (const fs::path& file : files) ASSERT_TRUE(offMain([&] { return cache->fullResolution(file); }));
    offMain([&] {
        auto room = cache->reserveRoom(kBytes);
        ASSERT_TRUE(room);
        EXPECT_EQ(cache->roomsHeld(), 1);
        EXPECT_EQ(cache->reservedFullBytes(), kBytes);
        EXPECT_EQ(keptFull(*cache, files), (std::vector<int>{1, 2})) << "the oldest went to make room";
        {
            const Image made(kWidth, kHeight, PixelFormat::rgb8);  // on pages of its own
            EXPECT_EQ(cache->reservedFullBytes(), 0) << "made on its thread: counted as alive, not twice";
            room->resize(kBytes / 2);
            EXPECT_EQ(cache->reservedFullBytes(), kBytes / 2) << "more beside what it has made";
        }
        EXPECT_EQ(cache->reservedFullBytes(), kBytes + kBytes / 2) << "what it made and let go is room again";
        room.reset();
        EXPECT_EQ(cache->roomsHeld(), 0);
        EXPECT_EQ(cache->reservedFullBytes(), 0);
    });
}

// With the budget full and another room held, a room waits (asking
// `cancelled` meanwhile) until that room goes, or gives up when cancelled;
// with none held it goes ahead however large.
TEST_F(FullBudgetTest, aRoomWaitsWhileTheBudgetIsFullAndAnotherRoomIsHeld) {
    struct Case {
        const char* name;
        std::int64_t bytes;
        bool cancelledMeanwhile;
    };
    for (const Case& c : {Case{"the other room given back", kBytes, false},
                          Case{"larger than the budget, the other room given back", kBytes * 100, false},
                          Case{"cancelled while waiting", kBytes, true}}) {
        SCOPED_TRACE(c.name);
        const bool cancelledMeanwhile = c.cancelledMeanwhile;
        const auto cache = makeBudgetedCache();
        std::promise<void> taken, giveBack;
        std::thread other([&] {
            auto room = cache->reserveRoom(kBytes * 3);
            taken.set_value();
            giveBack.get_future().wait();
        });
        taken.get_future().wait();
        std::atomic<int> asked{0};
        bool givenBack = false;
        const auto cancelled = [&] {
            if (++asked < 3) return false;  // it has waited twice
            if (cancelledMeanwhile) return true;
            if (!givenBack) {
                givenBack = true;
                giveBack.set_value();
            }
            return false;
        };
        const bool got = offMain([&] { return cache->reserveRoom(c.bytes, cancelled) != nullptr; });
        if (cancelledMeanwhile) giveBack.set_value();
        other.join();
        EXPECT_GE(asked.load(), 3);
        EXPECT_EQ(got, !cancelledMeanwhile);
        EXPECT_EQ(cache->roomsHeld(), 0);
        EXPECT_EQ(cache->reservedFullBytes(), 0);
    }
    const auto cache = makeBudgetedCache();
    EXPECT_TRUE(offMain([&] { return cache->reserveRoom(kBytes * 100) != nullptr; })) << "alone, it goes ahead";
}

struct UnblockedRoomCase {
    const char* name;
    friend void PrintTo(const UnblockedRoomCase& c, std::ostream* os) { *os << c.name; }
    int picturesHeldOutside;    // pictures of a photo's size held by no cache
    std::int64_t ownRoomPhotos;  // room the thread holds already, in photos (0: none)
    std::int64_t roomPhotos;     // the room asked for, in photos
};

class FullBudgetUnblockedRoomTest : public FullBudgetTest, public ::testing::WithParamInterface<UnblockedRoomCase> {};

// With no other thread's room held, a room goes ahead at once, however full
// the budget: it is cancelled the moment it would wait.
TEST_P(FullBudgetUnblockedRoomTest, aRoomGoesAheadWithoutWaitingWhenNoOtherThreadHoldsRoom) {
    const UnblockedRoomCase& c = GetParam();
    const auto cache = makeBudgetedCache();
    std::vector<Image> held;
    for (int i = 0; i < c.picturesHeldOutside; ++i) held.emplace_back(kWidth, kHeight, PixelFormat::rgb8);
    offMain([&] {
        std::unique_ptr<ImageCache::Room> own;
        if (c.ownRoomPhotos > 0) {
            own = cache->reserveRoom(kBytes * c.ownRoomPhotos);
            ASSERT_TRUE(own);
        }
        int asked = 0;
        auto room = cache->reserveRoom(kBytes * c.roomPhotos, [&] { return ++asked > 1; });
        EXPECT_TRUE(room) << "it waited";
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(cache->roomsHeld(), (own ? 1 : 0) + (room ? 1 : 0));
        room.reset();
        own.reset();
    });
    EXPECT_EQ(cache->roomsHeld(), 0);
    EXPECT_EQ(cache->reservedFullBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ImageCache, FullBudgetUnblockedRoomTest,
    ::testing::Values(UnblockedRoomCase{"largerThanTheBudget", 0, 0, 100},
                      // Pictures alive outside the caches that no room can make go.
                      UnblockedRoomCase{"theBudgetFullOfPicturesHeldOutside", 4, 0, 1},
                      // The thread's own room cannot go while it waits.
                      UnblockedRoomCase{"beyondTheBudgetBesideTheThreadsOwnRoom", 0, 3, 2},
                      UnblockedRoomCase{"besideTheThreadsOwnRoomLargerThanTheBudget", 0, 100, 1}),
    [](const ::testing::TestParamInfo<UnblockedRoomCase>& info) { return std::string(info.param.name); });

// A full decode (a screen's photo) never waits for rooms: it goes on while
// rooms fill the budget and another room waits for them.
TEST_F(FullBudgetTest, aFullDecodeGoesOnWhileRoomsFillTheBudgetAndAnotherWaits) {
    const auto cache = makeBudgetedCache();
    const fs::path file = photo("FBFULL.JPG", kWidth, kHeight);
    std::promise<void> taken, giveBack;
    std::thread holder([&] {
        auto room = cache->reserveRoom(kBytes * 3);
        taken.set_value();
        giveBack.get_future().wait();
    });
    taken.get_future().wait();
    std::promise<void> waiting;
    std::atomic<int> asked{0};
    auto waiter = std::async(std::launch::async, [&] {
        return cache->reserveRoom(kBytes, [&] {
                   if (++asked == 2) waiting.set_value();  // it has waited once
                   return false;
               }) != nullptr;
    });
    waiting.get_future().wait();
    const auto decoded = offMain([&] { return cache->fullResolution(file); });
    giveBack.set_value();
    holder.join();
    EXPECT_TRUE(decoded);
    EXPECT_TRUE(waiter.get()) << "the waiting room went ahead once the other went";
    EXPECT_EQ(cache->roomsHeld(), 0);
}

// A preview decode on a thread that holds room takes none of the decode
// slots: it goes on while the only slot is taken.
TEST_F(FullBudgetTest, aPreviewDecodeUnderARoomTakesNoDecodeSlot) {
    const auto cache = makeCache();  // one preview decode slot
    const fs::path busy = photo("SLOT1.JPG");
    const fs::path roomy = photo("SLOT2.JPG");
    Gate gate;
    willDecode = [&](const fs::path& file) {
        if (file == busy) gate.pass();
    };
    auto holder = std::async(std::launch::async, [&] { return cache->preview(busy, 30); });
    gate.awaitWaiting(1);  // the only slot is taken
    auto read = std::async(std::launch::async, [&] {
        const auto room = cache->reserveRoom(kBytes);
        return cache->preview(roomy, 30);
    });
    const bool answered = read.wait_for(std::chrono::minutes(2)) == std::future_status::ready;  // a hang guard
    gate.open();
    ASSERT_TRUE(answered) << "the decode under a room waited for the slot";
    EXPECT_TRUE(read.get());
    EXPECT_TRUE(holder.get());
}

TEST_F(ImageCacheTest, theQueuesCarryTheirNames) {
    const auto cache = makeCache(32 * kGiB);
    EXPECT_EQ(cache->decodeQueue().name(), "Selvarin.decode");
    EXPECT_EQ(cache->fullDecodeQueue().name(), "Selvarin.detail-decode");
}

TEST_F(ImageCacheTest, previewKeysChangeWhenTheFileIsTouched) {
    const fs::path file = photo("DSC1.JPG");
    const auto before = ImageCache::previewKey(file, 1400);
    ASSERT_TRUE(before);
    EXPECT_NE(ImageCache::previewKey(file, 96), before);
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_NE(ImageCache::previewKey(file, 1400), before);
    EXPECT_FALSE(ImageCache::previewKey(folder.path() / "missing.jpg", 1400));
}

// What stands in for a preview while it is decoded: only a smaller preview
// of the same file in its current state, the largest there is.
struct StandInCase {
    const char* name;
    std::vector<int> cached;       // sizes of the photo's previews in memory
    std::vector<int> otherCached;  // sizes of another photo's
    bool touched = false;          // the photo rewritten after its previews were made
    int asked = 300;
    int expectedSide = 0;          // the stand-in's longer side; 0: none
};
void PrintTo(const StandInCase& c, std::ostream* os) { *os << c.name; }

class ImageCacheStandInTest : public ImageCacheTest, public ::testing::WithParamInterface<StandInCase> {};

TEST_P(ImageCacheStandInTest, isTheLargestSmallerPreviewOfTheFileAsItIs) {
    const StandInCase& c = GetParam();
    const auto cache = makeCache();
    const fs::path file = photo("DSC1.JPG", 400, 300);
    const fs::path other = photo("DSC2.JPG", 400, 300);
    for (const int size : c.cached) ASSERT_TRUE(offMain([&] { return cache->preview(file, size); }));
    for (const int size : c.otherCached) ASSERT_TRUE(offMain([&] { return cache->preview(other, size); }));
    if (c.touched) fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    const std::int64_t decodes = cache->previewDecodeCount();
    const SharedImage standIn = cache->cachedStandInPreview(file, c.asked);
    EXPECT_EQ(cache->previewDecodeCount(), decodes) << "nothing is decoded";
    if (c.expectedSide == 0) {
        EXPECT_FALSE(standIn);
    } else {
        ASSERT_TRUE(standIn);
        EXPECT_EQ(std::max(standIn->width(), standIn->height()), c.expectedSide);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ImageCache, ImageCacheStandInTest,
    ::testing::Values(StandInCase{"theLargestOfTheSmallerOnes", {20, 200, 80}, {}, false, 300, 200},
                      StandInCase{"notTheAskedSizeNorALargerOne", {300, 380}, {}, false, 300, 0},
                      StandInCase{"aSmallerBesideLargerOnes", {380, 40}, {}, false, 300, 40},
                      StandInCase{"noneInMemory", {}, {}, false, 300, 0},
                      StandInCase{"neverAnotherPhotosPicture", {}, {20, 200}, false, 300, 0},
                      StandInCase{"notOnceTheFileChanged", {20, 200}, {}, true, 300, 0}),
    [](const ::testing::TestParamInfo<StandInCase>& info) { return std::string(info.param.name); });

using ImageCacheDeathTest = ImageCacheTest;

TEST_F(ImageCacheDeathTest, decodingOnTheMainThreadAbortsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path file = photo("DSC1.JPG");
    EXPECT_DEATH(makeCache()->preview(file, 30), "must not run on the main thread");
    EXPECT_DEATH(makeCache()->fullResolution(file), "must not run on the main thread");
    EXPECT_DEATH(makeCache()->pixelSize(file), "must not run on the main thread");
}

}  // namespace
}  // namespace selvarin::imaging

// --- A board tile's picture ------------------------------------------------------------
// Read small straight from the photo (a JPEG decoded scaled, a RAW file's
// embedded preview) unless memory already holds the file's current state at
// that size or at the display size; never from the prepared 1,400-pixel
// preview when the photo itself reads faster; never behind the shared
// preview decode slots; and never a picture of a state the file has left.
namespace selvarin::imaging {
namespace {

namespace fs = std::filesystem;

enum class TilePhotoKind { jpeg, arw, png };

class BoardTilePictures : public ::testing::Test {
protected:
    BoardTilePictures() { access->addRoot(folder.path() / "shoot"); }

    std::unique_ptr<ImageCache> makeCache(int previewSlots = 0) {
        ImageCache::Services services;
        services.access = access;
        services.mainQueue = &loop;
        services.physicalMemory = 8ULL << 30;
        services.preparedPreviews = stores;
        services.previewDecodeConcurrency = previewSlots;
        services.willDecode = [this](const fs::path& file) {
            if (willDecode) willDecode(file);
        };
        return std::make_unique<ImageCache>(std::move(services));
    }
    fs::path tilePhoto(const std::string& name, TilePhotoKind kind, int width = 1600, int height = 1200) {
        const fs::path file = folder.path() / "shoot" / name;
        fs::create_directories(file.parent_path());
        fixtures::PhotoFixtureOptions options;
        options.width = width;
        options.height = height;
        options.pattern = fixtures::FixturePattern::gradient;
        options.dateTimeOriginal = "2024:05:01 09:30:15";
        options.rawPixels = false;  // the arw carries its previews only
        switch (kind) {
        case TilePhotoKind::jpeg: fixtures::writeJpegFixture(file, options); break;
        case TilePhotoKind::arw: fixtures::writeArwFixture(file, options); break;
        case TilePhotoKind::png: fixtures::writePngFixture(file, options); break;
        }
        return file;
    }
    template <class Work>
    auto offMain(Work work) {
        return std::async(std::launch::async, std::move(work)).get();
    }

    testing::TempFolder folder;
    platform::ManualMainLoop loop;
    std::shared_ptr<testing::FakeAccess> access = std::make_shared<testing::FakeAccess>();
    fs::path cacheRoot = folder.path() / "cache";
    std::shared_ptr<PreparedPreviewStores> stores = std::make_shared<PreparedPreviewStores>(
        PreparedPreviewStore::Location{[this] { return cacheRoot; }, [] { return std::string("legacy"); }},
        platform::realFileSystem(), PreparedPreviewStore::kDefaultByteLimit);
    std::function<void(const fs::path&)> willDecode;
};

struct TileSourceCase {
    const char* name;
    TilePhotoKind kind;
    bool prepared;         // an earlier launch prepared its comparison preview
    bool displayInMemory;  // this launch has its display-size preview decoded already
    // What the tile's picture took: reads straight from the photo, scalings
    // of a display-size preview, decodes of the photo through preview(), and
    // prepared previews read from disk.
    std::int64_t readSmall, scaled, decoded, preparedReads;
};

class BoardTileSources : public BoardTilePictures, public ::testing::WithParamInterface<TileSourceCase> {};

TEST_P(BoardTileSources, takeTheCheapestSourceOfTheFilesCurrentState) {
    const TileSourceCase c = GetParam();
    const fs::path file = tilePhoto(c.kind == TilePhotoKind::png ? "DSC1.PNG"
                                    : c.kind == TilePhotoKind::arw ? "DSC1.ARW"
                                                                   : "DSC1.JPG",
                                    c.kind);
    if (c.prepared) {
        const auto earlier = makeCache();
        ASSERT_EQ(offMain([&] { return earlier->prepareComparisonPreview(file, {}, *stores->shared()); }),
                  ComparisonPreviewPreparationResult::ready(false));
    }
    MetadataReader::removeDisplayInfo(file.string());
    const auto cache = makeCache();  // a later launch
    if (c.displayInMemory) ASSERT_TRUE(offMain([&] { return cache->preview(file, ImageCache::kDisplayPreviewSize); }));
    const std::int64_t decoded = cache->previewDecodeCount(), prepared = cache->preparedPreviewHits();

    const SharedImage image = offMain([&] { return cache->tilePreview(file, 192); });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 192);
    EXPECT_EQ(image->height(), 144);
    EXPECT_EQ(cache->smallPictureCount(), c.readSmall);
    EXPECT_EQ(cache->scaledPreviewCount(), c.scaled);
    EXPECT_EQ(cache->previewDecodeCount() - decoded, c.decoded);
    EXPECT_EQ(cache->preparedPreviewHits() - prepared, c.preparedReads);
    // Its size and texts are known afterwards, whichever way it came.
    EXPECT_EQ(cache->cachedPixelSize(file), (PixelSize{1600, 1200}));
    EXPECT_TRUE(MetadataReader::cachedDisplayInfo(file.string()));

    // Asked again, it comes from memory: nothing is read.
    EXPECT_EQ(offMain([&] { return cache->tilePreview(file, 192); }), image);
    EXPECT_EQ(cache->smallPictureCount(), c.readSmall);
    EXPECT_EQ(cache->scaledPreviewCount(), c.scaled);
    EXPECT_EQ(cache->previewDecodeCount() - decoded, c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    BoardTilePictures, BoardTileSources,
    ::testing::Values(TileSourceCase{"jpegNeverPrepared", TilePhotoKind::jpeg, false, false, 1, 0, 0, 0},
                      // The photo reads faster small than its prepared preview decodes whole.
                      TileSourceCase{"jpegPreparedEarlier", TilePhotoKind::jpeg, true, false, 1, 0, 0, 0},
                      TileSourceCase{"jpegDisplayPreviewInMemory", TilePhotoKind::jpeg, false, true, 0, 1, 0, 0},
                      TileSourceCase{"arwFromItsEmbeddedPreview", TilePhotoKind::arw, false, false, 1, 0, 0, 0},
                      TileSourceCase{"arwPreparedEarlier", TilePhotoKind::arw, true, false, 1, 0, 0, 0},
                      // No small read of a PNG: its prepared preview, else a decode.
                      TileSourceCase{"pngPreparedEarlier", TilePhotoKind::png, true, false, 0, 1, 0, 1},
                      TileSourceCase{"pngNeverPrepared", TilePhotoKind::png, false, false, 0, 0, 1, 0}),
    [](const ::testing::TestParamInfo<TileSourceCase>& info) { return std::string(info.param.name); });

// A portrait frame an arw stores sideways: its 96-pixel picture on the board
// (a tile's) and in a sidebar (a small preview) is the right way up, and its
// upright size and texts are known once it is shown.
TEST_F(BoardTilePictures, anArwStoredSidewaysGivesUprightSmallPicturesWithItsSizeAndTexts) {
    const fs::path file = folder.path() / "shoot" / "DSC2.ARW";
    fs::create_directories(file.parent_path());
    fixtures::PhotoFixtureOptions options;
    options.width = 1600;
    options.height = 1200;
    options.orientation = 6;
    options.pattern = fixtures::FixturePattern::quadrants;
    options.dateTimeOriginal = "2024:05:01 09:30:15";
    options.rawPixels = false;  // the arw carries its previews only
    fixtures::writeArwFixture(file, options);
    using Ask = std::function<SharedImage(ImageCache&)>;
    const std::pair<const char*, Ask> asks[] = {
        {"board tile", [&](ImageCache& cache) { return cache.tilePreview(file, 96); }},
        {"sidebar", [&](ImageCache& cache) { return cache.smallPreview(file, 96); }},
    };
    for (const auto& [name, ask] : asks) {
        SCOPED_TRACE(name);
        MetadataReader::removeDisplayInfo(file.string());
        const auto cache = makeCache();
        const SharedImage image = offMain([&] { return ask(*cache); });
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 72);
        EXPECT_EQ(image->height(), 96);
        // Stored red, green / blue, white; turned a quarter clockwise.
        using namespace test;
        EXPECT_TRUE(near(pixelAt(*image, 0.25, 0.25), kBlue, 48));
        EXPECT_TRUE(near(pixelAt(*image, 0.75, 0.25), kRed, 48));
        EXPECT_TRUE(near(pixelAt(*image, 0.25, 0.75), kWhite, 48));
        EXPECT_TRUE(near(pixelAt(*image, 0.75, 0.75), kGreen, 48));
        EXPECT_EQ(cache->cachedPixelSize(file), (PixelSize{1200, 1600}));
        const auto texts = MetadataReader::cachedDisplayInfo(file.string());
        ASSERT_TRUE(texts);
        EXPECT_EQ(texts->value().capture, "2024:05:01 09:30:15");
    }
}

// The page's previews, the prefetch and the comparison preparation hold the
// shared preview decode slots; a tile's picture is read beside them.
TEST_F(BoardTilePictures, aTilePictureIsReadWhileEveryPreviewDecodeSlotIsTaken) {
    const auto cache = makeCache(1);
    const fs::path busy = tilePhoto("DSC1.JPG", TilePhotoKind::jpeg);
    const fs::path tile = tilePhoto("DSC2.JPG", TilePhotoKind::jpeg);
    Gate gate;
    willDecode = [&](const fs::path& file) {
        if (file == busy) gate.pass();
    };
    auto holder = std::async(std::launch::async, [&] { return cache->preview(busy, ImageCache::kDisplayPreviewSize); });
    gate.awaitWaiting(1);  // the only slot is taken
    auto read = std::async(std::launch::async, [&] { return cache->tilePreview(tile, 320); });
    const bool answered = read.wait_for(std::chrono::minutes(2)) == std::future_status::ready;  // a hang guard
    gate.open();
    ASSERT_TRUE(answered) << "the tile waited for the slot";
    const SharedImage image = read.get();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 320);
    EXPECT_TRUE(holder.get());
}

// A photo rewritten while its tile picture is read: the old picture is
// neither given nor kept, and the next read shows the new photo.
TEST_F(BoardTilePictures, aPhotoRewrittenWhileItsTilePictureIsReadGivesAndKeepsNothing) {
    const auto cache = makeCache();
    const fs::path file = tilePhoto("DSC1.JPG", TilePhotoKind::jpeg);
    bool rewritten = false;
    willDecode = [&](const fs::path&) {
        if (rewritten) return;
        rewritten = true;
        tilePhoto("DSC1.JPG", TilePhotoKind::jpeg, 1200, 1600);  // upright now: a new state
    };
    EXPECT_FALSE(offMain([&] { return cache->tilePreview(file, 192); }));
    ASSERT_TRUE(rewritten);
    EXPECT_FALSE(cache->cachedPreview(file, 192));
    const SharedImage again = offMain([&] { return cache->tilePreview(file, 192); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width(), 144);
    EXPECT_EQ(again->height(), 192);
}

}  // namespace
}  // namespace selvarin::imaging
