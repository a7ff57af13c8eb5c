// One photo of the floating-loupe grid: where the photo goes in its tile,
// the lens, its panel and controls in the formation, and the gestures the
// mouse makes, as the callbacks the tile receives.
#include "workspace/loupe/FloatingLoupeLens.h"

#include "workspace/loupe/ComparisonGridModel.h"

#include "workspace/loupe/RectNear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

using imaging::ImageQuality;

using testing::near;

// A lens whose callbacks write what they are told into `calls`.
class LensFixture : public ::testing::Test {
protected:
    std::vector<std::string> calls;
    std::optional<NormalizedPoint> hover, feature, anchor;
    std::optional<NormalizedPoint> placementPreview, placementCommit;
    std::optional<double> sizePreview, sizeCommit;
    LiveLoupeState live;
    FloatingLoupeLens lens{callbacks()};

    FloatingLensCallbacks callbacks() {
        FloatingLensCallbacks c;
        c.onHover = [this](const NormalizedPoint& p) { calls.push_back("hover"), hover = p; };
        c.onFeatureSelect = [this](const NormalizedPoint& p) { calls.push_back("feature"), feature = p; };
        c.onAnchor = [this](const NormalizedPoint& p) { calls.push_back("anchor"), anchor = p; };
        c.onActivate = [this] { calls.push_back("activate"); };
        c.onLoupePlacementPreview = [this](const NormalizedPoint& p) { placementPreview = p; };
        c.onLoupePlacementCommit = [this](const NormalizedPoint& p) { calls.push_back("placed"), placementCommit = p; };
        c.onLoupeSizePreview = [this](double s) { sizePreview = s; };
        c.onLoupeSizeCommit = [this](double s) { calls.push_back("sized"), sizeCommit = s; };
        return c;
    }
    // A tile of 600 × 400 at (0, 0) of a 1200 × 800 window, one lens, a 3:2 photo.
    void SetUp() override { place({}, {600, 400}, Rect{0, 0, 600, 400}, {1200, 800}); }
    void place(FloatingLensInputs in, Size view, Rect frame, Size canvas) {
        lens.update(in, live);
        lens.setGeometry(view, LensWindowPlace{frame, canvas}, 1.0);
        lens.setImages(Size{1500, 1000}, Size{6000, 4000}, ImageQuality::jpegFull);
    }
};

struct ReserveCase {
    const char* name;
    double viewWidth;
    double imageX;
    double imageWidth;  // the fitted width of a square photo in a view as high as it is wide
    friend void PrintTo(const ReserveCase& c, std::ostream* os) { *os << c.name; }
};

class PhotoRegion : public ::testing::TestWithParam<ReserveCase> {};

// With the lens 220: an inner width of 1000 keeps 400 free (0.4 × 1000) and
// leaves 600 for the photo; 300 keeps 156 (0.52 × 300) and leaves 144, still
// at least 110; 200 would leave 96, so the photo takes the whole inner width.
TEST_P(PhotoRegion, TheLensKeepsRoomOnTheRightUnlessTooLittleWouldBeLeft) {
    FloatingLoupeLens lens;
    LiveLoupeState live;
    lens.update(FloatingLensInputs{}, live);
    const double side = GetParam().viewWidth;
    lens.setGeometry(Size{side, side}, std::nullopt, std::nullopt);
    const Rect r = lens.imageRect(Size{100, 100});
    EXPECT_DOUBLE_EQ(r.x, GetParam().imageX) << "always left-aligned";
    EXPECT_NEAR(r.width, GetParam().imageWidth, 1e-9);
    EXPECT_NEAR(r.y + r.height / 2, side / 2, 1e-9) << "vertically centred";
}

