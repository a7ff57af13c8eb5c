// The loupe's reference point in face mode over the real face-mode slice: a
// hover on one photo is carried to the reference photo at the same offset
// from the followed person's eye (or from a hand-set eye point).
#include "store/facemode/FaceMode.h"
#include "store/facemode/FaceModeRig.h"

#include <gtest/gtest.h>

namespace selvarin::testing {
namespace {

class FaceModeLoupePoint : public ::testing::Test {
protected:
    FaceModeRig rig;
    std::optional<NormalizedPoint> reference(NormalizedPoint point, int from) {
        return rig.s().loupe().loupeReferencePoint(point, rig.id(from));
    }
};

TEST_F(FaceModeLoupePoint, AHoverIsCarriedToTheReferenceAtTheSameOffsetFromTheEyes) {
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5)});
    rig.detection->script(rig.name(1), {faceAt(0.32, 0.5)});
    rig.detectPage();
    ASSERT_EQ(rig.s().faceMode().faceReferenceID(), rig.id(0));
    // Photo 1's eyes are at (0.32, 0.475); photo 0's at (0.3, 0.475).
    const auto p = reference({0.37, 0.5}, 1);
    ASSERT_TRUE(p) << "face mode's link answers the reference, the eye points and the faces";
    EXPECT_NEAR(p->x, 0.35, 1e-9);
    EXPECT_NEAR(p->y, 0.5, 1e-9);
}

TEST_F(FaceModeLoupePoint, TheFaceTargetAlignsOnTheFaceCentre) {
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5, 0.2)});
    rig.detection->script(rig.name(1), {faceAt(0.33, 0.48, 0.2)});
    rig.detectPage();
    rig.s().display().updateSettings([](ProjectSettings& s) { s.eyeTarget = EyeTarget::face; });
    const auto p = reference({0.33, 0.48}, 1);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 0.3, 1e-9);
    EXPECT_NEAR(p->y, 0.5, 1e-9);
    // The image's right eye: photo 1's at (0.38, 0.43), photo 0's at (0.35, 0.45).
    rig.s().display().updateSettings([](ProjectSettings& s) { s.eyeTarget = EyeTarget::imageRight; });
    const auto right = reference({0.38, 0.43}, 1);
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->x, 0.35, 1e-9);
    EXPECT_NEAR(right->y, 0.45, 1e-9);
}

TEST_F(FaceModeLoupePoint, AReferenceFaceWithoutTheChosenEyeGivesNoPoint) {
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5, 0.1, false)});
    rig.detection->script(rig.name(1), {faceAt(0.32, 0.5, 0.1, false)});
    rig.detectPage();
    rig.s().display().updateSettings([](ProjectSettings& s) { s.eyeTarget = EyeTarget::imageLeft; });
    EXPECT_FALSE(reference({0.32, 0.5}, 1)) << "the reference's face has no left eye";
    rig.s().display().updateSettings([](ProjectSettings& s) { s.eyeTarget = EyeTarget::face; });
    EXPECT_TRUE(reference({0.32, 0.5}, 1)) << "its face is there all the same";
}

TEST_F(FaceModeLoupePoint, AHandSetEyePointWinsOverTheDetectedFace) {
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5)});
    rig.detection->script(rig.name(1), {faceAt(0.32, 0.5)});
    rig.detectPage();
    rig.s().faceMode().setEyePoint({0.8, 0.2}, rig.id(1));
    ASSERT_TRUE(rig.s().faceMode().manualEyePoint(rig.id(1)));
    const auto p = reference({0.85, 0.2}, 1);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 0.35, 1e-9);
    EXPECT_NEAR(p->y, 0.475, 1e-9);
}

TEST_F(FaceModeLoupePoint, APhotoWithoutTheFollowedFaceGivesNoPoint) {
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5)});
    rig.detectPage();
    EXPECT_FALSE(reference({0.5, 0.5}, 2)) << "photo 2 has no face";
}

}  // namespace
}  // namespace selvarin::testing
