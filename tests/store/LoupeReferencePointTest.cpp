// The shared loupe point: a point on one photo carried to the reference photo
// at the same pixel offset from the photo's anchor, or in face mode from its
// eye, with the pixel sizes the image cache knows.
#include "workspace/loupe/LoupeStoreFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace selvarin {
namespace {

class ReferencePoint : public testing::LoupeStoreFixture {
protected:
    const AssetRecord& asset(std::size_t i) const { return rig.store.core().project()->assets.at(i); }
    std::optional<NormalizedPoint> reference(NormalizedPoint p, std::size_t from) {
        return rig.store.loupe().loupeReferencePoint(p, asset(from).id);
    }
    void anchorMode() {
        rig.store.display().updateSettings([](ProjectSettings& s) { s.syncMode = SyncMode::anchor; });
        rig.editExtension([](ProjectExtensionRecord& r) { r.positionSets.clear(); });
    }
    void setAnchor(std::size_t i, NormalizedPoint anchor) {
        editProject([&](ProjectRecord& p) { p.assets.at(i).anchor = anchor; });
    }
    // Writes the photo at the given size and lets the cache record it, off the main thread as decodes run.
    void recordSize(std::size_t i, int width, int height) {
        editProject([i](ProjectRecord& p) { p.assets.at(i).currentRelativePath = "photos/R" + std::to_string(i) + ".png"; });
        const auto file = std::filesystem::path(project.projectRootPath) / asset(i).currentRelativePath;
        std::filesystem::create_directories(file.parent_path());
        fixtures::PhotoFixtureOptions options;
        options.width = width;
        options.height = height;
        fixtures::writePngFixture(file, options);
        std::thread([this, file] { rig.imageCache->pixelSize(file); }).join();
    }
    void faceMode() { rig.store.core().setViewFaceMode(true); }
};

TEST_F(ReferencePoint, CoordinateSyncKeepsThePoint) {
    setAnchor(0, {0.5, 0.5});
    setAnchor(1, {0.2, 0.2});
    EXPECT_EQ(reference({0.3, 0.7}, 1), (NormalizedPoint{0.3, 0.7}));
}

TEST_F(ReferencePoint, AnchorSyncKeepsTheOffsetFromTheAnchor) {
    anchorMode();
    rig.store.core().setViewReferenceAssetID(asset(0).id);
    setAnchor(0, {0.4, 0.5});
    setAnchor(1, {0.5, 0.5});
    recordSize(0, 600, 400);
    recordSize(1, 600, 400);
    const auto p = reference({0.6, 0.5}, 1);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 0.5, 1e-12);
    EXPECT_NEAR(p->y, 0.5, 1e-12);
}

TEST_F(ReferencePoint, AnchorSyncScalesByBothPixelSizes) {
    anchorMode();
    rig.store.core().setViewReferenceAssetID(asset(0).id);
    setAnchor(0, {0.5, 0.5});
    setAnchor(1, {0.5, 0.5});
    recordSize(0, 400, 200);  // the reference, 4000 wide in the example
    recordSize(1, 600, 200);  // the source, 6000 wide
    const auto p = reference({0.6, 0.5}, 1);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 0.65, 1e-12);
}

// A size the cache does not know reads as 1 × 1; the other size alone would
// multiply the offset by hundreds of pixels, so the offset goes over unscaled.
TEST_F(ReferencePoint, OneUnknownSizeDoesNotScaleTheOffsetByTheOther) {
    anchorMode();
    rig.store.core().setViewReferenceAssetID(asset(0).id);
    setAnchor(0, {0.5, 0.5});
    setAnchor(1, {0.4, 0.4});
    recordSize(1, 600, 200);  // only the source's size known
    const auto p = reference({0.6, 0.5}, 1);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 0.7, 1e-12);
    EXPECT_NEAR(p->y, 0.6, 1e-12);
    recordSize(0, 300, 100);  // now both
    EXPECT_NEAR(reference({0.6, 0.5}, 1)->x, 0.5 + 0.2 * 600 / 300, 1e-12);
}

TEST_F(ReferencePoint, AMissingAnchorKeepsThePoint) {
    anchorMode();
    setAnchor(1, {0.5, 0.5});
    EXPECT_EQ(reference({0.6, 0.5}, 1), (NormalizedPoint{0.6, 0.5}));
}

TEST_F(ReferencePoint, WithoutAReferenceIdTheFirstShownPhotoIsTheReference) {
    anchorMode();
    const platform::Uuid first = rig.store.core().visibleAssets().front().id;
    std::size_t firstIndex = 0;
    while (asset(firstIndex).id != first) ++firstIndex;
    const std::size_t other = firstIndex == 0 ? 1 : 0;
    setAnchor(firstIndex, {0.3, 0.3});
    setAnchor(other, {0.5, 0.5});
    const auto p = reference({0.6, 0.6}, other);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 0.4, 1e-12);
}

// Face mode's own points (the followed face, the chosen feature, a hand-set
// eye) are tested over the face-mode slice in store/display/FaceModeLoupePointTest.

TEST_F(ReferencePoint, FaceModeWithoutAnOpenFolderFallsBackToTheAnchors) {
    faceMode();
    AppStoreTestAccess::setActiveContext(rig.store.core(), nullptr);
    EXPECT_EQ(reference({0.3, 0.3}, 1), (NormalizedPoint{0.3, 0.3}));
}

}  // namespace
}  // namespace selvarin