INSTANTIATE_TEST_SUITE_P(Widths, PhotoRegion,
                         ::testing::Values(ReserveCase{"wide", 1012, 6, 600}, ReserveCase{"narrow", 312, 6, 144},
                                           ReserveCase{"tooNarrowForTheReserve", 212, 6, 200}),
                         [](const ::testing::TestParamInfo<ReserveCase>& info) { return std::string(info.param.name); });

TEST(PhotoScale, ThePhotoScaleIsKeptWithinHalfToOneAndAHalf) {
    LiveLoupeState live;
    for (const auto& [asked, used] : std::vector<std::pair<double, double>>{{3, 1.5}, {0.2, 0.5}, {1.2, 1.2}}) {
        FloatingLoupeLens lens;
        FloatingLensInputs in;
        in.photoScale = asked;
        lens.update(in, live);
        lens.setGeometry(Size{1012, 412}, std::nullopt, std::nullopt);
        EXPECT_NEAR(lens.imageRect(Size{100, 100}).height, 400 * used, 1e-9) << asked;
    }
}

TEST_F(LensFixture, ASmallViewOrNoPreviewShowsOnlyTheBackground) {
    lens.setGeometry(Size{20, 300}, LensWindowPlace{{0, 0, 20, 300}, {1200, 800}}, 1.0);
    EXPECT_FALSE(lens.photoPlan().image);
    lens.setGeometry(Size{600, 400}, LensWindowPlace{{0, 0, 600, 400}, {1200, 800}}, 1.0);
    lens.setImages(std::nullopt, std::nullopt, ImageQuality::loading);
    EXPECT_FALSE(lens.photoPlan().image);
    EXPECT_EQ(lens.photoPlan().qualityLabel, "原寸読み込み中");
}

TEST_F(LensFixture, TheQualityLabelSaysWhatTheLensShowsAndAFailureIsRed) {
    EXPECT_EQ(lens.photoPlan().qualityLabel, "JPEG原寸");
    EXPECT_FALSE(lens.photoPlan().qualityIsFailure);
    lens.setImages(Size{1500, 1000}, std::nullopt, ImageQuality::unsupported);
    EXPECT_EQ(lens.photoPlan().qualityLabel, "原寸非対応");
    EXPECT_TRUE(lens.photoPlan().qualityIsFailure);
    ASSERT_TRUE(lens.lensPlan());
    EXPECT_EQ(lens.lensPlan()->text, "原寸を読み込めません");
    lens.setImages(Size{1500, 1000}, std::nullopt, ImageQuality::authorization);
    EXPECT_EQ(lens.lensPlan()->text, "原寸読み込み中") << "every other case, a folder without access included";
}

TEST_F(LensFixture, WithoutAPointTheLensAndTheOutlineShowThePhotoCentre) {
    const auto plan = lens.lensPlan();
    ASSERT_TRUE(plan && plan->lensImage);
    // One lens at the default placement of a 1200 × 800 window: base (984, 496).
    EXPECT_TRUE(near(plan->lens, Rect{874, 386, 220, 220}));
    EXPECT_NEAR(plan->lensImage->x + plan->lensImage->width / 2, 984, 1e-9);
    EXPECT_NEAR(plan->lensImage->y + plan->lensImage->height / 2, 496, 1e-9);
    EXPECT_NEAR(plan->lensImage->width, 6000, 1e-9) << "magnification 1 at backing scale 1";
    const auto outline = lens.photoPlan().outline;
    const auto image = lens.photoPlan().image;
    ASSERT_TRUE(outline && image);
    EXPECT_NEAR(outline->x + outline->width / 2, image->x + image->width / 2, 1e-9);
    EXPECT_NEAR(outline->width, 220 * image->width / 6000, 1e-9);
}

