// Face mode's matching half: the matcher's limits, which face is the current
// person on each photo, the captions, the loupe point and the undoable edits
// of the page memory.
#include "store/facemode/FaceMode.h"
#include "store/facemode/FaceModeRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace selvarin::testing {
namespace {

// --- The matcher ----------------------------------------------------------------

struct MatchCase {
    const char* name;
    friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
    std::vector<double> distances;  // of the list's faces from the given face, along x
    std::optional<std::size_t> matched;  // index into distances
};

class FaceDetectionMatch : public ::testing::TestWithParam<MatchCase> {};

// The faces have size zero and share one y, so each distance in the table is the distance between
// centres that match works with. The ids are replaced by list positions, which lets the returned
// face be compared with the expected index.
TEST_P(FaceDetectionMatch, TakesTheNearestFaceOnlyWhenItIsNearAndUnambiguous) {
    const MatchCase& c = GetParam();
    const DetectedFace face = faceAt(0.25, 0.5, 0.0);
    std::vector<DetectedFace> faces;
    for (std::size_t i = 0; i < c.distances.size(); ++i) {
        DetectedFace other = faceAt(0.25 + c.distances[i], 0.5, 0.0);
        other.id = static_cast<std::int64_t>(i);
        faces.push_back(other);
    }
    const auto matched = FaceDetection::match(face, faces);
    ASSERT_EQ(matched.has_value(), c.matched.has_value());
    if (matched) EXPECT_EQ(matched->id, static_cast<std::int64_t>(*c.matched));
}

// Two rules are bracketed here. The reach lies above 0.1799 and not above 0.1875. The second
// nearest face must also be clearly farther than the nearest: with the nearest at 0.10, a second
// at 0.134 makes the match ambiguous, while one at 0.136 lets it through. The winner is listed
// second in the last two cases, so taking the first face in reach would fail.
INSTANTIATE_TEST_SUITE_P(
    Limits, FaceDetectionMatch,
    ::testing::Values(MatchCase{"emptyList", {}, std::nullopt}, MatchCase{"onlyFaceNear", {0.05}, 0},
                      MatchCase{"onlyFaceJustWithinReach", {0.1799}, 0},
                      MatchCase{"onlyFaceAtTheLimit", {0.1875}, std::nullopt},
                      MatchCase{"secondLessThanMarginFarther", {0.10, 0.12}, std::nullopt},
                      MatchCase{"secondJustInsideMargin", {0.10, 0.134}, std::nullopt},
                      MatchCase{"secondBeyondMargin", {0.136, 0.10}, 1},
                      MatchCase{"secondFarAway", {0.5, 0.02}, 1}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

// Measuring from a face at the origin makes the distance equal kMatchDistance with no rounding
// from an addition, so this tells a strict comparison from one that includes the limit.
TEST(FaceDetectionMatch, TheDistanceLimitIsExclusive) {
    DetectedFace face;
    DetectedFace other;
    other.bounds.x = FaceDetection::kMatchDistance;  // a zero-size face centred exactly at the limit
    EXPECT_FALSE(FaceDetection::match(face, {other}));
}

// The ids given here are positions in the sorted list. Person indexes and stored choices refer to
// faces by them, and captions show them counted from one, so a change of the sort order changes
// which face a stored number means.
TEST(FaceDetectionOrder, OrdersByCentreXThenTheLargerYFirstAndNumbersFromZero) {
    std::vector<DetectedFace> faces{faceAt(0.7, 0.5), faceAt(0.2, 0.3), faceAt(0.2, 0.6)};
    FaceDetection::order(faces);
    EXPECT_DOUBLE_EQ(faces[0].bounds.midY(), 0.6);
    EXPECT_DOUBLE_EQ(faces[1].bounds.midY(), 0.3);
    EXPECT_DOUBLE_EQ(faces[2].bounds.midX(), 0.7);
    for (std::size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(faces[i].id, static_cast<std::int64_t>(i));
}

// --- The current person's face ---------------------------------------------------

TEST(FaceMatching, APhotoWithAnotherNumberOfFacesHasNoAutomaticMatchUntilOneIsChosen) {
    // The photo's two faces sit exactly where two of the reference's three do, so position alone
    // would match them. The differing count is what rules out the automatic match. A face chosen
    // by hand needs no match, and its caption carries no candidate note.
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.2, 0.5), faceAt(0.5, 0.5), faceAt(0.8, 0.5)});
    rig.detection->script(rig.name(1), {faceAt(0.2, 0.5), faceAt(0.5, 0.5)});
    rig.detectPage();
    EXPECT_FALSE(rig.s().faceMode().faceForAsset(rig.id(1)));
    EXPECT_EQ(rig.s().faceMode().faceCaption(rig.id(1)), "対応未確認・顔を選択／手動位置合わせ");
    rig.s().faceMode().chooseFace(1, rig.id(1));
    ASSERT_TRUE(rig.s().faceMode().faceForAsset(rig.id(1)));
    EXPECT_EQ(rig.s().faceMode().faceForAsset(rig.id(1))->id, 1);
    EXPECT_EQ(rig.s().faceMode().faceCaption(rig.id(1)), "顔2");
}

TEST(FaceMatching, TheReferencePhotoIsThePersonAndOthersMatchBothWays) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detection->script(rig.name(1), {faceAt(0.33, 0.52), faceAt(0.72, 0.5)});
    rig.detectPage();
    // The person moves from face 0 to face 1, at x 0.7 on the reference photo. On the other photo
    // the face at 0.72 is 0.02 away and the one at 0.33 is 0.37 away, and the way back gives the
    // same pair, so face 1 is matched. Its caption still marks it as a candidate by position only.
    rig.s().faceMode().movePerson(1);
    EXPECT_EQ(rig.s().faceMode().faceForAsset(rig.id(0))->id, 1);
    EXPECT_EQ(rig.s().faceMode().faceCaption(rig.id(0)), "顔2") << "the reference photo is no candidate";
    EXPECT_EQ(rig.s().faceMode().faceForAsset(rig.id(1))->id, 1);
    EXPECT_EQ(rig.s().faceMode().faceCaption(rig.id(1)), "顔2・位置の候補（本人未確認）");
}

