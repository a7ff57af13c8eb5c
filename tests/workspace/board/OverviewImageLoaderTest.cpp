// The overview image loader over stepped queues and counted decoders: one
// decode per request, results of a cancelled or replaced load dropped, the
// lightbox's preview then full image with their status texts, and the three
// tile decode sizes.
#include "workspace/board/OverviewImageLoader.h"

#include "imaging/ImageCache.h"
#include "platform/ManualMainLoop.h"
#include "storage/PersistenceFakes.h"
#include "support/PhotoFixtures.h"
#include "support/SteppedWorkQueue.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

namespace selvarin {
namespace {

using L = OverviewImageLoader;

// Decoding and delivery are separate steps here. A test runs queued work with runNext or run, and
// results reach a loader once the main loop runs, so a test can cancel or replace a load between
// the two. The fixture's members are captured by the service callbacks, so loaders made in one
// test share its counters.
class ImageLoading : public ::testing::Test {
protected:
    platform::ManualMainLoop loop;
    testing::SteppedWorkQueue thumbnails;
    testing::SteppedWorkQueue details;
    std::atomic<int> previews{0};
    std::atomic<int> fulls{0};
    // Written by the preview callback and left alone by the full one, so after a lightbox load it
    // still tells the size its preview was asked at.
    std::atomic<int> lastPixels{0};
    bool previewFails = false;
    bool fullFails = false;
    imaging::SharedImage preview = std::make_shared<imaging::Image>(4, 3, imaging::PixelFormat::rgb8);
    imaging::SharedImage full = std::make_shared<imaging::Image>(8, 6, imaging::PixelFormat::rgb8);
    int changes = 0;