TEST_F(LensFixture, ThePointFallsOnTheLensCentreAtTheMagnification) {
    FloatingLensInputs in;
    in.displayPoint = NormalizedPoint{0.25, 0.75};
    in.magnification = 2;
    place(in, {600, 400}, Rect{0, 0, 600, 400}, {1200, 800});
    lens.setGeometry(Size{600, 400}, LensWindowPlace{{0, 0, 600, 400}, {1200, 800}}, 2.0);
    const auto plan = lens.lensPlan();
    ASSERT_TRUE(plan && plan->lensImage);
    EXPECT_NEAR(plan->lensImage->width, 6000, 1e-9) << "2 ÷ backing scale 2";
    EXPECT_NEAR(plan->lensImage->x + 0.25 * 6000, 984, 1e-9);
    EXPECT_NEAR(plan->lensImage->y + 0.75 * 4000, 496, 1e-9);
    EXPECT_TRUE(plan->nearestNeighbour) << "single pixels stay sharp from 2 on";
}

TEST_F(LensFixture, PanelHandlesAndControlsStandAroundTheLens) {
    const auto plan = *lens.lensPlan();
    EXPECT_TRUE(near(plan.moveHandle, Rect{862, 594, 24, 24})) << "upper-left corner";
    EXPECT_TRUE(near(plan.resizeHandle, Rect{1082, 374, 24, 24})) << "lower-right corner";
    // Controls below: y0 = 386 − 28; the panel covers lens and strip, grown by 7.
    EXPECT_TRUE(near(plan.panel, Rect{862, 348, 244, 265}));
    const FloatingLensControls c = lens.controls();
    EXPECT_TRUE(near(c.label, Rect{874, 360, 48, 20}));
    EXPECT_TRUE(near(c.slider, Rect{924, 358, 170, 24}));
    EXPECT_EQ(c.text, "100%");
}

TEST_F(LensFixture, ALensTooNearTheBottomGetsItsControlsAbove) {
    FloatingLensInputs in;
    in.placement = {0.5, 0.0};  // clamped to y 150: the lens starts at 40
    in.magnification = 1.5;
    place(in, {1200, 800}, Rect{0, 0, 1200, 800}, {1200, 800});
    EXPECT_EQ(lens.lensRect().y, 40);
    EXPECT_EQ(lens.controls().slider.y, 40 - 28) << "40 ≥ 34: still below";
    // A lens standing below its own view (a tile higher up) has the room of the window below it.
    lens.setGeometry(Size{1200, 800}, LensWindowPlace{{0, 10, 1200, 800}, {1200, 800}}, 1.0);
    EXPECT_EQ(lens.lensRect().y, 30);
    EXPECT_EQ(lens.controls().slider.y, 30 - 28) << "40 above the window's bottom: below the lens";
    // Without a window the view's own bottom counts: a lens 31 above it gets its controls above.
    lens.setGeometry(Size{300, 100}, std::nullopt, std::nullopt);
    ASSERT_TRUE(near(lens.lensRect(), Rect{131, 31, 38, 38}));
    EXPECT_EQ(lens.controls().slider.y, 31 + 38 + 4) << "above the lens";
    EXPECT_EQ(lens.controls().text, "150%");
}

TEST_F(LensFixture, SlotsBelowZeroAndCountsBelowTwoAreTakenAsTheFirstOfOne) {
    FloatingLensInputs in;
    in.slot = -3;
    in.slotCount = 0;
    lens.update(in, live);
    EXPECT_EQ(lens.slot(), 0);
    EXPECT_EQ(lens.slotCount(), 1);
}

TEST_F(LensFixture, TheLiveStateStandsInAndAPlacementAloneRedrawsOnlyTheLens) {
    live.setPlacement(NormalizedPoint{0.2, 0.5});
    auto change = lens.liveChanged(live);
    EXPECT_TRUE(change.controls);
    EXPECT_FALSE(change.photo);
    EXPECT_EQ(lens.placement(), (NormalizedPoint{0.2, 0.5}));
    live.setMagnification(3.0);
    change = lens.liveChanged(live);
    EXPECT_TRUE(change.photo);
    EXPECT_EQ(lens.magnification(), 3.0);
    live.setMagnification(std::nullopt);
    live.setPlacement(std::nullopt);
    lens.liveChanged(live);
    EXPECT_EQ(lens.magnification(), 1.0) << "back to the stored value";
    EXPECT_EQ(lens.placement(), (NormalizedPoint{0.82, 0.62}));
}