TEST(FaceMatching, AMatchThatDoesNotHoldBackwardsIsNone) {
    FaceModeRig rig;
    // Reference faces at 0.25 and 0.40; the photo's at 0.30 and 0.80. From the
    // reference's 0.40 the nearest is 0.30 (0.10, the other 0.40 away), but
    // from 0.30 the reference's 0.25 is clearly nearer than 0.40.
    rig.detection->script(rig.name(0), {faceAt(0.25, 0.5), faceAt(0.40, 0.5)});
    // Both photos have two faces, so the count rule does not interfere and only the backward check
    // can refuse the match.
    rig.detection->script(rig.name(1), {faceAt(0.30, 0.5), faceAt(0.80, 0.5)});
    rig.detectPage();
    rig.s().faceMode().movePerson(1);
    EXPECT_FALSE(rig.s().faceMode().faceForAsset(rig.id(1)));
}

TEST(FaceMatching, AStoredChoiceOfAFaceNoLongerFoundIsIgnoredButKept) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detection->script(rig.name(1), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detectPage();
    rig.s().faceMode().chooseFace(1, rig.id(1));
    // The key is taken before the second detection, so the test can look at the same entry of the
    // page memory afterwards.
    const std::string key = rig.s().faceMode().choiceKey(rig.id(1));
    ASSERT_EQ(rig.pageMemory()->choices.at(key), 1);

    // With one face left only id 0 exists, so the stored 1 names no face. The choice leaves
    // manualFaceChoices, which holds the choices in force, but stays in the page memory. Passing
    // true detects the page again although it already has results.
    rig.detection->script(rig.name(1), {faceAt(0.3, 0.5)});
    rig.s().faceMode().detectVisibleFaces(true);
    rig.runDetection();
    EXPECT_FALSE(rig.faces().manualFaceChoices.contains(rig.id(1)));
    EXPECT_EQ(rig.pageMemory()->choices.at(key), 1) << "the choice stays stored";
}

// --- Captions ------------------------------------------------------------------

struct CaptionCase {
    const char* name;
    friend void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }
    EyeTarget target;
    bool eyesFound;
    bool handSet;
    const char* caption;
};

class FaceMatchingCaption : public ::testing::TestWithParam<CaptionCase> {};

