/*
 * Checks how a request from the agent turns from JSON text into SelvarinAgentRequest and back.
 * Decoding tests start from one valid envelope, vary its details and pass the dumped text to
 * decode, which either yields a whole request or throws JsonDecodeError. The encoding tests go the
 * other way and compare the written JSON, or a second decode of it, with what they began with. The
 * method names and the digest over request bytes are pinned separately; the tests share nothing
 * but constants and small helpers.
 */
#include "agent/SelvarinAgentRequest.h"

#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace selvarin {
namespace {

using platform::Json;

// Upper case on purpose: ids are written in upper case, and several tests compare that output with
// these strings.
constexpr const char* kID = "0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B";
constexpr const char* kSession = "1B6E4D3F-2C5E-4F70-9BAC-1D2E3F405B6C";
constexpr const char* kProject = "2C7F5E40-3D6F-4081-ACBD-2E3F40516C7D";

// The default has to be an empty object, since a default-constructed Json is null and null
// arguments are refused. The two times end in .25 and .5, which a double holds exactly, so tests
// may compare them with EXPECT_EQ.
Json envelope(Json arguments = Json::object()) {
    return Json{{"version", 1},          {"id", kID},          {"session", kSession},
                {"projectID", kProject}, {"revision", 3},      {"method", "analysis"},
                {"createdAt", 1765000000.25}, {"expiresAt", 1765000060.5}, {"arguments", std::move(arguments)}};
}

// Only JsonDecodeError counts as a refusal. Any other exception passes through and fails the
// calling test, so an unexpected error is not mistaken for a proper refusal.
bool decodes(const Json& value) {
    try {
        SelvarinAgentRequest::decode(value.dump());
        return true;
    } catch (const platform::JsonDecodeError&) {
        return false;
    }
}

TEST(SelvarinAgentRequest, AnEmptyArgumentsObjectGivesEveryDefault) {
    const SelvarinAgentRequest request = SelvarinAgentRequest::decode(envelope().dump());
    // The literal values below are needed besides this comparison: both sides here would change
    // together if a default were altered in the struct.
    EXPECT_EQ(request.arguments, SelvarinAgentArguments{});
    const SelvarinAgentArguments& arguments = request.arguments;
    EXPECT_EQ(arguments.limit, 20);
    EXPECT_EQ(arguments.offset, 0);
    EXPECT_EQ(arguments.picksPerGroup, 1);
    EXPECT_EQ(arguments.groupingBudget, 80);
    EXPECT_FALSE(arguments.includeHolds || arguments.includeRejects || arguments.allowImageTransfer ||
                 arguments.allowDetailTransfer);
    EXPECT_TRUE(arguments.visualEvidence.empty() && arguments.observations.empty() &&
                arguments.groupingDecisions.empty());
    EXPECT_EQ(arguments.query, "");
    EXPECT_FALSE(arguments.targetOperationID || arguments.proposal || arguments.inspectionMode);

    EXPECT_EQ(request.id.text(), kID);
    EXPECT_EQ(request.createdAt, 1765000000.25);
    EXPECT_EQ(request.expiresAt, 1765000060.5);
}

struct DecodeCase {
    std::string name;
    std::function<void(Json&)> edit;
    bool decodes;
};

void PrintTo(const DecodeCase& value, std::ostream* out) { *out << value.name; }

class RequestDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RequestDecoding, DecodesOrFailsAsAWhole) {
    Json value = envelope();
    GetParam().edit(value);
    EXPECT_EQ(decodes(value), GetParam().decodes);
}

