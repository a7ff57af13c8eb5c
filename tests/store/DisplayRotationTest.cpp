// Display rotation: the turns stored per photo, the selection they act on,
// the point conversions and that they agree with the turned pixels the views
// draw; and the photo information overlay.
#include "store/DecisionFixtures.h"
#include "store/display/DisplayRotation.h"

#include "imaging/ImageTransform.h"
#include "model/MetadataReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace selvarin::testing {
namespace {

// Not a GoogleTest class, so the tests using it are plain TESTs that build their own instance, and
// OverlayTexts holds one as a member.
class RotationFixture : public DecisionFixture {
public:
    // Keeps the slot order of the page, which the range tests rely on; a set of IDs would lose it.
    std::vector<platform::Uuid> shown() const {
        std::vector<platform::Uuid> ids;
        for (const auto& slot : rig.store.core().presentation().presentation.slots) ids.push_back(slot.assetID);
        return ids;
    }
    // Refers into the current project. The tests call it afresh after each change instead of
    // holding on to the result.
    const std::map<platform::Uuid, std::int64_t>& steps() const { return project().settings.displayRotationSteps; }
};

TEST(DisplayRotationTurns, FourClockwiseTurnsLeaveNoEntryAndALeftTurnStoresThree) {
    RotationFixture f;
    const platform::Uuid photo = f.id(2);
    // The count runs 1, 2, 3 and back to 0, and a zero is removed from the map rather than stored.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.rig.store.display().rotateDisplay({photo}, true),
                                          SettingsUpdate::committed);
    EXPECT_EQ(f.steps().count(photo), 0u);
    // From upright, one left turn equals three clockwise ones, so 0 - 1 wraps to 3.
    f.rig.store.display().rotateDisplay({photo}, false);
    EXPECT_EQ(f.steps().at(photo), 3);
    EXPECT_EQ(f.activity(), "表示を90°回転（元写真は未変更）");
    EXPECT_EQ(f.history().undoHistory.back().label, "案件設定・明示的な表示補正");
}

TEST(DisplayRotationTurns, TwoPhotosAreAnnouncedTogether) {
    RotationFixture f;
    // Both photos go in one call, so the status text is written once and names their count, 2.
    f.rig.store.display().rotateDisplay({f.id(2), f.id(3)}, true);
    EXPECT_EQ(f.activity(), "表示中2枚を90°回転（元写真は未変更）");
    EXPECT_EQ(f.steps().at(f.id(3)), 1);
}

TEST(DisplayRotationTurns, AnEmptyListChangesNothing) {
    RotationFixture f;
    // A marker text: any rewrite of the status, even to an empty one, would show.
    f.rig.store.core().setActivity("前");
    const auto revision = f.project().revision;
    f.rig.store.display().rotateDisplay({}, true);
    EXPECT_EQ(f.activity(), "前");
    EXPECT_EQ(f.project().revision, revision);
}

TEST(DisplayRotationTurns, ADamagedNegativeCountStaysNegative) {
    RotationFixture f;
    ProjectRecord changed = f.project();
    // Set directly, because rotateDisplay wraps a left turn to 3 and would not produce a negative
    // count from a fresh project.
    changed.settings.displayRotationSteps[f.id(2)] = -2;
    AppStoreTestAccess::setProject(f.rig.store, changed);
    f.rig.store.display().rotateDisplay({f.id(2)}, true);
    // -2 plus 1 gives -1, which is kept and not wrapped to 3. This matches the C++ remainder,
    // where -1 % 4 is -1.
    EXPECT_EQ(f.steps().at(f.id(2)), -1);
    EXPECT_EQ(f.rig.store.loupe().displayPoint({0.2, 0.3}, f.id(2)), (NormalizedPoint{0.2, 0.3})) << "drawn upright";
}

TEST(DisplayRotationTurns, UndoPutsTheTurnsBack) {
    RotationFixture f;
    f.rig.store.display().rotateDisplay({f.id(2)}, true);
    // Turns share the undo history with the decisions, so the decisions' undo takes them back.
    f.rig.store.decisions().undoReview();
    EXPECT_TRUE(f.steps().empty());
}