// The target is set before the hand-set point because points are kept per eye target; one set
// under another target would not show in this caption. The person is face 1, at 0.7 on the
// reference photo and 0.71 here, so the match itself holds in every case and only the eyes, the
// target and the hand-set point vary.
TEST_P(FaceMatchingCaption, NamesTheFaceItsStateAndAMissingEye) {
    const CaptionCase& c = GetParam();
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detection->script(rig.name(1), {faceAt(0.3, 0.5, 0.1, c.eyesFound), faceAt(0.71, 0.5, 0.1, c.eyesFound)});
    rig.detectPage();
    rig.s().display().updateSettings([&](ProjectSettings& settings) { settings.eyeTarget = c.target; });
    rig.s().faceMode().movePerson(1);
    if (c.handSet) rig.s().faceMode().setEyePoint({0.6, 0.4}, rig.id(1));
    EXPECT_EQ(rig.s().faceMode().faceCaption(rig.id(1)), c.caption);
}

// A hand-set point replaces both the face number and the note about a missing eye, and names the
// target instead. Without one, the note appears only when the target needs an eye, so the
// whole-face target stays free of it even when no eyes were found.
INSTANTIATE_TEST_SUITE_P(
    Captions, FaceMatchingCaption,
    ::testing::Values(
        CaptionCase{"matchedWithEyes", EyeTarget::both, true, false, "顔2・位置の候補（本人未確認）"},
        CaptionCase{"matchedWithoutEyes", EyeTarget::both, false, false,
                    "顔2・位置の候補（本人未確認）／目未検出・手動指定してください"},
        CaptionCase{"wholeFaceNeedsNoEyes", EyeTarget::face, false, false, "顔2・位置の候補（本人未確認）"},
        CaptionCase{"leftEyeMissing", EyeTarget::imageLeft, false, false,
                    "顔2・位置の候補（本人未確認）／目未検出・手動指定してください"},
        CaptionCase{"handSetBothEyes", EyeTarget::both, false, true, "手動指定・両目"},
        CaptionCase{"handSetRightEye", EyeTarget::imageRight, true, true, "手動指定・画面右の目"},
        CaptionCase{"handSetWholeFace", EyeTarget::face, true, true, "手動指定・顔全体"}),
    [](const ::testing::TestParamInfo<CaptionCase>& info) { return info.param.name; });

TEST(FaceMatching, WhileDetectingNoPhotoHasAnEyePointAndEditsDoNothing) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5)});
    // Face mode is turned on but the detection is not run, unlike in detectPage, so the photo
    // stays without a result. Each edit below must return before it records an undo step.
    rig.s().faceMode().setFaceMode(true);
    EXPECT_EQ(rig.s().faceMode().faceCaption(rig.id(0)), "対応未確認・顔を選択／手動位置合わせ");
    EXPECT_FALSE(rig.s().faceMode().eyeDisplayPoint(rig.id(0)));
    const auto steps = rig.history().undoHistory.size();
    rig.s().faceMode().setEyePoint({0.5, 0.5}, rig.id(0));
    rig.s().faceMode().chooseFace(0, rig.id(0));
    rig.s().faceMode().clearEyePoint(rig.id(0));
    EXPECT_EQ(rig.history().undoHistory.size(), steps);
}

// --- The loupe point -------------------------------------------------------------

TEST(FaceMatching, WithoutALoupePointEveryPhotoLooksAtItsOwnEye) {
    // The target is both eyes, so the point is the middle between them, which lies 0.025 above the
    // face centre: a face at (0.3, 0.5) gives (0.3, 0.475).
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5)});
    rig.detection->script(rig.name(1), {faceAt(0.4, 0.6)});
    rig.detectPage();
    const auto own = rig.s().faceMode().eyeDisplayPoint(rig.id(0));
    const auto other = rig.s().faceMode().eyeDisplayPoint(rig.id(1));
    ASSERT_TRUE(own && other);
    EXPECT_NEAR(own->x, 0.3, 1e-12);
    EXPECT_NEAR(own->y, 0.475, 1e-12);
    EXPECT_NEAR(other->x, 0.4, 1e-12);
    EXPECT_NEAR(other->y, 0.575, 1e-12);
}

