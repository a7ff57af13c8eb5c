// A photo canvas's screen logic: what a configuration cancels and reloads,
// its tooltip and cursor, the texts and marks of a paint, the part of a tile
// repainted when only its loupe outline moved, and what the pointer means.
#include "workspace/canvas/PhotoCanvasViewModel.h"

#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using Q = imaging::ImageQuality;
using VM = PhotoCanvasViewModel;

// Each call draws a fresh random first identifier, so two slots made here differ even with the
// same asset, number and fingerprint.
PresentationSlot slotOf(const platform::Uuid& asset, std::int64_t number, std::string fingerprint) {
    return PresentationSlot{platform::Uuid::random(), asset, number, std::move(fingerprint)};
}

// The flags describe how the canvas stood before and what it is asked to show now; they are turned
// into slots and generations by the test body.
struct ConfigureCase {
    const char* name;
    friend void PrintTo(const ConfigureCase& c, std::ostream* os) { *os << c.name; }
    bool loupe;
    bool hadSlot;
    bool sameSlot;
    bool sameGeneration;
    bool singleShot;
    bool locked;
    CanvasConfigureStep expected;
};

class CanvasConfigure : public ::testing::TestWithParam<ConfigureCase> {};

TEST_P(CanvasConfigure, decidesReloadCancelTooltipAndCursor) {
    const ConfigureCase& c = GetParam();
    const platform::Uuid asset = platform::Uuid::random();
    const PresentationSlot shown = slotOf(asset, 1, "f1");
    // An unchanged slot has to be the same value, not a second slotOf() call, which would get
    // another random identifier.
    const PresentationSlot next = c.sameSlot ? shown : slotOf(asset, 1, "f2");
    const platform::Uuid configured = platform::Uuid::random();
    // Equal generations mean the presentation has not changed since the canvas was last
    // configured.
    const platform::Uuid presented = c.sameGeneration ? configured : platform::Uuid::random();
    // A canvas that had no slot passes nullopt, which must lead to a reload like a changed slot
    // does.
    const std::optional<PresentationSlot> current = c.hadSlot ? std::optional(shown) : std::nullopt;
    EXPECT_EQ(VM::configure(c.loupe, current, next, configured, presented, c.singleShot, c.locked), c.expected);
}

const std::string kLoupeTip = VM::kLoupeToolTip;
const std::string kTileTip = VM::kSingleShotTileToolTip;
using C = CanvasCursor;

// The expected flags start with the reload, then the end of gestures, then the dropping of region
// work; the fourth is true in the loupe rows and false in the tile rows. A new generation alone
// ends gestures and region work but keeps the loaded image, while a new slot also reloads. A tile
// drops region work even when nothing changed.
INSTANTIATE_TEST_SUITE_P(
    Table, CanvasConfigure,
    ::testing::Values(
        ConfigureCase{"first slot of a loupe", true, false, false, true, false, false,
                      {true, true, true, true, kLoupeTip, C::openHand}},
        ConfigureCase{"same slot, same presentation: nothing cancelled", true, true, true, true, false, false,
                      {false, false, false, true, kLoupeTip, C::openHand}},
        ConfigureCase{"same slot, new presentation: gestures end, no reload", true, true, true, false, false, false,
                      {false, true, true, true, kLoupeTip, C::openHand}},
        ConfigureCase{"new fingerprint reloads", true, true, false, true, false, false,
                      {true, true, true, true, kLoupeTip, C::openHand}},
        ConfigureCase{"a locked loupe shows no hand", true, true, true, true, false, true,
                      {false, false, false, true, kLoupeTip, C::standard}},
        ConfigureCase{"a tile always drops region work", false, true, true, true, false, false,
                      {false, false, true, false, "", C::standard}},
        ConfigureCase{"a tile in the single-shot check", false, true, true, true, true, false,
                      {false, false, true, false, kTileTip, C::pointingHand}}));

