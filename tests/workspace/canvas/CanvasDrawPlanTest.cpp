/*
 * Checks how the planner turns a canvas's geometry, its loupe settings and the facts about the
 * held images into one plan: the image to draw, where it goes, the status text, and whether a
 * region is requested or cancelled. The loupe table starts from one shared input and one shared
 * set of facts, which a case alters before planning. A region answer is applied afterwards to a
 * plan already made, since it reuses that plan's destination and scale. Tile fitting, the loupe
 * outline and the turning of points are pinned with exact numbers.
 */
#include "workspace/canvas/CanvasDrawPlan.h"
#include "workspace/canvas/CanvasModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using Q = imaging::ImageQuality;

// Two device pixels per point at magnification 1 give 1 / 2 = 0.5 points per image pixel, the
// scale the geometry numbers below are worked from. The display point and rotation keep their
// defaults until a test sets them.
CanvasDrawInput loupeInput() {
    CanvasDrawInput in;
    in.loupe = true;
    in.bounds = Rect{0, 0, 300, 200};
    in.backingScale = 2;
    in.magnification = 1;
    return in;
}

// Everything is held, upright and turned, and no exposure is set, so a case takes away or adds
// just what it is about. The recorded size is left unset; cases that depend on it set it
// themselves.
CanvasImageFacts withFull() {
    CanvasImageFacts f;
    f.hasPreview = true;
    f.rotatedPreviewHeld = true;
    f.previewPixels = Size{1400, 933};
    f.hasFull = true;
    f.rotatedFullHeld = true;
    f.fullPixels = Size{6000, 4000};
    f.quality = Q::rawFull;
    return f;
}

struct LoupeCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the case name on a failure
    // instead of the bytes of the struct.
    friend void PrintTo(const LoupeCase& c, std::ostream* os) { *os << c.name; }
    // Edits the shared input and facts in place before planning; the fields after it are the plan
    // expected from the result.
    std::function<void(CanvasDrawInput&, CanvasImageFacts&)> setUp;
    CanvasImage image;
    std::string status;
    bool finalImage;
    bool requestRegion;
    bool cancelRegion;
};

class LoupeDrawChoice : public ::testing::TestWithParam<LoupeCase> {};

TEST_P(LoupeDrawChoice, PicksTheBestImageAndSaysWhy) {
    const LoupeCase& k = GetParam();
    CanvasDrawInput in = loupeInput();
    CanvasImageFacts f = withFull();
    // Runs after both defaults are built, so a case may also replace the facts as a whole, as the
    // authorization case does.
    k.setUp(in, f);
    const CanvasDrawPlan plan = CanvasDrawPlanner::plan(in, f);
    EXPECT_EQ(plan.image, k.image);
    EXPECT_EQ(plan.status, k.status);
    EXPECT_EQ(plan.finalImage, k.finalImage);
    EXPECT_EQ(plan.requestRegion, k.requestRegion);
    EXPECT_EQ(plan.cancelRegion, k.cancelRegion);
}