    L::Services services() {
        L::Services s;
        // The count goes up before the failure check, so a failed preview still counts as an
        // attempt. The cancelled argument is ignored, so where a test expects no decode, the
        // callback must not have been called at all.
        s.preview = [this](const std::filesystem::path&, int pixels, const L::Cancelled&) {
            ++previews;
            lastPixels = pixels;
            return previewFails ? nullptr : preview;
        };
        // The explicit return type is needed because the two returns, nullopt and a DecodedImage,
        // have different types and a lambda cannot deduce one from both. Quality is rawFull for
        // every file, whatever its extension.
        s.full = [this](const std::filesystem::path&, const L::Cancelled&) -> std::optional<imaging::DecodedImage> {
            ++fulls;
            if (fullFails) return std::nullopt;
            return imaging::DecodedImage{full, imaging::ImageQuality::rawFull};
        };
        s.thumbnails = &thumbnails;
        s.details = &details;
        s.mainQueue = &loop;
        return s;
    }
    // Drains the queue first and delivers afterwards; the other way round the new results would
    // stay posted. Work that a delivery puts back on the queue is left for the next call, because
    // the queue is not looked at again after the loop has run.
    void run(testing::SteppedWorkQueue& queue) {
        while (queue.runNext()) {
        }
        loop.runUntilIdle();
    }
    // The false marks a board tile rather than the lightbox. 192 is the smallest of the three tile
    // decode sizes.
    static OverviewImageRequest tile(const char* name, int pixels = 192) {
        return OverviewImageRequest{std::filesystem::path("/photos") / name, false, pixels};
    }
    // A lightbox request carries 560, yet its preview is expected to be asked at 1400, so the
    // request's own pixel count does not set that size.
    static OverviewImageRequest detail(const char* name) {
        return OverviewImageRequest{std::filesystem::path("/photos") / name, true, 560};
    }
};

// The preview count goes 1, 1, 2: the second load joins the one still queued, the third finds its
// result already there, and the cancel makes the same request count as new.
TEST_F(ImageLoading, anEqualRequestDecodesOnceAndAfterACancelLoadsAgain) {
    L loader(services(), [this] { ++changes; });
    EXPECT_EQ(loader.message(), "読み込み中…");
    loader.load(tile("A.JPG"));
    loader.load(tile("A.JPG"));
    run(thumbnails);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(lastPixels, 192);
    EXPECT_EQ(loader.image(tile("A.JPG")), preview);
    EXPECT_EQ(loader.message(), "");
    loader.load(tile("A.JPG"));
    run(thumbnails);
    EXPECT_EQ(previews, 1) << "a finished load of the same request is not repeated";

    loader.cancel();
    EXPECT_EQ(loader.image(tile("A.JPG")), nullptr) << "a cancelled loader answers nothing";
    loader.load(tile("A.JPG"));
    run(thumbnails);
    EXPECT_EQ(previews, 2);
    // Checked only as more than zero, so the number of change callbacks per load is not fixed by
    // this test.
    EXPECT_GT(changes, 0);
}

TEST_F(ImageLoading, anotherRequestClearsTheImageAtOnceAndItsOlderResultIsDropped) {
    L loader(services());
    loader.load(tile("A.JPG"));
    run(thumbnails);
    ASSERT_NE(loader.image(tile("A.JPG")), nullptr);
    // Same photo, other pixel size: the size is part of what makes two requests equal, so this
    // replaces the load instead of joining it.
    loader.load(tile("A.JPG", 320));
    EXPECT_EQ(loader.image(tile("A.JPG", 320)), nullptr);
    EXPECT_EQ(loader.message(), "読み込み中…");
    EXPECT_EQ(loader.image(tile("A.JPG")), nullptr) << "only the current request's image";

    // A result decoded for a request that was replaced before it arrived changes nothing.
    ASSERT_TRUE(thumbnails.runNext());
    // The step before decoded A at 320 and posted its result, which is still undelivered when B
    // takes over. B's own decode is never stepped, so an image seen below could only have come
    // from A.
    loader.load(tile("B.JPG"));
    loop.runUntilIdle();
    EXPECT_EQ(loader.image(tile("B.JPG")), nullptr);
    EXPECT_EQ(loader.message(), "読み込み中…");
}

TEST_F(ImageLoading, aResultAfterACancelChangesNeitherImageNorMessage) {
    L loader(services());
    loader.load(tile("A.JPG"));
    ASSERT_TRUE(thumbnails.runNext());
    // The cancel falls after the decode and before delivery, the moment when a result exists but
    // must no longer be taken.
    loader.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(loader.message(), "読み込み中…");
    // With nothing loading, an absent request could compare equal to the loader's own empty one;
    // the answer must still be no image.
    EXPECT_EQ(loader.image(std::nullopt), nullptr);
}

// All three loaders share one queue, and one operation is stepped at a time, so the order shows in
// which loader has an image. A load without a priority argument is expected to go ahead of one at
// normal, even when it was queued later.
TEST_F(ImageLoading, aTileInViewLoadsBeforeOneJustOutOfViewAndAskingAgainMovesItsTurn) {
    L beside(services());
    L shown(services());
    beside.load(tile("BESIDE.JPG"), platform::OperationPriority::normal);
    shown.load(tile("SHOWN.JPG"));
    ASSERT_TRUE(thumbnails.runNext());
    loop.runUntilIdle();
    EXPECT_NE(shown.image(tile("SHOWN.JPG")), nullptr) << "the tile in view went first";
    EXPECT_EQ(beside.image(tile("BESIDE.JPG")), nullptr);

    // The tile beside comes into view while a new one waits beside it: it goes next.
    L later(services());
    later.load(tile("LATER.JPG"), platform::OperationPriority::normal);
    // The same request again, now at the default priority, so the waiting operation is moved
    // rather than added. The total of two previews is SHOWN and BESIDE; LATER is still waiting
    // when the test ends.
    beside.load(tile("BESIDE.JPG"));
    ASSERT_TRUE(thumbnails.runNext());
    loop.runUntilIdle();
    EXPECT_NE(beside.image(tile("BESIDE.JPG")), nullptr);
    EXPECT_EQ(later.image(tile("LATER.JPG")), nullptr);
    EXPECT_EQ(previews, 2) << "asking again started no second load";
}

TEST_F(ImageLoading, aCancelledLoadThatHasNotStartedNeverDecodes) {
    L loader(services());
    loader.load(tile("A.JPG"));
    loader.cancel();
    // The queue is drained in full, so a count of zero means the cancelled operation did not reach
    // the preview callback even when its turn could have come.
    run(thumbnails);
    EXPECT_EQ(previews, 0);
}

TEST_F(ImageLoading, withoutAFolderNothingIsDecoded) {
    L loader(services());
    // Loading an absent request differs from not having loaded: a fresh loader says it is loading,
    // while this one asks the user to check the photo folder.
    loader.load(std::nullopt);
    run(thumbnails);
    EXPECT_EQ(loader.message(), "写真フォルダを確認してください");
    EXPECT_EQ(previews, 0);
}

TEST_F(ImageLoading, aTileWithoutAPreviewSaysSo) {
    previewFails = true;
    L loader(services());
    loader.load(tile("A.JPG"));
    run(thumbnails);
    EXPECT_EQ(loader.image(tile("A.JPG")), nullptr);
    EXPECT_EQ(loader.message(), "プレビューを表示できません");
}

// One step of the detail queue performs both the preview and the full decode. Their results are
// then delivered by the loop, and the later one, the full image, is what must remain.
TEST_F(ImageLoading, theLightboxShowsALargePreviewThenTheFullImageWithItsKind) {
    L loader(services());
    loader.load(detail("A.ARW"));
    ASSERT_TRUE(details.runNext());
    EXPECT_EQ(lastPixels, 1400);
    EXPECT_EQ(thumbnails.pending(), 0u) << "a detail request runs on the detail queue";
    // Both results are posted; the preview comes first, then the full image.
    std::size_t steps = 0;
    // The loop may need several rounds if a delivery posts more work. The limit of four lets a
    // loop that keeps posting fail the checks below instead of hanging the test.
    while (loop.pendingCount() > 0 && steps++ < 4) {
        loop.runUntilIdle();
    }
    EXPECT_EQ(loader.image(detail("A.ARW")), full);
    EXPECT_TRUE(loader.deliveredFull());
    EXPECT_EQ(loader.message(), "RAW原寸");
}

// A tile's first look: on a queue of its own, shown as soon as it is read,
// never behind the reading of a picture; the picture then reads on the
// thumbnails' queue at the tile's priority.
class FirstLooks : public ImageLoading {
protected:
    testing::SteppedWorkQueue firstLooks;
    std::atomic<int> looks{0};
    imaging::SharedImage look = std::make_shared<imaging::Image>(2, 1, imaging::PixelFormat::rgb8);
    // When set, the look hands out the same object as the preview callback and is marked as the
    // tile's own picture, which spares the loader the second read.
    bool lookIsOwn = false;
    bool noLook = false;
    // Extends the base services, so the picture that follows a look still goes through the counted
    // preview callback and the thumbnails' queue. The base leaves the first-look callback and its
    // queue unset.
    L::Services withLooks() {
        L::Services s = services();
        s.first = [this](const std::filesystem::path&, int, const L::Cancelled&) -> L::FirstLook {
            ++looks;
            if (noLook) return {};
            return {lookIsOwn ? preview : look, lookIsOwn};
        };
        s.firstLooks = &firstLooks;
        return s;
    }
};

TEST_F(FirstLooks, showAtOnceThoughPicturesWaitAndThenGiveWayToThem) {
    L shown(withLooks());
    L coming(withLooks());
    shown.load(tile("SHOWN.JPG"));
    ASSERT_TRUE(firstLooks.runNext());
    loop.runUntilIdle();
    EXPECT_EQ(shown.image(tile("SHOWN.JPG")), look);
    EXPECT_TRUE(shown.showsFirstLook());
    EXPECT_EQ(shown.message(), "");
    EXPECT_EQ(thumbnails.pending(), 1u) << "its picture waits on the thumbnails' queue";

    // Another tile comes into view while the first one's picture still waits: its first look shows.
    coming.load(tile("COMING.JPG"));
    ASSERT_TRUE(firstLooks.runNext());
    loop.runUntilIdle();
    EXPECT_EQ(coming.image(tile("COMING.JPG")), look);
    EXPECT_EQ(previews, 0);

    // Both pictures were queued when their looks arrived, so one drain reads two. Each replaces
    // its look, and showsFirstLook turns false with it.
    run(thumbnails);
    EXPECT_EQ(previews, 2);
    EXPECT_EQ(shown.image(tile("SHOWN.JPG")), preview);
    EXPECT_FALSE(shown.showsFirstLook());
    EXPECT_EQ(looks, 2);
}

TEST_F(FirstLooks, aTileScrolledPastStopsTheReadBehindItsFirstLook) {
    L shown(withLooks());
    shown.load(tile("A.JPG"));
    ASSERT_TRUE(firstLooks.runNext());
    loop.runUntilIdle();
    ASSERT_TRUE(shown.showsFirstLook());
    // The look has already queued the picture's read, so the cancel has to reach that second
    // operation as well as the one that was first loaded.
    shown.cancel();
    run(thumbnails);
    EXPECT_EQ(previews, 0);
}

TEST_F(FirstLooks, aPictureBehindAFirstLookMovesWithItsTilesTurn) {
    L beside(withLooks());
    L shown(withLooks());
    beside.load(tile("BESIDE.JPG"), platform::OperationPriority::normal);
    shown.load(tile("SHOWN.JPG"), platform::OperationPriority::normal);
    // Both looks are read before the loop delivers either, so both pictures end up waiting at
    // normal priority, with BESIDE's load made first.
    while (firstLooks.runNext()) {
    }
    loop.runUntilIdle();
    shown.load(tile("SHOWN.JPG"));  // it came into view
    // A single step shows which picture leads. SHOWN gets its picture while BESIDE keeps its look,
    // so the repeated load raised the waiting picture and not just the finished look.
    ASSERT_TRUE(thumbnails.runNext());
    loop.runUntilIdle();
    EXPECT_EQ(shown.image(tile("SHOWN.JPG")), preview);
    EXPECT_EQ(beside.image(tile("BESIDE.JPG")), look);
}

// The two cases are opposites: an own picture is final when the look arrives, while an empty look
// leaves the loading message until the picture is read. Both end with the same image, after zero
// reads and one read respectively.
TEST_F(FirstLooks, theTilesOwnPictureTakesNoSecondReadAndNoLookLeavesThePicturesRead) {
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own);
        lookIsOwn = own;
        noLook = !own;
        // The fixture lives through both rounds, so the count is cleared to make each round's
        // expectation stand by itself.
        previews = 0;
        L loader(withLooks());
        const OverviewImageRequest request = tile(own ? "OWN.JPG" : "NONE.PNG");
        loader.load(request);
        ASSERT_TRUE(firstLooks.runNext());
        loop.runUntilIdle();
        EXPECT_EQ(loader.image(request) != nullptr, own);
        EXPECT_EQ(loader.message(), own ? "" : "読み込み中…");
        run(thumbnails);
        EXPECT_EQ(loader.image(request), preview);
        EXPECT_FALSE(loader.showsFirstLook());
        EXPECT_EQ(previews, own ? 0 : 1);
    }
}

