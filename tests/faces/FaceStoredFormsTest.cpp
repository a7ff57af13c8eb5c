// The stored bytes of the face review records written by their own coders
// (a face with its rectangle, the review policy with its eye confirmations).
#include "faces/FaceReviewRecords.h"
#include "faces/FaceReviewReport.h"
#include "platform/JsonTree.h"

#include "model/StoredForms.h"

namespace selvarin {
namespace {

using namespace test;
using platform::JsonCoding;
using platform::JsonWriteOptions;

// Fixes the write options and coding in one place, so the expected texts and the read tests of
// this file all rest on the same settings. A change of either platform default shows up here as
// changed stored text.
template <class T>
Coder<T> reportCoder() {
    return recordCoder<T>(JsonWriteOptions::platformDefault(), JsonCoding::platformDefault());
}

// Fills every optional field of the face and of its left eye, and leaves the optional fields of
// the right eye empty, so one record shows both the written and the omitted form. An empty
// optional writes no key at all rather than a null.
FaceReviewFace face() {
    FaceReviewFace f;
    f.id = 2;
    // Given as x, y, width, height and stored as origin and size, [[0.125,0.5],[0.25,1]]. The top
    // edge is 0.5 + 1.0 = 1.5, which report validation would refuse; the coder does not judge
    // ranges.
    f.bounds = {0.125, 0.5, 0.25, 1.0};
    f.detectionConfidence = 0.875;
    f.landmarkConfidence = 1.0;
    f.captureQuality = 0.5;
    f.detailMeasure = 12.25;
    f.leftEye = {EyeEstimate::openLikely, 0.25, 14.0, NormalizedPoint{0.2, 0.6}, "開いている"};
    f.rightEye = {EyeEstimate::uncertain, std::nullopt, std::nullopt, std::nullopt, "不明"};
    return f;
}

// Maps keyed by UUID are stored as one flat array in which key and value alternate, while the
// inner map keyed by face number becomes an object. The photo with no confirmations keeps its
// entry and is stored with an empty object.
FaceReviewPolicy policy() {
    FaceReviewPolicy p;
    p.picksPerGroup = 2;
    p.expectedFaces = {{fixedId(1), 3}};
    p.allowClosedEyes = {{fixedId(1), true}, {fixedId(2), false}};
    p.excludedFaces = {{fixedId(3), {0, 4}}};
    // The numbers are picked to show the order of keys: the map holds -1, 2, 10, but the stored
    // object lists "-1", "10", "2", because its keys are sorted as text.
    p.eyeConfirmations = {{fixedId(3), {{-1, HumanEyeConfirmation::unknown},
                                        {2, HumanEyeConfirmation::open},
                                        {10, HumanEyeConfirmation::closed}}},
                          {fixedId(4), {}}};
    return p;
}

// The keys found in both the filled and the default face. captureQuality and detailMeasure are
// left out, since a face without them writes no such key.
const std::set<std::string> kFaceKeys{"id", "bounds", "detectionConfidence", "landmarkConfidence", "leftEye",
                                      "rightEye"};
// An empty map is still written, as [], so even a default policy has all of these keys.
const std::set<std::string> kPolicyKeys{"picksPerGroup", "expectedFaces", "allowClosedEyes", "excludedFaces",
                                        "eyeConfirmations"};

// Pairs each filled record with a default-constructed one. The default forms also pin starting
// values, such as one pick per group and an eye estimate of notVisible, so changing a default
// member value means changing the text here.
std::vector<StoredFormCase> faceCases() {
    return {
        storedForm("FaceReviewFace", face(), reportCoder<FaceReviewFace>(),
                   R"json({"bounds":[[0.125,0.5],[0.25,1]],"captureQuality":0.5,"detailMeasure":12.25,"detectionConfidence":0.875,"id":2,"landmarkConfidence":1,"leftEye":{"apertureRatio":0.25,"center":{"x":0.2,"y":0.6},"estimate":"openLikely","pixelWidth":14,"reason":"開いている"},"rightEye":{"estimate":"uncertain","reason":"不明"}})json",
                   kFaceKeys),
        storedForm("FaceReviewFace_Default", FaceReviewFace{}, reportCoder<FaceReviewFace>(),
                   R"json({"bounds":[[0,0],[0,0]],"detectionConfidence":0,"id":0,"landmarkConfidence":0,"leftEye":{"estimate":"notVisible","reason":""},"rightEye":{"estimate":"notVisible","reason":""}})json",
                   kFaceKeys),
        storedForm("FaceReviewPolicy", policy(), reportCoder<FaceReviewPolicy>(),
                   R"json({"allowClosedEyes":["00000001-0000-4000-8000-000000000001",true,"00000002-0000-4000-8000-000000000002",false],"excludedFaces":["00000003-0000-4000-8000-000000000003",[0,4]],"expectedFaces":["00000001-0000-4000-8000-000000000001",3],"eyeConfirmations":["00000003-0000-4000-8000-000000000003",{"-1":"unknown","10":"closed","2":"open"},"00000004-0000-4000-8000-000000000004",{}],"picksPerGroup":2})json",
                   kPolicyKeys),
        storedForm("FaceReviewPolicy_Default", FaceReviewPolicy{}, reportCoder<FaceReviewPolicy>(),
                   R"json({"allowClosedEyes":[],"excludedFaces":[],"expectedFaces":[],"eyeConfirmations":[],"picksPerGroup":1})json",
                   kPolicyKeys),
    };
}

INSTANTIATE_TEST_SUITE_P(Faces, StoredForm, ::testing::ValuesIn(faceCases()), storedFormName);

// Each case takes valid stored text, replaces one member and compares the path at which reading
// fails. An empty path means that the text must be read without failure.
TEST(FaceStoredValues, RectanglesAndFaceNumbersReadAsBefore) {
    const Coder<FaceReviewFace> faceCoder = reportCoder<FaceReviewFace>();
    const std::string faceText = faceCoder.write(face());
    const auto faceWith = [&](platform::Json bounds) {
        return edited(faceText, [&](platform::Json& j) { j["bounds"] = std::move(bounds); });
    };
    const Coder<FaceReviewPolicy> policyCoder = reportCoder<FaceReviewPolicy>();
    const std::string policyText = policyCoder.write(policy());
    // Replaces the whole member with a single key and value. The photo id sits at index 0 and the
    // face object at index 1, which is why most failures below are reported at
    // eyeConfirmations[1].
    const auto confirmations = [&](platform::Json faces) {
        return edited(policyText, [&](platform::Json& j) {
            j["eyeConfirmations"] = platform::Json::array({fixedId(3).text(), std::move(faces)});
        });
    };
    using platform::Json;
    // The path goes as deep as the fault: a wrong number of arrays is reported at bounds, a wrong
    // length at the inner array, and text in place of a number at the element, so bounds[1][1] is
    // the height. Negative and large numbers are read without complaint.
    const NestedValueCase faceCases[] = {
        {"OneArray", faceWith(Json::array({Json::array({0.1, 0.2})})), "bounds"},
        {"ThreeArrays", faceWith(Json::array({Json::array({0, 0}), Json::array({1, 1}), Json::array({1, 1})})),
         "bounds"},
        {"ShortSize", faceWith(Json::array({Json::array({0, 0}), Json::array({1})})), "bounds[1]"},
        {"LongOrigin", faceWith(Json::array({Json::array({0, 0, 0}), Json::array({1, 1})})), "bounds[0]"},
        {"TextInSize", faceWith(Json::array({Json::array({0, 0}), Json::array({1, "1"})})), "bounds[1][1]"},
        {"NegativeAndLarge", faceWith(Json::array({Json::array({-2, 0}), Json::array({3.5, -1})})), ""},
    };
    for (const NestedValueCase& c : faceCases)
        EXPECT_EQ(readFailure(faceCoder.read, c.bytes).value_or(""), c.failsAt) << c.name;

    // Face numbers must be whole signed 64-bit integers. A minus sign and leading zeros are
    // accepted, a plus sign is not, and 9223372036854775808 is one more than the largest value. A
    // bad number is reported at the object, a bad confirmation under its key, as in
    // eyeConfirmations[1].1, and a key without a value at the whole member.
    const NestedValueCase policyCases[] = {
        {"Negative", confirmations({{"-3", "open"}}), ""},
        {"LeadingZero", confirmations({{"01", "open"}}), ""},
        {"PlusSign", confirmations({{"+1", "open"}}), "eyeConfirmations[1]"},
        {"Fraction", confirmations({{"1.5", "open"}}), "eyeConfirmations[1]"},
        {"Empty", confirmations({{"", "open"}}), "eyeConfirmations[1]"},
        {"Word", confirmations({{"one", "open"}}), "eyeConfirmations[1]"},
        {"TooLarge", confirmations({{"9223372036854775808", "open"}}), "eyeConfirmations[1]"},
        {"UnknownConfirmation", confirmations({{"1", "opened"}}), "eyeConfirmations[1].1"},
        {"NotAnObject", confirmations(Json::array()), "eyeConfirmations[1]"},
        {"OddLength", edited(policyText, [](Json& j) { j["eyeConfirmations"] = Json::array({fixedId(3).text()}); }),
         "eyeConfirmations"},
        {"KeyNotAUuid", edited(policyText, [](Json& j) { j["eyeConfirmations"] = Json::array({"x", Json::object()}); }),
         "eyeConfirmations[0]"},
    };
    for (const NestedValueCase& c : policyCases)
        EXPECT_EQ(readFailure(policyCoder.read, c.bytes).value_or(""), c.failsAt) << c.name;

    // "01" and "1" name one face; the later member in key order wins.
    const FaceReviewPolicy read = policyCoder.read(confirmations({{"01", "open"}, {"1", "closed"}}));
    // As text "01" sorts before "1", so open is stored under 1 first and closed then replaces it,
    // leaving one entry.
    EXPECT_EQ(read.eyeConfirmations.at(fixedId(3)), (std::map<std::int64_t, HumanEyeConfirmation>{
                                                        {1, HumanEyeConfirmation::closed}}));
}

}  // namespace
}  // namespace selvarin