TEST_F(LensFixture, APressAndReleaseWithoutMovingThreePointsIsAPhotoClick) {
    const Rect r = lens.photoPlan().image.value();
    const LoupePoint p{r.x + r.width / 2, r.y + r.height / 4};
    lens.mouseDown(p);
    EXPECT_EQ(lens.gesture(), FloatingLoupeLens::Gesture::pendingMove);
    lens.mouseDragged({p.x + 2, p.y});
    lens.mouseUp({p.x + 2, p.y});
    EXPECT_EQ(calls, (std::vector<std::string>{"hover", "activate", "feature"}));
    ASSERT_TRUE(feature);
    EXPECT_NEAR(feature->y, 0.25, 1e-9);
    EXPECT_FALSE(placementCommit) << "the lens did not move";
}

TEST_F(LensFixture, APressOutsideThePhotoWithoutAPointInspectsTheCentre) {
    lens.mouseDown({595, 5});
    ASSERT_TRUE(hover);
    EXPECT_EQ(*hover, (NormalizedPoint{0.5, 0.5}));
    lens.mouseUp({595, 5});
    EXPECT_EQ(calls.back(), "activate") << "outside the image only the activation";
}

TEST_F(LensFixture, DraggingMovesTheWholeFormationAndCommitsOnRelease) {
    FloatingLensInputs in;
    in.slot = 3;
    in.slotCount = 4;
    place(in, {600, 400}, Rect{600, 0, 600, 400}, {1200, 800});
    const Rect before = lens.lensRect();
    const LoupePoint start{before.x + 50, before.y + 50};
    lens.mouseDown(start);
    lens.mouseDragged({start.x - 100, start.y + 40});
    EXPECT_EQ(lens.gesture(), FloatingLoupeLens::Gesture::moving);
    ASSERT_TRUE(placementPreview);
    lens.mouseUp({start.x - 100, start.y + 40});
    ASSERT_TRUE(placementCommit);
    const Rect after = lens.lensRect();
    EXPECT_NEAR(after.x - before.x, -100, 1e-9) << "the lens follows the pointer without a jump by its slot offset";
    EXPECT_NEAR(after.y - before.y, 40, 1e-9);
}

TEST_F(LensFixture, ResizingFollowsHalfTheDragWithinEightyToTwoThousand) {
    const Rect l = lens.lensRect();
    const LoupePoint handle{l.maxX(), l.minY()};
    lens.mouseDown(handle);
    EXPECT_EQ(lens.gesture(), FloatingLoupeLens::Gesture::resizing);
    lens.mouseDragged({handle.x + 40, handle.y - 20});
    EXPECT_EQ(sizePreview, 250.0);
    lens.mouseDragged({handle.x + 8000, handle.y});
    EXPECT_EQ(sizePreview, 2000.0);
    lens.mouseDragged({handle.x - 8000, handle.y});
    EXPECT_EQ(sizePreview, 80.0);
    lens.mouseUp({handle.x - 8000, handle.y});
    EXPECT_EQ(sizeCommit, 80.0);
}

TEST_F(LensFixture, WhereTheHandleZonesOverlapTheResizeWins) {
    FloatingLensInputs in;
    in.loupeSize = 20;
    place(in, {1200, 800}, Rect{0, 0, 1200, 800}, {1200, 800});
    const Rect l = lens.lensRect();
    lens.mouseDown({l.x + l.width / 2, l.y + l.height / 2});
    EXPECT_EQ(lens.gesture(), FloatingLoupeLens::Gesture::resizing);
}

