// The face review's pixels: the photo shown only while it is the file
// analysed, faces cut out of the shared preview with their margin, and the
// face boxes placed over a photo fitted into its space.
#include "faces/FaceReviewFailure.h"
#include "faces/sheet/FaceReviewPixels.h"
#include "model/AssetRecord.h"
#include "model/OLError.h"
#include "platform/CancellationError.h"
#include "faces/sheet/FacePixelRig.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace selvarin {
namespace {

// Each test sends one photo through FaceReviewPixels::load, which checks the file, asks the rig's
// decode function for a preview and cuts out the crop; the last three tests check load keys and
// box geometry without a file. SetUp writes a 100-byte file and records the preview size that the
// decode reports for its name. Tests change the asset, the size or the decode hook before calling
// load. The shared decode count shows whether a refusal came before decoding.
class FaceReviewPixelsTest : public ::testing::Test, public testing::FacePixelRig {
protected:
    void SetUp() override { asset = photo("IMG_0001.JPG", 3200, 2133); }
    std::shared_ptr<const imaging::Image> load(const std::optional<FaceSourceStamp>& stamp,
                                               const std::optional<NormalizedRect>& crop) {
        return FaceReviewPixels::load(asset, folder.path(), stamp, crop, services());
    }
    // Changes only the size reported by the next decode, not the file, so a stamp of the file
    // still holds; a width of 0 makes the decode return null.
    void previewAt(int width, int height) { sizes[asset.originalName] = {width, height}; }

    AssetRecord asset;
};

// Normalized y runs upward, so y 0.9 to 1.0 is the top edge. The sizes agree with a margin of 12%
// of the face on each side, clipped at the picture: 0.112 × 3200 = 358.4 gives 359, and 0.112 ×
// 2133 = 238.9 gives 239.
TEST_F(FaceReviewPixelsTest, aFaceAtTheTopLeftCornerIsWidenedInsideThePictureAndCutInWholePixels) {
    const auto image = load(std::nullopt, NormalizedRect{0, 0.9, 0.1, 0.1});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 359);
    EXPECT_EQ(image->height(), 239);
}

// With the same 12% margin, x runs from 0.388 to 0.512, or 1241.6 to 1638.4 pixels, widened to
// 1241 and 1639: 398. From the top, y runs from 0.332 to 0.518, or 796.8 to 1243.2, widened to 796
// and 1244: 448. Rounding the length alone would give 397 and 447.
TEST_F(FaceReviewPixelsTest, theWorkedExampleRoundsOutwardOnAFourByThreePreview) {
    previewAt(3200, 2400);
    const auto image = load(std::nullopt, NormalizedRect{0.40, 0.50, 0.10, 0.15});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 398);
    EXPECT_EQ(image->height(), 448);
}

TEST_F(FaceReviewPixelsTest, withoutACropTheWholePreviewIsShown) {
    const auto image = load(std::nullopt, std::nullopt);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 3200);
}

TEST_F(FaceReviewPixelsTest, aCropOutsideThePictureLeavesNoPixelsAndSaysTheReportIsUnusable) {
    EXPECT_THROW(load(std::nullopt, NormalizedRect{1.5, 1.5, 0.1, 0.1}), FaceReviewFailure);
}

TEST_F(FaceReviewPixelsTest, aFileThatIsNotTheAnalysedOneIsRefusedBeforeItIsDecoded) {
    FaceSourceStamp stamp = FaceSourceStamp::read(asset, folder.path());
    // One byte off is enough to make the stamp differ from the file on disk.
    stamp.byteSize += 1;
    try {
        load(stamp, std::nullopt);
        FAIL() << "a changed file was shown";
    } catch (const FaceReviewFailure& failure) {
        EXPECT_EQ(std::string(failure.what()), FaceReviewFailure::sourceChanged().what());
    }
    EXPECT_EQ(decodes, 0);
    EXPECT_NE(load(FaceSourceStamp::read(asset, folder.path()), std::nullopt), nullptr) << "the same file is shown";
}

