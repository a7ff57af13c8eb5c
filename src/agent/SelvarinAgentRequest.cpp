#include "agent/SelvarinAgentRequest.h"

#include "model/RecordJson.h"
#include "platform/Sha256.h"

#include <algorithm>

namespace selvarin {
namespace {

using platform::Json;
using platform::JsonReader;
using platform::JsonWriteOptions;

constexpr std::array<std::string_view, 30> kMethods{
    // culling
    "analyze", "run", "propose", "apply", "undo", "cancel", "job", "analysis", "appearance", "lightroom_sync",
    // control
    "projects", "open", "control_job",
    // visual and grouping
    "visual_queue", "visual_compare", "visual_result", "visual_apply", "visual_detail", "visual_observe",
    "visual_session_begin", "visual_session_status", "visual_session_stage", "visual_session_finish",
    "grouping_overview", "grouping_overview_ack", "grouping_plan", "grouping_status", "grouping_compare",
    "grouping_stage", "grouping_apply"};

constexpr std::array<std::string_view, 2> kInspectionModes{"all_details", "targeted_details"};

// The compact text of a nested object the agent sent.
std::string objectText(const JsonReader& reader) {
    reader.requireObject();
    return platform::writeJson(reader.json(), JsonWriteOptions::compactRecord());
}

std::optional<std::string> optionalObjectText(const JsonReader& reader, std::string_view key) {
    const auto child = reader.optional(key);
    if (!child) return std::nullopt;
    return objectText(*child);
}

std::vector<std::string> objectTexts(const JsonReader& reader, std::string_view key) {
    std::vector<std::string> out;
    const auto child = reader.optional(key);
    if (!child) return out;
    const std::size_t count = child->size();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(objectText(child->element(i)));
    return out;
}

Json parsedObjects(const std::vector<std::string>& texts) {
    Json out = Json::array();
    for (const auto& text : texts) out.push_back(platform::parseJson(text));
    return out;
}

Json uuidArray(const std::vector<platform::Uuid>& ids) {
    Json out = Json::array();
    for (const auto& id : ids) out.push_back(id.text());
    return out;
}

}  // namespace

Json SelvarinAgentArguments::toJson() const {
    Json out = Json::object();
    if (targetOperationID) out["targetOperationID"] = targetOperationID->text();
    out["includeHolds"] = includeHolds;
    out["includeRejects"] = includeRejects;
    if (proposal) out["proposal"] = platform::parseJson(*proposal);
    out["offset"] = offset;
    out["limit"] = limit;
    out["query"] = query;
    if (candidateID) out["candidateID"] = *candidateID;
    out["allowImageTransfer"] = allowImageTransfer;
    out["visualEvidence"] = uuidArray(visualEvidence);
    if (appearanceMode) out["appearanceMode"] = *appearanceMode;
    out["allowDetailTransfer"] = allowDetailTransfer;
    if (detail) out["detail"] = platform::parseJson(*detail);
    out["observations"] = parsedObjects(observations);
    if (cullSessionID) out["cullSessionID"] = cullSessionID->text();
    if (cullGroup) out["cullGroup"] = platform::parseJson(*cullGroup);
    if (inspectionMode) out["inspectionMode"] = *inspectionMode;
    out["picksPerGroup"] = picksPerGroup;
    if (groupingPlanID) out["groupingPlanID"] = groupingPlanID->text();
    out["groupingBudget"] = groupingBudget;
    if (groupingOverview) out["groupingOverview"] = platform::parseJson(*groupingOverview);
    out["groupingDecisions"] = parsedObjects(groupingDecisions);
    return out;
}

SelvarinAgentArguments SelvarinAgentArguments::fromJson(const JsonReader& reader) {
    reader.requireObject();
    SelvarinAgentArguments out;
    out.targetOperationID = reader.getOptional<platform::Uuid>("targetOperationID");
    out.includeHolds = reader.getOptional<bool>("includeHolds").value_or(false);
    out.includeRejects = reader.getOptional<bool>("includeRejects").value_or(false);
    out.proposal = optionalObjectText(reader, "proposal");
    out.offset = reader.getOptional<std::int64_t>("offset").value_or(0);
    out.limit = reader.getOptional<std::int64_t>("limit").value_or(20);
    out.query = reader.getOptional<std::string>("query").value_or(std::string());
    out.candidateID = reader.getOptional<std::string>("candidateID");
    out.allowImageTransfer = reader.getOptional<bool>("allowImageTransfer").value_or(false);
    out.visualEvidence = reader.getOptional<std::vector<platform::Uuid>>("visualEvidence").value_or(
        std::vector<platform::Uuid>{});
    out.appearanceMode = reader.getOptional<std::string>("appearanceMode");
    out.allowDetailTransfer = reader.getOptional<bool>("allowDetailTransfer").value_or(false);
    out.detail = optionalObjectText(reader, "detail");
    out.observations = objectTexts(reader, "observations");
    out.cullSessionID = reader.getOptional<platform::Uuid>("cullSessionID");
    out.cullGroup = optionalObjectText(reader, "cullGroup");
    if (const auto mode = reader.optional("inspectionMode")) {
        const std::string text = mode->asString();
        if (std::find(kInspectionModes.begin(), kInspectionModes.end(), text) == kInspectionModes.end()) {
            mode->fail("expected \"all_details\" or \"targeted_details\"");
        }
        out.inspectionMode = text;
    }
    out.picksPerGroup = reader.getOptional<std::int64_t>("picksPerGroup").value_or(1);
    out.groupingPlanID = reader.getOptional<platform::Uuid>("groupingPlanID");
    out.groupingBudget = reader.getOptional<std::int64_t>("groupingBudget").value_or(80);
    out.groupingOverview = optionalObjectText(reader, "groupingOverview");
    out.groupingDecisions = objectTexts(reader, "groupingDecisions");
    return out;
}

namespace {

// The times are plain numbers (seconds since 1970), not dates.
constexpr auto requestFields = [](auto&& visit, auto&... records) {
    visit("version", records.version...);
    visit("id", records.id...);
    visit("session", records.session...);
    visit("projectID", records.projectID...);
    visit("revision", records.revision...);
    visit("method", records.method...);
    visit("createdAt", records.createdAt...);
    visit("expiresAt", records.expiresAt...);
    visit("arguments", records.arguments...);
};

}  // namespace

SELVARIN_PLAIN_RECORD_JSON_FROM_FIELDS(SelvarinAgentRequest, requestFields)

std::string SelvarinAgentRequest::encoded() const {
    return platform::writeJson(toJson(), JsonWriteOptions::compactRecord());
}

SelvarinAgentRequest SelvarinAgentRequest::decode(std::string_view bytes) {
    const Json value = platform::parseJson(bytes);
    return fromJson(JsonReader(value));
}

namespace SelvarinDistribution {

const std::array<std::string_view, 30>& requestMethods() { return kMethods; }

bool isRequestMethod(std::string_view method) {
    return std::find(kMethods.begin(), kMethods.end(), method) != kMethods.end();
}

bool isControlMethod(std::string_view method) {
    return method == "projects" || method == "open" || method == "control_job";
}

}  // namespace SelvarinDistribution

std::string requestDigest(std::string_view bytes) { return platform::sha256Hex(bytes); }

}  // namespace selvarin