TEST_F(LensFixture, ALockedLoupePublishesNoHoverButStillMovesAndClicks) {
    FloatingLensInputs in;
    in.locked = true;
    place(in, {600, 400}, Rect{0, 0, 600, 400}, {1200, 800});
    const Rect r = lens.photoPlan().image.value();
    lens.mouseMoved({r.x + 10, r.y + 10});
    EXPECT_FALSE(hover);
    lens.mouseDown({r.x + 10, r.y + 10});
    lens.mouseUp({r.x + 10, r.y + 10});
    EXPECT_EQ(calls, (std::vector<std::string>{"activate", "feature"}));
}

TEST_F(LensFixture, MovingOverAHandlePublishesNothing) {
    FloatingLensInputs in;
    in.placement = {0.1, 0.3};  // the lens over the photo: (16, 130) to (236, 350)
    place(in, {600, 400}, Rect{0, 0, 600, 400}, {1200, 800});
    const Rect l = lens.lensRect();
    ASSERT_TRUE(near(l, Rect{16, 130, 220, 220}));
    lens.mouseMoved({l.maxX() - 15, l.minY() + 15});  // on the photo, inside the resize handle's 36 × 36 zone
    EXPECT_FALSE(hover);
    lens.mouseMoved({l.maxX() - 15, l.minY() + 70});
    EXPECT_TRUE(hover) << "elsewhere on the photo the point follows";
}

TEST_F(LensFixture, WithTheLoupeOffOrWhilePlacingAnchorsEveryPressIsAPhotoClick) {
    FloatingLensInputs in;
    in.loupeEnabled = false;
    place(in, {600, 400}, Rect{0, 0, 600, 400}, {1200, 800});
    EXPECT_FALSE(lens.lensPlan());
    EXPECT_TRUE(lens.controls().hidden);
    EXPECT_FALSE(lens.overlayTakes({lens.lensRect().x + 5, lens.lensRect().y + 5}));
    const Rect r = lens.photoPlan().image.value();
    lens.mouseDown({r.x + 10, r.y + 10});
    EXPECT_EQ(lens.gesture(), FloatingLoupeLens::Gesture::idle);
    EXPECT_EQ(calls, (std::vector<std::string>{"hover", "activate", "feature"}));

    calls.clear();
    in.loupeEnabled = true;
    in.anchorEditing = true;
    place(in, {600, 400}, Rect{0, 0, 600, 400}, {1200, 800});
    lens.mouseDown({r.x + 10, r.y + 10});
    EXPECT_EQ(calls, (std::vector<std::string>{"hover", "activate", "anchor"}));
}

TEST_F(LensFixture, TheOverlayTakesPressesWithinFourteenPointsOfTheLens) {
    const Rect l = lens.lensRect();
    EXPECT_TRUE(lens.overlayTakes({l.minX() - 13, l.minY() + 50}));
    EXPECT_FALSE(lens.overlayTakes({l.minX() - 15, l.minY() + 50})) << "passes through to the tile below";
}

TEST(LensPlacement, PlacementsAreFractionsOfTheContentOrOfTheViewWithoutAWindow) {
    FloatingLoupeLens lens;
    LiveLoupeState live;
    lens.update(FloatingLensInputs{}, live);
    lens.setGeometry(Size{300, 200}, std::nullopt, std::nullopt);
    EXPECT_EQ(lens.normalizedPlacement({150, 50}), (NormalizedPoint{0.5, 0.25}));
    EXPECT_TRUE(near(lens.lensRect(), Rect{81, 31, 138, 138}));
    lens.setGeometry(Size{300, 200}, LensWindowPlace{{100, 100, 300, 200}, {1000, 500}}, std::nullopt);
    EXPECT_EQ(lens.normalizedPlacement({150, 50}), (NormalizedPoint{0.25, 0.3}));
}