TEST(CanvasCursorRule, aDragHoldsTheClosedHandAndATileNeverPans) {
    struct Case {
        bool loupe, single, locked, panning;
        CanvasCursor expected;
    };
    // Panning beats the lock, so a loupe locked in mid-drag keeps the closed hand until the drag
    // ends. The single-shot check does not affect a loupe, and a tile ignores panning: its cursor
    // depends on the single-shot check alone.
    const Case cases[] = {
        {true, false, false, true, C::closedHand}, {true, false, true, true, C::closedHand},
        {true, false, true, false, C::standard},   {true, true, false, false, C::openHand},
        {false, true, false, true, C::pointingHand}, {false, false, false, false, C::standard},
    };
    // The four streamed flags identify the failing row, since these cases have no names.
    for (const Case& c : cases)
        EXPECT_EQ(VM::cursor(c.loupe, c.single, c.locked, c.panning), c.expected)
            << c.loupe << c.single << c.locked << c.panning;
}

// The first argument picks the wording, original size for a loupe and preview for a tile. Either
// of the other two being false suppresses the label.
TEST(CanvasPlaceholder, onlyAShownPhotoSaysWhatIsComing) {
    EXPECT_EQ(VM::placeholderLabel(true, true, true), std::optional<std::string>("原寸を読み込み中…"));
    EXPECT_EQ(VM::placeholderLabel(false, true, true), std::optional<std::string>("プレビューを読み込み中…"));
    EXPECT_EQ(VM::placeholderLabel(false, false, true), std::nullopt);
    EXPECT_EQ(VM::placeholderLabel(true, true, false), std::nullopt);
    // Under the spinner's place: 8 points in from the sides, 23 below the middle.
    EXPECT_EQ(VM::loadingLabelRect(Rect{0, 0, 300, 200}), (Rect{8, 77, 284, 18}));
    // Insets of 8 on both sides would make a 10 point canvas -6 wide, so the width stops at 0. The
    // y of 40 / 2 - 23 = -3 is not clamped.
    EXPECT_EQ(VM::loadingLabelRect(Rect{0, 0, 10, 40}), (Rect{8, -3, 0, 18}));
}

// A 300 × 200 tile whose photo sits 4 points in from each side. The outline has fractional edges
// on purpose for the rounding in the damage test; status, ellipse and final mark keep their
// defaults.
CanvasDrawPlan tilePlan() {
    CanvasDrawPlan p;
    p.image = CanvasImage::preview;
    p.photoRect = Rect{4, 4, 292, 192};
    p.aperture = Rect{0, 0, 300, 200};
    p.outline = Rect{100.2, 50.5, 60, 40};
    return p;
}

struct PaintCase {
    const char* name;
    friend void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }
    bool loupe;
    // Alters the shared tile plan, or is null for a case that uses it as it is.
    std::function<void(CanvasDrawPlan&)> change;
    // In order: preview held, full image held, quality and, where given, whether another image
    // stands in for the preview.
    CanvasLoadingFacts loading;
    bool singleShot;
    std::optional<std::string> label;
    bool drawsImage, drawsOutline, ellipseClip, markDrawn;
    std::optional<std::string> qualityLabel;
};

class CanvasPaintTexts : public ::testing::TestWithParam<PaintCase> {};

