/*
 * Checks the arithmetic that turns detected face outlines and boxes into review results, from one
 * eye's shape up to the finished list of a photo's faces. Eye, frontal, crop and reliability rules
 * run as tables in which a row names its input and the result it must give, with rows placed on
 * and just beside the limits. The tests of `reviewFaces` feed made-up observations, a drawn grey
 * picture and a callback that plays the quality pass, so no detector runs. Outline points are
 * fractions of the face box, boxes are fractions of the picture, and y grows upward in both.
 */
#include "faces/EyeGeometry.h"
#include "faces/FaceReviewAnalysis.h"
#include "faces/FaceReviewFailure.h"
#include "platform/CancellationError.h"
#include "support/NotANumber.h"

#include <gtest/gtest.h>

#include <cmath>

namespace selvarin::testing {
namespace {

// A face box of 0.5 × 0.5 of a 400 × 400 picture: 200 pixels a side, so
// that a point's fraction of the box times 200 is its pixel position.
const NormalizedRect kFace{0.25, 0.25, 0.5, 0.5};

// An eye outline of six points, corners `width` pixels apart at the height of
// the box's 0.6, lids `opening` pixels above and below the corner line.
std::vector<NormalizedPoint> eyeOutline(double width, double up, double down, double left = 0.2) {
    // Turns pixels into a fraction of the 200 pixel box: a width of 40 becomes 0.2. The result
    // holds only together with `kFace` and the 400 × 400 picture that `measure` passes; change one
    // of them and the expected pixel widths no longer fit.
    const double w = width / 200;
    const double y = 0.6;
    // The points run round the eye: left corner, upper lid, right corner, then the lower lid back
    // from right to left. The corners are points 0 and 3, and `up` + `down` is the lid opening as
    // long as both are positive.
    return {{left, y},
            {left + w / 3, y + up / 200},
            {left + 2 * w / 3, y + up / 200},
            {left + w, y},
            {left + 2 * w / 3, y - down / 200},
            {left + w / 3, y - down / 200}};
}

// Measures against the one fixed box and picture that `eyeOutline` assumes. By default the face
// counts as reliable, so a test that names only points sees the effect of the outline's shape
// alone.
EyeEvidence measure(const std::vector<NormalizedPoint>& points, bool reliable = true, const char* reason = "") {
    return EyeGeometry::evidence(points, kFace, 400, 400, reliable, reason);
}

// One row of the eye table. Ratio and width are separate options because an eye may have one
// without the other: the 17.9 pixel eye reports its width but no ratio.
struct EyeCase {
    const char* name;
    std::vector<NormalizedPoint> points;
    bool reliable;
    const char* reason;
    EyeEstimate estimate;
    std::optional<double> ratio;
    std::optional<double> width;
    const char* expectedReason;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay in the same
// namespace as the type. A failing row is then shown by its name and not as raw bytes.
void PrintTo(const EyeCase& c, std::ostream* out) { *out << c.name; }

class EyeGeometryEvidence : public ::testing::TestWithParam<EyeCase> {};

TEST_P(EyeGeometryEvidence, FollowsTheOutlinesShape) {
    const EyeCase& c = GetParam();
    const EyeEvidence eye = measure(c.points, c.reliable, c.reason);
    EXPECT_EQ(eye.estimate, c.estimate);
    // Presence is compared first and ends the test on a mismatch, so the dereference below can't
    // touch an empty option.
    ASSERT_EQ(eye.apertureRatio.has_value(), c.ratio.has_value());
    if (c.ratio) EXPECT_NEAR(*eye.apertureRatio, *c.ratio, 1e-9);
    ASSERT_EQ(eye.pixelWidth.has_value(), c.width.has_value());
    if (c.width) EXPECT_NEAR(*eye.pixelWidth, *c.width, 1e-9);
    EXPECT_EQ(eye.reason, c.expectedReason);
}

const char* const kMeasured = EyeGeometry::kMeasured;

// Both ratio limits belong to the outer verdicts: 12 of 50 pixels is 0.24 and already open, 6.5 of
// 50 is 0.13 and still closed, and 8 of 50 is 0.16 and uncertain. An unreliable face keeps its
// measured ratio and width but is always uncertain here, even at 0.05, which would otherwise read
// as closed. The names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Outlines, EyeGeometryEvidence,
    ::testing::Values(
        EyeCase{"open", eyeOutline(40, 6, 6), true, "", EyeEstimate::openLikely, 0.3, 40, kMeasured},
        EyeCase{"openAtExactly024", eyeOutline(50, 6, 6), true, "", EyeEstimate::openLikely, 0.24, 50, kMeasured},
        EyeCase{"closedAtExactly013", eyeOutline(50, 3.25, 3.25), true, "", EyeEstimate::closedPossible, 0.13, 50,
                kMeasured},
        EyeCase{"between", eyeOutline(50, 4, 4), true, "", EyeEstimate::uncertain, 0.16, 50, kMeasured},
        // Both lids above the corner line: the extent is the farthest lid's, 8 of 40 pixels.
        EyeCase{"lidsOnOneSide", eyeOutline(40, 8, -2), true, "", EyeEstimate::uncertain, 0.2, 40, kMeasured},
        EyeCase{"unreliableFace", eyeOutline(40, 6, 6), false, "横顔・顔の向きが大きいため要確認",
                EyeEstimate::uncertain, 0.3, 40, "横顔・顔の向きが大きいため要確認"},
        EyeCase{"unreliableWithoutReason", eyeOutline(40, 1, 1), false, "", EyeEstimate::uncertain, 0.05, 40,
                EyeGeometry::kUnreliableFace},
        EyeCase{"exactly18Pixels", eyeOutline(18, 3, 3), true, "", EyeEstimate::openLikely, 6.0 / 18, 18, kMeasured},
        EyeCase{"narrowerThan18", eyeOutline(17.9, 3, 3), true, "", EyeEstimate::notVisible, std::nullopt, 17.9,
                EyeGeometry::kTooFewPixels},
        EyeCase{"fivePoints",
                [] {
                    // Takes the last lower lid point away. Five finite points are too few for an
                    // estimate, and no width is reported either.
                    auto p = eyeOutline(40, 6, 6);
                    p.pop_back();
                    return p;
                }(),
                true, "", EyeEstimate::notVisible, std::nullopt, std::nullopt, EyeGeometry::kNoOutline},
        EyeCase{"noPoints", {}, true, "", EyeEstimate::notVisible, std::nullopt, std::nullopt, EyeGeometry::kNoOutline},
        EyeCase{"aPointNotFinite",
                [] {
                    // One bad coordinate out of twelve is enough to refuse the whole outline, with
                    // the same reason as for a missing one.
                    auto p = eyeOutline(40, 6, 6);
                    p[2].y = kNaN;
                    return p;
                }(),
                true, "", EyeEstimate::notVisible, std::nullopt, std::nullopt, EyeGeometry::kNoOutline}),
    [](const ::testing::TestParamInfo<EyeCase>& info) { return info.param.name; });

TEST(EyeGeometryEvidenceCentre, IsTheMeanPointInThePicturesFractions) {
    // With a width of 0.2 of the box, the mean x is 0.3 of the box, which is 0.25 + 0.3 × 0.5 =
    // 0.40 of the picture; y is 0.25 + 0.6 × 0.5 = 0.55.
    const EyeEvidence eye = measure(eyeOutline(40, 6, 6));
    ASSERT_TRUE(eye.center.has_value());
    EXPECT_NEAR(eye.center->x, 0.25 + (0.2 + 0.1) * 0.5, 1e-12);  // the outline's mean x is 0.2 + width / 2
    EXPECT_NEAR(eye.center->y, 0.25 + 0.6 * 0.5, 1e-12);
    auto five = eyeOutline(40, 6, 6);
    five.pop_back();
    EXPECT_TRUE(measure(five).center.has_value()) << "too few points still have a centre";
    // The centre needs finite points even though it doesn't need six of them; a NaN left in the
    // mean would spread to the result.
    five[0].x = kNaN;
    EXPECT_FALSE(measure(five).center.has_value());
}

TEST(EyeGeometryEvidenceAxis, TheFirstPairAtTheLargestDistanceGivesTheAxis) {
    // A square outline: both diagonals are longest; the first pair in point
    // order (0 and 2) is the axis, across which the points spread by the
    // other diagonal's length.
    const std::vector<NormalizedPoint> square{{0.2, 0.5}, {0.3, 0.6}, {0.4, 0.5}, {0.3, 0.4}, {0.3, 0.5}, {0.3, 0.5}};
    // Each diagonal is 0.2 of the box, so 40 pixels, and the ratio is 40 / 40 = 1. The two points
    // in the middle only bring the count to six and don't widen the spread.
    const EyeEvidence eye = measure(square);
    ASSERT_TRUE(eye.pixelWidth && eye.apertureRatio);
    EXPECT_NEAR(*eye.pixelWidth, 40, 1e-9);
    EXPECT_NEAR(*eye.apertureRatio, 1.0, 1e-9);
}

// --- The frontal test ---------------------------------------------------------------

std::vector<NormalizedPoint> around(double x, double y) { return {{x - 0.02, y}, {x + 0.02, y}}; }

// One row of the frontal table. Yaw and pitch may be missing, and a missing angle doesn't count
// against the face.
struct FrontalCase {
    const char* name;
    std::vector<NormalizedPoint> left, right, nose;
    std::optional<double> yaw, pitch;
    bool frontal;
};

void PrintTo(const FrontalCase& c, std::ostream* out) { *out << c.name; }

class FrontalLayout : public ::testing::TestWithParam<FrontalCase> {};

TEST_P(FrontalLayout, TellsAFaceSeenFromTheFront) {
    const FrontalCase& c = GetParam();
    EXPECT_EQ(FaceReviewAnalysis::frontalLayout(c.left, c.right, c.nose, c.yaw, c.pitch), c.frontal);
}

// `around` puts two points 0.02 to either side, so the mean of each set is the position named.
// These three sets form a face that passes; most rows replace one part of it to show which rule
// refuses.
const auto kLeftEye = around(0.3, 0.62);
const auto kRightEye = around(0.7, 0.62);
const auto kNose = around(0.5, 0.4);

// Limits are exclusive. An angle of 0.35 in either direction fails while −0.3499 passes. The eyes'
// distance must lie between 0.24 and 0.8: 0.62 − 0.38 = 0.24 fails, 0.62 − 0.3799 = 0.2401 passes,
// 0.9 − 0.1 = 0.8 fails. With eyes 0.4 apart, a height difference of 0.17 passes and 0.20 doesn't.
// Swapping the two eye sets changes nothing, so the rule mustn't depend on which is given first.
INSTANTIATE_TEST_SUITE_P(
    PointSets, FrontalLayout,
    ::testing::Values(
        FrontalCase{"frontal", kLeftEye, kRightEye, kNose, 0.1, -0.1, true},
        FrontalCase{"noPose", kLeftEye, kRightEye, kNose, std::nullopt, std::nullopt, true},
        FrontalCase{"eyesGivenRightToLeft", kRightEye, kLeftEye, kNose, std::nullopt, std::nullopt, true},
        FrontalCase{"yawExactly035", kLeftEye, kRightEye, kNose, 0.35, 0.0, false},
        FrontalCase{"yawJustBelow", kLeftEye, kRightEye, kNose, -0.3499, 0.0, true},
        FrontalCase{"pitchExactly035", kLeftEye, kRightEye, kNose, 0.0, -0.35, false},
        FrontalCase{"noNose", kLeftEye, kRightEye, {}, std::nullopt, std::nullopt, false},
        FrontalCase{"noLeftEye", {}, kRightEye, kNose, std::nullopt, std::nullopt, false},
        FrontalCase{"spacingExactly024", around(0.38, 0.62), around(0.62, 0.62), kNose, std::nullopt, std::nullopt,
                    false},
        FrontalCase{"spacingJustAbove024", around(0.3799, 0.62), around(0.62, 0.62), kNose, std::nullopt,
                    std::nullopt, true},
        FrontalCase{"spacingExactly08", around(0.1, 0.62), around(0.9, 0.62), kNose, std::nullopt, std::nullopt,
                    false},
        FrontalCase{"eyesAtDifferentLevels", around(0.3, 0.45), around(0.7, 0.65), kNose, std::nullopt,
                    std::nullopt, false},
        FrontalCase{"eyesAlmostLevel", around(0.3, 0.5), around(0.7, 0.67), kNose, std::nullopt, std::nullopt, true},
        FrontalCase{"noseOffToTheSide", kLeftEye, kRightEye, around(0.67, 0.4), std::nullopt, std::nullopt, false},
        FrontalCase{"noseAboveTheEyes", kLeftEye, kRightEye, around(0.5, 0.7), std::nullopt, std::nullopt, false},
        FrontalCase{"noseAtTheChin", kLeftEye, kRightEye, around(0.5, 0.15), std::nullopt, std::nullopt, false},
        FrontalCase{"eyesAtTheTopEdge", around(0.3, 0.96), around(0.7, 0.96), around(0.5, 0.6), std::nullopt,
                    std::nullopt, false}),
    [](const ::testing::TestParamInfo<FrontalCase>& info) { return info.param.name; });

// --- The face crop and the detail measure ---------------------------------------------

struct CropCase {
    const char* name;
    NormalizedRect bounds;
    int width, height;
    // In pixels from the picture's top left corner, whereas `bounds` counts its y from the bottom;
    // none when the box has no usable part in the picture.
    std::optional<PixelRect> crop;
};

void PrintTo(const CropCase& c, std::ostream* out) { *out << c.name; }

class FaceCrop : public ::testing::TestWithParam<CropCase> {};

// The growth is 12 percent of the box's own width or height on each side, so a box 0.4 wide gains
// 0.048 left and right before it is cut to the picture.
TEST_P(FaceCrop, GrowsTheBoxBy12PercentAndRoundsOutward) {
    EXPECT_EQ(FaceReviewAnalysis::faceCrop(GetParam().bounds, GetParam().width, GetParam().height), GetParam().crop);
}

// The rectangles hold position and size: edges at 54 and 179 give the width 125, and 141 and 234
// give the height 93.
INSTANTIATE_TEST_SUITE_P(
    Boxes, FaceCrop,
    ::testing::Values(
        // 0.2…0.5 across grown by 0.036 a side: 0.164…0.536 of 333 pixels = 54.6…178.5 → 54…179;
        // 0.1…0.4 up grown the same: from the top (1 − 0.436) × 250 = 141 to 234.
        CropCase{"roundedOutward", {0.2, 0.1, 0.3, 0.3}, 333, 250, PixelRect{54, 141, 125, 93}},
        // Over the left and top edges: 0…0.348 across (69.6 → 70 pixels), 0.764…1 up (23.6 → 24).
        CropCase{"keptInThePicture", {-0.1, 0.8, 0.4, 0.3}, 200, 100, PixelRect{0, 0, 70, 24}},
        CropCase{"outsideThePicture", {1.2, 0.2, 0.1, 0.1}, 200, 100, std::nullopt},
        CropCase{"notFinite", {kNaN, 0.2, 0.1, 0.1}, 200, 100, std::nullopt}),
    [](const ::testing::TestParamInfo<CropCase>& info) { return info.param.name; });

// Draws a picture from a function of x and y. All three channels get the same value, so the pixel
// is a neutral grey. Rows are reached through `row(y)`, which leaves the row length in memory to
// the image.
imaging::Image picture(int width, int height, const std::function<std::uint8_t(int, int)>& grey) {
    imaging::Image image(width, height, imaging::PixelFormat::rgb8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) image.row(y)[x * 3 + c] = grey(x, y);
    return image;
}

TEST(DetailMeasure, IsTheLaplaciansVarianceOnA128PixelGreyRendering) {
    EXPECT_EQ(FaceReviewAnalysis::detailMeasure(picture(40, 30, [](int, int) { return 128; })), 0.0) << "flat";
    // A checkerboard of 128 × 128 is drawn as it is: every interior pixel's
    // Laplacian is ±4 × 255 … exactly 8 × 255 × (the centre's sign), so the
    // variance is (4 × 255)² = 1,040,400 with a mean of about 0.
    const auto checker = picture(128, 128, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
    // A white pixel among four black ones gives 4 × 0 − 4 × 255 = −1020 and a black one among
    // white +1020. Both occur equally often, so the mean is 0 and the variance is 1020².
    ASSERT_TRUE(FaceReviewAnalysis::detailMeasure(checker).has_value());
    EXPECT_NEAR(*FaceReviewAnalysis::detailMeasure(checker), 1'040'400, 1.0);
    // Coarser stripes give less detail than fine ones; a stretched crop is measured all the same.
    const auto fine = picture(64, 64, [](int x, int) { return x % 4 < 2 ? 220 : 30; });
    // The stripes are 16 pixels wide here against 2 in `fine`, with the same two greys, so only
    // the number of edges differs.
    const auto coarse = picture(64, 64, [](int x, int) { return x % 32 < 16 ? 220 : 30; });
    EXPECT_GT(*FaceReviewAnalysis::detailMeasure(fine), *FaceReviewAnalysis::detailMeasure(coarse));
    EXPECT_TRUE(FaceReviewAnalysis::detailMeasure(picture(300, 20, [](int x, int) { return x % 2 ? 200 : 0; })));
    // An empty image has no measure at all, which is a different answer from the 0 of a flat
    // picture.
    EXPECT_FALSE(FaceReviewAnalysis::detailMeasure(imaging::Image()).has_value());
}

// --- Edge protection and reuse -----------------------------------------------------------

FaceReviewFace insideFace() {
    // The starting point for the edge and reuse tests: box and eye centres lie well inside the
    // picture and the quality measures are set, so a test can see which of them a rule removes.
    FaceReviewFace face;
    face.id = 3;
    face.bounds = {0.2, 0.2, 0.3, 0.3};
    face.detectionConfidence = 0.9;
    face.landmarkConfidence = 0.85;
    face.captureQuality = 0.6;
    face.detailMeasure = 300;
    face.leftEye.center = NormalizedPoint{0.3, 0.4};
    face.rightEye.center = NormalizedPoint{0.4, 0.4};
    return face;
}

TEST(EdgeProtection, LeavesAFaceInsideThePictureAsItIs) {
    EXPECT_EQ(FaceReviewAnalysis::protectingImageEdges(insideFace()), insideFace());
    // A box that fills the picture touches all four edges without crossing them, so 0 and 1 still
    // count as inside. A missing eye centre isn't taken for one that lies outside.
    FaceReviewFace whole = insideFace();
    whole.bounds = {0, 0, 1, 1};
    whole.leftEye.center.reset();
    EXPECT_EQ(FaceReviewAnalysis::protectingImageEdges(whole), whole);
}

TEST(EdgeProtection, AFaceOverTheLeftEdgeIsClippedAndItsMeasuresDropped) {
    FaceReviewFace face = insideFace();
    // The box runs from −0.1 to 0.2. Clipping moves the left edge to 0 and must keep the right
    // edge at 0.2, so the width shrinks from 0.3 to 0.2.
    face.bounds = {-0.1, 0.2, 0.3, 0.3};
    const FaceReviewFace protectedFace = FaceReviewAnalysis::protectingImageEdges(face);
    EXPECT_NEAR(protectedFace.bounds.x, 0, 1e-12);
    EXPECT_NEAR(protectedFace.bounds.width, 0.2, 1e-12);
    EXPECT_FALSE(protectedFace.captureQuality || protectedFace.detailMeasure);
    for (const EyeEvidence* eye : {&protectedFace.leftEye, &protectedFace.rightEye}) {
        EXPECT_EQ(eye->estimate, EyeEstimate::notVisible);
        EXPECT_FALSE(eye->apertureRatio || eye->pixelWidth || eye->center);
        EXPECT_EQ(eye->reason, "顔・目元の一部が画像の外にあるため要確認");
    }
    // What the detector said about the face stays; only values measured from the cut-off picture
    // content go.
    EXPECT_EQ(protectedFace.id, 3);
    EXPECT_EQ(protectedFace.detectionConfidence, 0.9);
    EXPECT_EQ(protectedFace.landmarkConfidence, 0.85);

    // The box is inside this time, so the eye centre at 1.02 alone has to trigger the protection.
    FaceReviewFace eyeOutside = insideFace();
    eyeOutside.rightEye.center = NormalizedPoint{1.02, 0.4};
    EXPECT_EQ(FaceReviewAnalysis::protectingImageEdges(eyeOutside).rightEye.estimate, EyeEstimate::notVisible);
}

TEST(EdgeProtection, AnUnusableBoxIsAnInvalidReport) {
    // In order: a coordinate that isn't a number, a box without width, one wholly right of the
    // picture, and one that ends exactly at y = 0 (−0.5 + 0.5), which leaves no height once
    // clipped.
    for (const NormalizedRect& box : {NormalizedRect{kNaN, 0.2, 0.1, 0.1}, NormalizedRect{0.2, 0.2, 0, 0.1},
                                      NormalizedRect{1.1, 0.2, 0.2, 0.2}, NormalizedRect{0.2, -0.5, 0.2, 0.5}}) {
        FaceReviewFace face = insideFace();
        face.bounds = box;
        // Written out rather than with `EXPECT_THROW` because the kind of failure matters too.
        // `ADD_FAILURE` is reached only when the call returns, and it prints the box, since the
        // loop has no names for its rows.
        try {
            FaceReviewAnalysis::protectingImageEdges(face);
            ADD_FAILURE() << box.x << " " << box.y << " " << box.width << " " << box.height;
        } catch (const FaceReviewFailure& failure) {
            EXPECT_EQ(failure.which(), FaceReviewFailure::Case::invalidReport);
        }
    }
}

TEST(ResultReuse, TakesOnlyResultsWithoutFailureAndWithSaneFaces) {
    FaceAssetReview review;
    review.faces = {insideFace()};
    EXPECT_TRUE(FaceReviewAnalysis::canReuse(review));
    FaceAssetReview failed = review;
    failed.failure = "解析用の画像を読み込めません";
    EXPECT_FALSE(FaceReviewAnalysis::canReuse(failed));
    FaceAssetReview outside = review;
    // The box starts at 0.2, so a width of 0.9 takes it to 1.1, past the right edge.
    outside.faces[0].bounds.width = 0.9;
    EXPECT_FALSE(FaceReviewAnalysis::canReuse(outside));
    FaceAssetReview badEye = review;
    badEye.faces[0].leftEye.center = NormalizedPoint{kNaN, 0.3};
    EXPECT_FALSE(FaceReviewAnalysis::canReuse(badEye));
    EXPECT_TRUE(FaceReviewAnalysis::canReuse(FaceAssetReview{})) << "a photo without faces";
}

// --- From the engine's observations to the photo's faces ------------------------------------

// A frontal face with clear eyes whose box is at `x`, `y`, 0.2 × 0.2 of a
// 1000 × 1000 picture: eyes of 60 pixels.
FaceObservation observed(double x, double y = 0.4, float confidence = 0.95f) {
    // Passes every reliability rule as it stands, so a test changes just what it is about. An eye
    // is 0.3 of a 200 pixel box wide, 60 pixels, and 0.1 or 20 pixels high: a ratio of 1/3,
    // clearly open. The eye centres sit at 0.25 and 0.75 of the box with the nose at 0.5 between
    // them.
    FaceObservation o;
    o.bounds = {x, y, 0.2, 0.2};
    o.confidence = confidence;
    o.landmarks.confidence = 0.95;
    const auto eye = [](double left) {
        return std::vector<NormalizedPoint>{{left, 0.62},        {left + 0.1, 0.67}, {left + 0.2, 0.67},
                                            {left + 0.3, 0.62},  {left + 0.2, 0.57}, {left + 0.1, 0.57}};
    };
    o.landmarks.rightEye = eye(0.1);  // the person's right eye: on the picture's left
    o.landmarks.leftEye = eye(0.6);
    o.landmarks.nose = {{0.45, 0.35}, {0.55, 0.35}};
    o.yaw = 0.05;
    o.pitch = -0.05;
    return o;
}

const imaging::Image& grey1000() {
    // Built on the first call and then shared by the tests, which only read it. The 7 × 5 pixel
    // blocks give the detail measure some edges to find.
    static const imaging::Image image = picture(1000, 1000, [](int x, int y) { return (x / 7 + y / 5) % 2 ? 180 : 90; });
    return image;
}

// Answers a quality pass with the very boxes it was asked about, all of one value. Each box then
// overlaps its face completely and the match can't fail.
std::vector<FaceQualityObservation> qualityOf(const std::vector<NormalizedRect>& boxes, double value) {
    std::vector<FaceQualityObservation> out;
    for (const NormalizedRect& b : boxes) out.push_back({b, value});
    return out;
}

TEST(ReviewFaces, OrdersLeftToRightTheHigherFirstAndNumbersFromZero) {
    // Given out of order on purpose. The two faces at x = 0.1 tie, and as y grows upward the one
    // at 0.6 is the higher and comes first.
    const std::vector<FaceObservation> found{observed(0.6), observed(0.1, 0.2), observed(0.1, 0.6), observed(0.35)};
    const auto faces = FaceReviewAnalysis::reviewFaces(
        found, [](const auto& boxes) { return qualityOf(boxes, 0.5); }, grey1000());
    ASSERT_EQ(faces.size(), 4u);
    const std::vector<std::pair<double, double>> expected{{0.1, 0.6}, {0.1, 0.2}, {0.35, 0.4}, {0.6, 0.4}};
    for (std::size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i].id, static_cast<std::int64_t>(i));
        EXPECT_EQ(faces[i].bounds.x, expected[i].first);
        EXPECT_EQ(faces[i].bounds.y, expected[i].second);
    }
}

TEST(ReviewFaces, ExaminesTheFirst128AndAsksForQualityOnceForThem) {
    std::vector<FaceObservation> found;
    // 130 faces, two above the limit, handed over from right to left. If the list were cut before
    // it was sorted, the faces for i = 1 and 0 would be lost and the leftmost would stand at 0.7 ×
    // 2 / 130 ≈ 0.011 instead of 0. The rightmost box ends near 0.895, so no face is changed by
    // the edge protection.
    for (int i = 129; i >= 0; --i) found.push_back(observed(0.7 * i / 130, 0.4));
    int passes = 0;
    std::size_t asked = 0;
    const auto faces = FaceReviewAnalysis::reviewFaces(
        found,
        [&](const std::vector<NormalizedRect>& boxes) {
            ++passes;
            asked = boxes.size();
            return qualityOf(boxes, 0.5);
        },
        grey1000());
    ASSERT_EQ(faces.size(), 128u);
    EXPECT_EQ(faces.front().bounds.x, 0.0) << "the leftmost first";
    EXPECT_EQ(faces.back().id, 127);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(asked, 128u);
    FaceReviewAnalysis::reviewFaces({}, [&](const auto&) {
        ++passes;
        return std::vector<FaceQualityObservation>{};
    }, grey1000());
    EXPECT_EQ(passes, 1) << "no faces, no quality pass";
}

TEST(ReviewFaces, TakesTheQualityOfABoxOverlappingMoreThan085) {
    // The face fills the whole picture, so the overlap with a strip of full height is simply the
    // strip's width. It doesn't cross an edge, which would have its quality dropped for another
    // reason.
    FaceObservation whole = observed(0);
    whole.bounds = {0, 0, 1, 1};
    // Offers a small box of quality 0.2 first and the strip of quality 0.7 second. The small box
    // covers only 0.01 of the face, so taking the first answer without comparing would show up as
    // 0.2.
    const auto qualityFor = [&](double width) {
        const auto faces = FaceReviewAnalysis::reviewFaces(
            {whole},
            [&](const auto&) {
                return std::vector<FaceQualityObservation>{{{0.5, 0.5, 0.1, 0.1}, 0.2}, {{0, 0, width, 1}, 0.7}};
            },
            grey1000());
        return faces.at(0).captureQuality;
    };
    // Makes sure the overlap comes out as exactly the double 0.85, without rounding; otherwise the
    // next check wouldn't test the limit itself.
    ASSERT_EQ(FaceReviewAnalysis::overlap({0, 0, 1, 1}, {0, 0, 0.85, 1}), 0.85);
    EXPECT_FALSE(qualityFor(0.85).has_value()) << "exactly 0.85 is not enough";
    EXPECT_EQ(qualityFor(0.86), 0.7);
    // The exception from the quality pass must not leave `reviewFaces`: the face is still
    // returned, only without a quality.
    const auto failing = FaceReviewAnalysis::reviewFaces(
        {observed(0.3)}, [](const auto&) -> std::vector<FaceQualityObservation> { throw std::runtime_error("no"); },
        grey1000());
    EXPECT_FALSE(failing.at(0).captureQuality.has_value()) << "a failed pass gives no quality";
}

// A row changes one aspect of an otherwise reliable face and names the verdict that both eyes must
// then have.
struct ReliabilityCase {
    const char* name;
    std::function<void(FaceObservation&)> change;
    EyeEstimate estimate;
    const char* reason;
};

void PrintTo(const ReliabilityCase& c, std::ostream* out) { *out << c.name; }

class ReviewFacesReliability : public ::testing::TestWithParam<ReliabilityCase> {};

TEST_P(ReviewFacesReliability, JudgesTheEyesOnlyOfAReliableFace) {
    FaceObservation o = observed(0.3);
    GetParam().change(o);
    const auto faces =
        FaceReviewAnalysis::reviewFaces({o}, [](const auto& boxes) { return qualityOf(boxes, 0.5); }, grey1000());
    ASSERT_EQ(faces.size(), 1u);
    for (const EyeEvidence* eye : {&faces[0].leftEye, &faces[0].rightEye}) {
        EXPECT_EQ(eye->estimate, GetParam().estimate);
        EXPECT_EQ(eye->reason, GetParam().reason);
    }
    EXPECT_LT(faces[0].leftEye.center.value_or(NormalizedPoint{}).x,
              faces[0].rightEye.center.value_or(NormalizedPoint{1, 1}).x)
        << "the eye on the picture's left first";
}

// Both confidences are refused at 0.79, and a detection of 0.8 is enough. The yaw of 0.6 is beyond
// the 0.35 of the frontal test and gets a reason of its own, apart from low confidence.
INSTANTIATE_TEST_SUITE_P(
    Faces, ReviewFacesReliability,
    ::testing::Values(
        ReliabilityCase{"reliable", [](FaceObservation&) {}, EyeEstimate::openLikely, EyeGeometry::kMeasured},
        ReliabilityCase{"detectionAt079", [](FaceObservation& o) { o.confidence = 0.79f; }, EyeEstimate::uncertain,
                        FaceReviewAnalysis::kLowConfidence},
        ReliabilityCase{"detectionAt08", [](FaceObservation& o) { o.confidence = 0.8f; }, EyeEstimate::openLikely,
                        EyeGeometry::kMeasured},
        ReliabilityCase{"landmarksAt079", [](FaceObservation& o) { o.landmarks.confidence = 0.79; },
                        EyeEstimate::uncertain, FaceReviewAnalysis::kLowConfidence},
        ReliabilityCase{"turned", [](FaceObservation& o) { o.yaw = 0.6; }, EyeEstimate::uncertain,
                        FaceReviewAnalysis::kTurnedFace},
        ReliabilityCase{"noLandmarks",
                        [](FaceObservation& o) {
                            // Without outlines the eyes are not visible rather than uncertain: the
                            // missing outline decides the reason, not the doubt about the face.
                            o.landmarks = FaceLandmarks{};
                            o.yaw.reset();
                        },
                        EyeEstimate::notVisible, EyeGeometry::kNoOutline}),
    [](const ::testing::TestParamInfo<ReliabilityCase>& info) { return info.param.name; });

TEST(ReviewFaces, AFaceWithoutLandmarksHasConfidence0AndAFaceOverTheEdgeIsProtected) {
    FaceObservation bare = observed(0.3);
    bare.landmarks = FaceLandmarks{};
    // Given second but returned first, because the results are sorted by x: `faces[0]` is this
    // face and `faces[1]` the bare one. Its box runs from −0.05 to 0.15 and is clipped to start at
    // 0.
    FaceObservation edge = observed(-0.05);
    const auto faces = FaceReviewAnalysis::reviewFaces(
        {bare, edge}, [](const auto& boxes) { return qualityOf(boxes, 0.5); }, grey1000());
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[1].landmarkConfidence, 0.0);
    // The detail measure comes from the face box, so a face without landmarks still has one.
    EXPECT_TRUE(faces[1].detailMeasure.has_value());
    EXPECT_EQ(faces[0].bounds.x, 0.0);
    EXPECT_FALSE(faces[0].captureQuality || faces[0].detailMeasure);
    EXPECT_EQ(faces[0].leftEye.reason, FaceReviewAnalysis::kOutsideImage);
}

TEST(ReviewFaces, StopsBetweenFacesWhenCancelled) {
    // The callback says no on its first call and yes on its second. A count of 2 shows that the
    // work went on after the first answer and that nothing asked again after the second.
    int asked = 0;
    EXPECT_THROW(FaceReviewAnalysis::reviewFaces(
                     {observed(0.1), observed(0.5)}, [](const auto& boxes) { return qualityOf(boxes, 0.5); },
                     grey1000(), [&] { return ++asked > 1; }),
                 platform::CancellationError);
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace selvarin::testing
