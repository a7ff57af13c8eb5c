/*
 * Checks which point of a photo the loupe centres on, by calling workflowDisplayPoint directly
 * over a real store. The fixture's helpers edit the project record and the display preferences,
 * move the live point and write image files, and each test then reads the resulting point for the
 * first or second asset. Expected points are normalized, so 0.5, 0.5 is the middle of the photo.
 * Pixel sizes matter only in anchor mode, and there only once the image cache has recorded both
 * photos.
 */
#include "workspace/loupe/WorkflowDisplayPoint.h"

#include "store/facemode/FaceModeRig.h"
#include "workspace/loupe/LoupeStoreFixture.h"

#include <thread>

namespace selvarin {
namespace {

class DisplayPoint : public testing::LoupeStoreFixture {
protected:
    // Looked up afresh on each call, so a read after editProject sees the edited record. An index
    // past the project's assets throws from at().
    const AssetRecord& asset(std::size_t i) const { return rig.store.core().project()->assets.at(i); }
    NormalizedPoint point(std::size_t i) const {
        return workflowDisplayPoint(rig.store.core(), rig.store.navigation(), live, rig.store.faceMode(), *rig.imageCache,
                                    asset(i).id);
    }
    // Position sets are emptied along with the switch to anchor mode, so these tests start with
    // none and work from the anchors given through setAnchor.
    void anchorMode() {
        editDisplay([](LocalDisplayPreferences& p) { p.syncMode = SyncMode::anchor; });
        rig.editExtension([](ProjectExtensionRecord& r) { r.positionSets.clear(); });
    }
    void setAnchor(std::size_t i, NormalizedPoint anchor) {
        editProject([&](ProjectRecord& p) { p.assets.at(i).anchor = anchor; });
    }
    // Writes the photo at the given size and lets the cache record it.
    void recordSize(std::size_t i, int width, int height) {
        // The path has to be in the record first, because the next line builds the file's location
        // from it.
        editProject([i](ProjectRecord& p) { p.assets.at(i).currentRelativePath = "photos/P" + std::to_string(i) + ".png"; });
        const auto file = std::filesystem::path(project.projectRootPath) / asset(i).currentRelativePath;
        std::filesystem::create_directories(file.parent_path());
        fixtures::PhotoFixtureOptions options;
        options.width = width;
        options.height = height;
        fixtures::writePngFixture(file, options);
        // The join makes the lookup finish before the helper returns, so the next point() call
        // already finds the size in the cache.
        std::thread([this, file] { rig.imageCache->pixelSize(file); }).join();
    }
};

// Face mode over its own slice: the photo with a face found looks at its
// eye; one without looks at the middle, not at the live point.
TEST(DisplayPointInFaceMode, CentresOnTheEyeOrTheMiddle) {
    testing::FaceModeRig r;
    r.detection->script(r.name(0), {testing::faceAt(0.3, 0.5)});
    r.detectPage();
    ASSERT_TRUE(r.view().viewFaceMode);
    auto point = [&](int i) {
        return workflowDisplayPoint(r.s().core(), r.s().navigation(), r.s().loupe().liveLoupe(), r.s().faceMode(),
                                    *r.base.imageCache, r.id(i));
    };
    const NormalizedPoint eye = point(0);
    EXPECT_NEAR(eye.x, 0.3, 1e-12);
    EXPECT_NEAR(eye.y, 0.475, 1e-12);
    // The live point is moved off the middle first. Otherwise the middle expected below could not
    // be told from the live point's own starting value.
    r.s().loupe().liveLoupe().setPoint(NormalizedPoint{0.2, 0.2});
    EXPECT_EQ(point(1), (NormalizedPoint{0.5, 0.5})) << "no face found on the second photo";
}

TEST_F(DisplayPoint, TheLockedPointWinsOverTheLiveOne) {
    EXPECT_EQ(point(0), (NormalizedPoint{0.5, 0.5})) << "no base point yet";
    live.setPoint(NormalizedPoint{0.2, 0.2});
    EXPECT_EQ(point(1), (NormalizedPoint{0.2, 0.2}));
    // The lock and its point come from this computer's display preferences, and the live point
    // stays at 0.2, 0.2 meanwhile.
    editDisplay([](LocalDisplayPreferences& p) {
        p.loupeLocked = true;
        p.loupePoint = NormalizedPoint{0.7, 0.1};
    });
    EXPECT_EQ(point(1), (NormalizedPoint{0.7, 0.1}));
}

TEST_F(DisplayPoint, AnchorsScaleTheOffsetByThePixelSizes) {
    anchorMode();
    rig.store.core().setViewReferenceAssetID(asset(0).id);
    setAnchor(0, {0.5, 0.5});
    setAnchor(1, {0.4, 0.3});
    recordSize(0, 600, 400);  // as 6000 × 4000 against 4000 × 2000
    recordSize(1, 400, 200);
    live.setPoint(NormalizedPoint{0.6, 0.6});
    // The base point lies 0.1 right of and below the reference's anchor. In x that is 0.1 × 600 /
    // 400 = 0.15, added to 0.4; in y it is 0.1 × 400 / 200 = 0.2, added to 0.3.
    const NormalizedPoint p = point(1);
    EXPECT_NEAR(p.x, 0.55, 1e-12);
    EXPECT_NEAR(p.y, 0.5, 1e-12);
    EXPECT_NEAR(point(0).x, 0.6, 1e-12) << "the reference itself keeps the base point";
    EXPECT_NEAR(point(0).y, 0.6, 1e-12);
}

TEST_F(DisplayPoint, WithoutBothSizesTheOffsetIsCarriedOverUnscaled) {
    anchorMode();
    rig.store.core().setViewReferenceAssetID(asset(0).id);
    setAnchor(0, {0.5, 0.5});
    setAnchor(1, {0.4, 0.4});
    live.setPoint(NormalizedPoint{0.6, 0.5});
    // The offset of 0.1 from the reference's anchor is added as it stands to the second photo's
    // 0.4.
    EXPECT_NEAR(point(1).x, 0.5, 1e-12);
    recordSize(0, 600, 400);  // only the reference's size known
    EXPECT_NEAR(point(1).x, 0.5, 1e-12) << "one known size alone does not scale the point";
}

TEST_F(DisplayPoint, APhotoWithoutAnAnchorUsesTheBasePoint) {
    anchorMode();
    // Only the first photo is given an anchor, so the second has nothing to apply an offset to.
    setAnchor(0, {0.5, 0.5});
    live.setPoint(NormalizedPoint{0.6, 0.6});
    EXPECT_EQ(point(1), (NormalizedPoint{0.6, 0.6}));
}

}  // namespace
}  // namespace selvarin