TEST(FaceMatching, TheLoupeKeepsItsOffsetFromTheReferenceEyeOnEveryPhoto) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5)});
    rig.detection->script(rig.name(1), {faceAt(0.4, 0.6)});
    rig.detectPage();
    // The reference eye point is (0.3, 0.475), so this loupe point is offset by (0.05, 0.025).
    // Added to the other photo's eye point (0.4, 0.575), that gives (0.45, 0.6).
    rig.s().loupe().liveLoupe().setPoint(NormalizedPoint{0.35, 0.5});
    const auto onReference = rig.s().faceMode().eyeDisplayPoint(rig.id(0));
    ASSERT_TRUE(onReference);
    EXPECT_NEAR(onReference->x, 0.35, 1e-12);
    EXPECT_NEAR(onReference->y, 0.5, 1e-12);
    const auto onOther = rig.s().faceMode().eyeDisplayPoint(rig.id(1));
    ASSERT_TRUE(onOther);
    EXPECT_NEAR(onOther->x, 0.45, 1e-12) << "sizes unknown to the cache count as 1 × 1";
    EXPECT_NEAR(onOther->y, 0.6, 1e-12);

    // Locked, the stored loupe point counts and the live one does not.
    rig.s().display().updateSettings([](ProjectSettings& settings) {
        settings.loupeLocked = true;
        // Straight below the reference eye point by 0.1, so the other photo gets (0.4, 0.675). The
        // live point set next lies far away, so using it by mistake would show clearly.
        settings.loupePoint = NormalizedPoint{0.3, 0.575};
    });
    rig.s().loupe().liveLoupe().setPoint(NormalizedPoint{0.9, 0.9});
    const auto locked = rig.s().faceMode().eyeDisplayPoint(rig.id(1));
    ASSERT_TRUE(locked);
    EXPECT_NEAR(locked->x, 0.4, 1e-12);
    EXPECT_NEAR(locked->y, 0.675, 1e-12);
}

// --- Clicking an eye -----------------------------------------------------------

struct EyeClickCase {
    const char* name;
    friend void PrintTo(const EyeClickCase& c, std::ostream* os) { *os << c.name; }
    NormalizedPoint click;
    bool chooses;
    std::int64_t face;
    EyeTarget eye;
};

class FaceMatchingEyeClick : public ::testing::TestWithParam<EyeClickCase> {};

// Photo 1's faces: face 0 with eyes at (0.21875, 0.46875) and (0.28125, 0.46875),
// face 1 with eyes at (0.71875, 0.46875) and (0.78125, 0.46875).
TEST_P(FaceMatchingEyeClick, ChoosesTheNearestEyeWithinReach) {
    const EyeClickCase& c = GetParam();
    FaceModeRig rig;
    // A size of 0.125 gives eye coordinates that binary floating point holds exactly. The tie in
    // the table is therefore a real tie and not decided by rounding.
    rig.detection->script(rig.name(0), {faceAt(0.25, 0.5, 0.125), faceAt(0.75, 0.5, 0.125)});
    rig.detection->script(rig.name(1), {faceAt(0.25, 0.5, 0.125), faceAt(0.75, 0.5, 0.125)});
    rig.detectPage();
    const auto steps = rig.history().undoHistory.size();
    rig.s().faceMode().selectEyeNear(c.click, rig.id(1));
    if (!c.chooses) {
        // A click out of reach changes nothing at all: no undo step, no new target and no choice.
        EXPECT_EQ(rig.history().undoHistory.size(), steps);
        EXPECT_EQ(rig.s().core().displaySettings().eyeTarget, EyeTarget::both);
        EXPECT_FALSE(rig.faces().manualFaceChoices.contains(rig.id(1)));
        return;
    }
    // The eye target and the face choice change together in one step, so a single undo takes back
    // the whole click.
    EXPECT_EQ(rig.history().undoHistory.size(), steps + 1);
    EXPECT_EQ(rig.history().undoHistory.back().label, "確認する目を選択");
    EXPECT_EQ(rig.s().core().displaySettings().eyeTarget, c.eye);
    EXPECT_EQ(rig.faces().manualFaceChoices.at(rig.id(1)), c.face);
}