// The tile loads another photo while the first look of its earlier one is
// on its way to the main thread: that look never shows, nor is its picture
// read; the new photo's own look and picture do.
TEST_F(FirstLooks, aLookOnItsWayForThePhotoBeforeIsNeverShown) {
    const imaging::SharedImage lookA = std::make_shared<imaging::Image>(3, 2, imaging::PixelFormat::rgb8);
    const imaging::SharedImage lookB = std::make_shared<imaging::Image>(3, 2, imaging::PixelFormat::rgb8);
    L::Services s = withLooks();
    // Replaces the fixture's callback, so looks is not counted in this test. The captured images
    // are declared before the loader and therefore outlive it.
    s.first = [&](const std::filesystem::path& url, int, const L::Cancelled&) -> L::FirstLook {
        return {url.filename() == "A.JPG" ? lookA : lookB, false};
    };
    L loader(s);
    loader.load(tile("A.JPG"));
    ASSERT_TRUE(firstLooks.runNext());  // A's look is read and posted
    loader.load(tile("B.JPG"));
    loop.runUntilIdle();
    EXPECT_EQ(loader.image(tile("B.JPG")), nullptr) << "A's look is not shown for B";
    EXPECT_FALSE(loader.showsFirstLook());
    EXPECT_EQ(thumbnails.pending(), 0u) << "nor is A's picture read";
    ASSERT_TRUE(firstLooks.runNext());
    loop.runUntilIdle();
    EXPECT_EQ(loader.image(tile("B.JPG")), lookB);
    EXPECT_EQ(loader.image(tile("A.JPG")), nullptr);
    run(thumbnails);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(loader.image(tile("B.JPG")), preview);
}

