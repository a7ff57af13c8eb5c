/*
 * Checks when a face review report is accepted for a project, and pins the method text, the digest
 * and the failure messages it works with. Each parameterised case builds a fresh sample project
 * and report, applies one small change to them and hands both to a shared helper that turns the
 * outcome of validated into true or false. The refusal suite accepts the unchanged sample first,
 * so a later refusal can be put down to the change. The passing suite takes values on the limits
 * or outside what validation judges. Plain tests at the end cover the method comparison, digest
 * and messages directly.
 */
#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewReport.h"
#include "faces/FaceReviewSamples.h"
#include "support/NotANumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace selvarin::testing {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Returns true when validated returns and false when it throws FaceReviewFailure; an exception of
// another type escapes and fails the test. The checks inside are expectations, not assertions, so
// a wrong failure case or message marks the test as failed while the caller still gets its false.
bool passes(const FaceReviewReport& report, const ProjectRecord& project) {
    try {
        // Comparing addresses proves that validated hands back its own argument and not an equal
        // copy. The method is passed explicitly, so the result does not depend on the engine this
        // process runs.
        EXPECT_EQ(&report.validated(project, kTestMethod), &report) << "the report itself comes back";
        return true;
    } catch (const FaceReviewFailure& failure) {
        EXPECT_EQ(failure.which(), FaceReviewFailure::Case::invalidReport);
        // Every refusal case must give this same text, whichever check refused the report.
        EXPECT_STREQ(failure.what(), "顔解析の記録が不正か、別の案件・解析方式の記録です。再解析してください。");
        return false;
    }
}

// Refers into the report, so writing through it changes the report under test. The report needs at
// least one photo result, and that result at least one face.
FaceReviewFace& face0(FaceReviewReport& r) { return r.assets[0].faces[0]; }

// One change of the sample report or project that one check of the
// validation refuses.
struct RefusalCase {
    const char* name;
    // Takes the project as well as the report, because some refusals come from the project
    // changing under an unchanged report, as in folderMoved and resultForDeletedPhoto.
    std::function<void(FaceReviewReport&, ProjectRecord&)> change;
};

// GoogleTest finds this overload by argument type and prints the case name in its output, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class FaceReviewValidationRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FaceReviewValidationRefuses, TheWholeReportWithItsOneMessage) {
    ProjectRecord project = sampleProject();
    FaceReviewReport report = sampleReport(project, kTestMethod);
    // An assertion, so a sample that is already refused stops the test here instead of making the
    // change look like the cause.
    ASSERT_TRUE(passes(report, project)) << "the sample passes before the change";
    GetParam().change(report, project);
    // Copied after the change and before validation, so the later comparison shows what validation
    // did and not what the case did. The boundsNaN and landmarkNaN cases skip that comparison.
    const FaceReviewReport before = report;
    EXPECT_FALSE(passes(report, project));
    if (report == report) EXPECT_EQ(report, before) << "nothing is repaired or dropped";  // a NaN equals nothing
}