// A turn or reset whose commit is refused is not announced as done.
TEST(DisplayRotationTurns, ARefusedCommitIsNotAnnounced) {
    RotationFixture f;
    // The write fails with a conflict, and the returned result, the status text and the stored
    // counts must all agree that no turn took place.
    f.rig.recoveryWriter = [](const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                              const std::optional<ProjectV12Record>&) { throw StorageFailure::conflict(); };
    f.rig.store.core().setActivity("前");
    EXPECT_EQ(f.rig.store.display().rotateDisplay({f.id(2)}, true), SettingsUpdate::refused);
    EXPECT_EQ(f.activity(), "前");
    EXPECT_TRUE(f.steps().empty());
}

TEST(DisplayRotationTurns, AResetIsAnnouncedOnlyWhenCommitted) {
    RotationFixture f;
    f.rig.store.display().rotateDisplay({f.id(2)}, true);
    // Replaced after the first turn has been committed; otherwise there would be no rotation to
    // reset. The reset is then refused and the count must stay at 1.
    f.rig.recoveryWriter = [](const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                              const std::optional<ProjectV12Record>&) { throw StorageFailure::conflict(); };
    f.rig.store.core().setActivity("前");
    EXPECT_EQ(f.rig.store.display().resetDisplayRotation({f.id(2)}), SettingsUpdate::refused);
    EXPECT_EQ(f.activity(), "前");
    EXPECT_EQ(f.steps().at(f.id(2)), 1);
}

// --- The rotation selection ------------------------------------------------------------

TEST(DisplayRotationSelection, ShiftClickSelectsARangeFromTheAnchor) {
    RotationFixture f;
    const auto ids = f.shown();
    // The indexes 0 to 3 below need all four slots, so the test stops here if the page differs.
    ASSERT_EQ(ids.size(), 4u);
    f.rig.store.display().setDisplayRotationSelectionAnchor(ids[1]);
    // Runs from anchor 1 to the clicked 3, both ends included.
    f.rig.store.display().selectDisplayRotationRange(ids[3], false);
    EXPECT_EQ(f.rig.store.display().state().displayRotationSelection, (std::set<platform::Uuid>{ids[1], ids[2],
            ids[3]}));
    // With false the new range 0 to 1 replaces the old one. The anchor stays at 1, so the next
    // shift-click measures from the same photo, and a range may run backwards.
    f.rig.store.display().selectDisplayRotationRange(ids[0], false);
    EXPECT_EQ(f.rig.store.display().state().displayRotationSelection, (std::set<platform::Uuid>{ids[0], ids[1]}));
    EXPECT_EQ(f.rig.store.display().state().displayRotationSelectionAnchorAssetID, ids[1]);
    // Joining the range 1 to 3 to the selected 0 and 1 gives all four.
    f.rig.store.display().selectDisplayRotationRange(ids[3], true);
    EXPECT_EQ(f.rig.store.display().state().displayRotationSelection.size(),
              4u) << "adding joins the current selection";
}

TEST(DisplayRotationSelection, WithoutAnAnchorTheClickedPhotoBecomesIt) {
    RotationFixture f;
    const auto ids = f.shown();
    // With no start to measure from, the range shrinks to the clicked photo, which then serves as
    // the start of the next one.
    f.rig.store.display().selectDisplayRotationRange(ids[2], false);
    EXPECT_EQ(f.rig.store.display().state().displayRotationSelection, (std::set<platform::Uuid>{ids[2]}));
    EXPECT_EQ(f.rig.store.display().state().displayRotationSelectionAnchorAssetID, ids[2]);
}

TEST(DisplayRotationSelection, APhotoNotShownChangesNothing) {
    RotationFixture f;
    // Photo 7 is not on the page and has no place in a range. The anchor must stay unset too, or
    // the next range would start at a hidden photo.
    f.rig.store.display().selectDisplayRotationRange(f.id(7), false);
    EXPECT_TRUE(f.rig.store.display().state().displayRotationSelection.empty());
    EXPECT_FALSE(f.rig.store.display().state().displayRotationSelectionAnchorAssetID);
}

