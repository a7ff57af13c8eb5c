// The photo information overlay over a real store: its lines, type, margins
// and accessibility label in every mode of the cycle, with and without the
// photo's display texts; the four-line limit; the corner and where the
// label lands in a tile.
#include "workspace/comparison/PhotoInfoOverlay.h"

#include "workspace/loupe/LoupeStoreFixture.h"
#include "model/MetadataReader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace selvarin {
namespace {

// Each test gets its own rig from the base class, and the helpers below put the store into the
// wanted state before PhotoInfoOverlay::of reads it.
class OverlayFixture : public testing::LoupeStoreFixture {
public:
    // The display texts sit in a static cache of MetadataReader, which outlives the fixture.
    // Without this call, texts stored by one test could turn up in a later one that expects the
    // "露出情報なし" line.
    void TearDown() override { MetadataReader::clearDisplayCache(); }
    // Looked up again at every call, so an overlay built after camera() sees the edited record.
    const AssetRecord& asset() const { return rig.store.core().project()->assets.front(); }
    // Steps through the cycle because the tests reach a mode the way the user does. From off,
    // number takes one step, exif two and cameraAndLens three. Four steps are a full round, so the
    // bound ends the loop for a mode that never comes, and the assertion then reports it.
    void cycleTo(PhotoInfoOverlayMode mode) {
        for (int i = 0; i < 4
             &&
             rig.store.display().state().photoInfoOverlayMode != mode; ++i) rig.store.display().cyclePhotoInfoOverlay();
        ASSERT_EQ(rig.store.display().state().photoInfoOverlayMode, mode);
    }
    // The cache is keyed by the file's full path, built here from the open context's root and the
    // record's relative path. A project must be open, since activeContext is dereferenced.
    void displayTexts(DisplayExifInfo info) {
        MetadataReader::storeDisplayInfo((rig.store.core().open().activeContext->root() / asset().currentRelativePath).string(), info);
    }
    // Changes the project record only, not the cached display texts; nullopt clears the field.
    void camera(std::optional<std::string> model, std::optional<std::string> captured) {
        editProject([&](ProjectRecord& p) {
            p.assets.front().cameraModel = model;
            p.assets.front().captureTime.raw = captured;
        });
    }
};

struct ModeCase {
    const char* name;
    // GoogleTest finds this by argument lookup and prints the case's name in place of its raw
    // bytes.
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
    PhotoInfoOverlayMode mode;
    // False leaves the cache without an entry for the photo, so the overlay has only the project
    // record to go by.
    bool withTexts;
    std::vector<std::string> lines;
    bool numberStyle;
    double margin;
    const char* accessibility;
};

class OverlayModes : public OverlayFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(OverlayModes, LinesTypeMarginsAndLabel) {
    // The record's time is one second before the cached one below (10:00:00 against 10:00:01), so
    // the expected line tells which of the two sources was used.
    camera(std::string("ILCE-7M4"), std::string("2024:06:15 10:00:00"));
    if (GetParam().withTexts)
        displayTexts({std::string("2024:06:15 10:00:01"), std::string("FE 24-70mm F2.8 GM"),
                      std::string("1/250s  f/2.8  ISO 100  50mm")});
    cycleTo(GetParam().mode);
    // The last argument is the photo's number: 3 gives the line "3" in number mode and "写真3" in
    // every label.
    const auto overlay = PhotoInfoOverlay::of(rig.store.core(), rig.store.display(), asset(), 3);
    // Stops here when there is no overlay, because the checks below dereference it.
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->mode, GetParam().mode);
    EXPECT_EQ(overlay->lines, GetParam().lines);
    EXPECT_EQ(overlay->numberStyle, GetParam().numberStyle);
    EXPECT_EQ(overlay->innerMargin, GetParam().margin);
    EXPECT_EQ(overlay->accessibility, GetParam().accessibility);
}