// The lambda at the end turns each case name into part of the test name, so names must be unique
// in this list and made of letters and digits. The order of the cases has no effect on their
// results, since each test builds its own sample.
INSTANTIATE_TEST_SUITE_P(
    EachCheck, FaceReviewValidationRefuses,
    ::testing::Values(
        // 1 to 4: the report's own project, folder and method.
        RefusalCase{"schemaTwo", [](auto& r, auto&) { r.schemaVersion = 2; }},
        RefusalCase{"otherMethod", [](auto& r, auto&) { r.algorithm += " "; }},
        RefusalCase{"otherProject", [](auto& r, auto&) { r.projectID = platform::Uuid::random(); }},
        RefusalCase{"folderMoved", [](auto&, auto& p) { p.projectRootPath = "/photos/wedding-2024"; }},
        // 5, 6: the photo results as a list.
        RefusalCase{"moreResultsThanPhotos",
                    [](auto& r, auto& p) {
                        // The project loses one photo while the results lose one and gain two, so
                        // the list of results grows by one as the list of photos shrinks by one.
                        p.assets.pop_back();
                        p.groups.pop_back();
                        r.assets.pop_back();
                        // An entry for a group that is no longer in the project is a refusal of
                        // its own (closedEyesForDeletedGroup), so none may be left for the group
                        // removed above.
                        r.policy.allowClosedEyes.clear();
                        r.assets.push_back(sampleResult(kRaw1, 0));
                        r.assets.push_back(sampleResult(kRaw1, 0));
                    }},
        RefusalCase{"twoResultsForOnePhoto", [](auto& r, auto&) { r.assets[1].id = kJpeg1; }},
        // 7 to 12: the policy.
        RefusalCase{"noPicks", [](auto& r, auto&) { r.policy.picksPerGroup = 0; }},
        RefusalCase{"sixPicks", [](auto& r, auto&) { r.policy.picksPerGroup = 6; }},
        RefusalCase{"expected129", [](auto& r, auto&) { r.policy.expectedFaces[kGroupA] = 129; }},
        RefusalCase{"expectedNegative", [](auto& r, auto&) { r.policy.expectedFaces[kGroupA] = -1; }},
        RefusalCase{"expectedForDeletedGroup", [](auto& r, auto&) { r.policy.expectedFaces[platform::Uuid::random()] = 1; }},
        RefusalCase{"closedEyesForDeletedGroup",
                    [](auto& r, auto&) { r.policy.allowClosedEyes[platform::Uuid::random()] = true; }},
        RefusalCase{"exclusionForDeletedPhoto", [](auto& r, auto&) { r.policy.excludedFaces[platform::Uuid::random()] = {}; }},
        RefusalCase{"confirmationForDeletedPhoto",
                    [](auto& r, auto&) { r.policy.eyeConfirmations[platform::Uuid::random()] = {}; }},
        // 13: each photo result.
        RefusalCase{"resultForDeletedPhoto", [](auto&, auto& p) { p.assets.pop_back(); }},
        RefusalCase{"shortSourceKey", [](auto& r, auto&) { r.assets[0].source.key.pop_back(); }},
        RefusalCase{"negativeByteSize", [](auto& r, auto&) { r.assets[0].source.byteSize = -1; }},
        RefusalCase{"modifiedNotFinite", [](auto& r, auto&) { r.assets[0].source.modified = kInfinity; }},
        RefusalCase{"negativePixelHeight", [](auto& r, auto&) { r.assets[0].pixelHeight = -1; }},
        RefusalCase{"moreFacesThanDetected", [](auto& r, auto&) { r.assets[0].detectedFaceCount = 1; }},
        RefusalCase{"moreThan128Faces",
                    [](auto& r, auto&) {
                        // Exclusions and confirmations name faces by id and are refused when the
                        // face is missing, so they go before the faces are replaced.
                        r.policy.excludedFaces.clear();
                        r.policy.eyeConfirmations.clear();
                        r.assets[0].faces.clear();
                        // The index runs from 0 to 128, which makes 129 faces. The remainder keeps
                        // the numbers within 0 to 127: the last step gives 128 % 128 = 0, because
                        // 128 itself is refused as an id by the faceID128 case.
                        for (int i = 0; i < 129; ++i) r.assets[0].faces.push_back(sampleFace(i % 128, 0.1));
                        r.assets[0].faces[128].id = 0;
                        // Stays above the 129 faces, so that the rule behind moreFacesThanDetected
                        // is still met.
                        r.assets[0].detectedFaceCount = 200;
                    }},
        RefusalCase{"twoFacesOneID", [](auto& r, auto&) { r.assets[0].faces[1].id = 0; }},
        RefusalCase{"faceID128", [](auto& r, auto&) { r.assets[0].faces[1].id = 128; }},
        RefusalCase{"negativeFaceID", [](auto& r, auto&) { r.assets[0].faces[1].id = -1; }},
        RefusalCase{"boundsNaN", [](auto& r, auto&) { face0(r).bounds.y = kNaN; }},
        RefusalCase{"boundsBelowZero", [](auto& r, auto&) { face0(r).bounds.x = -0.0001; }},
        RefusalCase{"rightEdgePast1001", [](auto& r, auto&) { face0(r).bounds = {0, 0.4, 1.0011, 0.3}; }},
        RefusalCase{"topEdgePast1001", [](auto& r, auto&) { face0(r).bounds = {0.1, 0, 0.2, 1.0011}; }},
        RefusalCase{"zeroWidth", [](auto& r, auto&) { face0(r).bounds.width = 0; }},
        RefusalCase{"detectionAbove1", [](auto& r, auto&) { face0(r).detectionConfidence = 1.0001; }},
        RefusalCase{"landmarkNaN", [](auto& r, auto&) { face0(r).landmarkConfidence = kNaN; }},
        RefusalCase{"qualityNegative", [](auto& r, auto&) { face0(r).captureQuality = -0.01; }},
        RefusalCase{"detailInfinite", [](auto& r, auto&) { face0(r).detailMeasure = kInfinity; }},
        RefusalCase{"apertureAbove2", [](auto& r, auto&) { face0(r).leftEye.apertureRatio = 2.01; }},
        RefusalCase{"eyeWidthNegative", [](auto& r, auto&) { face0(r).rightEye.pixelWidth = -1; }},
        RefusalCase{"eyeCentreOutside", [](auto& r, auto&) { face0(r).rightEye.center = NormalizedPoint{0.5, 1.01}; }},
        RefusalCase{"confirmationOfMissingFace",
                    [](auto& r, auto&) { r.policy.eyeConfirmations[kJpeg1][4] = HumanEyeConfirmation::open; }},
        RefusalCase{"exclusionRepeated", [](auto& r, auto&) { r.policy.excludedFaces[kJpeg1] = {1, 1}; }},
        RefusalCase{"exclusionOfMissingFace", [](auto& r, auto&) { r.policy.excludedFaces[kJpeg1] = {2}; }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// One change after which the sample must still be accepted: a value exactly on a limit, a missing
// optional value, or a field that validation does not judge.
struct PassCase {
    const char* name;
    std::function<void(FaceReviewReport&, ProjectRecord&)> change;
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

class FaceReviewValidationPasses : public ::testing::TestWithParam<PassCase> {};

TEST_P(FaceReviewValidationPasses, TheLimitsThemselves) {
    ProjectRecord project = sampleProject();
    FaceReviewReport report = sampleReport(project, kTestMethod);
    GetParam().change(report, project);
    EXPECT_TRUE(passes(report, project));
}

// Several cases are the near side of a refusal above. With x 0 and width 1.001 the right edge lies
// at 1.001 and passes, while a width of 1.0011 is refused; five picks pass and six do not.
INSTANTIATE_TEST_SUITE_P(
    Bounds, FaceReviewValidationPasses,
    ::testing::Values(
        PassCase{"noResults",
                 [](auto& r, auto&) {
                     // A report without a single photo result is valid, so callers cannot take an
                     // accepted report to cover the photos of the project.
                     r.assets.clear();
                     r.policy.excludedFaces.clear();
                     r.policy.eyeConfirmations.clear();
                 }},
        PassCase{"onePickAndFive", [](auto& r, auto&) { r.policy.picksPerGroup = 5; }},
        PassCase{"expected128AndZero",
                 [](auto& r, auto&) {
                     // Both ends of the permitted range; 129 and -1 are refused above.
                     r.policy.expectedFaces[kGroupA] = 128;
                     r.policy.expectedFaces[kGroupB] = 0;
                 }},
        PassCase{"rightEdgeAt1001", [](auto& r, auto&) { face0(r).bounds = {0, 0.4, 1.001, 0.3}; }},
        PassCase{"fewerFacesThanDetected", [](auto& r, auto&) { r.assets[0].detectedFaceCount = 5; }},
        PassCase{"sameFaceIDInTwoPhotos",
                 [](auto& r, auto&) {
                     // Face ids have to be unique within one photo result but not across photos,
                     // so a face is identified by photo id and face id together.
                     r.assets[1] = sampleResult(kJpeg2, 1);
                 }},
        PassCase{"confidencesAtTheirEnds",
                 [](auto& r, auto&) {
                     // The ends of each range belong to it. Just beyond them, a detection
                     // confidence of 1.0001, an aperture ratio of 2.01 and a centre at y 1.01 are
                     // refused above.
                     face0(r).detectionConfidence = 0;
                     face0(r).landmarkConfidence = 1;
                     face0(r).captureQuality = 1;
                     face0(r).detailMeasure = 0;
                     face0(r).leftEye.apertureRatio = 2;
                     face0(r).leftEye.center = NormalizedPoint{0, 1};
                 }},
        PassCase{"measuresAbsent",
                 [](auto& r, auto&) {
                     // These measures are optional, and an absent one is not held to the range
                     // that applies to a present one.
                     face0(r).captureQuality.reset();
                     face0(r).detailMeasure.reset();
                     face0(r).leftEye = EyeEvidence{};
                 }},
        // Face ids are checked against a photo's result; a photo not analysed has none to check.
        PassCase{"exclusionOfPhotoNotAnalysed", [](auto& r, auto&) { r.policy.excludedFaces[kRaw1] = {0}; }},
        PassCase{"notLookedAt",
                 [](auto& r, auto&) {
                     // A date about 31.7 years before the reference date, a failure text of 5000
                     // characters and an empty reason all pass, because validation sets no limits
                     // on these fields.
                     r.createdAt = platform::Date::fromSecondsSinceReferenceDate(-1e9);
                     r.assets[1].failure = std::string(5000, 'x');
                     face0(r).leftEye.reason.clear();
                 }}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return info.param.name; });

// The method text is compared as a whole, so two added characters are enough for a refusal.
// Without a second argument the report is held against currentAlgorithm; relabelling a copy with
// that text makes the same content pass, which shows that the label alone caused the refusal.
TEST(FaceReviewValidation, TheSameReportUnderAnotherMethodTextFails) {
    const ProjectRecord project = sampleProject();
    const FaceReviewReport report = sampleReport(project, kTestMethod);
    EXPECT_NO_THROW(report.validated(project, kTestMethod));
    EXPECT_THROW(report.validated(project, std::string(kTestMethod) + " 2"), FaceReviewFailure);
    EXPECT_THROW(report.validated(project), FaceReviewFailure) << "the running method is another";
    FaceReviewReport current = report;
    current.algorithm = FaceReviewReport::currentAlgorithm();
    EXPECT_NO_THROW(current.validated(project));
}

// Reports carry this text and are refused when it differs from the running one, so changing any
// part of it makes existing reports need a new analysis. The part between the tested beginning and
// end is left open here.
TEST(FaceReviewMethod, NamesTheEngineAndModelButNotTheSystemAndStaysTheSame) {
    const std::string& method = FaceReviewReport::currentAlgorithm();
    EXPECT_TRUE(method.starts_with("vision-landmarks-geometry-v1/dlib 19.24.0 / ")) << method;
    EXPECT_TRUE(method.ends_with(" / measures 1")) << method;
    EXPECT_EQ(&FaceReviewReport::currentAlgorithm(), &method) << "made once per process";
    // With the system name in the text, the same engine and model on another system would count as
    // a different method.
    EXPECT_EQ(method.find("Debian"), std::string::npos);
}

TEST(FaceReviewDigest, IsLowerCaseSha256OfTheUtf8Bytes) {
    EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The expected value is fixed lower-case hex text, so a change of algorithm or of letter case
    // fails here.
    EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digest("/写真/結婚式"), digest("/写真/結婚式"));
    EXPECT_NE(digest("/photos/a"), digest("/photos/b"));
}

// The string comparison looks at the characters behind what(), not at the pointers. Each temporary
// failure lives until its comparison is finished, so the pointer is still valid while it is read.
TEST(FaceReviewFailureMessages, EachCaseHasItsOneMessage) {
    EXPECT_STREQ(FaceReviewFailure::sourceChanged().what(),
                 "写真の所在や内容の識別情報が変わりました。再解析してから提案を作り直してください。");
    EXPECT_STREQ(FaceReviewFailure::staleProposal().what(),
                 "提案作成後に案件・判定・解析条件が変わりました。最新の提案を作り直してください。");
    EXPECT_STREQ(FaceReviewFailure::protectedDecision().what(),
                 "既存の判定、またはRAW/JPEGの対応を変更する提案です。未判定のショットだけを対象にしてください。");
    EXPECT_STREQ(FaceReviewFailure::oversized().what(), "解析・提案ファイルのサイズが上限を超えています。");
    // Two failures made separately from the same case compare equal, so equality does not depend
    // on identity.
    EXPECT_EQ(FaceReviewFailure::oversized(), FaceReviewFailure::oversized());
    EXPECT_FALSE(FaceReviewFailure::oversized() == FaceReviewFailure::sourceChanged());
}

}  // namespace
}  // namespace selvarin::testing