TEST_F(FaceReviewPixelsTest, withoutAStampAFileReplacedDuringTheDecodeIsStillRefused) {
    // The hook runs inside the decode, after loading has begun. The new content is 300 bytes
    // instead of 100, so the change shows in the size even if the file time is too coarse to tell.
    duringDecode = [this](const std::string&) {
        fixtures::writeFileBytes(folder.path() / "IMG_0001.JPG", std::vector<std::uint8_t>(300, 9));
    };
    EXPECT_THROW(load(std::nullopt, std::nullopt), FaceReviewFailure);
}

TEST_F(FaceReviewPixelsTest, aPhotoThatCannotBeDecodedSaysSo) {
    previewAt(0, 0);
    try {
        load(std::nullopt, std::nullopt);
        FAIL();
    } catch (const OLError& error) {
        EXPECT_STREQ(error.what(), "画像を表示できません");
    }
}

TEST_F(FaceReviewPixelsTest, aCancelledLoadStopsBeforeItDecodes) {
    EXPECT_THROW(FaceReviewPixels::load(asset, folder.path(), std::nullopt, std::nullopt, services(), [] { return true; }),
                 platform::CancellationError);
    EXPECT_EQ(decodes, 0);
}

TEST_F(FaceReviewPixelsTest, aPathOutsideTheProjectIsRefused) {
    asset.currentRelativePath = "../outside.jpg";
    EXPECT_ANY_THROW(load(std::nullopt, std::nullopt));
    // The count is what proves the early refusal: the rig's decode would also throw for a name it
    // has no size for, but only after counting itself.
    EXPECT_EQ(decodes, 0);
}

TEST(FaceReviewPixelsKey, tellsEveryCropAndTheWholePhotoApart) {
    const platform::Uuid id = platform::Uuid::random();
    const FaceSourceStamp stamp{"abc", 10, 1.5};
    const std::string whole = FaceReviewPixels::loadKey(id, stamp, std::nullopt);
    const std::string face = FaceReviewPixels::loadKey(id, stamp, NormalizedRect{0.1, 0.2, 0.3, 0.4});
    // Differs from the face above only by 0.01 in height, so the key must carry every side of the
    // crop finely enough.
    const std::string other = FaceReviewPixels::loadKey(id, stamp, NormalizedRect{0.1, 0.2, 0.3, 0.41});
    EXPECT_NE(whole, face);
    EXPECT_NE(face, other);
    EXPECT_NE(FaceReviewPixels::loadKey(id, std::nullopt, std::nullopt), whole) << "the stamp is part of the key";
    EXPECT_EQ(whole.substr(0, 36), id.text());
}

// The scale is min(600/6000, 245/4000) = 0.06125, so the photo is 367.5 wide with 116.25 free on
// the left. The centre is 116.25 + 0.45 × 367.5 = 281.625 across and, with y flipped, (1 - 0.575)
// × 245 = 104.125 down.
TEST(FaceReviewBoxes, sitOverTheFittedPhotoAsTheWorkedExampleSays) {
    FaceAssetReview result;
    result.pixelWidth = 6000;
    result.pixelHeight = 4000;
    FaceReviewFace face;
    face.id = 0;
    face.bounds = {0.40, 0.50, 0.10, 0.15};
    result.faces.push_back(face);
    const auto boxes = FaceReviewPixels::boxes(result, 600, 245);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].width, 36.75, 1e-9);
    EXPECT_NEAR(boxes[0].height, 36.75, 1e-9);
    EXPECT_NEAR(boxes[0].centerX, 281.625, 1e-9);
    EXPECT_NEAR(boxes[0].centerY, 104.125, 1e-9);
}

TEST(FaceReviewBoxes, aTallPhotoIsLetterboxedLeftAndRightAndAnUnsizedAnalysisHasNone) {
    FaceAssetReview result;
    result.pixelWidth = 2000;
    result.pixelHeight = 4000;
    FaceReviewFace face;
    face.bounds = {0.0, 0.0, 1.0, 1.0};
    result.faces.push_back(face);
    const auto boxes = FaceReviewPixels::boxes(result, 600, 200);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].centerX, 300, 1e-9);
    EXPECT_NEAR(boxes[0].width, 100, 1e-9);  // 2000 × 0.05
    result.pixelHeight = 0;
    EXPECT_TRUE(FaceReviewPixels::boxes(result, 600, 200).empty());
}

}  // namespace
}  // namespace selvarin
