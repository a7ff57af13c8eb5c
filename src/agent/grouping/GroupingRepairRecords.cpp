// The JSON forms of the grouping repair records.
#include "agent/grouping/GroupingRepairPlan.h"

#include "model/RecordJson.h"

namespace selvarin {

using platform::Json;
using platform::JsonCoding;
using platform::JsonReader;

Json GroupingRepairPair::toJson(const JsonCoding& coding) const {
    Json out = Json::object();
    json::put(out, "id", id, coding);
    json::put(out, "left", left, coding);
    json::put(out, "right", right, coding);
    json::put(out, "wasTogether", wasTogether, coding);
    json::put(out, "hashDistance", hashDistance, coding);
    json::put(out, "seconds", seconds, coding);
    json::put(out, "trigger", trigger, coding);
    json::put(out, "contextShotIDs", contextShotIDs, coding);
    json::put(out, "mergeAllowed", mergeAllowed, coding);
    return out;
}

GroupingRepairPair GroupingRepairPair::fromJson(const JsonReader& reader) {
    reader.requireObject();
    GroupingRepairPair pair;
    json::read(reader, "id", pair.id);
    json::read(reader, "left", pair.left);
    json::read(reader, "right", pair.right);
    json::read(reader, "wasTogether", pair.wasTogether);
    json::read(reader, "hashDistance", pair.hashDistance);
    json::read(reader, "seconds", pair.seconds);
    json::read(reader, "trigger", pair.trigger);
    json::read(reader, "contextShotIDs", pair.contextShotIDs);
    json::read(reader, "mergeAllowed", pair.mergeAllowed);
    return pair;
}

Json GroupingRepairDecision::toJson(const JsonCoding& coding) const {
    Json out = Json::object();
    json::put(out, "pairID", pairID, coding);
    json::put(out, "relation", relation, coding);
    json::put(out, "reason", reason, coding);
    json::put(out, "evidenceID", evidenceID, coding);
    json::put(out, "imageSHA256", imageSHA256, coding);
    return out;
}

GroupingRepairDecision GroupingRepairDecision::fromJson(const JsonReader& reader) {
    reader.requireObject();
    GroupingRepairDecision decision;
    json::read(reader, "pairID", decision.pairID);
    json::read(reader, "relation", decision.relation);
    json::read(reader, "reason", decision.reason);
    json::read(reader, "evidenceID", decision.evidenceID);
    json::read(reader, "imageSHA256", decision.imageSHA256);
    return decision;
}

Json GroupingOverviewInput::toJson(const JsonCoding& coding) const {
    Json out = Json::object();
    json::put(out, "evidenceID", evidenceID, coding);
    json::put(out, "imageSHA256", imageSHA256, coding);
    json::put(out, "note", note, coding);
    json::put(out, "inspectBoundaries", inspectBoundaries, coding);
    return out;
}

GroupingOverviewInput GroupingOverviewInput::fromJson(const JsonReader& reader) {
    reader.requireObject();
    GroupingOverviewInput input;
    json::read(reader, "evidenceID", input.evidenceID);
    json::read(reader, "imageSHA256", input.imageSHA256);
    json::read(reader, "note", input.note);
    json::read(reader, "inspectBoundaries", input.inspectBoundaries);
    return input;
}

Json GroupingOverviewRecord::toJson(const JsonCoding& coding) const {
    Json out = Json::object();
    json::put(out, "offset", offset, coding);
    json::put(out, "count", count, coding);
    json::put(out, "input", input, coding);
    json::put(out, "localInspectBoundaries", localInspectBoundaries, coding);
    return out;
}

GroupingOverviewRecord GroupingOverviewRecord::fromJson(const JsonReader& reader) {
    reader.requireObject();
    GroupingOverviewRecord record;
    json::read(reader, "offset", record.offset);
    json::read(reader, "count", record.count);
    json::read(reader, "input", record.input);
    json::read(reader, "localInspectBoundaries", record.localInspectBoundaries);
    return record;
}

Json GroupingTriageReceipt::toJson(const JsonCoding& coding) const {
    Json out = Json::object();
    json::put(out, "planID", planID, coding);
    json::put(out, "projectID", projectID, coding);
    json::put(out, "revision", revision, coding);
    json::put(out, "evidenceID", evidenceID, coding);
    json::put(out, "imageSHA256", imageSHA256, coding);
    if (anchor) out["anchor"] = anchor->toJson();
    return out;
}

GroupingTriageReceipt GroupingTriageReceipt::fromJson(const JsonReader& reader) {
    reader.requireObject();
    GroupingTriageReceipt receipt;
    json::read(reader, "planID", receipt.planID);
    json::read(reader, "projectID", receipt.projectID);
    json::read(reader, "revision", receipt.revision);
    json::read(reader, "evidenceID", receipt.evidenceID);
    json::read(reader, "imageSHA256", receipt.imageSHA256);
    json::read(reader, "anchor", receipt.anchor);
    return receipt;
}

Json GroupingDecisionBatch::toJson(const JsonCoding& coding) const {
    Json out = Json::object();
    json::put(out, "operationID", operationID, coding);
    json::put(out, "decisions", decisions, coding);
    return out;
}

GroupingDecisionBatch GroupingDecisionBatch::fromJson(const JsonReader& reader) {
    reader.requireObject();
    GroupingDecisionBatch batch;
    json::read(reader, "operationID", batch.operationID);
    json::read(reader, "decisions", batch.decisions);
    return batch;
}

Json GroupingRepairPlan::toJson(const JsonCoding& coding) const {
    Json out = Json::object();
    json::put(out, "version", version, coding);
    json::put(out, "id", id, coding);
    json::put(out, "projectID", projectID, coding);
    json::put(out, "revision", revision, coding);
    json::put(out, "projectDigest", projectDigest, coding);
    json::put(out, "shots", shots, coding);
    json::put(out, "sources", sources, coding);
    json::put(out, "pairs", pairs, coding);
    json::put(out, "candidateCount", candidateCount, coding);
    json::put(out, "budget", budget, coding);
    json::put(out, "overview", overview, coding);
    json::put(out, "decisions", decisions, coding);
    json::put(out, "finishedOperationID", finishedOperationID, coding);
    return out;
}

GroupingRepairPlan GroupingRepairPlan::fromJson(const JsonReader& reader) {
    reader.requireObject();
    GroupingRepairPlan plan;
    json::read(reader, "version", plan.version);
    json::read(reader, "id", plan.id);
    json::read(reader, "projectID", plan.projectID);
    json::read(reader, "revision", plan.revision);
    json::read(reader, "projectDigest", plan.projectDigest);
    json::read(reader, "shots", plan.shots);
    json::read(reader, "sources", plan.sources);
    json::read(reader, "pairs", plan.pairs);
    json::read(reader, "candidateCount", plan.candidateCount);
    json::read(reader, "budget", plan.budget);
    json::read(reader, "overview", plan.overview);
    json::read(reader, "decisions", plan.decisions);
    json::read(reader, "finishedOperationID", plan.finishedOperationID);
    return plan;
}

GroupingRepairPlan GroupingRepairPlan::blank() const {
    GroupingRepairPlan copy;
    copy.version = version;
    copy.id = id;
    copy.projectID = projectID;
    copy.revision = revision;
    copy.projectDigest = projectDigest;
    copy.shots = shots;
    copy.sources = sources;
    copy.pairs = pairs;
    copy.candidateCount = candidateCount;
    copy.budget = budget;
    return copy;
}

}  // namespace selvarin