// With texts, the capture time, exposure and lens come from the cache. Without them the time falls
// back to the record's raw text, while exposure and lens get their "なし" lines. The camera model
// comes from the record in both cases. Number mode alone has the number style and the margin of 9;
// the others use 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayModes,
    ::testing::Values(
        ModeCase{"number", PhotoInfoOverlayMode::number, true, {"3"}, true, 9, "写真3の番号情報"},
        ModeCase{"exif", PhotoInfoOverlayMode::exif, true,
                 {"EXIF", "2024:06:15 10:00:01", "1/250s  f/2.8  ISO 100  50mm"}, false, 7, "写真3のEXIF情報"},
        ModeCase{"exifBeforeTheTextsAreRead", PhotoInfoOverlayMode::exif, false,
                 {"EXIF", "2024:06:15 10:00:00", "露出情報なし"}, false, 7, "写真3のEXIF情報"},
        ModeCase{"cameraAndLens", PhotoInfoOverlayMode::cameraAndLens, true,
                 {"CAMERA / LENS", "ILCE-7M4", "FE 24-70mm F2.8 GM"}, false, 7, "写真3の機材情報"},
        ModeCase{"cameraAndLensWithoutTheLens", PhotoInfoOverlayMode::cameraAndLens, false,
                 {"CAMERA / LENS", "ILCE-7M4", "レンズ情報なし"}, false, 7, "写真3の機材情報"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OverlayFixture, OffShowsNothingAndTheCycleComesBackToIt) {
    // A fresh rig starts in off, where no overlay is made at all, rather than one with empty
    // lines.
    EXPECT_FALSE(PhotoInfoOverlay::of(rig.store.core(), rig.store.display(), asset(), 1));
    std::vector<std::size_t> lineCounts;
    for (int i = 0; i < 4; ++i) {
        rig.store.display().cyclePhotoInfoOverlay();
        const auto overlay = PhotoInfoOverlay::of(rig.store.core(), rig.store.display(), asset(), 1);
        // A missing overlay is counted as 0, which keeps off apart from a mode that shows lines.
        lineCounts.push_back(overlay ? overlay->lines.size() : 0);
    }
    // Read in order: number has 1 line, exif 3, cameraAndLens 3, and the fourth step is back at
    // off with 0.
    EXPECT_EQ(lineCounts, (std::vector<std::size_t>{1, 3, 3, 0}));
}

// No display texts are stored either, so every line below the heading has to come from its
// fallback.
TEST_F(OverlayFixture, MissingCameraAndCaptureTimeReadAsUnknown) {
    camera(std::nullopt, std::nullopt);
    cycleTo(PhotoInfoOverlayMode::exif);
    EXPECT_EQ(PhotoInfoOverlay::of(rig.store.core(), rig.store.display(), asset(), 1)->lines,
              (std::vector<std::string>{"EXIF", "撮影日時不明", "露出情報なし"}));
    // One step on from exif is cameraAndLens.
    rig.store.display().cyclePhotoInfoOverlay();
    EXPECT_EQ(PhotoInfoOverlay::of(rig.store.core(), rig.store.display(), asset(), 1)->lines,
              (std::vector<std::string>{"CAMERA / LENS", "カメラ情報なし", "レンズ情報なし"}));
}

// Five lines lose the fifth, "e". An empty line between two breaks is kept and takes up a line of
// its own, so "a\n\nb" gives three.
TEST(PhotoInfoOverlayLines, TextLongerThanFourLinesIsCut) {
    EXPECT_EQ(PhotoInfoOverlay::linesOf("a\nb\nc\nd\ne"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(PhotoInfoOverlay::linesOf("7"), (std::vector<std::string>{"7"}));
    EXPECT_EQ(PhotoInfoOverlay::linesOf("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(PhotoInfoOverlayLabel, ModeNames) {
    // The label function has a word for off too, although of() gives no overlay in that mode.
    EXPECT_EQ(PhotoInfoOverlay::accessibilityLabel(PhotoInfoOverlayMode::off, 2), "写真2の非表示情報");
    EXPECT_EQ(PhotoInfoOverlay::accessibilityLabel(PhotoInfoOverlayMode::number, 3), "写真3の番号情報");
}

// The corner is checked on an overlay made before the change and on a new one made after it;
// topLeft is what a fresh store gives.
TEST_F(OverlayFixture, TheCornerIsTheStoredOne) {
    cycleTo(PhotoInfoOverlayMode::number);
    EXPECT_EQ(PhotoInfoOverlay::of(rig.store.core(), rig.store.display(), asset(), 1)->corner,
              PhotoInfoOverlayCorner::topLeft);
    rig.store.display().setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner::bottomRight);
    EXPECT_EQ(PhotoInfoOverlay::of(rig.store.core(), rig.store.display(), asset(), 1)->corner,
              PhotoInfoOverlayCorner::bottomRight);
}

struct CornerCase {
    const char* name;
    friend void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.name; }
    PhotoInfoOverlayCorner corner;
    Rect expected;
};

class OverlayPlacement : public ::testing::TestWithParam<CornerCase> {};

TEST_P(OverlayPlacement, NineFromBothEdgesOfTheCorner) {
    // Placement needs only the corner, so a default overlay without a store is enough.
    PhotoInfoOverlay overlay;
    overlay.corner = GetParam().corner;
    // The tile spans x 10 to 310 and y 20 to 220. A left label starts at 10 + 9 = 19 and a right
    // one at 310 - 9 - 60 = 241; a top one at 20 + 9 = 29 and a bottom one at 220 - 9 - 40 = 171.
    // The origin is not zero and the sides differ, so mixing up the axes would show.
    EXPECT_EQ(overlay.placed(Rect{10, 20, 300, 200}, Size{60, 40}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlayPlacement,
                         ::testing::Values(CornerCase{"topLeft", PhotoInfoOverlayCorner::topLeft, {19, 29, 60, 40}},
                                           CornerCase{"topRight", PhotoInfoOverlayCorner::topRight, {241, 29, 60, 40}},
                                           CornerCase{"bottomRight", PhotoInfoOverlayCorner::bottomRight,
                                                      {241, 171, 60, 40}},
                                           CornerCase{"bottomLeft", PhotoInfoOverlayCorner::bottomLeft,
                                                      {19, 171, 60, 40}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
