/*
 * Checks the measures taken from a detected face, and how the engine loads, keeps and shares its
 * model. The confidence and head pose tests work on made-up numbers and points and need no model.
 * The capture quality tests find the portrait's face box once through the shared engine, then
 * measure that same box on each derived picture. The model tests build engines of their own,
 * because the shared one is kept loaded for the whole run and would hide when a model comes and
 * goes.
 */
#include "faces/DlibFaceModel.h"
#include "faces/FaceEngineRig.h"
#include "faces/FaceMeasures.h"
#include "faces/FacePhotos.h"
#include "support/NotANumber.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace selvarin::testing {
namespace {

TEST(DetectionConfidence, RisesWithTheScoreFromTheCutToClearFaces) {
    EXPECT_NEAR(FaceMeasures::detectionConfidence(0.5), 0.5, 1e-6) << "the lowest score a face is kept at";
    EXPECT_NEAR(FaceMeasures::detectionConfidence(0.8), 0.8, 1e-4) << "where clear faces begin";
    EXPECT_GT(FaceMeasures::detectionConfidence(1.5), 0.98f);
    float last = 0;
    // Steps of 0.25 are exact in binary, so the loop visits 21 scores and ends on 4 itself. Equal
    // neighbours are allowed, as the curve may level off at either end.
    for (double score = -1; score <= 4; score += 0.25) {
        const float c = FaceMeasures::detectionConfidence(score);
        EXPECT_GE(c, last);
        EXPECT_GE(c, 0.0f);
        EXPECT_LE(c, 1.0f);
        last = c;
    }
    // A score that is no number counts as no confidence, so NaN does not travel on into later
    // comparisons.
    EXPECT_EQ(FaceMeasures::detectionConfidence(kNaN), 0.0f);
}

TEST(LandmarkConfidence, Is08WherePointsStrayAThirdOfTheOpenToClosedGap) {
    EXPECT_EQ(FaceMeasures::landmarkConfidence(0), 1.0);
    EXPECT_NEAR(FaceMeasures::landmarkConfidence(0.0155), 0.8, 1e-3);
    EXPECT_LT(FaceMeasures::landmarkConfidence(0.05), 0.5);
    // A negative stray is impossible and gives 0. Clamping it to a stray of 0 would give full
    // confidence instead.
    EXPECT_EQ(FaceMeasures::landmarkConfidence(-1), 0.0);
    EXPECT_EQ(FaceMeasures::landmarkConfidence(kNaN), 0.0);
}

// --- Head pose on synthetic point sets ----------------------------------------------------

// A face a little unlike the engine's generic one (each point moved by up
// to 2 mm), turned by `yaw` and `pitch`, seen without perspective at
// `pixelsPerMm` and rounded to whole pixels as dlib's points are.
DlibShape turnedFace(double yaw, double pitch, double pixelsPerMm = 3) {
    // The index is the point's place in dlib's shape. Coordinates are millimetres from about the
    // nose tip: x to the picture's right, y up, z towards the viewer.
    struct P {
        int index;
        double x, y, z;
    };
    static constexpr std::array<P, 14> kFace{{{36, -44, 36, -31}, {39, -17, 34, -25}, {42, 15, 35, -23},
                                              {45, 46, 33, -33}, {27, 1, 47, -19}, {30, 0, -1, 1},
                                              {31, -13, -6, -15}, {35, 15, -5, -13}, {33, 0, -11, -12},
                                              {48, -26, -31, -24}, {54, 24, -29, -25}, {51, 1, -25, -11},
                                              {57, 0, -41, -13}, {8, 1, -69, -23}}};
    DlibShape shape{};
    // Points missing from the table stay at the centre and so tell nothing of the turn.
    for (DlibPoint& p : shape) p = {500, 500};
    for (const P& p : kFace) {
        // Turn about the vertical axis (towards the picture's right), then about the horizontal one (up).
        const double x1 = p.x * std::cos(yaw) + p.z * std::sin(yaw);
        // Depth is not drawn, but the pitch below needs it. With yaw 0.3 the outer eye corners
        // land at x 346 and 603 and the nose tip at 501, so the nose is 155 pixels from one and
        // 102 from the other; facing front it is 132 and 138.
        const double z1 = -p.x * std::sin(yaw) + p.z * std::cos(yaw);
        const double y2 = p.y * std::cos(pitch) + z1 * std::sin(pitch);
        // The vertical part is subtracted because picture rows count downwards while y here points
        // up.
        shape[static_cast<std::size_t>(p.index)] = {std::round(500 + pixelsPerMm * x1),
                                                    std::round(500 - pixelsPerMm * y2)};
    }
    return shape;
}

struct PoseCase {
    const char* name;
    double yaw;
    double pitch;
};

void PrintTo(const PoseCase& c, std::ostream* out) { *out << c.name; }

class HeadPose : public ::testing::TestWithParam<PoseCase> {};

TEST_P(HeadPose, ComesBackFromTheTurnedPoints) {
    const auto pose = FaceMeasures::headPose(turnedFace(GetParam().yaw, GetParam().pitch));
    ASSERT_TRUE(pose.has_value());
    // Radians: 0.06 is about 3.4 degrees, room for the rounding to whole pixels and for a face
    // that differs from the engine's generic one.
    EXPECT_NEAR(pose->yaw, GetParam().yaw, 0.06);
    EXPECT_NEAR(pose->pitch, GetParam().pitch, 0.06);
}

// Both signs of yaw and of pitch appear, so a mirrored axis fails, and the combined turns would
// show a wrong order of rotation.
INSTANTIATE_TEST_SUITE_P(Turns, HeadPose,
                         ::testing::Values(PoseCase{"frontal", 0, 0}, PoseCase{"towardsTheRight", 0.3, 0},
                                           PoseCase{"towardsTheLeft", -0.45, 0}, PoseCase{"up", 0, 0.3},
                                           PoseCase{"down", 0, -0.35}, PoseCase{"turnedAndDown", 0.25, -0.2},
                                           PoseCase{"threeQuarter", 0.7, 0.1}),
                         [](const ::testing::TestParamInfo<PoseCase>& info) { return info.param.name; });

TEST(HeadPoseLimits, IsLeftAbsentWherePointsCannotTellIt) {
    // At 0.1 pixels per millimetre the outer eye corners round to x 495 and 504. Nine pixels are
    // too few for rounded points to show a turn.
    EXPECT_FALSE(FaceMeasures::headPose(turnedFace(0.2, 0, 0.1)).has_value()) << "eyes a few pixels apart";
    DlibShape flat = turnedFace(0, 0);
    // Narrows the outer eye corners from 270 to 108 pixels but leaves the nose between them and
    // the heights unchanged, which a real turn would not.
    for (DlibPoint& p : flat) p.x = 500 + (p.x - 500) * 0.4;  // squeezed: no head turns that way
    EXPECT_FALSE(FaceMeasures::headPose(flat).has_value());
    DlibShape scattered = turnedFace(0, 0);
    std::uint32_t state = 11;
    for (DlibPoint& p : scattered) {
        // Unsigned arithmetic wraps by definition and the seed is fixed, so the scatter is the
        // same in every run. The top eight bits less 128 give offsets from -128 to 127.
        state = state * 1664525u + 1013904223u;
        p.x += static_cast<double>(state >> 24) - 128;
        state = state * 1664525u + 1013904223u;
        p.y += static_cast<double>(state >> 24) - 128;
    }
    EXPECT_FALSE(FaceMeasures::headPose(scattered).has_value()) << "points that are no face";
    DlibShape broken = turnedFace(0, 0);
    // One unusable point, the nose tip, is enough to withhold the pose.
    broken[30].x = kNaN;
    EXPECT_FALSE(FaceMeasures::headPose(broken).has_value());
}

// --- Capture quality of the test portrait and its derivatives --------------------------------

struct QualityCase {
    const char* name;
    // A function, not a picture, so that the portrait is read and altered when the test runs and
    // not while the tests are being registered.
    std::function<imaging::Image()> make;
    bool flagged;  // below the planner's 0.35
};

void PrintTo(const QualityCase& c, std::ostream* out) { *out << c.name; }

class CaptureQuality : public ::testing::TestWithParam<QualityCase> {};

// The face's box as the engine finds it on the original.
NormalizedRect portraitFace() {
    // Found once for all cases; at(0) throws if no face was found. The box is in fractions of the
    // picture, so it also fits the copy reduced to 128 pixels.
    static const NormalizedRect box = [] {
        const auto faces = faceEngine().findFaces(astronaut());
        return faces.at(0).bounds;
    }();
    return box;
}

TEST_P(CaptureQuality, FlagsBlurredBlownOutAndTinyFaces) {
    const imaging::Image picture = GetParam().make();
    // The original's box is used on purpose: a search on the spoiled picture could miss the face
    // or shift its box.
    const auto parts = FaceMeasures::captureQuality(picture, portraitFace());
    ASSERT_TRUE(parts.has_value());
    EXPECT_GE(parts->quality, 0);
    EXPECT_LE(parts->quality, 1);
    // Compares two truth values, so a good picture that is flagged fails just as a bad one that is
    // passed. A quality of exactly 0.35 is not flagged.
    EXPECT_EQ(parts->quality < 0.35, GetParam().flagged) << parts->quality;
}

// The cases bracket the threshold: grain of 20 passes and 70 does not, and two stops darker passes
// while one stop brighter fails, because highlights clipped at white have lost their detail.
INSTANTIATE_TEST_SUITE_P(
    Portrait, CaptureQuality,
    ::testing::Values(QualityCase{"original", [] { return astronaut(); }, false},
                      QualityCase{"grainy", [] { return noisy(astronaut(), 20); }, false},
                      QualityCase{"twoStopsDarker", [] { return exposed(astronaut(), -2); }, false},
                      QualityCase{"blurredAPixelAndAHalf", [] { return blurred(astronaut(), 1.5); }, true},
                      QualityCase{"oneStopBrighterAndBlownOut", [] { return exposed(astronaut(), 1); }, true},
                      QualityCase{"veryGrainy", [] { return noisy(astronaut(), 70); }, true},
                      QualityCase{"aQuarterOfTheSize", [] { return imaging::resizeImage(astronaut(), 128, 128); },
                                  true}),
    [](const ::testing::TestParamInfo<QualityCase>& info) { return info.param.name; });

TEST(CaptureQualityOrder, ASharperFaceOfTheSameShotScoresHigher) {
    const auto sharp = FaceMeasures::captureQuality(astronaut(), portraitFace());
    const auto soft = FaceMeasures::captureQuality(blurred(astronaut(), 1.0), portraitFace());
    ASSERT_TRUE(sharp && soft);
    EXPECT_GT(sharp->sharpness, soft->sharpness);
    EXPECT_GT(sharp->quality, soft->quality);
    // A hundredth of 512 pixels is about 5. Such a box gives no measure at all, which differs from
    // a low quality; a box holding NaN does the same.
    EXPECT_FALSE(FaceMeasures::captureQuality(astronaut(), {0.5, 0.5, 0.01, 0.01}).has_value()) << "5 pixels";
    EXPECT_FALSE(FaceMeasures::captureQuality(astronaut(), {kNaN, 0.5, 0.2, 0.2}).has_value());
}

// --- The engine's model ----------------------------------------------------------------

// An engine of its own, not the process's shared one (which the other face
// tests keep loaded): a second copy of the model while it is loaded.
TEST(FaceEngineModel, StaysLoadedWhileKeptAndGoesWithTheLastKeeper) {
    FaceEngine engine(FaceEngine::kDefaultModel);
    // The returned pointer is a claim and nothing else: the model may stay while such a pointer
    // lives, and resetting the last one lets it go.
    std::shared_ptr<void> first = engine.keepLoaded();
    EXPECT_FALSE(engine.modelLoaded()) << "a keeper loads nothing";
    ASSERT_EQ(engine.findFaces(astronaut()).size(), 1u);
    EXPECT_TRUE(engine.modelLoaded());
    std::shared_ptr<void> second = engine.keepLoaded();
    first.reset();
    EXPECT_TRUE(engine.modelLoaded()) << "the other keeper still keeps it";
    second.reset();
    EXPECT_FALSE(engine.modelLoaded()) << "gone with the last keeper";
    // Without a keeper, an analysis loads the model for itself alone.
    ASSERT_EQ(engine.findFaces(astronaut()).size(), 1u);
    EXPECT_FALSE(engine.modelLoaded());
    // One load under the keepers and one for the analysis without a keeper; taking a keeper adds
    // none.
    EXPECT_EQ(engine.modelLoads(), 2u);
}

// The first analyses, started together on several threads, load the model
// once and share it and the detector, and find what one analysis alone finds.
TEST(FaceEngineModel, AnalysesStartedTogetherLoadTheModelOnceAndFindTheSame) {
    FaceEngine engine(FaceEngine::kDefaultModel);
    // Taken before the threads start. Without it the model could go when an early thread ends, and
    // a late one would load it again.
    const std::shared_ptr<void> kept = engine.keepLoaded();
    const imaging::Image picture = imaging::resizeImage(astronaut(), 700, 700);
    // One slot for each thread, all made beforehand, so the threads write without a lock and no
    // slot moves.
    std::vector<std::vector<FaceObservation>> found(4);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (auto& faces : found)
        threads.emplace_back([&] {
            // A starting gate: each thread reports itself, then spins until all four have, which
            // makes their first calls overlap.
            ++ready;
            while (ready.load() < 4) std::this_thread::yield();  // all four ask at once
            faces = engine.findFaces(picture);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(engine.modelLoads(), 1u);
    const std::vector<FaceObservation> alone = engine.findFaces(picture);
    EXPECT_EQ(engine.modelLoads(), 1u) << "kept";
    ASSERT_EQ(alone.size(), 1u);
    // Compared for exact equality, since the same model on the same pixels must not depend on what
    // runs beside it.
    for (const auto& faces : found) {
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0].bounds, alone[0].bounds);
        EXPECT_EQ(faces[0].score, alone[0].score);
        EXPECT_EQ(faces[0].landmarks.instability, alone[0].landmarks.instability);
    }
}

// The estimate must follow the size actually scanned: 800 by 600 is scanned at 1600 by 1200, so
// the detector's share is taken from the doubled size.
TEST(FaceEngineModel, AnAnalysisHoldsItsGreyCopyAndTheDetectorsWorkingCopies) {
    // Large enough: the picture scanned as it is.
    EXPECT_EQ(FaceEngine::analysisBytes(3200, 2133),
              DlibGreyPicture::bytesFor(3200, 2133, false) + DlibFaceDetector::workingBytes(3200, 2133));
    // Below 1200 pixels: enlarged twice, and scanned at that size.
    EXPECT_EQ(FaceEngine::analysisBytes(800, 600),
              DlibGreyPicture::bytesFor(800, 600, true) + DlibFaceDetector::workingBytes(1600, 1200));
    EXPECT_GT(DlibFaceDetector::workingBytes(3200, 2133), DlibFaceDetector::workingBytes(1600, 1066));
    // A picture with no width needs no memory; the result is zero and not an error.
    EXPECT_EQ(DlibFaceDetector::workingBytes(0, 10), 0);
}

}  // namespace
}  // namespace selvarin::testing