// Region flags follow the image: the cases that draw a full or adjusted full image request a
// region, those that draw the interactive preview cancel it, and the ones left with a plain
// preview or nothing do neither. Memory pressure is the exception: the full image is still drawn
// and still final, but region work is cancelled.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoupeDrawChoice,
    ::testing::Values(
        LoupeCase{"exposureZeroFullIsFinal", [](auto&, auto&) {}, CanvasImage::full, "", true, true, false},
        LoupeCase{"adjustedFullOfThisExposure",
                  [](auto&, CanvasImageFacts& f) {
                      // An adjusted full image made for the current exposure counts as final, just
                      // like the untouched full image at exposure zero.
                      f.exposure = 0.5;
                      f.adjustedFullForExposure = true;
                  },
                  CanvasImage::adjustedFull, "", true, true, false},
        LoupeCase{"staleAdjustedFullFallsToAdjustedPreview",
                  [](auto&, CanvasImageFacts& f) {
                      // The adjusted full image is not marked as matching this exposure, so a
                      // preview with the right brightness wins over a full image with the wrong
                      // one.
                      f.exposure = 0.5;
                      f.adjustedPreviewForExposure = true;
                      f.interactivePreviewAvailable = true;
                  },
                  CanvasImage::interactivePreview, "明るさ反映済みプレビュー・原寸準備中", false, false, true},
        LoupeCase{"noAdjustedImagesDrawsUnadjustedFull",
                  [](auto&, CanvasImageFacts& f) { f.exposure = 0.5; }, CanvasImage::full, "露出反映中", false,
                  true, false},
        LoupeCase{"interactiveDragNeverDrawsFull",
                  [](auto&, CanvasImageFacts& f) {
                      // The full image is held here too, but during a drag the interactive preview
                      // is preferred, and the status says the original size follows on release.
                      f.exposure = 1;
                      f.exposureIsInteractive = true;
                      f.interactivePreviewAvailable = true;
                  },
                  CanvasImage::interactivePreview, "明るさプレビュー・離すと原寸表示", false, false, true},
        LoupeCase{"turnNotReadyUsesRecordedSize",
                  [](CanvasDrawInput& in, CanvasImageFacts& f) {
                      // One quarter turn with the full image held upright only: the turned preview
                      // stands in and the plan is not final.
                      in.rotation = 1;
                      f.rotatedFullHeld = false;
                      f.recordedPixels = Size{6000, 4000};
                  },
                  CanvasImage::preview, "プレビュー・原寸準備中", false, false, false},
        LoupeCase{"turnNotReadyAndNoTurnedPreview",
                  [](CanvasDrawInput& in, CanvasImageFacts& f) {
                      // With neither turned image held, nothing is drawn rather than an upright
                      // photo on a turned canvas.
                      in.rotation = 1;
                      f.rotatedFullHeld = false;
                      f.rotatedPreviewHeld = false;
                  },
                  CanvasImage::none, "表示回転を準備中", false, false, false},
        LoupeCase{"authorizationWithoutImages",
                  [](auto&, CanvasImageFacts& f) { f = CanvasImageFacts{}; f.quality = Q::authorization; },
                  CanvasImage::none, "フォルダの再許可が必要", false, false, false},
        LoupeCase{"unsupportedPreviewOnly",
                  [](auto&, CanvasImageFacts& f) {
                      // The flag and the pixel size are cleared together, so the recorded 4000 ×
                      // 3000 is the original size left to place the preview by.
                      f.hasFull = false;
                      f.fullPixels.reset();
                      f.quality = Q::unsupported;
                      f.recordedPixels = Size{4000, 3000};
                  },
                  CanvasImage::preview, "プレビュー・原寸非対応", false, false, false},
        LoupeCase{"previewWithoutRecordedSizeShowsQuality",
                  [](auto&, CanvasImageFacts& f) {
                      // The preview is still held, yet without a full or recorded size the plan
                      // draws no image and the status reports the loading quality instead.
                      f.hasFull = false;
                      f.fullPixels.reset();
                      f.quality = Q::loading;
                  },
                  CanvasImage::none, "原寸読み込み中", false, false, false},
        LoupeCase{"memoryPressureDrawsWholeImage",
                  [](CanvasDrawInput& in, auto&) { in.pressure = ImageMemoryPressureLevel::warning; },
                  CanvasImage::full, "", true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasDrawPlan, TheLoupeGeometryPutsTheCentreMidAperture) {
    CanvasDrawInput in = loupeInput();
    in.shape = ViewportShape::circle;
    // On a 6000 × 4000 photo this is pixel 0.25 × 6000 = 1500 across and 0.75 × 4000 = 3000 along
    // y.
    in.displayPoint = {0.25, 0.75};
    const CanvasDrawPlan plan = CanvasDrawPlanner::plan(in, withFull());
    // A circle on 300 × 200 clips to the centred 200 × 200 square, and that is the recorded viewport.
    EXPECT_EQ(plan.aperture, (Rect{50, 0, 200, 200}));
    EXPECT_TRUE(plan.ellipse);
    EXPECT_EQ(plan.viewport, (Size{200, 200}));
    EXPECT_DOUBLE_EQ(plan.scale, 0.5);
    // 200 points at half a point per pixel show 400 pixels around (1500, 3000).
    EXPECT_EQ(plan.visibleRect, (Rect{1300, 2800, 400, 400}));
    // The chosen pixel must land on the aperture's centre, (150, 100). At scale 0.5 that puts the
    // destination's origin at 150 - 750 = -600 and 100 - 1500 = -1400.
    EXPECT_DOUBLE_EQ(plan.destination.x + plan.scale * 0.25 * 6000, plan.aperture.x + 100);
    EXPECT_DOUBLE_EQ(plan.destination.y + plan.scale * 0.75 * 4000, plan.aperture.y + 100);
}

TEST(CanvasDrawPlan, SmoothingStopsAtTwoTimes) {
    CanvasDrawInput in = loupeInput();
    in.magnification = 1.99;
    EXPECT_FALSE(CanvasDrawPlanner::plan(in, withFull()).nearest);
    // The limit belongs to the unsmoothed side: exactly 2 already draws with nearest sampling,
    // while 1.99 still smooths.
    in.magnification = 2;
    EXPECT_TRUE(CanvasDrawPlanner::plan(in, withFull()).nearest);
}

TEST(CanvasDrawPlan, RegionAnswersResolveToPreviewOrPartOfTheDestination) {
    const CanvasDrawInput in = loupeInput();
    const CanvasImageFacts f = withFull();
    const CanvasDrawPlan plan = CanvasDrawPlanner::plan(in, f);
    // The answers below are meaningful for a plan that asked for a region, so the test stops here
    // if this one did not.
    ASSERT_TRUE(plan.requestRegion);

    // While the region is still being made there is no source rectangle; the preview takes its
    // place and the plan loses its final mark.
    const CanvasDrawPlan pending = CanvasDrawPlanner::resolveRegion(in, plan, CanvasDrawPlanner::RegionAnswer::pending,
                                                                    std::nullopt, f);
    EXPECT_EQ(pending.image, CanvasImage::preview);
    EXPECT_EQ(pending.status, "プレビュー・原寸の表示準備中");
    EXPECT_FALSE(pending.finalImage);

    // In pixels of the full image. A ready region covers just its own part of the destination: 600
    // pixels at 0.5 points each are 300 points wide.
    const Rect source{1000, 2000, 600, 400};
    const CanvasDrawPlan ready =
        CanvasDrawPlanner::resolveRegion(in, plan, CanvasDrawPlanner::RegionAnswer::ready, source, f);
    EXPECT_TRUE(ready.finalImage);
    EXPECT_EQ(ready.destination, CanvasDrawPlanner::regionDestination(plan.destination, {6000, 4000}, source));
    EXPECT_DOUBLE_EQ(ready.destination.width, 600 * plan.scale);

    // A direct answer has no source rectangle either, but here the planned destination is kept
    // whole.
    const CanvasDrawPlan direct =
        CanvasDrawPlanner::resolveRegion(in, plan, CanvasDrawPlanner::RegionAnswer::direct, std::nullopt, f);
    EXPECT_EQ(direct.destination, plan.destination);
}

TEST(CanvasDrawPlan, UnusableGeometryDrawsOnlyTheText) {
    CanvasDrawInput in = loupeInput();
    // An empty canvas leaves no room for an image, but the exposure below still has to show up in
    // the status text.
    in.bounds = Rect{};
    CanvasImageFacts f = withFull();
    f.exposure = 0.3;
    const CanvasDrawPlan plan = CanvasDrawPlanner::plan(in, f);
    EXPECT_EQ(plan.image, CanvasImage::none);
    EXPECT_EQ(plan.status, "露出反映中");
}

struct DrawPlanTileCase {
    const char* name;
    friend void PrintTo(const DrawPlanTileCase& c, std::ostream* os) { *os << c.name; }
    Rect bounds;
    std::optional<Size> pixels;
    // Multiplies the fitted size; 1 leaves the photo just fitting inside the margin.
    double photoScale;
    Rect expected;
};

class TilePhotoRect : public ::testing::TestWithParam<DrawPlanTileCase> {};

TEST_P(TilePhotoRect, FitsInsetAndScalesAroundTheCentre) {
    const DrawPlanTileCase& k = GetParam();
    EXPECT_EQ(CanvasDrawPlanner::photoRect(k.bounds, k.pixels, k.photoScale), k.expected);
}

// A margin of 4 points on each side turns 308 into 300. A 200 × 400 portrait in the remaining 300
// × 200 is halved to 100 × 200 and centred at x = 4 + (300 - 100) / 2 = 104. Photo scale 2 doubles
// 300 × 200 around the centre (154, 154), so the origin becomes 154 - 300 = -146 and 154 - 200 =
// -46, outside the tile. A missing or zero size gives an empty rectangle.
INSTANTIATE_TEST_SUITE_P(
    Cases, TilePhotoRect,
    ::testing::Values(DrawPlanTileCase{"landscapeFitsWidth", {0, 0, 308, 308}, Size{300, 200}, 1, {4, 54, 300, 200}},
                      DrawPlanTileCase{"portraitFitsHeight", {0, 0, 308, 208}, Size{200, 400}, 1, {104, 4, 100, 200}},
                      DrawPlanTileCase{"photoScaleTwoDoublesAroundCentre", {0, 0, 308, 308}, Size{300, 200}, 2,
                               {-146, -46, 600, 400}},
                      DrawPlanTileCase{"zeroImageIsEmpty", {0, 0, 308, 308}, Size{0, 0}, 1, {}},
                      DrawPlanTileCase{"noImageIsEmpty", {0, 0, 308, 308}, std::nullopt, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasDrawPlan, TileOutlineNeedsLoupeFullImageAndViewport) {
    CanvasDrawInput in;
    // Less the 4 point margin this is exactly 600 × 400, so the photo fills the inset area and one
    // point stands for ten pixels of the full image.
    in.bounds = Rect{0, 0, 608, 408};
    in.magnification = 1;
    in.loupeEnabled = true;
    in.loupeViewport = Size{300, 200};
    in.loupeViewportBacking = 2;
    CanvasImageFacts f = withFull();
    f.previewPixels = Size{600, 400};
    const CanvasDrawPlan plan = CanvasDrawPlanner::plan(in, f);
    ASSERT_TRUE(plan.outline);
    // 300 × 200 points at 0.5 points a pixel are 600 × 400 of 6000 × 4000: a tenth of the 600 × 400 photo.
    EXPECT_EQ(*plan.outline, (Rect{4 + 300 - 30, 4 + 200 - 20, 60, 40}));
    EXPECT_EQ(plan.image, CanvasImage::preview);

    // The conditions are broken one at a time and the earlier one is restored first, so each
    // missing outline has a single cause.
    in.loupeEnabled = false;
    EXPECT_FALSE(CanvasDrawPlanner::plan(in, f).outline);
    in.loupeEnabled = true;
    in.loupeViewport.reset();
    EXPECT_FALSE(CanvasDrawPlanner::plan(in, f).outline);
    in.loupeViewport = Size{300, 200};
    f.hasFull = false;
    EXPECT_FALSE(CanvasDrawPlanner::plan(in, f).outline);
}

TEST(CanvasDrawPlan, TileWithoutPreviewSaysLoadingAndTurnedTilesWaitForTheTurnedAdjustedPreview) {
    CanvasDrawInput in;
    in.bounds = Rect{0, 0, 200, 200};
    EXPECT_EQ(CanvasDrawPlanner::plan(in, CanvasImageFacts{}).status, "読み込み中");

    CanvasImageFacts f = withFull();
    // An upright tile may use the adjusted preview at once. After a quarter turn the upright one
    // no longer fits, so the plan falls back to the turned plain preview until the turned adjusted
    // one is held.
    f.interactivePreviewAvailable = true;
    EXPECT_EQ(CanvasDrawPlanner::plan(in, f).image, CanvasImage::interactivePreview);
    in.rotation = 1;
    EXPECT_EQ(CanvasDrawPlanner::plan(in, f).image, CanvasImage::preview);
    f.rotatedAdjustedPreviewHeld = true;
    EXPECT_EQ(CanvasDrawPlanner::plan(in, f).image, CanvasImage::interactivePreview);
}

struct TurnCase {
    const char* name;
    friend void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }
    // Clockwise quarter turns, taken modulo 4, so -1 acts as 3 and 5 as 1.
    std::int64_t steps;
    // Normalized with y pointing up: (0, 1) is the top-left corner, and one turn takes (x, y) to
    // (y, 1 - x), here (1, 1), the top-right.
    NormalizedPoint photo;
    NormalizedPoint display;
};

class DisplayTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(DisplayTurn, TurnsClockwiseAndBack) {
    const TurnCase& k = GetParam();
    const NormalizedPoint d = DisplayRotation::displayPoint(k.photo, k.steps);
    EXPECT_DOUBLE_EQ(d.x, k.display.x);
    EXPECT_DOUBLE_EQ(d.y, k.display.y);
    // Turning back with the same step count must return the photo point, also for negative counts
    // and counts above 3.
    const NormalizedPoint back = DisplayRotation::sourcePoint(d, k.steps);
    EXPECT_DOUBLE_EQ(back.x, k.photo.x);
    EXPECT_DOUBLE_EQ(back.y, k.photo.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayTurn,
                         ::testing::Values(TurnCase{"upright", 0, {0.2, 0.7}, {0.2, 0.7}},
                                           TurnCase{"topLeftGoesTopRight", 1, {0, 1}, {1, 1}},
                                           TurnCase{"halfTurn", 2, {0.2, 0.7}, {0.8, 0.3}},
                                           TurnCase{"minusOneIsThree", -1, {1, 1}, {0, 1}},
                                           TurnCase{"fiveIsOne", 5, {0, 1}, {1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