// Two rules run through the rows. A null in a required envelope field fails the decode, while a
// null limit in the arguments counts as omitted. An unknown key is ignored, but a known key with a
// value of the wrong type refuses the whole request, even for an optional argument such as
// targetOperationID.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestDecoding,
    ::testing::Values(
        DecodeCase{"WithoutArguments", [](Json& v) { v.erase("arguments"); }, false},
        DecodeCase{"ArgumentsNull", [](Json& v) { v["arguments"] = nullptr; }, false},
        DecodeCase{"VersionNull", [](Json& v) { v["version"] = nullptr; }, false},
        DecodeCase{"VersionAsText", [](Json& v) { v["version"] = "1"; }, false},
        DecodeCase{"RevisionWithAFraction", [](Json& v) { v["revision"] = 3.5; }, false},
        DecodeCase{"IdNotAUuid", [](Json& v) { v["id"] = "request-1"; }, false},
        DecodeCase{"CreatedAtAsText", [](Json& v) { v["createdAt"] = "now"; }, false},
        DecodeCase{"MethodMissing", [](Json& v) { v.erase("method"); }, false},
        DecodeCase{"LowerCaseUuids", [](Json& v) { v["session"] = "1b6e4d3f-2c5e-4f70-9bac-1d2e3f405b6c"; }, true},
        DecodeCase{"UnknownKeyInTheEnvelope", [](Json& v) { v["comment"] = "ignored"; }, true},
        DecodeCase{"UnknownKeyInTheArguments", [](Json& v) { v["arguments"]["colour"] = "blue"; }, true},
        DecodeCase{"LimitNull", [](Json& v) { v["arguments"]["limit"] = nullptr; }, true},
        DecodeCase{"LimitAsText", [](Json& v) { v["arguments"]["limit"] = "20"; }, false},
        DecodeCase{"IncludeHoldsAsNumber", [](Json& v) { v["arguments"]["includeHolds"] = 1; }, false},
        DecodeCase{"TargetNotAUuid", [](Json& v) { v["arguments"]["targetOperationID"] = "abc"; }, false},
        DecodeCase{"VisualEvidenceWithAName", [](Json& v) { v["arguments"]["visualEvidence"] = {"x"}; }, false},
        DecodeCase{"ProposalNotAnObject", [](Json& v) { v["arguments"]["proposal"] = Json::array(); }, false},
        DecodeCase{"ObservationNotAnObject", [](Json& v) { v["arguments"]["observations"] = {1}; }, false},
        DecodeCase{"InspectionModeKnown", [](Json& v) { v["arguments"]["inspectionMode"] = "targeted_details"; }, true},
        DecodeCase{"InspectionModeUnknown", [](Json& v) { v["arguments"]["inspectionMode"] = "everything"; }, false},
        DecodeCase{"NotAnObject", [](Json& v) { v = Json::array({1, 2}); }, false}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// The table only shows that a null limit decodes; this shows the value it gets, and that the
// offset of 4 beside it is still read.
TEST(SelvarinAgentRequest, ANullLimitReadsAsTwenty) {
    Json value = envelope(Json{{"limit", nullptr}, {"offset", 4}});
    const SelvarinAgentRequest request = SelvarinAgentRequest::decode(value.dump());
    EXPECT_EQ(request.arguments.limit, 20);
    EXPECT_EQ(request.arguments.offset, 4);
}

// The encoding compares two requests in replay: the twelve fields with a
// default are always written, the optional ones only when given, so a
// spelled-out default and an omitted one encode alike.
TEST(SelvarinAgentRequest, ArgumentsEncodeTheirDefaultsAndOnlyTheOptionalsGiven) {
    const Json defaults = SelvarinAgentArguments{}.toJson();
    EXPECT_EQ(defaults.size(), 12u);
    for (const char* key : {"includeHolds", "includeRejects", "offset", "limit", "query", "allowImageTransfer",
                            "visualEvidence", "allowDetailTransfer", "observations", "picksPerGroup",
                            "groupingBudget", "groupingDecisions"}) {
        EXPECT_TRUE(defaults.contains(key)) << key;
    }

    const SelvarinAgentArguments spelled =
        SelvarinAgentRequest::decode(envelope(Json{{"limit", 20}, {"query", ""}}).dump()).arguments;
    EXPECT_EQ(spelled.toJson(), defaults);

    SelvarinAgentArguments given;
    given.targetOperationID = platform::Uuid::parse(kID);
    // Kept as JSON text in the struct but encoded as a nested object. The comparison at the end is
    // on that text, so it is written without spaces and with its keys in sorted order.
    given.proposal = R"({"decisions":[],"schemaVersion":1})";
    given.observations = {R"({"note":"a"})"};
    given.inspectionMode = "all_details";
    const Json encoded = given.toJson();
    // 12 + 3: targetOperationID, proposal and inspectionMode are added; observations is one of the
    // twelve and was there, empty, before.
    EXPECT_EQ(encoded.size(), 15u);
    EXPECT_EQ(encoded["targetOperationID"], kID);
    EXPECT_EQ(encoded["proposal"]["schemaVersion"], 1);
    EXPECT_EQ(encoded["observations"][0]["note"], "a");
    EXPECT_EQ(SelvarinAgentArguments::fromJson(platform::JsonReader(encoded)), given);
}

TEST(SelvarinAgentRequest, TheEncodedRequestDecodesBackToTheSameRequest) {
    Json value = envelope(Json{{"targetOperationID", "0a5f3c2e-1b4d-4e6f-8a9b-0c1d2e3f4a5b"},
                               {"detail", {{"centerX", 0.5}, {"assetID", kID}}},
                               {"visualEvidence", {kSession}},
                               {"includeRejects", true}});
    const SelvarinAgentRequest request = SelvarinAgentRequest::decode(value.dump());
    const std::string encoded = request.encoded();
    // Compares two decoded requests and not two texts, because the first text had a lower-case id
    // and left out defaults.
    EXPECT_EQ(SelvarinAgentRequest::decode(encoded), request);
    const Json written = platform::parseJson(encoded);
    EXPECT_EQ(written.size(), 9u);
    EXPECT_EQ(written["arguments"]["targetOperationID"], kID);  // upper case once written
}

TEST(SelvarinAgentRequest, TheMethodListKnowsThirtyNamesAndTheControlPathThree) {
    EXPECT_EQ(SelvarinDistribution::requestMethods().size(), 30u);
    EXPECT_TRUE(SelvarinDistribution::isRequestMethod("visual_session_finish"));
    EXPECT_TRUE(SelvarinDistribution::isRequestMethod("grouping_apply"));
    EXPECT_FALSE(SelvarinDistribution::isRequestMethod("Analysis"));
    EXPECT_FALSE(SelvarinDistribution::isRequestMethod("shell"));
    for (const char* control : {"projects", "open", "control_job"}) {
        EXPECT_TRUE(SelvarinDistribution::isControlMethod(control)) << control;
    }
    EXPECT_FALSE(SelvarinDistribution::isControlMethod("job"));
}

TEST(SelvarinAgentRequest, TheDigestIsTheSha256OfTheBytesInLowerCaseHex) {
    // The standard SHA-256 test value for abc, so the expected text does not depend on the code
    // under test.
    EXPECT_EQ(requestDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace selvarin