// Although the services offer a first look, a detail request goes straight to the detail queue:
// the look callback is not called and nothing is left waiting on its queue.
TEST_F(FirstLooks, theLightboxTakesNone) {
    L loader(withLooks());
    loader.load(detail("A.JPG"));
    run(details);
    EXPECT_EQ(looks, 0);
    EXPECT_EQ(firstLooks.pending(), 0u);
    EXPECT_EQ(loader.image(detail("A.JPG")), full);
}

// One outcome of a lightbox load whose full decode fails: whether the preview fails too, the
// status text expected, and whether an image stays on show.
struct FullFailureCase {
    const char* name;
    bool previewFails;
    const char* message;
    bool keepsPreview;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the struct's raw bytes.
void PrintTo(const FullFailureCase& c, std::ostream* os) { *os << c.name; }

class FullFailures : public ImageLoading, public ::testing::WithParamInterface<FullFailureCase> {};

// The full decode fails in both cases, so what remains depends on the preview alone. A preview
// that stays on show must not be reported as the delivered full image.
TEST_P(FullFailures, leaveWhatCouldBeShown) {
    previewFails = GetParam().previewFails;
    fullFails = true;
    L loader(services());
    loader.load(detail("A.ARW"));
    run(details);
    EXPECT_EQ(loader.message(), GetParam().message);
    EXPECT_EQ(loader.image(detail("A.ARW")) != nullptr, GetParam().keepsPreview);
    EXPECT_FALSE(loader.deliveredFull());
}

INSTANTIATE_TEST_SUITE_P(OverviewImageLoader, FullFailures,
                         ::testing::Values(FullFailureCase{"withAPreview", false, "プレビュー表示（原寸は利用できません）",
                                                           true},
                                           FullFailureCase{"withoutAPreview", true, "写真を表示できません", false}),
                         [](const ::testing::TestParamInfo<FullFailureCase>& info) {
                             // Becomes part of the test's name, where GoogleTest accepts only
                             // letters, digits and underscores, and each must be unique within the
                             // suite.
                             return std::string(info.param.name);
                         });

struct PixelCase {
    const char* name;
    double size;
    double scale;
    int pixels;
};
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class ThumbnailSizing : public ::testing::TestWithParam<PixelCase> {};

// The cases fit size times scale, with the scale held between 1 and 2, taken up to the next of
// 192, 320 and 560. So 96 × 2 = 192 stays at 192, 97 × 2 = 194 goes to 320, and 161 × 2 = 322 goes
// to 560.
TEST_P(ThumbnailSizing, givesOneOfThreeDecodeSizes) {
    EXPECT_EQ(OverviewThumbnailSizing::pixels(GetParam().size, GetParam().scale), GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(
    OverviewThumbnailSizing, ThumbnailSizing,
    ::testing::Values(PixelCase{"size96AtScale2", 96, 2, 192}, PixelCase{"size97AtScale2", 97, 2, 320},
                      PixelCase{"size160AtScale2", 160, 2, 320}, PixelCase{"size161AtScale2", 161, 2, 560},
                      PixelCase{"size200AtScale3LimitedTo2", 200, 3, 560},
                      PixelCase{"size150AtHalfScaleRaisedTo1", 150, 0.5, 192}, PixelCase{"size0", 0, 2, 192},
                      PixelCase{"size90AtScale2", 90, 2, 192}, PixelCase{"size100AtScale2", 100, 2, 320},
                      PixelCase{"size200AtScale2", 200, 2, 560}, PixelCase{"size200AtScale1", 200, 1, 320}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// A 2,400 × 1,600 photo of the shoot (a JPEG with its camera thumbnail, or a PNG by its name).
std::filesystem::path writeShootPhoto(const std::filesystem::path& file) {
    // The photo's folder must exist before the fixture is written; creating one that is already
    // there does no harm.
    std::filesystem::create_directories(file.parent_path());
    fixtures::PhotoFixtureOptions options;
    options.width = 2400;
    options.height = 1600;
    options.pattern = fixtures::FixturePattern::gradient;
    // The comparison is case-sensitive: an uppercase .PNG gives a PNG, and every other extension
    // gives a JPEG.
    if (file.extension() == ".PNG")
        fixtures::writePngFixture(file, options);
    else
        fixtures::writeJpegFixture(file, options);
    return file;
}

// The board's tiles over the application's image cache: a JPEG is read
// small straight from the photo, though an earlier launch prepared its
// comparison preview (the photo reads faster at a tile's size than the
// prepared 1,400-pixel preview decodes); a photo of a format that is not read
// small shows from its prepared preview without being decoded; one of those
// never prepared is decoded, at the tile's size.
TEST(OverviewTileImages, comeFromThePhotoReadSmallElseThePreparedPreview) {
    namespace fs = std::filesystem;
    testing::TempFolder folder;
    platform::ManualMainLoop loop;
    const auto access = std::make_shared<testing::FakeAccess>();
    access->addRoot(folder.path() / "shoot");
    const fs::path cacheRoot = folder.path() / "cache";
    // Held outside the caches and given to each of them, so what the earlier cache prepares can be
    // found by the later one. The location callback captures cacheRoot by reference, so that
    // variable has to outlive the stores.
    const auto stores = std::make_shared<imaging::PreparedPreviewStores>(
        imaging::PreparedPreviewStore::Location{[&] { return cacheRoot; }, [] { return std::string("legacy"); }},
        platform::realFileSystem());
    std::atomic<int> decodes{0};
    // Every cache made here adds to the same decode counter and posts to the same loop, but starts
    // with its own empty memory.
    const auto makeCache = [&] {
        imaging::ImageCache::Services services;
        services.access = access;
        services.mainQueue = &loop;
        services.physicalMemory = 8ULL << 30;
        services.preparedPreviews = stores;
        services.willDecode = [&](const fs::path&) { ++decodes; };
        return std::make_unique<imaging::ImageCache>(std::move(services));
    };
    const auto photo = [&](const char* name) { return writeShootPhoto(folder.path() / "shoot" / name); };
    const fs::path preparedJpeg = photo("DSC1.JPG");
    const fs::path preparedPng = photo("DSC2.PNG");
    const fs::path plain = photo("DSC3.JPG");
    const fs::path plainPng = photo("DSC4.PNG");
    {
        // The inner block ends this cache's life before the next is made. Its in-memory pictures
        // go with it, and the prepared previews in the stores remain.
        const auto earlier = makeCache();
        for (const fs::path& prepared : {preparedJpeg, preparedPng})
            ASSERT_EQ(std::async(std::launch::async,
                                 [&] { return earlier->prepareComparisonPreview(prepared, {}, *stores->shared()); })
                          .get(),
                      imaging::ComparisonPreviewPreparationResult::ready(false));
    }
    // Preparing may itself decode the photos, so the count starts again here and covers only what
    // the tiles cause.
    decodes = 0;

    const auto cache = makeCache();  // this launch: nothing in memory
    OverviewImageQueues queues(1);
    testing::SteppedWorkQueue thumbnails, firstLooks;
    // The real cache callbacks are kept while the two tile queues are swapped for stepped ones, so
    // the test decides when each read happens.
    L::Services services = L::cacheServices(*cache, queues, loop);
    services.thumbnails = &thumbnails;
    services.firstLooks = &firstLooks;
    // Each call uses a new loader, so nothing carries over between photos except what the cache
    // holds. The returned shared pointer keeps the image alive after the loader is gone.
    const auto show = [&](const fs::path& file, int pixels) {
        L loader(services);
        const OverviewImageRequest request{file, false, pixels};
        loader.load(request);
        // The first look (which reads no picture), then the picture.
        while (firstLooks.runNext()) {
        }
        // Delivering the look comes before draining the thumbnails, because the picture's read is
        // queued on the look's arrival. The second run of the loop delivers the picture.
        loop.runUntilIdle();
        while (thumbnails.runNext()) {
        }
        loop.runUntilIdle();
        return loader.image(request);
    };

    const imaging::SharedImage fromPrepared = show(preparedPng, 320);
    ASSERT_TRUE(fromPrepared);
    EXPECT_EQ(decodes, 0) << "the prepared preview stands in for the photo";
    EXPECT_EQ(fromPrepared->width(), 320);
    // The photo is 3:2, so at 320 wide the height is 320 × 1600 / 2400 = 213.3, taken as 213. At
    // 192 wide it comes to exactly 128.
    EXPECT_EQ(fromPrepared->height(), 213);
    EXPECT_EQ(cache->preparedPreviewHits(), 1);

    const imaging::SharedImage readSmall = show(preparedJpeg, 320);
    ASSERT_TRUE(readSmall);
    EXPECT_EQ(decodes, 1) << "the JPEG is read small from the photo";
    EXPECT_EQ(cache->smallPictureCount(), 1);
    EXPECT_EQ(cache->preparedPreviewHits(), 1) << "its prepared preview is not read";
    EXPECT_EQ(readSmall->width(), 320);
    EXPECT_EQ(readSmall->height(), 213);

    const imaging::SharedImage decoded = show(plain, 192);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decodes, 2) << "a photo never prepared is read at the tile's size";
    EXPECT_EQ(decoded->width(), 192);
    EXPECT_EQ(decoded->height(), 128);

    const imaging::SharedImage decodedPng = show(plainPng, 192);
    ASSERT_TRUE(decodedPng);
    // The counters add up over the four photos, so their order matters: two JPEGs read small and
    // one PNG decoded make three, while the prepared PNG added none.
    EXPECT_EQ(decodes, 3) << "a PNG never prepared is decoded";
    EXPECT_EQ(cache->smallPictureCount(), 2);
    EXPECT_EQ(cache->previewDecodeCount(), 1);
    EXPECT_EQ(decodedPng->width(), 192);
}

// A tile's first look over the image cache: the JPEG's EXIF thumbnail, read
// without decoding the photo and kept nowhere, until the tile's own picture
// (or the display-size preview it is scaled from) is in memory; then that.
// Nothing for a file without a thumbnail.
TEST(OverviewTileImages, aFirstLookIsTheFilesThumbnailUntilTheTilesOwnPictureIsInMemory) {
    namespace fs = std::filesystem;
    testing::TempFolder folder;
    platform::ManualMainLoop loop;
    const auto access = std::make_shared<testing::FakeAccess>();
    access->addRoot(folder.path() / "shoot");
    std::atomic<int> decodes{0};
    imaging::ImageCache::Services services;
    services.access = access;
    services.mainQueue = &loop;
    services.physicalMemory = 8ULL << 30;
    services.willDecode = [&](const fs::path&) { ++decodes; };
    imaging::ImageCache cache(std::move(services));
    const auto photo = [&](const char* name) { return writeShootPhoto(folder.path() / "shoot" / name); };
    const fs::path jpeg = photo("DSC1.JPG");
    const fs::path png = photo("DSC2.PNG");
    // Runs the look on another thread and waits for it, so the counters can be checked as soon as
    // this returns.
    const auto look = [&](const fs::path& file, int pixels) {
        return std::async(std::launch::async, [&] { return cache.tileFirstLook(file, pixels); }).get();
    };

    const auto thumbnail = look(jpeg, 192);
    ASSERT_TRUE(thumbnail.image);
    EXPECT_FALSE(thumbnail.own);
    // Asked for 192 but 160 wide: the cache hands the embedded thumbnail over unscaled.
    EXPECT_EQ(thumbnail.image->width(), 160) << "the thumbnail at its own size";
    EXPECT_EQ(decodes, 0);
    EXPECT_EQ(cache.firstLookCount(), 1);
    EXPECT_EQ(cache.cachedPreviewCount(), 0u) << "a first look is kept nowhere";
    EXPECT_FALSE(look(png, 192).image);

    const imaging::SharedImage picture =
        std::async(std::launch::async, [&] { return cache.tilePreview(jpeg, 192); }).get();
    ASSERT_TRUE(picture);
    // The same call as the first look above, now answered from memory because tilePreview has run
    // in between. The result is that very image, not a copy.
    const auto own = look(jpeg, 192);
    EXPECT_TRUE(own.own);
    EXPECT_EQ(own.image, picture);

    ASSERT_TRUE(std::async(std::launch::async, [&] {
                    return cache.preview(jpeg, imaging::ImageCache::kDisplayPreviewSize);
                }).get());
    // No tile picture was read at 320, so an own look of this size has to come from the larger
    // preview loaded just before.
    const auto scaled = look(jpeg, 320);
    ASSERT_TRUE(scaled.image);
    EXPECT_TRUE(scaled.own) << "scaled from the display-size preview in memory";
    EXPECT_EQ(scaled.image->width(), 320);
    // Still one after four looks: the PNG's empty look and the two answered from memory are not
    // counted, just the thumbnail that was read.
    EXPECT_EQ(cache.firstLookCount(), 1);
}

}  // namespace
}  // namespace selvarin