TEST_P(CanvasPaintTexts, followThePlanAndWhatTheResourceHolds) {
    const PaintCase& c = GetParam();
    CanvasDrawPlan plan = tilePlan();
    // Calling an empty std::function throws, so cases without a change are skipped here.
    if (c.change) c.change(plan);
    // The overlay is off and there are no face marks, which is why the overlay area must come out
    // empty for all cases.
    const CanvasPaint paint = VM::paint(c.loupe, Rect{0, 0, 300, 200}, plan, c.loading, c.singleShot, false, std::nullopt);
    EXPECT_EQ(paint.loadingLabel, c.label);
    EXPECT_EQ(paint.qualityLabel, c.qualityLabel);
    if (c.qualityLabel) EXPECT_EQ(paint.qualityLabelAt, (Point{12, 10}));
    EXPECT_EQ(paint.drawsImage, c.drawsImage);
    EXPECT_EQ(paint.drawsOutline, c.drawsOutline);
    EXPECT_EQ(paint.clipToEllipse, c.ellipseClip);
    EXPECT_EQ(paint.markDrawn, c.markDrawn);
    // The status text is handed through from the plan unchanged, at a fixed place.
    EXPECT_EQ(paint.status, plan.status);
    EXPECT_EQ(paint.statusAt, (Point{8, 8}));
    EXPECT_FALSE(paint.overlayArea);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanvasPaintTexts,
    ::testing::Values(
        PaintCase{"tile with its preview", false, nullptr, {true, false, Q::loading}, false, std::nullopt, true, true,
                  false, false, std::nullopt},
        PaintCase{"tile before its preview", false, nullptr, {false, true, Q::jpegFull}, false,
                  "プレビューを読み込み中…", true, true, false, false, std::nullopt},
        PaintCase{"tile outline needs a photo rectangle", false, [](CanvasDrawPlan& p) { p.photoRect = Rect{}; },
                  {true, false, Q::loading}, false, std::nullopt, true, false, false, false, std::nullopt},
        PaintCase{"a tile's circle is only its outline", false, [](CanvasDrawPlan& p) { p.ellipse = true; },
                  {true, false, Q::loading}, false, std::nullopt, true, true, false, false, std::nullopt},
        PaintCase{"loupe with nothing yet", true,
                  [](CanvasDrawPlan& p) {
                      // No image and a quality still loading: the paint adds the loading text
                      // beside the plan's status.
                      p.image = CanvasImage::none;
                      p.status = "原寸読み込み中";
                  },
                  {false, false, Q::loading}, false, "原寸を読み込み中…", false, false, false, false, std::nullopt},
        PaintCase{"loupe of an unsupported file says so only in its status", true,
                  [](CanvasDrawPlan& p) {
                      // Nothing is on its way for an unsupported file, so a loading text would
                      // promise an image that does not come.
                      p.image = CanvasImage::none;
                      p.status = "原寸非対応";
                  },
                  {false, false, Q::unsupported}, false, std::nullopt, false, false, false, false, std::nullopt},
        PaintCase{"circular loupe drawn at original size in the check", true,
                  [](CanvasDrawPlan& p) {
                      // The drawn mark needs a loupe, a final image and the single-shot check
                      // together; this case has all three.
                      p.image = CanvasImage::full;
                      p.ellipse = true;
                      p.finalImage = true;
                  },
                  {true, true, Q::rawFull}, true, std::nullopt, true, false, true, true, std::nullopt},
        PaintCase{"original size outside the check marks nothing", true,
                  [](CanvasDrawPlan& p) {
                      // The same final image with the check off leaves the mark unset.
                      p.image = CanvasImage::full;
                      p.finalImage = true;
                  },
                  {true, true, Q::rawFull}, false, std::nullopt, true, false, false, false, std::nullopt},
        PaintCase{"tile with its arw's embedded preview standing in names it", false, nullptr,
                  {false, false, Q::embedded, true}, false, std::nullopt, true, true, false, false,
                  "埋め込みプレビュー"},
        PaintCase{"tile with its shot's JPEG standing in keeps the loading text", false, nullptr,
                  {false, false, Q::loading, true}, false, "プレビューを読み込み中…", true, true, false, false,
                  std::nullopt},
        PaintCase{"loupe over an embedded stand-in keeps its own loading text", true,
                  [](CanvasDrawPlan& p) { p.image = CanvasImage::preview; },
                  {false, false, Q::embedded, true}, false, "原寸を読み込み中…", true, false, false, false,
                  std::nullopt}));