TEST(DisplayRotationSelection, ToggleAddsRemovesAndAnchors) {
    RotationFixture f;
    const auto ids = f.shown();
    f.rig.store.display().toggleDisplayRotationSelection(ids[1]);
    f.rig.store.display().toggleDisplayRotationSelection(ids[2]);
    // Removes photo 1 again yet makes it the anchor, so the anchor need not be part of the
    // selection.
    f.rig.store.display().toggleDisplayRotationSelection(ids[1]);
    EXPECT_EQ(f.rig.store.display().state().displayRotationSelection, (std::set<platform::Uuid>{ids[2]}));
    EXPECT_EQ(f.rig.store.display().state().displayRotationSelectionAnchorAssetID, ids[1]);
}

TEST(DisplayRotationSelection, TargetsOfTheContextMenu) {
    RotationFixture f;
    const auto ids = f.shown();
    f.rig.store.display().setDisplayRotationSelection({ids[1], ids[2], f.id(7)});
    // A click outside the selection acts on the clicked photo alone and leaves the selected ones
    // out.
    EXPECT_EQ(f.rig.store.display().displayRotationTargets(ids[0]), std::vector<platform::Uuid>{ids[0]});
    // Compared as a set below, so the test does not fix an order for the targets.
    const auto inside = f.rig.store.display().displayRotationTargets(ids[1]);
    EXPECT_EQ(std::set<platform::Uuid>(inside.begin(), inside.end()), (std::set<platform::Uuid>{ids[1], ids[2]}))
        << "only the shown part of the selection";
    f.rig.store.display().setDisplayRotationSelection({ids[1]});
    EXPECT_EQ(f.rig.store.display().displayRotationTargets(ids[1]), std::vector<platform::Uuid>{ids[1]});
}

TEST(DisplayRotationSelection, DecisionTargetsIgnorePhotosNoLongerShown) {
    RotationFixture f;
    const auto ids = f.shown();
    f.rig.store.display().setDisplayRotationSelection({f.id(7)});
    // Once the hidden photo is left out nothing remains of the selection, and the target is the
    // first photo shown.
    EXPECT_EQ(f.rig.store.decisions().decisionSelectionTargets(), (std::set<platform::Uuid>{ids[0]}));
}

// --- Points under rotation ----------------------------------------------------------------

struct PointCase {
    std::string name;
    // The count as stored in the project, which may lie outside 0 to 3.
    std::int64_t steps;
    // Both points are fractions of width and height: this one in the upright photo, the next in
    // the photo as turned.
    NormalizedPoint source;
    NormalizedPoint drawn;
};
std::ostream& operator<<(std::ostream& out, const PointCase& c) { return out << c.name; }

class RotationPoints : public ::testing::TestWithParam<PointCase> {};

TEST_P(RotationPoints, ConvertBothWays) {
    RotationFixture f;
    const PointCase& c = GetParam();
    ProjectRecord changed = f.project();
    // Written into the project directly, because turning through rotateDisplay wraps the count and
    // would not store 5 or -1 here.
    changed.settings.displayRotationSteps[f.id(2)] = c.steps;
    AppStoreTestAccess::setProject(f.rig.store, changed);
    const NormalizedPoint drawn = f.rig.store.loupe().displayPoint(c.source, f.id(2));
    // A tolerance is needed because the conversions subtract from 1, and 1 - 0.8, for one, is not
    // exactly 0.2 in floating point.
    EXPECT_NEAR(drawn.x, c.drawn.x, 1e-12);
    EXPECT_NEAR(drawn.y, c.drawn.y, 1e-12);
    const NormalizedPoint back = f.rig.store.loupe().sourcePoint(drawn, f.id(2));
    EXPECT_NEAR(back.x, c.source.x, 1e-12);
    EXPECT_NEAR(back.y, c.source.y, 1e-12);
}

