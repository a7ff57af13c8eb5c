/*
 * Turns an agent's request and its arguments into compact JSON text and back, and holds the table
 * of which methods exist and which arguments each one reads. Nested objects are checked to be
 * objects, then kept inside the arguments as JSON text, and parsed again when the arguments are
 * written. The method list and the argument lookup both come from that one table, while the
 * argument names and the filtering both come from one field list. An argument's key is spelled in
 * the field list, the table, toJson and fromJson, so a rename has to reach all four.
 */
#include "agent/SelvarinAgentRequest.h"

#include "model/RecordJson.h"
#include "platform/Sha256.h"

#include <algorithm>

namespace selvarin {
namespace {

using platform::Json;
using platform::JsonReader;
using platform::JsonWriteOptions;

// Consulted when arguments are read; toJson writes whatever mode the record holds.
constexpr std::array<std::string_view, 2> kInspectionModes{"all_details", "targeted_details"};

// Every argument, by its key (in declaration order), for a visitor called with
// the key and that field of each record given.
constexpr auto argumentFields = [](auto&& visit, auto&... records) {
    // Each pack expands to one value per record: names() passes one record and its visitor gets
    // (key, field), only() passes two and gets (key, kept, given). The order here is the order
    // names() returns.
    visit("targetOperationID", records.targetOperationID...);
    visit("includeHolds", records.includeHolds...);
    visit("includeRejects", records.includeRejects...);
    visit("proposal", records.proposal...);
    visit("offset", records.offset...);
    visit("limit", records.limit...);
    visit("query", records.query...);
    visit("candidateID", records.candidateID...);
    visit("allowImageTransfer", records.allowImageTransfer...);
    visit("visualEvidence", records.visualEvidence...);
    visit("appearanceMode", records.appearanceMode...);
    visit("allowDetailTransfer", records.allowDetailTransfer...);
    visit("detail", records.detail...);
    visit("observations", records.observations...);
    visit("cullSessionID", records.cullSessionID...);
    visit("cullGroup", records.cullGroup...);
    visit("inspectionMode", records.inspectionMode...);
    visit("picksPerGroup", records.picksPerGroup...);
    visit("groupingPlanID", records.groupingPlanID...);
    visit("groupingBudget", records.groupingBudget...);
    visit("groupingOverview", records.groupingOverview...);
    visit("groupingDecisions", records.groupingDecisions...);
};

// The methods and what each of them reads of the arguments, as its code
// reads them: the ten culling methods, the three control methods, then the
// seventeen visual and grouping methods.
struct MethodArguments {
    std::string_view method;
    // Unused slots stay empty; only the first `count` are meaningful, so a fifth key for a method
    // needs a larger array.
    std::array<std::string_view, 4> keys;
    // Written by hand beside each row: too small a number hides the last keys from argumentsOf,
    // and one above 4 would reach past the array.
    std::size_t count;
};
// The size must equal the number of rows. A surplus row does not compile, but a missing one would
// leave an entry with an empty method name, which isRequestMethod would then accept.
constexpr std::array<MethodArguments, 30> kArgumentsOf{{
    // culling
    {"analyze", {}, 0},
    {"run", {"includeHolds", "includeRejects"}, 2},
    {"propose", {}, 0},
    {"apply", {"proposal", "includeHolds", "includeRejects"}, 3},
    {"undo", {"targetOperationID"}, 1},
    {"cancel", {"targetOperationID"}, 1},
    {"job", {"targetOperationID"}, 1},
    {"analysis", {"offset", "limit"}, 2},
    {"appearance", {"appearanceMode"}, 1},
    {"lightroom_sync", {}, 0},
    // control
    {"projects", {"query", "offset", "limit"}, 3},
    {"open", {"candidateID"}, 1},
    {"control_job", {"targetOperationID"}, 1},
    // visual and grouping
    {"visual_queue", {"offset", "limit"}, 2},
    {"visual_compare", {"allowImageTransfer", "offset", "limit"}, 3},
    {"visual_result", {"allowImageTransfer", "allowDetailTransfer", "targetOperationID"}, 3},
    // Keeps only: holds and rejects are read to be refused.
    {"visual_apply", {"proposal", "visualEvidence", "includeHolds", "includeRejects"}, 4},
    {"visual_detail", {"allowImageTransfer", "allowDetailTransfer", "detail"}, 3},
    {"visual_observe", {"observations"}, 1},
    {"visual_session_begin", {"picksPerGroup", "includeRejects", "inspectionMode"}, 3},
    {"visual_session_status", {"cullSessionID", "offset", "limit"}, 3},
    {"visual_session_stage", {"cullSessionID", "cullGroup"}, 2},
    {"visual_session_finish", {"cullSessionID", "includeRejects"}, 2},
    {"grouping_overview", {"groupingPlanID", "allowImageTransfer", "offset", "limit"}, 4},
    {"grouping_overview_ack", {"groupingPlanID", "groupingOverview"}, 2},
    {"grouping_plan", {}, 0},
    {"grouping_status", {"groupingPlanID", "offset", "limit"}, 3},
    {"grouping_compare", {"groupingPlanID", "allowImageTransfer", "offset", "limit"}, 4},
    {"grouping_stage", {"groupingPlanID", "groupingDecisions"}, 2},
    {"grouping_apply", {"groupingPlanID"}, 1},
}};

// Copied from the table at compile time, so names and order cannot drift from it.
constexpr std::array<std::string_view, 30> kMethods = [] {
    std::array<std::string_view, 30> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = kArgumentsOf[i].method;
    return out;
}();

// The compact text of a nested object the agent sent.
std::string objectText(const JsonReader& reader) {
    // Comes before the write, so that the text kept for a nested field is that of an object and
    // not of an array or a plain value.
    reader.requireObject();
    return platform::writeJson(reader.json(), JsonWriteOptions::compactRecord());
}

std::optional<std::string> optionalObjectText(const JsonReader& reader, std::string_view key) {
    const auto child = reader.optional(key);
    if (!child) return std::nullopt;
    return objectText(*child);
}

// An absent key and an empty array both give an empty vector, so the difference is lost once read.
// The elements keep their order, and each must be an object.
std::vector<std::string> objectTexts(const JsonReader& reader, std::string_view key) {
    std::vector<std::string> out;
    const auto child = reader.optional(key);
    if (!child) return out;
    const std::size_t count = child->size();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(objectText(child->element(i)));
    return out;
}

// Parsing nests each element as an object: the text {"a":1} becomes the element {"a":1}, where
// pushing the text itself would give a quoted string.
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

const std::array<std::string_view, 22>& SelvarinAgentArguments::names() {
    static const std::array<std::string_view, 22> all = [] {
        std::array<std::string_view, 22> out{};
        std::size_t next = 0;
        const SelvarinAgentArguments record;
        // Visits a default record just for its keys. The checked at() throws if the field list
        // outgrows 22; a shorter list would leave empty names at the end.
        argumentFields([&](std::string_view key, const auto&) { out.at(next++) = key; }, record);
        return out;
    }();
    return all;
}

// Starts from a default record and copies over just the named fields, so an argument outside
// `keys` falls back to its default whatever was sent. With the keys of "undo", targetOperationID
// survives and a given limit does not. Keys that match no field are ignored, and an empty span
// gives a default record.
SelvarinAgentArguments SelvarinAgentArguments::only(std::span<const std::string_view> keys) const {
    SelvarinAgentArguments out;
    argumentFields(
        [&](std::string_view key, auto& kept, const auto& given) {
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) kept = given;
        },
        out, *this);
    return out;
}

// Empty optionals are left out, while plain fields and arrays are written even at their defaults.
// The nested texts must be valid JSON, since they are parsed here.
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

// Absent keys take the defaults spelled here, not those of the record type, so changing a default
// there alone does not change what reading gives. No range is applied to the numbers in this
// function: offset, limit, picksPerGroup and groupingBudget are kept as sent.
SelvarinAgentArguments SelvarinAgentArguments::fromJson(const JsonReader& reader) {
    reader.requireObject();
    SelvarinAgentArguments out;
    out.targetOperationID = reader.getOptional<platform::Uuid>("targetOperationID");
    out.includeHolds = reader.getOptional<bool>("includeHolds").value_or(false);
    out.includeRejects = reader.getOptional<bool>("includeRejects").value_or(false);
    out.proposal = optionalObjectText(reader, "proposal");
    out.offset = reader.getOptional<std::int64_t>("offset").value_or(0);
    // For example, {"offset":40} alone reads as offset 40 and limit 20.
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
    // An absent mode leaves the field empty instead of choosing one of the two.
    if (const auto mode = reader.optional("inspectionMode")) {
        const std::string text = mode->asString();
        if (std::find(kInspectionModes.begin(), kInspectionModes.end(), text) == kInspectionModes.end()) {
            // This call must not return: the assignment after it would otherwise store the
            // unlisted text.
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

// Supplies the request's toJson and fromJson, used by encoded and decode, from the single field
// list above, so a field added there is both written and read.
SELVARIN_PLAIN_RECORD_JSON_FROM_FIELDS(SelvarinAgentRequest, requestFields)

std::string SelvarinAgentRequest::encoded() const {
    return platform::writeJson(toJson(), JsonWriteOptions::compactRecord());
}

SelvarinAgentRequest SelvarinAgentRequest::decode(std::string_view bytes) {
    // Held in a local so that the parsed value outlives the reader built on it.
    const Json value = platform::parseJson(bytes);
    return fromJson(JsonReader(value));
}

namespace SelvarinDistribution {

const std::array<std::string_view, 30>& requestMethods() { return kMethods; }

// Exact, case-sensitive match: "run" is a method, "Run" is not.
bool isRequestMethod(std::string_view method) {
    return std::find(kMethods.begin(), kMethods.end(), method) != kMethods.end();
}

// These names repeat the table's control rows by hand, so a control method added there must be
// added here too.
bool isControlMethod(std::string_view method) {
    return method == "projects" || method == "open" || method == "control_job";
}

// The span points into the constant table and stays valid for the whole run. An unknown method
// gives an empty span, just as "analyze" does, so ask isRequestMethod to tell them apart.
std::span<const std::string_view> argumentsOf(std::string_view method) {
    for (const MethodArguments& entry : kArgumentsOf) {
        // `count` cuts off the empty slots: "undo" yields one key, not four.
        if (entry.method == method) return std::span<const std::string_view>(entry.keys.data(), entry.count);
    }
    return {};
}

}  // namespace SelvarinDistribution

// Hashes the bytes exactly as given, without decoding them. Two texts of the same request that
// differ by one space have different digests, so compare digests of the same bytes, not of a
// re-encoded request.
std::string requestDigest(std::string_view bytes) { return platform::sha256Hex(bytes); }

}  // namespace selvarin
