/*
 * Checks how a loupe gets a small prepared piece of a large image. The geometry cases cover turned
 * sizes and the crop rectangle around the visible area, the preparation tests cover copying that
 * rectangle into packed rows, and the renderer tests cover the asynchronous path from request to
 * result. A renderer request answers with a ready region, with Pending while a job is under way,
 * or with Direct when no region will be prepared. The job runs on the regions queue and its result
 * arrives through the loop, so tests drive the two separately to catch changes made in between.
 */
#include "workspace/loupe/LoupeRegion.h"
#include "workspace/loupe/LoupeRegionRenderer.h"

#include "workspace/canvas/ImageResourceRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace selvarin {
namespace {

std::shared_ptr<const imaging::Image> blank(int width, int height,
                                            imaging::PixelFormat format = imaging::PixelFormat::rgba8) {
    return std::make_shared<const imaging::Image>(width, height, format);
}

// --- Oriented sizes ---------------------------------------------------------------------

struct OrientedCase {
    const char* name;
    friend void PrintTo(const OrientedCase& c, std::ostream* os) { *os << c.name; }
    std::optional<Size> pixels;
    int steps;
    std::optional<Size> expected;
};

class OrientedPixels : public ::testing::TestWithParam<OrientedCase> {};

TEST_P(OrientedPixels, ExchangesTheSidesForOddTurns) {
    EXPECT_EQ(LoupeGeometry::orientedPixels(GetParam().pixels, GetParam().steps), GetParam().expected);
}

// Only the parity of the steps matters, and negative turns count too: -1 exchanges the sides just
// as 1 does. A side of one pixel, an infinite side or a missing size gives no result, whether or
// not there is a turn.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrientedPixels,
    ::testing::Values(OrientedCase{"oneTurn", Size{6000, 4000}, 1, Size{4000, 6000}},
                      OrientedCase{"halfTurn", Size{6000, 4000}, 2, Size{6000, 4000}},
                      OrientedCase{"backwards", Size{6000, 4000}, -1, Size{4000, 6000}},
                      OrientedCase{"sideOfOne", Size{1, 4000}, 0, std::nullopt},
                      OrientedCase{"noSize", std::nullopt, 1, std::nullopt},
                      OrientedCase{"infinite", Size{INFINITY, 4000}, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Crop rectangles --------------------------------------------------------------------

struct CropCase {
    const char* name;
    friend void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }
    int imageWidth, imageHeight;
    // In image pixels with the origin at the bottom left, as the preparation test further down
    // shows for the same kind of rectangle.
    Rect visible;
    double scale, magnification;
    std::optional<Rect> expected;
};

class CropRect : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropRect, GrowsByTheMarginClipsAndCaps) {
    const CropCase& k = GetParam();
    EXPECT_EQ(LoupeRegion::cropRect(*blank(k.imageWidth, k.imageHeight), k.visible, k.scale, k.magnification),
              k.expected);
}

// With a margin of 64, a visible 1000..1200 becomes 936..1264, hence 328 wide. Fractional edges go
// outwards: 1000.5 - 64 = 936.5 falls to 936 and 1199.75 + 64 = 1263.75 rises to 1264. At the
// corner, 5950 - 64 = 5886 leaves 6000 - 5886 = 114. The cap is inclusive: 1920 + 128 = 2048, and
// 2048 × 2048 × 4 bytes is exactly 16 MiB, which is accepted. Magnification 1 is accepted, 0.5 is
// not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CropRect,
    ::testing::Values(
        // Margin max(ceil(8 / scale), 64): 64 at scale 2, 160 at scale 0.05.
        CropCase{"marginAtScaleTwo", 6000, 4000, {1000, 1000, 200, 100}, 2, 2, Rect{936, 936, 328, 228}},
        CropCase{"marginAtScaleOneTwentieth", 6000, 4000, {1000, 1000, 200, 100}, 0.05, 1, Rect{840, 840, 520, 420}},
        CropCase{"fractionalEdgesMadeWhole", 6000, 4000, {1000.5, 1000.25, 199.25, 99.5}, 1, 1,
                 Rect{936, 936, 328, 228}},
        CropCase{"clippedAtACorner", 6000, 4000, {5950, 3950, 50, 50}, 1, 1, Rect{5886, 3886, 114, 114}},
        CropCase{"clippedAtTheOrigin", 6000, 4000, {0, 0, 10, 10}, 1, 1, Rect{0, 0, 74, 74}},
        // 2000 × 2000 visible gives 2128 × 2128 = 18,113,536 bytes: over the 16 MiB cap.
        CropCase{"overTheCap", 6000, 4000, {1000, 1000, 2000, 2000}, 1, 1, std::nullopt},
        CropCase{"justUnderTheCap", 6000, 4000, {1000, 1000, 1920, 1920}, 1, 1, Rect{936, 936, 2048, 2048}},
        CropCase{"wideMagnification", 6000, 4000, {1000, 1000, 200, 100}, 1, 0.5, std::nullopt},
        CropCase{"zeroScale", 6000, 4000, {1000, 1000, 200, 100}, 0, 1, std::nullopt},
        CropCase{"emptyVisible", 6000, 4000, {1000, 1000, 0, 100}, 1, 1, std::nullopt},
        CropCase{"nanVisible", 6000, 4000, {NAN, 1000, 10, 100}, 1, 1, std::nullopt},
        CropCase{"outsideTheImage", 6000, 4000, {7000, 5000, 10, 10}, 1, 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoupeRegionPrepare, TurnsTheBottomLeftRectangleOverAndPacksTheRows) {
    // 4 × 1000, each row's red value its row index modulo 256 from the top.
    imaging::Image image(4, 1000, imaging::PixelFormat::rgb8);
    // Marks each row with its index so that a flipped or shifted copy shows up. Three bytes per
    // pixel, so x * 3 is the red byte.
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 4; ++x) image.row(y)[x * 3] = static_cast<std::uint8_t>(y % 256);
    const auto region = LoupeRegion::prepare(image, Rect{0, 0, 4, 100}, {});
    ASSERT_TRUE(region);
    ASSERT_EQ(region->image->height(), 100);
    EXPECT_EQ(region->image->format(), imaging::PixelFormat::rgba8);
    // Four pixels of four bytes with no padding after them.
    EXPECT_EQ(region->image->stride(), 16u);
    EXPECT_EQ(region->image->row(0)[0], 900 % 256) << "the bottom 100 rows: from row 900 down";
    EXPECT_EQ(region->image->row(99)[0], 999 % 256);
    // The source has no alpha channel, so the copy must fill it in as opaque.
    EXPECT_EQ(region->image->row(0)[3], 255);
}

TEST(LoupeRegionPrepare, RefusesFractionalOutsideAndCancelledRequests) {
    const auto image = blank(100, 100);
    EXPECT_FALSE(LoupeRegion::prepare(*image, Rect{0.5, 0, 10, 10}, {}));
    // 95 + 10 = 105 passes the right edge at 100. The rectangle is refused whole, not clipped;
    // clipping belongs to cropRect.
    EXPECT_FALSE(LoupeRegion::prepare(*image, Rect{95, 0, 10, 10}, {}));
    EXPECT_FALSE(LoupeRegion::prepare(*image, Rect{0, 0, 10, 10}, [] { return true; }));
    int asked = 0;
    // The callback first says yes on its sixth call. A refusal therefore proves that it was asked
    // repeatedly during the ten rows, not just once at the start.
    EXPECT_FALSE(LoupeRegion::prepare(*image, Rect{0, 0, 10, 10}, [&asked] { return ++asked > 5; }))
        << "the test is asked again at every row";
}

// --- The renderer ------------------------------------------------------------------------

class RendererTest : public ::testing::Test {
protected:
    // Asks at scale 1 and magnification 2, which gives a margin of 64. Both callbacks read the
    // fixture's members when they are called, so a test can clear `wanted` after asking and still
    // affect the job in flight.
    LoupeRegionRenderer::Result ask(const Rect& visible, std::shared_ptr<const imaging::Image> of = nullptr) {
        return renderer.request(of ? of : image, visible, 1, 2, context, [this] { return wanted; },
                                [this] { ++ready; });
    }
    // The order matters: the queue does the preparation, and only then does the loop have a result
    // to deliver.
    void finish() {
        rig.queues.regions.runAll();
        rig.loop.runUntilIdle();
    }