// One clockwise turn maps (x, y) to (1 - y, x), so (0.2, 0.3) becomes (0.7, 0.2). Two give (1 - x,
// 1 - y), three give (y, 1 - x). Other counts are not reduced: 5 is treated as upright and not as
// 1, and so is -1.
INSTANTIATE_TEST_SUITE_P(DisplayRotation, RotationPoints,
                         ::testing::Values(PointCase{"upright", 0, {0.2, 0.3}, {0.2, 0.3}},
                                           PointCase{"quarter", 1, {0.2, 0.3}, {0.7, 0.2}},
                                           PointCase{"half", 2, {0.2, 0.3}, {0.8, 0.7}},
                                           PointCase{"threeQuarters", 3, {0.2, 0.3}, {0.3, 0.8}},
                                           PointCase{"fiveIsUpright", 5, {0.2, 0.3}, {0.2, 0.3}},
                                           PointCase{"negativeIsUpright", -1, {0.2, 0.3}, {0.2, 0.3}}),
                         [](const ::testing::TestParamInfo<PointCase>& info) { return info.param.name; });

// The drawn photo is turned by imaging::rotateQuarterTurns: a marked pixel of
// an asymmetric picture lands where displayPoint says, and sourcePoint of
// where it is drawn finds it again in the photo.
class RotationAgreesWithDrawing : public ::testing::TestWithParam<int> {};

TEST_P(RotationAgreesWithDrawing, AFeatureMapsToWhereItIsDrawn) {
    const int steps = GetParam();
    // Width and height differ and the mark lies off both centre lines, so each of the four turns
    // puts it in a different place and a wrong direction cannot pass.
    constexpr int kWidth = 7, kHeight = 3, kMarkX = 5, kMarkY = 0;  // near the top right corner
    imaging::Image photo(kWidth, kHeight, imaging::PixelFormat::rgb8);
    // An rgb8 pixel takes three bytes, so this sets the red byte of the marked pixel, the one the
    // search below looks at.
    photo.row(kMarkY)[kMarkX * 3] = 255;
    const imaging::Image drawn = imaging::rotateQuarterTurns(photo, steps);
    // -1 means not found; the assertion after the loops stops the test before a point is built
    // from it.
    int foundX = -1, foundY = -1;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.row(y)[x * 3] == 255) foundX = x, foundY = y;
    ASSERT_GE(foundX, 0);
    // The half addresses the centre of a pixel. Without it the top edge, 0, would turn into 1
    // while the drawn pixel starts at 2/3, and the two would differ by a whole pixel.
    const NormalizedPoint feature{(kMarkX + 0.5) / kWidth, (kMarkY + 0.5) / kHeight};
    const NormalizedPoint where{(foundX + 0.5) / drawn.width(), (foundY + 0.5) / drawn.height()};
    // For one turn the mark moves from (5, 0) to (2, 5) in a picture 3 wide and 7 high. The
    // feature (5.5/7, 0.5/3) maps to (1 - 0.5/3, 5.5/7), which is the centre (2.5/3, 5.5/7) of
    // that pixel.
    const NormalizedPoint mapped = display_rotation::displayPoint(feature, steps);
    EXPECT_NEAR(mapped.x, where.x, 1e-12);
    EXPECT_NEAR(mapped.y, where.y, 1e-12);
    // Starts from the place found in the pixels and not from the mapped point, so an error in one
    // conversion cannot be cancelled by the other.
    const NormalizedPoint back = display_rotation::sourcePoint(where, steps);
    EXPECT_NEAR(back.x, feature.x, 1e-12);
    EXPECT_NEAR(back.y, feature.y, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(DisplayRotation, RotationAgreesWithDrawing, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "steps" + std::to_string(info.param);
                         });

// --- The photo information overlay ------------------------------------------------------

TEST(PhotoInfoOverlay, CyclesThroughTheFourModes) {
    RotationFixture f;
    EXPECT_EQ(f.rig.store.display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::off);
    // Four steps lead back to off, and the fifth reaches number, the first mode after it.
    for (int i = 0; i < 5; ++i) f.rig.store.display().cyclePhotoInfoOverlay();
    EXPECT_EQ(f.rig.store.display().state().photoInfoOverlayMode, PhotoInfoOverlayMode::number);
    EXPECT_EQ(f.rig.store.display().photoInfoOverlayText(f.asset(2), 3), "3");
}

TEST(PhotoInfoOverlay, OffShowsNothing) {
    RotationFixture f;
    EXPECT_FALSE(f.rig.store.display().photoInfoOverlayText(f.asset(2), 1));
}

