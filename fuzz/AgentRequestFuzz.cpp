// Agent request files and the objects their arguments carry, one chosen by
// the first byte: the request envelope with its arguments, a face-cull
// proposal (in the platform coder's dates, as the agent sends it), a crop
// request, an observation, a cull group, a grouping overview and a grouping
// decision. Oracle: any bytes decode or are refused with the program's own
// error, and the refusal's text is UTF-8 (it is written into the answer the
// agent reads); what decodes survives its own encoding, byte for byte (a
// request as its receipt stores it).
#include "FuzzSupport.h"

#include "agent/SelvarinAgentRequest.h"
#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualDetail.h"
#include "agent/visual/VisualInspectionReport.h"
#include "faces/FaceCullProposal.h"

#include <cmath>

using namespace selvarin;

namespace {

// The refusal of `decode`, if any, must be UTF-8.
template <class Decode>
void refusalsAreUtf8(std::string_view bytes, Decode decode) {
    try {
        decode(bytes);
    } catch (const Error& error) {
        fuzz::refusalIsUtf8(error);
    }
}

void request(std::string_view bytes) {
    refusalsAreUtf8(bytes, [](std::string_view text) { return SelvarinAgentRequest::decode(text); });
    std::optional<SelvarinAgentRequest> decoded;
    try {
        decoded.emplace(SelvarinAgentRequest::decode(bytes));
    } catch (const Error&) {
        return;
    }
    // A time that is not finite (1e999) is refused at admission before any receipt is written.
    if (!std::isfinite(decoded->createdAt) || !std::isfinite(decoded->expiresAt)) return;
    fuzz::roundTrip(
        bytes, [](std::string_view text) { return SelvarinAgentRequest::decode(text); },
        [](const SelvarinAgentRequest& value) { return value.encoded(); });
}

template <class T>
void argument(std::string_view bytes, const platform::JsonCoding& coding = platform::JsonCoding::iso8601()) {
    const auto decode = [&coding](std::string_view text) {
        const platform::Json parsed = platform::parseJson(text);
        return T::fromJson(platform::JsonReader(parsed, coding));
    };
    refusalsAreUtf8(bytes, decode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes = fuzz::text(data + 1, size - 1);
    switch (data[0] % 7) {
    case 0: request(bytes); break;
    case 1:
        argument<FaceCullProposal>(bytes, platform::JsonCoding::platformDefault());
        fuzz::recordRoundTrip<FaceCullProposal>(bytes, platform::JsonCoding::platformDefault());
        break;
    case 2:
        argument<VisualDetailRequest>(bytes);
        fuzz::roundTrip(
            bytes,
            [](std::string_view text) {
                const platform::Json parsed = platform::parseJson(text);
                return VisualDetailRequest::fromJson(platform::JsonReader(parsed));
            },
            [](const VisualDetailRequest& value) {
                return platform::writeJson(value.toJson(), platform::JsonWriteOptions::compactRecord());
            });
        break;
    case 3:
        argument<VisualObservationInput>(bytes);
        fuzz::roundTrip(
            bytes,
            [](std::string_view text) {
                const platform::Json parsed = platform::parseJson(text);
                return VisualObservationInput::fromJson(platform::JsonReader(parsed));
            },
            [](const VisualObservationInput& value) {
                return platform::writeJson(value.toJson(), platform::JsonWriteOptions::compactRecord());
            });
        break;
    case 4:
        argument<VisualCullGroup>(bytes);
        fuzz::recordRoundTrip<VisualCullGroup>(bytes);
        break;
    case 5:
        argument<GroupingOverviewInput>(bytes);
        fuzz::recordRoundTrip<GroupingOverviewInput>(bytes);
        break;
    case 6:
        argument<GroupingRepairDecision>(bytes);
        fuzz::recordRoundTrip<GroupingRepairDecision>(bytes);
        break;
    }
    return 0;
}