TEST(CanvasPaintMarks, faceMarksAndTheOverlaySitOnThePhoto) {
    TileFaceMarks marks;
    marks.caption = "人物 1/2";
    marks.eye = NormalizedPoint{0.25, 0.75};
    marks.manual = true;
    // Fractions of the photo rectangle, not of the canvas: x is 4 + 0.5 × 292 = 150, y is 4 + 0.5
    // × 192 = 100, and the size is 0.25 × 292 = 73 by 0.5 × 192 = 96.
    marks.face = NormalizedRect{0.5, 0.5, 0.25, 0.5};
    const CanvasDrawPlan plan = tilePlan();
    const CanvasPaint tile = VM::paint(false, Rect{0, 0, 300, 200}, plan, {true, true, Q::jpegFull}, false, true, marks);
    // The marks are optional, so the test stops here before reading through an empty value.
    ASSERT_TRUE(tile.faceMarks);
    EXPECT_EQ(tile.faceMarks->face, (Rect{4 + 146, 4 + 96, 73, 96}));
    EXPECT_EQ(tile.faceMarks->eye, (Point{4 + 73, 4 + 144}));
    EXPECT_TRUE(tile.faceMarks->manual);
    EXPECT_EQ(tile.faceMarks->caption, "人物 1/2");
    EXPECT_EQ(tile.faceMarks->captionAt, (Point{10, 10}));
    EXPECT_EQ(tile.overlayArea, plan.photoRect);

    CanvasDrawPlan empty = plan;
    empty.photoRect = Rect{};
    const CanvasPaint bare = VM::paint(false, Rect{0, 0, 300, 200}, empty, {true, true, Q::jpegFull}, false, true, marks);
    EXPECT_FALSE(bare.faceMarks) << "no photo, no marks";
    EXPECT_EQ(bare.overlayArea, plan.aperture) << "the overlay falls back to the whole canvas";

    CanvasDrawPlan lens = plan;
    // Made different from both the canvas and the photo rectangle, so the overlay check below
    // tells which of the three a loupe uses.
    lens.aperture = Rect{50, 0, 200, 200};
    const CanvasPaint loupe = VM::paint(true, Rect{0, 0, 300, 200}, lens, {true, true, Q::jpegFull}, false, true, marks);
    EXPECT_FALSE(loupe.faceMarks) << "face marks are a tile's";
    EXPECT_EQ(loupe.overlayArea, lens.aperture);
}

// Moving the outline needs two repaints, one where it was and one where it goes. Each ring is an
// outer rectangle with an inner one left out, so the photo inside the outline is not redrawn.
TEST(CanvasOutlineDamage, onlyAnOutlineMoveRepaintsItsRings) {
    const CanvasDrawPlan drawn = tilePlan();
    CanvasDrawPlan moved = drawn;
    moved.outline = Rect{120, 60, 60, 40};
    const auto damage = VM::outlineDamage(false, drawn, moved);
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->photo, (Rect{4, 4, 292, 192}));
    // The old outline comes first and the new one second.
    ASSERT_EQ(damage->rings.size(), 2u);
    // 100.2 … 160.2 × 50.5 … 90.5 has whole-number edges 100 … 161 × 50 … 91.
    EXPECT_EQ(damage->rings[0], (CanvasOutlineRing{Rect{97, 47, 67, 47}, Rect{103, 53, 55, 35}}));
    // The edges are already whole here, so the ring reaches 3 points to either side: 120 - 3 = 117
    // and 60 + 6 = 66 outside, 120 + 3 = 123 and 60 - 6 = 54 inside.
    EXPECT_EQ(damage->rings[1], (CanvasOutlineRing{Rect{117, 57, 66, 46}, Rect{123, 63, 54, 34}}));

    CanvasDrawPlan appeared = drawn;
    // With no earlier outline there is nothing to erase, so a single ring for the new one is
    // enough.
    appeared.outline.reset();
    EXPECT_EQ(VM::outlineDamage(false, appeared, drawn)->rings.size(), 1u) << "an outline that appears";
    CanvasDrawPlan tiny = drawn;
    // Taking 3 points from both sides of a 4 point outline leaves less than nothing; the inner
    // rectangle must be empty, not negative, so that the whole outer one is repainted.
    tiny.outline = Rect{10, 10, 4, 4};
    EXPECT_TRUE(VM::outlineDamage(false, drawn, tiny)->rings[1].inner.isEmpty()) << "too small to keep an inside";

    CanvasDrawPlan otherImage = moved;
    // The outline has moved as well, but a changed image makes a partial repaint insufficient, so
    // no damage is returned.
    otherImage.image = CanvasImage::interactivePreview;
    EXPECT_FALSE(VM::outlineDamage(false, drawn, otherImage)) << "anything else repaints the whole tile";
    EXPECT_FALSE(VM::outlineDamage(true, drawn, moved)) << "a loupe repaints whole";
    EXPECT_FALSE(VM::outlineDamage(false, std::nullopt, moved)) << "nothing drawn yet";
}