// --- The first place: each lens beside its own photo ---------------------------------------------
//
// A page laid out as the floating page lays it out: the toolbar and the rows
// above the grid, the filmstrip and status lines below it, tiles from the
// grid's own arithmetic, and in each tile its header above the photo's view
// and its decision rows below it. Page coordinates are y-up.
struct PageCase {
    const char* name;
    Size page;
    std::size_t photos;
    double minimumSide;  // the smallest lens the first place may give on this page
    bool roomy = true;   // every photo's view holds the smallest lens with its controls below the badge's band
    friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
};

struct PageLayout {
    static constexpr double kAbove = 190;       // the toolbar's rows and the rows above the grid
    static constexpr double kBelow = 150;       // the filmstrip and the status lines
    static constexpr double kTileHeader = 36;   // the tile's number, name and reference button
    static constexpr double kTileFooter = 72;   // its decision buttons and state bar
    static constexpr double kTileMargin = 3;
    Size page;
    Rect grid;                   // y-up
    std::vector<Rect> headers;   // y-up, one a tile
    std::vector<Rect> views;     // the photos' views, y-up

    PageLayout(const Size& p, std::size_t photos) : page(p) {
        const double gridHeight = p.height - kAbove - kBelow;
        grid = Rect{0, kBelow, p.width, gridHeight};
        for (const Rect& t : ComparisonGridModel::tileFrames(photos, false, Size{p.width, gridHeight})) {
            const double top = grid.maxY() - t.y;  // the tile's top edge, y-up
            headers.push_back(Rect{t.x, top - kTileMargin - kTileHeader, t.width, kTileHeader});
            views.push_back(Rect{t.x + kTileMargin, top - t.height + kTileMargin + kTileFooter, t.width - 2 * kTileMargin,
                                 t.height - 2 * kTileMargin - kTileHeader - kTileFooter});
        }
    }
    // The lens of tile `i` with the store's inputs `in`.
    void place(FloatingLoupeLens& lens, std::size_t i, FloatingLensInputs in, const LiveLoupeState& live) const {
        in.slot = static_cast<std::int64_t>(i);
        in.slotCount = static_cast<std::int64_t>(views.size());
        lens.update(in, live);
        lens.setGeometry(Size{views[i].width, views[i].height}, LensWindowPlace{views[i], page, grid}, 1.0);
        lens.setImages(Size{1500, 1000}, Size{6000, 4000}, ImageQuality::jpegFull);
    }
    Rect inPage(const Rect& r, std::size_t i) const { return Rect{r.x + views[i].x, r.y + views[i].y, r.width, r.height}; }
};

bool overlaps(const Rect& a, const Rect& b) { return !a.intersection(b).isEmpty(); }

