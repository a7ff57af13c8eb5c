/*
 * Checks the JSON form of a face review report: which members it must have, which values it
 * refuses, and how its maps, dates and ids are written. Most tests start from a sample report
 * turned into a JSON tree, spoil or replace one place in it and read it back; others compare the
 * written text or tree with the expected form. Reading checks only the form, so values that make
 * no sense still come through. The last tests cover a derived value, the equality of file stamps
 * and the order of enumerations.
 */
#include "faces/FaceReviewRecords.h"
#include "faces/FaceReviewReport.h"
#include "faces/FaceReviewSamples.h"
#include "model/RecordCoding.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace selvarin::testing {
namespace {

using platform::Json;

// The same coding is used for writing and reading throughout. It decides how dates look in the
// file: here they are numbers, so a date written as text is refused.
const platform::JsonCoding kFileCoding = platform::JsonCoding::platformDefault();

// A new tree is built on every call, so a test may spoil its own without affecting another.
Json reportTree() { return sampleReport(sampleProject(), kTestMethod).toJson(kFileCoding); }

FaceReviewReport readReport(const Json& tree) { return FaceReviewReport::fromJson(platform::JsonReader(tree, kFileCoding)); }

// This gives the text as it would stand in the file. Escapes such as the one before a slash can be
// seen only here, because they are gone once the text is parsed into a tree.
std::string written(const FaceReviewReport& report) {
    return encodeRecord(report, platform::JsonWriteOptions::platformDefault(), kFileCoding);
}

// --- Every member: required ones fail the whole read when missing or null -------------

struct MemberCase {
    const char* name;
    const char* pointer;  // into the sample report's tree
    bool required;
};

// Failures print the path into the tree, which says more than the test name about where the member
// sits.
void PrintTo(const MemberCase& c, std::ostream* out) { *out << c.pointer; }

class FaceReviewReportMembers : public ::testing::TestWithParam<MemberCase> {};

// Each member is tried twice, once left out and once set to null, and both must have the same
// outcome. A required member makes the whole read throw; an optional one reads as absent and must
// not come back when the report is written again.
TEST_P(FaceReviewReportMembers, AMissingOrNullMemberFailsTheWholeReadOnlyWhenRequired) {
    const MemberCase& c = GetParam();
    const Json::json_pointer pointer(c.pointer);
    for (const bool asNull : {false, true}) {
        Json tree = reportTree();
        // An optional member that the sample did not hold would pass both rounds with nothing
        // removed, so its presence is checked first.
        ASSERT_TRUE(tree.contains(pointer)) << "the sample holds " << c.pointer;
        // To remove a member, the path is split into its parent and its last key: for
        // /assets/1/failure the key failure is erased from the object at /assets/1.
        if (asNull) tree[pointer] = nullptr;
        else tree[pointer.parent_pointer()].erase(pointer.back());
        if (c.required) {
            EXPECT_THROW(readReport(tree), platform::JsonDecodeError) << (asNull ? "null " : "missing ") << c.pointer;
        } else {
            const FaceReviewReport read = readReport(tree);
            // Written again, the absent member is left out, never written as null.
            const Json again = read.toJson(kFileCoding);
            EXPECT_FALSE(again.contains(pointer)) << c.pointer;
        }
    }
}

// The paths rely on the sample: its first photo has a result with faces and its second one has a
// failure. Six members are optional, namely the failure, two measures of a face and three of an
// eye; a new member of the report needs a line here.
INSTANTIATE_TEST_SUITE_P(
    EveryKey, FaceReviewReportMembers,
    ::testing::Values(MemberCase{"schemaVersion", "/schemaVersion", true}, MemberCase{"algorithm", "/algorithm", true},
                      MemberCase{"projectID", "/projectID", true}, MemberCase{"rootKey", "/rootKey", true},
                      MemberCase{"createdAt", "/createdAt", true}, MemberCase{"policy", "/policy", true},
                      MemberCase{"assets", "/assets", true},
                      MemberCase{"picksPerGroup", "/policy/picksPerGroup", true},
                      MemberCase{"expectedFaces", "/policy/expectedFaces", true},
                      MemberCase{"allowClosedEyes", "/policy/allowClosedEyes", true},
                      MemberCase{"excludedFaces", "/policy/excludedFaces", true},
                      MemberCase{"eyeConfirmations", "/policy/eyeConfirmations", true},
                      MemberCase{"resultID", "/assets/0/id", true}, MemberCase{"source", "/assets/0/source", true},
                      MemberCase{"sourceKey", "/assets/0/source/key", true},
                      MemberCase{"sourceByteSize", "/assets/0/source/byteSize", true},
                      MemberCase{"sourceModified", "/assets/0/source/modified", true},
                      MemberCase{"pixelWidth", "/assets/0/pixelWidth", true},
                      MemberCase{"pixelHeight", "/assets/0/pixelHeight", true},
                      MemberCase{"detectedFaceCount", "/assets/0/detectedFaceCount", true},
                      MemberCase{"faces", "/assets/0/faces", true}, MemberCase{"failure", "/assets/1/failure", false},
                      MemberCase{"faceID", "/assets/0/faces/0/id", true},
                      MemberCase{"bounds", "/assets/0/faces/0/bounds", true},
                      MemberCase{"detectionConfidence", "/assets/0/faces/0/detectionConfidence", true},
                      MemberCase{"landmarkConfidence", "/assets/0/faces/0/landmarkConfidence", true},
                      MemberCase{"captureQuality", "/assets/0/faces/0/captureQuality", false},
                      MemberCase{"detailMeasure", "/assets/0/faces/0/detailMeasure", false},
                      MemberCase{"leftEye", "/assets/0/faces/0/leftEye", true},
                      MemberCase{"rightEye", "/assets/0/faces/0/rightEye", true},
                      MemberCase{"estimate", "/assets/0/faces/0/leftEye/estimate", true},
                      MemberCase{"reason", "/assets/0/faces/0/rightEye/reason", true},
                      MemberCase{"apertureRatio", "/assets/0/faces/0/leftEye/apertureRatio", false},
                      MemberCase{"eyePixelWidth", "/assets/0/faces/0/leftEye/pixelWidth", false},
                      MemberCase{"center", "/assets/0/faces/0/leftEye/center", false}),
    [](const ::testing::TestParamInfo<MemberCase>& info) { return info.param.name; });

// --- Values of the wrong form fail the whole read -------------------------------------------

struct BadValueCase {
    const char* name;
    const char* pointer;
    const char* value;  // JSON text put there
};

void PrintTo(const BadValueCase& c, std::ostream* out) { *out << c.pointer << " = " << c.value; }

class FaceReviewReportBadValues : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(FaceReviewReportBadValues, FailTheWholeRead) {
    const BadValueCase& c = GetParam();
    Json tree = reportTree();
    // Just one place of a valid report is replaced, so the error can only come from that value. It
    // is parsed outside the check below, and a mistake in the case's own text does not pass as the
    // expected failure.
    tree[Json::json_pointer(c.pointer)] = platform::parseJson(c.value);
    EXPECT_THROW(readReport(tree), platform::JsonDecodeError);
}

// Maps keyed by an id are stored as flat arrays of key, value, key, value. So index 0 of such a
// map is its first key and index 1 that key's value, and an array of three elements has a key
// without a value. Face numbers are object keys and must be plain decimal digits: both the word
// one and a 1 with a leading space are refused.
INSTANTIATE_TEST_SUITE_P(
    WrongForms, FaceReviewReportBadValues,
    ::testing::Values(
        BadValueCase{"fractionalSchema", "/schemaVersion", "1.5"},
        BadValueCase{"trueIsNoNumber", "/assets/0/pixelWidth", "true"},
        BadValueCase{"sizeAsText", "/assets/0/source/byteSize", "\"12\""},
        BadValueCase{"malformedUuid", "/projectID", "\"3D806F51-4E70-4192-BDCE\""},
        BadValueCase{"isoDate", "/createdAt", "\"2024-06-15T10:00:00Z\""},
        BadValueCase{"closedIsNoEstimate", "/assets/0/faces/0/leftEye/estimate", "\"closed\""},
        BadValueCase{"rectWithoutSize", "/assets/0/faces/0/bounds", "[[0.1, 0.2]]"},
        BadValueCase{"rectSizeOfOne", "/assets/0/faces/0/bounds", "[[0.1, 0.2], [0.3]]"},
        BadValueCase{"rectAsObject", "/assets/0/faces/0/bounds", "{\"x\": 0.1}"},
        BadValueCase{"centerWithoutY", "/assets/0/faces/0/leftEye/center", "{\"x\": 0.5}"},
        BadValueCase{"excludedOddLength", "/policy/excludedFaces",
                     "[\"1B6E4D3F-2C5E-4F70-9BAC-1D2E3F405B6C\", [1], \"0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B\"]"},
        BadValueCase{"expectedAsObject", "/policy/expectedFaces", "{\"A0000000-0000-4000-8000-00000000000A\": 2}"},
        BadValueCase{"closedEyesNotBoolean", "/policy/allowClosedEyes/1", "1"},
        BadValueCase{"faceNumberNotDecimal", "/policy/eyeConfirmations/1", "{\"one\": \"open\"}"},
        BadValueCase{"faceNumberWithSpace", "/policy/eyeConfirmations/1", "{\" 1\": \"open\"}"},
        BadValueCase{"unknownConfirmation", "/policy/eyeConfirmations/1", "{\"0\": \"maybe\"}"},
        BadValueCase{"confirmationKeyNoUuid", "/policy/eyeConfirmations/0", "\"face-one\""}),
    [](const ::testing::TestParamInfo<BadValueCase>& info) { return info.param.name; });

// --- The written form ------------------------------------------------------------------------

TEST(FaceReviewReportJson, ANewReportWritesEmptyMapsAsArraysAndReadsBackEqual) {
    const ProjectRecord project = sampleProject();
    const FaceReviewReport report =
        FaceReviewReport::empty(project, platform::Date::fromSecondsSinceReferenceDate(740'000'000.5));
    const Json tree = platform::parseJson(written(report));
    for (const char* map : {"expectedFaces", "allowClosedEyes", "excludedFaces", "eyeConfirmations"})
        EXPECT_EQ(tree["policy"][map], Json::array()) << map;
    EXPECT_EQ(tree["policy"]["picksPerGroup"], 1);
    EXPECT_EQ(tree["assets"], Json::array());
    EXPECT_EQ(tree["createdAt"], 740'000'000.5) << "seconds since 2001";
    EXPECT_EQ(tree["rootKey"], digest("/photos/wedding"));
    EXPECT_EQ(tree["algorithm"], FaceReviewReport::currentAlgorithm());
    EXPECT_EQ(decodeRecord<FaceReviewReport>(written(report), kFileCoding), report);
}

TEST(FaceReviewReportJson, AFullReportReadsBackEqualMemberForMember) {
    const FaceReviewReport report = sampleReport(sampleProject(), kTestMethod);
    EXPECT_EQ(decodeRecord<FaceReviewReport>(written(report), kFileCoding), report);
}

TEST(FaceReviewReportJson, OneConfirmationIsAUuidThenAnObjectNamedByTheFaceNumber) {
    FaceReviewPolicy policy;
    // The confirmation is for face number 2 of one photo. The outer map becomes the pair of id and
    // object, while the inner one is an ordinary object whose key is the number as text: the id,
    // then {"2": "closed"}.
    policy.eyeConfirmations[kJpeg1][2] = HumanEyeConfirmation::closed;
    const Json tree = policy.toJson(kFileCoding);
    EXPECT_EQ(tree["eyeConfirmations"], Json::array({kJpeg1.text(), Json{{"2", "closed"}}}));
}

TEST(FaceReviewReportJson, TheMethodTextIsWrittenWithItsSlashEscapedAndReadBackUnchanged) {
    const FaceReviewReport report = sampleReport(sampleProject(), kTestMethod);
    const std::string text = written(report);
    // In the file the slash is preceded by one backslash, which the C++ literal has to double.
    // Reading the text back must remove it again.
    EXPECT_NE(text.find("\"vision-landmarks-geometry-v1\\/test engine\""), std::string::npos) << text;
    EXPECT_EQ(decodeRecord<FaceReviewReport>(text, kFileCoding).algorithm, kTestMethod);
}

TEST(FaceReviewReportJson, ARepeatedKeyKeepsItsLastValue) {
    Json tree = reportTree();
    // The flat array allows the same key twice, which a map cannot hold. Here the key comes first
    // with true and then with false, and the single entry left must be false.
    tree["policy"]["allowClosedEyes"] = Json::array({kGroupB.text(), true, kGroupB.text(), false});
    EXPECT_EQ(readReport(tree).policy.allowClosedEyes, (std::map<platform::Uuid, bool>{{kGroupB, false}}));
}

TEST(FaceReviewReportJson, AUuidKeyReadsInEitherCaseAndIsWrittenUpperCase) {
    Json tree = reportTree();
    std::string lower = kGroupA.text();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can have.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    tree["policy"]["expectedFaces"] = Json::array({lower, 3});
    const FaceReviewReport read = readReport(tree);
    EXPECT_EQ(read.policy.expectedFaces.at(kGroupA), 3);
    // Index 0 is the key of the first pair. The id was read in lower case and must be written in
    // its one standard form, so that the same id is never stored in two spellings.
    EXPECT_EQ(read.toJson(kFileCoding)["policy"]["expectedFaces"][0], kGroupA.text());
}

// Whether a report makes sense is not settled by reading it. Zero picks, nine faces where two are
// listed and a confidence of 1.5 all come through unchanged, and an unknown member is skipped, so
// code that uses a report has to validate it itself.
TEST(FaceReviewReportJson, AReadDoesNotCheckMeaning) {
    Json tree = reportTree();
    tree["policy"]["picksPerGroup"] = 0;
    tree["assets"][0]["detectedFaceCount"] = 9;  // more than the two faces listed
    tree["assets"][0]["faces"][0]["detectionConfidence"] = 1.5;
    tree["assets"][1]["faces"] = Json::array();
    tree["unknownMember"] = "ignored";
    const FaceReviewReport read = readReport(tree);
    EXPECT_EQ(read.policy.picksPerGroup, 0);
    EXPECT_EQ(read.assets[0].detectedFaceCount, 9);
    EXPECT_EQ(read.assets[0].faces[0].detectionConfidence, 1.5);
    EXPECT_TRUE(read.assets[1].failure.has_value());
}

TEST(FaceReviewReportJson, AnEyeWithoutMeasuresReadsAndWritesWithoutThem) {
    // Only the two required members are present. Comparing the whole tree after writing shows that
    // the three missing measures are left out and not added as null.
    const Json tree = {{"estimate", "notVisible"}, {"reason", "目元の輪郭を取得できません"}};
    const EyeEvidence eye = EyeEvidence::fromJson(platform::JsonReader(tree, kFileCoding));
    EXPECT_FALSE(eye.apertureRatio || eye.pixelWidth || eye.center);
    EXPECT_EQ(eye.toJson(kFileCoding), tree);
}

// --- Derived values and equality ------------------------------------------------------------

struct UnknownEyeCase {
    const char* name;
    EyeEstimate left;
    EyeEstimate right;
    bool unknown;
};

void PrintTo(const UnknownEyeCase& c, std::ostream* out) { *out << c.name; }

class FaceReviewFaceUnknownEye : public ::testing::TestWithParam<UnknownEyeCase> {};

// The sample face supplies the other members, and only the two estimates are replaced, so the
// answer depends on them alone.
TEST_P(FaceReviewFaceUnknownEye, IsTrueWhenEitherEyeHasNoVerdict) {
    FaceReviewFace face = sampleFace(0, 0.1);
    face.leftEye.estimate = GetParam().left;
    face.rightEye.estimate = GetParam().right;
    EXPECT_EQ(face.hasUnknownEye(), GetParam().unknown);
}

// Uncertain and not visible count as no verdict, on either side. A closed eye is a verdict, so two
// closed eyes give false.
INSTANTIATE_TEST_SUITE_P(
    Estimates, FaceReviewFaceUnknownEye,
    ::testing::Values(UnknownEyeCase{"openAndNotVisible", EyeEstimate::openLikely, EyeEstimate::notVisible, true},
                      UnknownEyeCase{"uncertainAndOpen", EyeEstimate::uncertain, EyeEstimate::openLikely, true},
                      UnknownEyeCase{"bothClosed", EyeEstimate::closedPossible, EyeEstimate::closedPossible, false},
                      UnknownEyeCase{"openAndClosed", EyeEstimate::openLikely, EyeEstimate::closedPossible, false}),
    [](const ::testing::TestParamInfo<UnknownEyeCase>& info) { return info.param.name; });

// The modification time is compared exactly, without rounding to whole seconds, so a file saved
// twice within a second is seen as changed. A quarter is exact in binary at this size, so the
// addition is not lost to rounding.
TEST(FaceSourceStampEquality, StampsThatDifferOnlyByAFractionOfASecondDiffer) {
    const FaceSourceStamp a{std::string(64, 'c'), 100, 1718445600.0};
    FaceSourceStamp b = a;
    b.modified += 0.25;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (FaceSourceStamp{std::string(64, 'c'), 100, 1718445600.0}));
}

// The arrays are compared element by element, so a case that is moved fails the test just as a
// wrong one does.
TEST(FaceReviewEnumerations, ListTheirCasesInTheirOrder) {
    EXPECT_EQ(allCases<EyeEstimate>(), (std::array{EyeEstimate::openLikely, EyeEstimate::closedPossible,
                                                   EyeEstimate::uncertain, EyeEstimate::notVisible}));
    EXPECT_EQ(allCases<HumanEyeConfirmation>(),
              (std::array{HumanEyeConfirmation::open, HumanEyeConfirmation::closed, HumanEyeConfirmation::unknown}));
}

}  // namespace
}  // namespace selvarin::testing