// The reach is bracketed straight below the left eye of face 1: 0.044 away still chooses it,
// 0.0451 does not. In the refused cases the face column is unused.
INSTANTIATE_TEST_SUITE_P(
    Clicks, FaceMatchingEyeClick,
    ::testing::Values(EyeClickCase{"onTheRightEyeOfTheSecondFace", {0.78125, 0.46875}, true, 1, EyeTarget::imageRight},
                      EyeClickCase{"justWithinReach", {0.71875, 0.46875 + 0.044}, true, 1, EyeTarget::imageLeft},
                      EyeClickCase{"justBeyondReach", {0.71875, 0.46875 + 0.0451}, false, 0, EyeTarget::both},
                      EyeClickCase{"farFromEveryEye", {0.5, 0.9}, false, 0, EyeTarget::both},
                      // Midway between face 0's eyes: the left eye comes first.
                      EyeClickCase{"tieGoesToTheEarlierEye", {0.25, 0.46875}, true, 0, EyeTarget::imageLeft}),
    [](const ::testing::TestParamInfo<EyeClickCase>& info) { return info.param.name; });

TEST(FaceMatching, AClickOnTheReferencePhotoMakesTheClickedFaceThePerson) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detectPage();
    // The click lies to the right of the centre of face 1 at 0.7, so its image-right eye is the
    // nearest. On the reference photo the face becomes the person for the page, and no choice for
    // the photo is stored beside it.
    rig.s().faceMode().selectEyeNear({0.72, 0.47}, rig.id(0));
    EXPECT_EQ(rig.pageMemory()->personIndex, 1);
    EXPECT_TRUE(rig.pageMemory()->choices.empty());
    EXPECT_FALSE(rig.faces().manualFaceChoices.contains(rig.id(0)));
    EXPECT_EQ(rig.s().core().displaySettings().eyeTarget, EyeTarget::imageRight);
}

TEST(FaceMatching, ATieBetweenTwoFacesGoesToTheEarlierFace) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detection->script(rig.name(1), {faceAt(0.25, 0.5, 0.125), faceAt(0.375, 0.5, 0.125)});
    rig.detectPage();
    // Face 0's right eye at 0.28125 and face 1's left eye at 0.34375 are equally far from 0.3125.
    rig.s().faceMode().selectEyeNear({0.3125, 0.46875}, rig.id(1));
    // Both eyes are 0.03125 away. Faces are compared in id order and a later one must be strictly
    // nearer to win, so face 0 keeps the click.
    EXPECT_EQ(rig.faces().manualFaceChoices.at(rig.id(1)), 0);
    EXPECT_EQ(rig.s().core().displaySettings().eyeTarget, EyeTarget::imageRight);
}

// --- Edits of the page memory ----------------------------------------------------

TEST(FaceMatching, ChoosingNoFaceRemovesTheChoiceAndEveryHandSetEyeOfThePersonOnTheShot) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detection->script(rig.name(1), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detectPage();
    rig.s().faceMode().chooseFace(1, rig.id(1));
    rig.s().faceMode().setEyePoint({0.7, 0.45}, rig.id(1));
    rig.s().display().updateSettings([](ProjectSettings& settings) { settings.eyeTarget = EyeTarget::imageLeft; });
    // The same photo now holds two points, one for both eyes and one for the left eye, since
    // changing the target does not replace the earlier point. With the point on the reference
    // photo that makes three.
    rig.s().faceMode().setEyePoint({0.68, 0.45}, rig.id(1));
    rig.s().faceMode().setEyePoint({0.3, 0.45}, rig.id(0));
    ASSERT_EQ(rig.pageMemory()->eyePoints->size(), 3u);
    const auto steps = rig.history().undoHistory.size();

    // Taking the choice back also removes both points of this photo, including the one for the
    // target that is not current.
    rig.s().faceMode().chooseFace(std::nullopt, rig.id(1));
    EXPECT_EQ(rig.history().undoHistory.size(), steps + 1);
    EXPECT_EQ(rig.history().undoHistory.back().label, "人物の対応を変更");
    EXPECT_TRUE(rig.pageMemory()->choices.empty());
    ASSERT_EQ(rig.pageMemory()->eyePoints->size(), 1u) << "the other shot's point stays";
    EXPECT_TRUE(rig.s().faceMode().manualEyePoint(rig.id(0)));

    // The choice and the points were removed in one step, so one undo must bring back all three
    // points together with face 1.
    rig.s().decisions().undoReview();
    EXPECT_EQ(rig.pageMemory()->eyePoints->size(), 3u);
    EXPECT_EQ(rig.faces().manualFaceChoices.at(rig.id(1)), 1);
}