TEST(CanvasPointer, aTileClickAndAScrollMeanWhatTheyShould) {
    const Rect photo{4, 4, 292, 192};
    struct Case {
        const char* name;
        Point at;
        bool shift, control;
        CanvasTileClick expected;
    };
    // The click at (150, 100) lies 146 of 292 points across the photo and 96 of 192 along y, its
    // exact middle. The margin click at x = 1 falls before the photo's left edge at 4, so it still
    // counts as a click but carries no photo point.
    const Case cases[] = {
        {"plain click on the photo", Point{150, 100}, false, false,
         {false, false, NormalizedPoint{146.0 / 292, 96.0 / 192}}},
        {"plain click on the margin", Point{1, 100}, false, false, {false, false, std::nullopt}},
        {"Shift extends, without a point", Point{150, 100}, true, false, {true, false, std::nullopt}},
        {"Ctrl toggles, without a point", Point{150, 100}, false, true, {false, true, std::nullopt}},
    };
    for (const Case& c : cases) EXPECT_EQ(VM::tileClick(photo, c.at, c.shift, c.control), c.expected) << c.name;
    // An empty rectangle cannot be divided into fractions, so no point is returned.
    EXPECT_EQ(VM::tileClick(Rect{}, Point{5, 5}, false, false).photoPoint, std::nullopt) << "no photo drawn";

    EXPECT_EQ(VM::wheelZoom(false, 0, 120, true), std::nullopt) << "a tile passes the scroll on";
    EXPECT_EQ(VM::wheelZoom(true, 30, 10, true), std::nullopt) << "mostly sideways";
    ASSERT_TRUE(VM::wheelZoom(true, 0, 160, true));
    // The last argument selects the step size: 160 doubles the zoom when it is true, while -12 is
    // already enough to halve it when it is false. Opposite signs zoom in opposite directions.
    EXPECT_DOUBLE_EQ(*VM::wheelZoom(true, 0, 160, true), 2.0);
    EXPECT_DOUBLE_EQ(*VM::wheelZoom(true, 0, -12, false), 0.5);

    // A pinch: 1 + its step on a loupe; a tile passes it on.
    EXPECT_EQ(VM::pinchZoom(false, 0.1), std::nullopt) << "a tile passes the pinch on";
    // Stops before the optional is read if a loupe were to refuse the pinch.
    ASSERT_TRUE(VM::pinchZoom(true, 0.1));
    EXPECT_DOUBLE_EQ(*VM::pinchZoom(true, 0.1), 1.1);
    EXPECT_DOUBLE_EQ(*VM::pinchZoom(true, -1), 0.0) << "closed all the way: a factor that zooms nothing";
    // A step that is not a number gives no factor at all, so it cannot spread into the
    // magnification.
    EXPECT_EQ(VM::pinchZoom(true, std::nan("")), std::nullopt);
}

TEST(CanvasLoadingWheel, standsAboveTheLabelWhileThePhotosPixelsAreOnTheirWay) {
    // 20 by 20 points, its lower edge 2 above the middle (y upward), centred across.
    EXPECT_EQ(VM::spinnerRect(Rect{0, 0, 300, 200}), (Rect{140, 102, 20, 20}));
    struct Case {
        const char* name;
        // False stands for a canvas that has no image resource yet; it counts as loading whatever
        // the facts hold.
        bool loupe, hasResource;
        CanvasLoadingFacts facts;
        bool loading;
    };
    // A loupe stops waiting as soon as either image is held, or when the quality says none will
    // come. A tile waits for its preview alone, so neither a held full image nor an unsupported
    // quality stops its wheel.
    const Case cases[] = {
        {"loupe without a resource", true, false, {}, true},
        {"loupe with nothing yet", true, true, {false, false, Q::loading}, true},
        {"loupe with the preview only", true, true, {true, false, Q::loading}, false},
        {"loupe with the full image", true, true, {false, true, Q::loading}, false},
        {"loupe of a photo that gives no image", true, true, {false, false, Q::unsupported}, false},
        {"tile without a resource", false, false, {}, true},
        {"tile without its preview", false, true, {false, true, Q::loading}, true},
        {"tile of a photo that gives no image keeps waiting", false, true, {false, false, Q::unsupported}, true},
        {"tile with its preview", false, true, {true, false, Q::loading}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(VM::loading(c.loupe, c.hasResource, c.facts), c.loading) << c.name;
}

}  // namespace
}  // namespace selvarin