    testing::ImageResourceRig rig;
    LoupeRegionPurge purge;
    // Declared after the rig and the purge it is built from, so it is also destroyed before them.
    LoupeRegionRenderer renderer{rig.queues.regions, rig.loop, purge};
    std::shared_ptr<const imaging::Image> image = blank(3000, 2000);
    std::shared_ptr<const ResourceContext> context = rig.access->context(rig.folder.path() / "x.png", false);
    bool wanted = true;
    int ready = 0;
};

TEST_F(RendererTest, APendingRegionIsQueuedOnceAndThenReady) {
    EXPECT_TRUE(std::holds_alternative<LoupeRegionRenderer::Pending>(ask({500, 500, 100, 100})));
    // The first request covers 436..664 on both axes, and 510..610 lies inside that, so no second
    // job is needed.
    EXPECT_TRUE(std::holds_alternative<LoupeRegionRenderer::Pending>(ask({510, 510, 100, 100})))
        << "inside the pending rectangle";
    EXPECT_EQ(rig.queues.regions.pending(), 1u);
    finish();
    EXPECT_EQ(ready, 1);
    const auto result = ask({510, 510, 100, 100});
    ASSERT_TRUE(std::holds_alternative<LoupeRegion>(result));
    // Still the rectangle of the first request, 500 - 64 = 436 and 100 + 128 = 228, not one
    // centred on the later area.
    EXPECT_EQ(std::get<LoupeRegion>(result).sourceRect, (Rect{436, 436, 228, 228}));
    EXPECT_EQ(rig.queues.regions.pending(), 0u) << "a pan inside the prepared rectangle keeps the region";
}

TEST_F(RendererTest, AnAreaOutsideThePreparedRectangleStartsAgain) {
    ask({500, 500, 100, 100});
    finish();
    // 1500..1600 lies outside the prepared 436..664. The old region is let go at once, before the
    // new one is ready.
    EXPECT_TRUE(std::holds_alternative<LoupeRegionRenderer::Pending>(ask({1500, 500, 100, 100})));
    EXPECT_FALSE(renderer.region());
}

TEST_F(RendererTest, AnotherImageOrAccessGenerationStartsAgain) {
    ask({500, 500, 100, 100});
    finish();
    // Same size and equally blank: the renderer tells images apart by object, not by content.
    const auto other = blank(3000, 2000);
    EXPECT_TRUE(std::holds_alternative<LoupeRegionRenderer::Pending>(ask({500, 500, 100, 100}, other)));
    finish();
    rig.access->regrant();
    // The context has to be fetched again after the regrant, because the request is compared by
    // the access generation its context carries.
    context = rig.access->context(rig.folder.path() / "x.png", false);
    EXPECT_TRUE(std::holds_alternative<LoupeRegionRenderer::Pending>(ask({500, 500, 100, 100}, other)));
}

TEST_F(RendererTest, AfterAPurgeTheSameAreaIsPreparedAgain) {
    ask({500, 500, 100, 100});
    finish();
    purge.post();
    // The purge reaches the renderer without a turn of the loop, and the key goes with the region.
    // A key left behind would make the next request look already answered.
    EXPECT_FALSE(renderer.key());
    EXPECT_TRUE(std::holds_alternative<LoupeRegionRenderer::Pending>(ask({500, 500, 100, 100})));
    EXPECT_EQ(rig.queues.regions.pending(), 1u);
}

TEST_F(RendererTest, AResultNoLongerWantedIsDroppedAndTheRendererIsIdle) {
    ask({500, 500, 100, 100});
    // Cleared after the job was queued, so the refusal happens on the way back, not at the
    // request.
    wanted = false;
    finish();
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(renderer.key());
    EXPECT_FALSE(renderer.region());
}

TEST_F(RendererTest, AJobOvertakenByANewRequestIsRefused) {
    ask({500, 500, 100, 100});
    rig.queues.regions.runAll();  // finished, on its way
    ask({1500, 500, 100, 100});   // a new area: a new token
    // Delivers the first job's result while the second job is still queued. Its token is out of
    // date, so it neither becomes the region nor calls ready.
    rig.loop.runUntilIdle();
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(renderer.region());
    finish();
    EXPECT_EQ(ready, 1);
}

TEST_F(RendererTest, AnAccessThatStopsAcceptingGivesDirectAndCancels) {
    ask({500, 500, 100, 100});
    *rig.access->accepting = false;
    EXPECT_TRUE(std::holds_alternative<LoupeRegionRenderer::Direct>(ask({500, 500, 100, 100})));
    // The job queued by the first request is withdrawn as well, not merely ignored when it
    // finishes.
    EXPECT_EQ(rig.queues.regions.pending(), 0u);
}

TEST_F(RendererTest, AnAccessStoppedDuringThePreparationDropsTheResult) {
    ask({500, 500, 100, 100});
    *rig.access->accepting = false;
    finish();
    EXPECT_EQ(ready, 0);
    // An empty key means the renderer is idle again and not stuck waiting for the dropped result.
    EXPECT_FALSE(renderer.key());
}

TEST_F(RendererTest, OverTheCapOrBelowOneTheLoupeDrawsDirectly) {
    // The crop is 36..2164 wide and clipped to 0..2000 high: 2128 × 2000 × 4 = 17,024,000 bytes,
    // over the cap of 16,777,216.
    EXPECT_TRUE(std::holds_alternative<LoupeRegionRenderer::Direct>(ask({100, 0, 2000, 2000})));
    EXPECT_TRUE(std::holds_alternative<LoupeRegionRenderer::Direct>(
        renderer.request(image, {500, 500, 100, 100}, 1, 0.5, context, [] { return true; }, [] {})));
    EXPECT_EQ(rig.queues.regions.pending(), 0u);
}

TEST_F(RendererTest, ASourceImageGoneBeforeThePreparationMarksTheAreaFailed) {
    auto transient = blank(3000, 2000);
    ask({500, 500, 100, 100}, transient);
    // Drops the last strong reference, which shows that a queued job does not keep its source
    // image alive.
    transient.reset();
    finish();
    EXPECT_TRUE(renderer.failed());
    // A failure is announced through ready just like a success.
    EXPECT_EQ(ready, 1);
}

}  // namespace
}  // namespace selvarin
