// The JSON forms of the grouping repair records.
#include "agent/grouping/GroupingRepairPlan.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto pairFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("left", records.left...);
    visit("right", records.right...);
    visit("wasTogether", records.wasTogether...);
    visit("hashDistance", records.hashDistance...);
    visit("seconds", records.seconds...);
    visit("trigger", records.trigger...);
    visit("contextShotIDs", records.contextShotIDs...);
    visit("mergeAllowed", records.mergeAllowed...);
};

constexpr auto decisionFields = [](auto&& visit, auto&... records) {
    visit("pairID", records.pairID...);
    visit("relation", records.relation...);
    visit("reason", records.reason...);
    visit("evidenceID", records.evidenceID...);
    visit("imageSHA256", records.imageSHA256...);
};

constexpr auto overviewInputFields = [](auto&& visit, auto&... records) {
    visit("evidenceID", records.evidenceID...);
    visit("imageSHA256", records.imageSHA256...);
    visit("note", records.note...);
    visit("inspectBoundaries", records.inspectBoundaries...);
};

constexpr auto overviewRecordFields = [](auto&& visit, auto&... records) {
    visit("offset", records.offset...);
    visit("count", records.count...);
    visit("input", records.input...);
    visit("localInspectBoundaries", records.localInspectBoundaries...);
};

constexpr auto triageReceiptFields = [](auto&& visit, auto&... records) {
    visit("planID", records.planID...);
    visit("projectID", records.projectID...);
    visit("revision", records.revision...);
    visit("evidenceID", records.evidenceID...);
    visit("imageSHA256", records.imageSHA256...);
    visit("anchor", records.anchor...);
};

constexpr auto decisionBatchFields = [](auto&& visit, auto&... records) {
    visit("operationID", records.operationID...);
    visit("decisions", records.decisions...);
};

constexpr auto planFields = [](auto&& visit, auto&... records) {
    visit("version", records.version...);
    visit("id", records.id...);
    visit("projectID", records.projectID...);
    visit("revision", records.revision...);
    visit("projectDigest", records.projectDigest...);
    visit("shots", records.shots...);
    visit("sources", records.sources...);
    visit("pairs", records.pairs...);
    visit("candidateCount", records.candidateCount...);
    visit("budget", records.budget...);
    visit("overview", records.overview...);
    visit("decisions", records.decisions...);
    visit("finishedOperationID", records.finishedOperationID...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(GroupingRepairPair, pairFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(GroupingRepairDecision, decisionFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(GroupingOverviewInput, overviewInputFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(GroupingOverviewRecord, overviewRecordFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(GroupingTriageReceipt, triageReceiptFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(GroupingDecisionBatch, decisionBatchFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(GroupingRepairPlan, planFields)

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