TEST(FaceMatching, ClearingAnEyePointThatIsNotThereStillRecordsAStep) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5)});
    rig.detectPage();
    rig.s().faceMode().setEyePoint({0.31, 0.47}, rig.id(0));
    ASSERT_EQ(rig.s().faceMode().faceCaption(rig.id(0)), "手動指定・両目");
    rig.s().faceMode().clearEyePoint(rig.id(0));
    EXPECT_FALSE(rig.s().faceMode().manualEyePoint(rig.id(0)));
    EXPECT_EQ(rig.s().faceMode().faceCaption(rig.id(0)), "顔1");
    const auto steps = rig.history().undoHistory.size();
    // The point is already gone, yet the call still adds a step, so the length of the undo history
    // does not tell how many points were really removed.
    rig.s().faceMode().clearEyePoint(rig.id(0));
    EXPECT_EQ(rig.history().undoHistory.size(), steps + 1);
    EXPECT_EQ(rig.history().undoHistory.back().label, "手動の目位置を解除");
}

TEST(FaceMatching, TheRawAndJpegOfAShotShareAHandSetEyePointButNotTheirFaceChoices) {
    // One group with two shots: photos 0 and 1 are the raw and the JPEG of the first shot, photo 2
    // is the second shot.
    FaceModeRig rig({{{"arw", "jpg"}, {"jpg"}}});
    for (int i = 0; i < 3; ++i) rig.detection->script(rig.name(i), {faceAt(0.3, 0.5), faceAt(0.7, 0.5)});
    rig.detectPage();
    // All three photos are selected and detected so that the raw and the JPEG each have faces of
    // their own; otherwise a missing choice on photo 0 could simply mean that it was never
    // detected.
    rig.s().core().setSelectedAssetIDs({rig.id(0), rig.id(1), rig.id(2)});
    rig.s().faceMode().detectVisibleFaces(false);
    rig.runDetection();
    ASSERT_EQ(rig.faces().detectedFaces.size(), 3u);
    // Set on the JPEG, the point is read back on the raw because it is stored for the shot. The
    // face choice below is stored for the single photo, as two files may be detected differently.
    rig.s().faceMode().setEyePoint({0.25, 0.45}, rig.id(1));
    EXPECT_EQ(rig.s().faceMode().manualEyePoint(rig.id(0)), (NormalizedPoint{0.25, 0.45}));
    EXPECT_FALSE(rig.s().faceMode().manualEyePoint(rig.id(2)));
    rig.s().faceMode().chooseFace(1, rig.id(1));
    EXPECT_FALSE(rig.faces().manualFaceChoices.contains(rig.id(0)));
    EXPECT_EQ(rig.faces().manualFaceChoices.at(rig.id(1)), 1);
}

TEST(FaceMatching, TheAnchorToolSetsTheEyePointInFaceMode) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5)});
    rig.detectPage();
    // In face mode the anchor goes to the page memory as an eye point for the current target, and
    // the undo label is the one for eye points.
    rig.s().viewEdits().setAnchor({0.32, 0.46}, rig.id(0));
    EXPECT_EQ(rig.s().faceMode().manualEyePoint(rig.id(0)), (NormalizedPoint{0.32, 0.46}));
    EXPECT_EQ(rig.history().undoHistory.back().label, "同じ目の手動位置を変更");
}

TEST(FaceMatching, ARefusedCommitLeavesThePageMemoryAsItWas) {
    FaceModeRig rig;
    rig.detection->script(rig.name(0), {faceAt(0.3, 0.5)});
    rig.detectPage();
    // The rig's recovery writer throws from here on. It is switched on after the detection, so
    // opening and detecting work as usual and only the edit is refused. No page memory may exist
    // afterwards, not even an empty one.
    rig.failRecovery = true;
    rig.s().faceMode().setEyePoint({0.32, 0.46}, rig.id(0));
    EXPECT_FALSE(rig.s().faceMode().manualEyePoint(rig.id(0)));
    EXPECT_FALSE(rig.pageMemory());
}

}  // namespace
}  // namespace selvarin::testing