class OverlayTexts : public ::testing::Test {
protected:
    void SetUp() override {
        // The cache is static and outlives a test, so an entry left by an earlier one could
        // replace the fallbacks expected here.
        MetadataReader::clearDisplayCache();
        // Supplies the root folder from which cache() forms a photo's path; cache() dereferences
        // this context without a check.
        AppStoreTestAccess::setActiveContext(f.rig.store.core(), f.rig.contextAt(f.project().projectRootPath));
    }
    void TearDown() override { MetadataReader::clearDisplayCache(); }
    void mode(PhotoInfoOverlayMode wanted) {
        // Steps through the cycle until the wanted mode comes up, so it must be one that the cycle
        // reaches, or the loop would not end.
        while (f.rig.store.display().state().photoInfoOverlayMode != wanted)
            f.rig.store.display().cyclePhotoInfoOverlay();
    }
    // A copy without capture text and camera model, so that a text in the overlay can come just
    // from the cache, a fallback or what the test sets.
    AssetRecord bare() const {
        AssetRecord a = f.asset(2);
        a.captureTime.raw.reset();
        a.cameraModel.reset();
        return a;
    }
    void cache(const AssetRecord& a, DisplayExifInfo info) {
        // The key is the full path, the root joined with the record's relative path. It has to
        // match the one the overlay looks up, or the entry is not found.
        MetadataReader::storeDisplayInfo(
            (f.rig.store.core().open().activeContext->root() / a.currentRelativePath).string(), std::move(info));
    }
    RotationFixture f;
};

TEST_F(OverlayTexts, ExifWithoutTextsShowsTheFallbacks) {
    mode(PhotoInfoOverlayMode::exif);
    EXPECT_EQ(f.rig.store.display().photoInfoOverlayText(bare(), 1), "EXIF\n撮影日時不明\n露出情報なし");
}

TEST_F(OverlayTexts, CameraWithoutTextsShowsTheFallbacks) {
    mode(PhotoInfoOverlayMode::cameraAndLens);
    EXPECT_EQ(f.rig.store.display().photoInfoOverlayText(bare(), 1), "CAMERA / LENS\nカメラ情報なし\nレンズ情報なし");
}

TEST_F(OverlayTexts, TheRecordsCaptureTextStandsInUntilThePreviewIsRead) {
    mode(PhotoInfoOverlayMode::exif);
    AssetRecord a = bare();
    // One second earlier than the cached time below, so the expected text tells which of the two
    // sources was used.
    a.captureTime.raw = "2025:01:02 03:04:05";
    a.cameraModel = "ILCE-7M4";
    EXPECT_EQ(f.rig.store.display().photoInfoOverlayText(a, 1), "EXIF\n2025:01:02 03:04:05\n露出情報なし");
    // The three texts are capture time, lens and exposure. Once cached, the time replaces the
    // record's and the exposure replaces its fallback.
    cache(a, DisplayExifInfo{"2025:01:02 03:04:06", "FE 24-70mm", "1/250s  f/2.8"});
    EXPECT_EQ(f.rig.store.display().photoInfoOverlayText(a, 1), "EXIF\n2025:01:02 03:04:06\n1/250s  f/2.8");
    mode(PhotoInfoOverlayMode::cameraAndLens);
    // This mode joins two sources: the camera model from the record and the lens from the cache.
    EXPECT_EQ(f.rig.store.display().photoInfoOverlayText(a, 1), "CAMERA / LENS\nILCE-7M4\nFE 24-70mm");
}

TEST_F(OverlayTexts, WithoutAnOpenFolderNothingIsLookedUp) {
    // Must come before the context is removed, because cache() reads the root folder from it.
    cache(bare(), DisplayExifInfo{"x", "y", "z"});
    AppStoreTestAccess::setActiveContext(f.rig.store.core(), nullptr);
    mode(PhotoInfoOverlayMode::exif);
    // The cached entry still exists, but with no open folder the overlay does not use it and shows
    // the fallbacks.
    EXPECT_EQ(f.rig.store.display().photoInfoOverlayText(bare(), 1), "EXIF\n撮影日時不明\n露出情報なし");
}

}  // namespace
}  // namespace selvarin::testing