Rect unite(const Rect& a, const Rect& b) {
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return Rect{x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

class FirstPlace : public ::testing::TestWithParam<PageCase> {};

TEST_P(FirstPlace, EachLensStandsBesideItsOwnPhotoBelowItsHeaderAndClearOfTheToolbar) {
    const PageCase c = GetParam();
    const PageLayout layout(c.page, c.photos);
    const Rect toolbar{0, c.page.height - PageLayout::kAbove, c.page.width, PageLayout::kAbove};
    LiveLoupeState live;
    FloatingLensInputs in;
    in.home = true;
    for (std::size_t i = 0; i < c.photos; ++i) {
        SCOPED_TRACE(i);
        FloatingLoupeLens lens;
        layout.place(lens, i, in, live);
        ASSERT_TRUE(lens.atHome());
        const auto plan = lens.lensPlan();
        ASSERT_TRUE(plan);
        const FloatingLensControls controls = lens.controls();
        EXPECT_FALSE(controls.hidden);
        // Everything the lens draws or takes presses on lies in what its footprint says.
        const Rect covered = FloatingLoupeLens::footprint(plan->lens);
        Rect drawn = unite(unite(plan->panel, plan->moveHandle), unite(plan->resizeHandle, plan->lens.insetBy(-14)));
        drawn = unite(drawn, unite(controls.slider, controls.label));
        EXPECT_TRUE(covered.contains(drawn));
        // It stays in its photo's view: below its own header, above its decision rows, beside its photo.
        const Rect view{0, 0, layout.views[i].width, layout.views[i].height};
        if (c.roomy)
            EXPECT_TRUE((Rect{0, 0, view.width, view.height - FloatingLoupeLens::kBadgeRoom}).contains(covered))
                << "below the decision badge";
        EXPECT_LE(covered.maxY(), view.maxY()) << "never above the view";
        EXPECT_GE(covered.minX(), view.minX());
        EXPECT_LE(covered.maxX(), view.maxX());
        const Rect photo = lens.imageRect(Size{1500, 1000});
        if (c.roomy) EXPECT_FALSE(overlaps(covered, photo)) << "beside the photo, not over it";
        const Rect spot = layout.inPage(covered, i);
        for (const Rect& header : layout.headers) EXPECT_FALSE(overlaps(spot, header)) << "no photo's header";
        EXPECT_FALSE(overlaps(spot, toolbar));
        EXPECT_GE(plan->lens.width, c.minimumSide);
        EXPECT_LE(plan->lens.width, 220) << "never beyond the size asked for";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FirstPlace,
    ::testing::Values(PageCase{"onePhotoOnALaptop", {1240, 780}, 1, 220}, PageCase{"twoPhotosOnALaptop", {1240, 780}, 2, 220},
                      PageCase{"fourPhotosOnALowLaptop", {1240, 780}, 4, 20, false},
                      PageCase{"fourPhotosOnALaptop", {1440, 900}, 4, 30}, PageCase{"onePhotoOnADesk", {2300, 1300}, 1, 220},
                      PageCase{"twoPhotosOnADesk", {2300, 1300}, 2, 220}, PageCase{"fourPhotosOnADesk", {2300, 1300}, 4, 220},
                      PageCase{"sixPhotosOnADesk", {2300, 1300}, 6, 220}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(FirstPlace, ALensOfATileOutsideTheGridIsNotShownOverWhatLiesBeyondIt) {
    // Twelve photos: three columns of half the grid's height, so the last two rows lie below the grid.
    const PageLayout layout({1500, 940}, 12);
    LiveLoupeState live;
    FloatingLensInputs in;
    in.home = true;
    std::vector<bool> shown;
    for (std::size_t i = 0; i < 12; ++i) {
        FloatingLoupeLens lens;
        layout.place(lens, i, in, live);
        shown.push_back(lens.lensShown());
        if (!lens.lensShown()) {
            EXPECT_FALSE(lens.lensPlan());
            EXPECT_TRUE(lens.controls().hidden);
        }
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, true, true, false, false, false, false, false, false}));
}

TEST(FirstPlace, AStoredPlacementKeepsItsPlaceAndStaysBelowTheToolbar) {
    // A user who dragged the lenses before: the formation stands at the stored fraction of the page, as it did.
    const PageLayout layout({1500, 940}, 2);
    LiveLoupeState live;
    FloatingLensInputs in;
    in.placement = {0.4, 0.5};
    FloatingLoupeLens lens;
    layout.place(lens, 1, in, live);
    EXPECT_FALSE(lens.atHome());
    const LoupeFormation formation(1, 2, 220, layout.grid);
    const Rect inGrid = layout.inPage(lens.lensRect(), 1);
    EXPECT_NEAR(inGrid.x + inGrid.width / 2, 0.4 * 1500 + formation.offsetX, 1e-9);
    EXPECT_NEAR(inGrid.y + inGrid.height / 2, 0.5 * 940, 1e-9);
    // One stored high up on the page, where it stood over the toolbar, now stops at the tiles' top.
    in.placement = {0.5, 0.97};
    layout.place(lens, 1, in, live);
    const Rect high = layout.inPage(FloatingLoupeLens::footprint(lens.lensRect()), 1);
    EXPECT_LE(high.maxY(), layout.grid.maxY());
    EXPECT_NEAR(high.maxY(), layout.grid.maxY() - LoupeFormation::kEdgeMargin + FloatingLoupeLens::kOverlayMargin, 1e-9);
}

TEST(FirstPlace, DraggingGathersTheLensesAroundThePressedOneAndTheCommitLeavesTheFirstPlace) {
    const PageLayout layout({1500, 940}, 2);
    LiveLoupeState live;
    FloatingLensInputs in;
    in.home = true;
    std::optional<NormalizedPoint> preview, committed;
    FloatingLensCallbacks callbacks;
    callbacks.onLoupePlacementPreview = [&](const NormalizedPoint& p) { preview = p; };
    callbacks.onLoupePlacementCommit = [&](const NormalizedPoint& p) { committed = p; };
    FloatingLoupeLens first, second(callbacks);
    layout.place(first, 0, in, live);
    layout.place(second, 1, in, live);
    const Rect home = second.lensRect();
    const LoupePoint handle{home.minX(), home.maxY()};
    second.mouseDown(handle);
    EXPECT_TRUE(second.atHome()) << "a press alone moves nothing";
    second.mouseDragged({handle.x - 300, handle.y + 500});  // far up: the formation stops at the tiles' top
    ASSERT_TRUE(preview);
    EXPECT_FALSE(second.atHome());
    second.mouseDragged({handle.x - 300, handle.y - 40});
    const Rect moved = second.lensRect();
    EXPECT_NEAR(moved.x + moved.width / 2, home.x + home.width / 2 - 300, 1e-9) << "the pressed lens follows the pointer";
    EXPECT_NEAR(moved.y + moved.height / 2, home.y + home.height / 2 - 40, 1e-9);
    // The store takes the preview: the other lens joins the formation beside the pressed one.
    live.setPlacement(*preview);
    first.liveChanged(live);
    EXPECT_FALSE(first.atHome());
    const Rect beside = layout.inPage(first.lensRect(), 0), pressed = layout.inPage(moved, 1);
    EXPECT_NEAR(pressed.x - beside.x, pressed.width + LoupeFormation::kColumnGap, 1e-9);
    EXPECT_NEAR(pressed.y, beside.y, 1e-9);
    second.mouseUp({handle.x - 300, handle.y - 40});
    ASSERT_TRUE(committed);
    EXPECT_FALSE(*committed == kDefaultLoupePlacement);
}

TEST(FirstPlace, WhenTheLivePlacementEndsTheLensStandsWhereTheStoreHasItAtOnce) {
    const PageLayout layout({1500, 940}, 2);
    LiveLoupeState live;
    FloatingLensInputs in;
    in.home = true;
    std::pair<NormalizedPoint, bool> stored{{0.3, 0.4}, false};
    FloatingLensCallbacks callbacks;
    callbacks.resolvePlacement = [&] { return stored; };
    FloatingLoupeLens lens(callbacks);
    layout.place(lens, 0, in, live);
    live.setPlacement(NormalizedPoint{0.3, 0.4});
    lens.liveChanged(live);
    const Rect dragged = lens.lensRect();
    // The commit: the store holds the dragged placement before the tile reads it again.
    live.setPlacement(std::nullopt);
    EXPECT_TRUE(lens.liveChanged(live).controls == false);
    EXPECT_TRUE(near(lens.lensRect(), dragged)) << "not back at the first place for a frame";
    // A reset while dragged: back beside the photo.
    stored = {kDefaultLoupePlacement, true};
    live.setPlacement(NormalizedPoint{0.3, 0.4});
    lens.liveChanged(live);
    live.setPlacement(std::nullopt);
    EXPECT_TRUE(lens.liveChanged(live).controls);
    EXPECT_TRUE(lens.atHome());
}

}  // namespace
}  // namespace selvarin
