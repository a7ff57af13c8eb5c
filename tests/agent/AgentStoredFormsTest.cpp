// The stored bytes of the agent's records (the request file, the grouping
// repair plan, the visual culling session and inspection report, the
// package manifest), each full and as small as it gets.
#include "agent/CullingAgentPackage.h"
#include "agent/SelvarinAgentRequest.h"
#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/visual/VisualCullSession.h"
#include "agent/visual/VisualDetail.h"
#include "agent/visual/VisualInspectionReport.h"
#include "platform/JsonTree.h"

#include "model/StoredForms.h"

namespace selvarin {
namespace {

using namespace test;
using platform::Json;
using platform::JsonCoding;
using platform::JsonWriteOptions;

const auto kStored = JsonWriteOptions::platformDefault();

SelvarinAgentRequest request() {
    SelvarinAgentRequest r;
    r.version = 1;
    r.id = fixedId(1);
    r.session = fixedId(2);
    r.projectID = fixedId(3);
    r.revision = 9;
    r.method = "propose";
    r.createdAt = 1714555815.5;
    r.expiresAt = 1714556815.0;
    r.arguments.targetOperationID = fixedId(4);
    r.arguments.includeHolds = true;
    r.arguments.limit = 50;
    r.arguments.query = "a/b";
    r.arguments.proposal = R"({"k":1})";
    r.arguments.observations = {R"({"n":2})"};
    r.arguments.inspectionMode = "targeted_details";
    return r;
}

Coder<SelvarinAgentRequest> requestCoder() {
    return {[](const SelvarinAgentRequest& r) { return r.encoded(); }, SelvarinAgentRequest::decode};
}

FaceSourceStamp stamp() { return {std::string(64, 'a'), 4096, 1714555815.25}; }

// A shot of the plans and sessions (its own form is checked with the project's records).
VisualSelection::Shot shot() {
    return {3, 2, fixedId(5), fixedId(6), {fixedId(7), fixedId(8)}, fixedId(7), ReviewState::hold, true};
}

GroupingRepairPair pair() {
    GroupingRepairPair p;
    p.id = fixedId(9);
    p.left = fixedId(6);
    p.right = fixedId(10);
    p.wasTogether = true;
    p.hashDistance = 14;
    p.seconds = 31.5;
    p.trigger = GroupingTrigger::kWideGapInGroup;
    p.contextShotIDs = {fixedId(6), fixedId(10)};
    p.mergeAllowed = true;
    return p;
}

GroupingRepairPair plainPair() {
    GroupingRepairPair p;
    p.id = fixedId(9);
    p.left = fixedId(6);
    p.right = fixedId(10);
    return p;
}

GroupingRepairDecision decision() {
    return {fixedId(9), GroupingRelation::kDifferentScene, "背景が違う", fixedId(11), std::string(64, 'b')};
}

GroupingOverviewInput overviewInput() { return {fixedId(12), std::string(64, 'c'), "ok", {2, 5}}; }

GroupingOverviewRecord overviewRecord() { return {15, 12, overviewInput(), std::vector<std::int64_t>{3}}; }

VisualSceneSignature signature() {
    VisualSceneSignature s;
    for (std::size_t i = 0; i < s.rgb.size(); ++i) s.rgb[i] = static_cast<std::uint8_t>(i);
    s.differenceHash = 0x8000000000000001ULL;
    s.meanLuma = 100.5;
    return s;
}

GroupingTriageReceipt triageReceipt() {
    return {fixedId(13), fixedId(3), 9, fixedId(12), std::string(64, 'd'),
            GroupingSceneAnchor{fixedId(5), fixedId(6), 3, signature()}};
}

GroupingRepairPlan plan() {
    GroupingRepairPlan p;
    p.version = 3;
    p.id = fixedId(13);
    p.projectID = fixedId(3);
    p.revision = 9;
    p.projectDigest = std::string(64, 'e');
    p.shots = {shot()};
    p.sources = {{fixedId(7), stamp()}};
    p.pairs = {pair(), plainPair()};
    p.candidateCount = 2;
    p.budget = 80;
    p.overview = {overviewRecord(), GroupingOverviewRecord{0, 1, overviewInput(), std::nullopt}};
    p.decisions = {decision()};
    p.finishedOperationID = fixedId(14);
    return p;
}

GroupingRepairPlan plainPlan() {
    GroupingRepairPlan p;
    p.id = fixedId(13);
    p.projectID = fixedId(3);
    return p;
}

VisualCullChoice choice() {
    return {fixedId(6), "reject", 2, "ぶれ", fixedId(10), {fixedId(15), fixedId(16)}};
}

VisualCullSession session() {
    VisualCullSession s;
    s.schemaVersion = 1;
    s.inspectionMode = VisualCullInspectionMode::targetedDetails;
    s.id = fixedId(17);
    s.projectID = fixedId(3);
    s.rootKey = std::string(64, 'f');
    s.revision = 9;
    s.picksPerGroup = 2;
    s.allowRejects = true;
    s.shots = {shot()};
    s.sources = {{fixedId(7), stamp()}};
    s.groups = {{fixedId(5), {choice(), VisualCullChoice{fixedId(10), "keep", 1, "", std::nullopt, {}}}}};
    s.failures = {{fixedId(6), "届きませんでした"}};
    s.pendingOperationID = fixedId(18);
    s.savedOperationID = fixedId(19);
    s.savedRevision = 10;
    return s;
}

VisualCullSession plainSession() {
    VisualCullSession s;
    s.id = fixedId(17);
    s.projectID = fixedId(3);
    return s;
}

VisualInspectionEntry detailEntry() {
    VisualInspectionEntry e;
    e.id = fixedId(15);
    e.evidenceID = fixedId(12);
    e.shotID = fixedId(6);
    e.assetIDs = {fixedId(7), fixedId(8)};
    e.sources = {{fixedId(7), stamp()}, {fixedId(8), stamp()}};
    e.revision = 9;
    e.imageSHA256 = std::string(64, '1');
    e.level = "detail";
    e.region = VisualRegion{10, 20.5, -64, 128};
    e.detailAssetID = fixedId(7);
    e.sourceQuality = "RAW原寸";
    e.note = "目は開いている";
    e.judgment = "keep_candidate";
    e.acknowledgedAt = kMay1.addingSeconds(0.5);
    return e;
}

VisualInspectionEntry contactEntry() {
    VisualInspectionEntry e;
    e.id = fixedId(16);
    e.evidenceID = fixedId(12);
    e.shotID = fixedId(6);
    e.level = "contact";
    e.acknowledgedAt = kMay1;
    return e;
}

VisualInspectionReport report() {
    VisualInspectionReport r;
    r.projectID = fixedId(3);
    r.rootKey = std::string(64, 'f');
    r.entries = {detailEntry(), contactEntry()};
    return r;
}

template <class T>
Coder<T> sessionCoder() {
    return recordCoder<T>(kStored, JsonCoding::platformDefault());
}

// The manifest as the export rewrites it, adding the link file's digest.
const std::string kLinkPath = "/home/u/.local/share/Selvarin/Agent";

std::string exportedManifest(std::string_view manifest) {
    return CullingAgentPackage::exportedFiles({{CullingAgentPackage::kManifest, std::string(manifest)}}, kLinkPath)
        .at(CullingAgentPackage::kManifest);
}

const std::set<std::string> kRequestKeys{"version", "id",        "session",   "projectID", "revision",
                                         "method",  "createdAt", "expiresAt", "arguments"};
const std::set<std::string> kPairKeys{"id", "left", "right", "wasTogether", "trigger", "contextShotIDs",
                                      "mergeAllowed"};
const std::set<std::string> kDecisionKeys{"pairID", "relation", "reason", "evidenceID", "imageSHA256"};
const std::set<std::string> kOverviewInputKeys{"evidenceID", "imageSHA256", "note", "inspectBoundaries"};
const std::set<std::string> kOverviewRecordKeys{"offset", "count", "input"};
const std::set<std::string> kTriageKeys{"planID", "projectID", "revision", "evidenceID", "imageSHA256"};
const std::set<std::string> kPlanKeys{"version", "id",     "projectID",      "revision", "projectDigest",
                                      "shots",   "sources", "pairs",         "candidateCount", "budget",
                                      "overview", "decisions"};
const std::set<std::string> kChoiceKeys{"shotID", "verdict", "rank", "reason", "evidenceIDs"};
const std::set<std::string> kSessionKeys{"schemaVersion", "id",     "projectID", "rootKey", "revision",
                                         "picksPerGroup", "allowRejects", "shots", "sources", "groups",
                                         "failures"};
const std::set<std::string> kEntryKeys{"id",          "evidenceID", "shotID", "assetIDs", "sources",
                                       "revision",    "imageSHA256", "level", "note",     "judgment",
                                       "acknowledgedAt"};
const std::set<std::string> kDetailRequestKeys{"assetID", "centerX", "centerY", "pixelWidth", "pixelHeight"};
const std::set<std::string> kObservationKeys{"evidenceID", "imageSHA256", "shotID", "note", "judgment"};
const std::set<std::string> kManifestKeys{"version", "profile", "pluginVersion", "sourceServerSHA256", "files"};

std::vector<StoredFormCase> agentCases() {
    return {
        storedForm("SelvarinAgentRequest", request(), requestCoder(),
                   R"json({"arguments":{"allowDetailTransfer":false,"allowImageTransfer":false,"groupingBudget":80,"groupingDecisions":[],"includeHolds":true,"includeRejects":false,"inspectionMode":"targeted_details","limit":50,"observations":[{"n":2}],"offset":0,"picksPerGroup":1,"proposal":{"k":1},"query":"a/b","targetOperationID":"00000004-0000-4000-8000-000000000004","visualEvidence":[]},"createdAt":1714555815.5,"expiresAt":1714556815,"id":"00000001-0000-4000-8000-000000000001","method":"propose","projectID":"00000003-0000-4000-8000-000000000003","revision":9,"session":"00000002-0000-4000-8000-000000000002","version":1})json",
                   kRequestKeys),
        storedForm("SelvarinAgentRequest_Plain", SelvarinAgentRequest{1, fixedId(1), fixedId(2), fixedId(3), 0, "job"},
                   requestCoder(),
                   R"json({"arguments":{"allowDetailTransfer":false,"allowImageTransfer":false,"groupingBudget":80,"groupingDecisions":[],"includeHolds":false,"includeRejects":false,"limit":20,"observations":[],"offset":0,"picksPerGroup":1,"query":"","visualEvidence":[]},"createdAt":0,"expiresAt":0,"id":"00000001-0000-4000-8000-000000000001","method":"job","projectID":"00000003-0000-4000-8000-000000000003","revision":0,"session":"00000002-0000-4000-8000-000000000002","version":1})json",
                   kRequestKeys),
        storedForm("GroupingRepairPair", pair(), recordCoder<GroupingRepairPair>(kStored),
                   R"json({"contextShotIDs":["00000006-0000-4000-8000-000000000006","0000000A-0000-4000-8000-00000000000A"],"hashDistance":14,"id":"00000009-0000-4000-8000-000000000009","left":"00000006-0000-4000-8000-000000000006","mergeAllowed":true,"right":"0000000A-0000-4000-8000-00000000000A","seconds":31.5,"trigger":"候補内の撮影間隔が広い","wasTogether":true})json",
                   kPairKeys),
        storedForm("GroupingRepairPair_Plain", plainPair(), recordCoder<GroupingRepairPair>(kStored),
                   R"json({"contextShotIDs":[],"id":"00000009-0000-4000-8000-000000000009","left":"00000006-0000-4000-8000-000000000006","mergeAllowed":false,"right":"0000000A-0000-4000-8000-00000000000A","trigger":"","wasTogether":false})json",
                   kPairKeys),
        storedForm("GroupingRepairDecision", decision(), recordCoder<GroupingRepairDecision>(kStored),
                   R"json({"evidenceID":"0000000B-0000-4000-8000-00000000000B","imageSHA256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","pairID":"00000009-0000-4000-8000-000000000009","reason":"背景が違う","relation":"different_scene"})json",
                   kDecisionKeys),
        storedForm("GroupingOverviewInput", overviewInput(), recordCoder<GroupingOverviewInput>(kStored),
                   R"json({"evidenceID":"0000000C-0000-4000-8000-00000000000C","imageSHA256":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","inspectBoundaries":[2,5],"note":"ok"})json",
                   kOverviewInputKeys),
        storedForm("GroupingOverviewRecord", overviewRecord(), recordCoder<GroupingOverviewRecord>(kStored),
                   R"json({"count":12,"input":{"evidenceID":"0000000C-0000-4000-8000-00000000000C","imageSHA256":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","inspectBoundaries":[2,5],"note":"ok"},"localInspectBoundaries":[3],"offset":15})json",
                   kOverviewRecordKeys),
        storedForm("GroupingOverviewRecord_NoLocalBoundaries",
                   GroupingOverviewRecord{0, 1, GroupingOverviewInput{fixedId(12), "", "", {}}, std::nullopt},
                   recordCoder<GroupingOverviewRecord>(kStored),
                   R"json({"count":1,"input":{"evidenceID":"0000000C-0000-4000-8000-00000000000C","imageSHA256":"","inspectBoundaries":[],"note":""},"offset":0})json",
                   kOverviewRecordKeys),
        storedForm("GroupingTriageReceipt", triageReceipt(), recordCoder<GroupingTriageReceipt>(kStored),
                   R"json({"anchor":{"groupID":"00000005-0000-4000-8000-000000000005","shotID":"00000006-0000-4000-8000-000000000006","shotIndex":3,"signature":{"differenceHash":9223372036854775809,"meanLuma":100.5,"rgb":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,77,78,79,80,81,82,83,84,85,86,87,88,89,90,91,92,93,94,95,96,97,98,99,100,101,102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120,121,122,123,124,125,126,127,128,129,130,131,132,133,134,135,136,137,138,139,140,141,142,143,144,145,146,147,148,149,150,151,152,153,154,155,156,157,158,159,160,161,162,163,164,165,166,167,168,169,170,171,172,173,174,175,176,177,178,179,180,181,182,183,184,185,186,187,188,189,190,191]}},"evidenceID":"0000000C-0000-4000-8000-00000000000C","imageSHA256":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd","planID":"0000000D-0000-4000-8000-00000000000D","projectID":"00000003-0000-4000-8000-000000000003","revision":9})json",
                   kTriageKeys),
        storedForm("GroupingTriageReceipt_NoAnchor",
                   GroupingTriageReceipt{fixedId(13), fixedId(3), 0, fixedId(12), "", std::nullopt},
                   recordCoder<GroupingTriageReceipt>(kStored),
                   R"json({"evidenceID":"0000000C-0000-4000-8000-00000000000C","imageSHA256":"","planID":"0000000D-0000-4000-8000-00000000000D","projectID":"00000003-0000-4000-8000-000000000003","revision":0})json",
                   kTriageKeys),
        storedForm("GroupingDecisionBatch", GroupingDecisionBatch{fixedId(14), {decision()}},
                   recordCoder<GroupingDecisionBatch>(kStored),
                   R"json({"decisions":[{"evidenceID":"0000000B-0000-4000-8000-00000000000B","imageSHA256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","pairID":"00000009-0000-4000-8000-000000000009","reason":"背景が違う","relation":"different_scene"}],"operationID":"0000000E-0000-4000-8000-00000000000E"})json",
                   {"operationID", "decisions"}),
        storedForm("GroupingRepairPlan", plan(), recordCoder<GroupingRepairPlan>(kStored),
                   R"json({"budget":80,"candidateCount":2,"decisions":[{"evidenceID":"0000000B-0000-4000-8000-00000000000B","imageSHA256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","pairID":"00000009-0000-4000-8000-000000000009","reason":"背景が違う","relation":"different_scene"}],"finishedOperationID":"0000000E-0000-4000-8000-00000000000E","id":"0000000D-0000-4000-8000-00000000000D","overview":[{"count":12,"input":{"evidenceID":"0000000C-0000-4000-8000-00000000000C","imageSHA256":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","inspectBoundaries":[2,5],"note":"ok"},"localInspectBoundaries":[3],"offset":15},{"count":1,"input":{"evidenceID":"0000000C-0000-4000-8000-00000000000C","imageSHA256":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","inspectBoundaries":[2,5],"note":"ok"},"offset":0}],"pairs":[{"contextShotIDs":["00000006-0000-4000-8000-000000000006","0000000A-0000-4000-8000-00000000000A"],"hashDistance":14,"id":"00000009-0000-4000-8000-000000000009","left":"00000006-0000-4000-8000-000000000006","mergeAllowed":true,"right":"0000000A-0000-4000-8000-00000000000A","seconds":31.5,"trigger":"候補内の撮影間隔が広い","wasTogether":true},{"contextShotIDs":[],"id":"00000009-0000-4000-8000-000000000009","left":"00000006-0000-4000-8000-000000000006","mergeAllowed":false,"right":"0000000A-0000-4000-8000-00000000000A","trigger":"","wasTogether":false}],"projectDigest":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee","projectID":"00000003-0000-4000-8000-000000000003","revision":9,"shots":[{"assetIDs":["00000007-0000-4000-8000-000000000007","00000008-0000-4000-8000-000000000008"],"groupID":"00000005-0000-4000-8000-000000000005","groupNumber":2,"index":3,"protectedDecision":true,"representativeID":"00000007-0000-4000-8000-000000000007","review":"hold","shotID":"00000006-0000-4000-8000-000000000006"}],"sources":["00000007-0000-4000-8000-000000000007",{"byteSize":4096,"key":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","modified":1714555815.25}],"version":3})json",
                   kPlanKeys),
        storedForm("GroupingRepairPlan_Plain", plainPlan(), recordCoder<GroupingRepairPlan>(kStored),
                   R"json({"budget":0,"candidateCount":0,"decisions":[],"id":"0000000D-0000-4000-8000-00000000000D","overview":[],"pairs":[],"projectDigest":"","projectID":"00000003-0000-4000-8000-000000000003","revision":0,"shots":[],"sources":[],"version":3})json",
                   kPlanKeys),
        storedForm("VisualCullChoice", choice(), sessionCoder<VisualCullChoice>(),
                   R"json({"duplicateOf":"0000000A-0000-4000-8000-00000000000A","evidenceIDs":["0000000F-0000-4000-8000-00000000000F","00000010-0000-4000-8000-000000000010"],"rank":2,"reason":"ぶれ","shotID":"00000006-0000-4000-8000-000000000006","verdict":"reject"})json",
                   kChoiceKeys),
        storedForm("VisualCullGroup", VisualCullGroup{fixedId(5), {choice()}}, sessionCoder<VisualCullGroup>(),
                   R"json({"choices":[{"duplicateOf":"0000000A-0000-4000-8000-00000000000A","evidenceIDs":["0000000F-0000-4000-8000-00000000000F","00000010-0000-4000-8000-000000000010"],"rank":2,"reason":"ぶれ","shotID":"00000006-0000-4000-8000-000000000006","verdict":"reject"}],"groupID":"00000005-0000-4000-8000-000000000005"})json",
                   {"groupID", "choices"}),
        storedForm("VisualCullSession", session(), sessionCoder<VisualCullSession>(),
                   R"json({"allowRejects":true,"failures":["00000006-0000-4000-8000-000000000006","届きませんでした"],"groups":[{"choices":[{"duplicateOf":"0000000A-0000-4000-8000-00000000000A","evidenceIDs":["0000000F-0000-4000-8000-00000000000F","00000010-0000-4000-8000-000000000010"],"rank":2,"reason":"ぶれ","shotID":"00000006-0000-4000-8000-000000000006","verdict":"reject"},{"evidenceIDs":[],"rank":1,"reason":"","shotID":"0000000A-0000-4000-8000-00000000000A","verdict":"keep"}],"groupID":"00000005-0000-4000-8000-000000000005"}],"id":"00000011-0000-4000-8000-000000000011","inspectionMode":"targeted_details","pendingOperationID":"00000012-0000-4000-8000-000000000012","picksPerGroup":2,"projectID":"00000003-0000-4000-8000-000000000003","revision":9,"rootKey":"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff","savedOperationID":"00000013-0000-4000-8000-000000000013","savedRevision":10,"schemaVersion":1,"shots":[{"assetIDs":["00000007-0000-4000-8000-000000000007","00000008-0000-4000-8000-000000000008"],"groupID":"00000005-0000-4000-8000-000000000005","groupNumber":2,"index":3,"protectedDecision":true,"representativeID":"00000007-0000-4000-8000-000000000007","review":"hold","shotID":"00000006-0000-4000-8000-000000000006"}],"sources":["00000007-0000-4000-8000-000000000007",{"byteSize":4096,"key":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","modified":1714555815.25}]})json",
                   kSessionKeys),
        storedForm("VisualCullSession_Plain", plainSession(), sessionCoder<VisualCullSession>(),
                   R"json({"allowRejects":false,"failures":[],"groups":[],"id":"00000011-0000-4000-8000-000000000011","picksPerGroup":1,"projectID":"00000003-0000-4000-8000-000000000003","revision":0,"rootKey":"","schemaVersion":1,"shots":[],"sources":[]})json",
                   kSessionKeys),
        storedForm("VisualDetailRequest", VisualDetailRequest{fixedId(7), 0.25, 1.0, 512, 64},
                   plainRecordCoder<VisualDetailRequest>(),
                   R"json({"assetID":"00000007-0000-4000-8000-000000000007","centerX":0.25,"centerY":1,"pixelHeight":64,"pixelWidth":512})json",
                   kDetailRequestKeys),
        storedForm("VisualObservationInput",
                   VisualObservationInput{fixedId(12), std::string(64, '2'), fixedId(6), "見た", "uncertain"},
                   plainRecordCoder<VisualObservationInput>(),
                   R"json({"evidenceID":"0000000C-0000-4000-8000-00000000000C","imageSHA256":"2222222222222222222222222222222222222222222222222222222222222222","judgment":"uncertain","note":"見た","shotID":"00000006-0000-4000-8000-000000000006"})json",
                   kObservationKeys),
        storedForm("VisualInspectionEntry_Detail", detailEntry(), sessionCoder<VisualInspectionEntry>(),
                   R"json({"acknowledgedAt":736248615.5,"assetIDs":["00000007-0000-4000-8000-000000000007","00000008-0000-4000-8000-000000000008"],"detailAssetID":"00000007-0000-4000-8000-000000000007","evidenceID":"0000000C-0000-4000-8000-00000000000C","id":"0000000F-0000-4000-8000-00000000000F","imageSHA256":"1111111111111111111111111111111111111111111111111111111111111111","judgment":"keep_candidate","level":"detail","note":"目は開いている","region":[[10,20.5],[-64,128]],"revision":9,"shotID":"00000006-0000-4000-8000-000000000006","sourceQuality":"RAW原寸","sources":["00000007-0000-4000-8000-000000000007",{"byteSize":4096,"key":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","modified":1714555815.25},"00000008-0000-4000-8000-000000000008",{"byteSize":4096,"key":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","modified":1714555815.25}]})json",
                   kEntryKeys),
        storedForm("VisualInspectionEntry_Contact", contactEntry(), sessionCoder<VisualInspectionEntry>(),
                   R"json({"acknowledgedAt":736248615,"assetIDs":[],"evidenceID":"0000000C-0000-4000-8000-00000000000C","id":"00000010-0000-4000-8000-000000000010","imageSHA256":"","judgment":"","level":"contact","note":"","revision":0,"shotID":"00000006-0000-4000-8000-000000000006","sources":[]})json",
                   kEntryKeys),
        storedForm("VisualInspectionReport", report(), sessionCoder<VisualInspectionReport>(),
                   R"json({"entries":[{"acknowledgedAt":736248615.5,"assetIDs":["00000007-0000-4000-8000-000000000007","00000008-0000-4000-8000-000000000008"],"detailAssetID":"00000007-0000-4000-8000-000000000007","evidenceID":"0000000C-0000-4000-8000-00000000000C","id":"0000000F-0000-4000-8000-00000000000F","imageSHA256":"1111111111111111111111111111111111111111111111111111111111111111","judgment":"keep_candidate","level":"detail","note":"目は開いている","region":[[10,20.5],[-64,128]],"revision":9,"shotID":"00000006-0000-4000-8000-000000000006","sourceQuality":"RAW原寸","sources":["00000007-0000-4000-8000-000000000007",{"byteSize":4096,"key":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","modified":1714555815.25},"00000008-0000-4000-8000-000000000008",{"byteSize":4096,"key":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","modified":1714555815.25}]},{"acknowledgedAt":736248615,"assetIDs":[],"evidenceID":"0000000C-0000-4000-8000-00000000000C","id":"00000010-0000-4000-8000-000000000010","imageSHA256":"","judgment":"","level":"contact","note":"","revision":0,"shotID":"00000006-0000-4000-8000-000000000006","sources":[]}],"projectID":"00000003-0000-4000-8000-000000000003","rootKey":"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff","schemaVersion":1})json",
                   {"schemaVersion", "projectID", "rootKey", "entries"}),
        storedForm("VisualInspectionReport_Empty", VisualInspectionReport{1, fixedId(3), "", {}},
                   sessionCoder<VisualInspectionReport>(),
                   R"json({"entries":[],"projectID":"00000003-0000-4000-8000-000000000003","rootKey":"","schemaVersion":1})json",
                   {"schemaVersion", "projectID", "rootKey", "entries"}),
    };
}

// The package manifest has no record outside its file: the case is the
// export's rewriting of a source manifest.
StoredFormCase packageManifestCase() {
    const std::string source = R"({"files":{"server/launch":")" + std::string(64, 'a') +
                               R"("},"pluginVersion":"1.13.2","profile":"culling-only","sourceServerSHA256":")" +
                               std::string(64, 'b') + R"(","version":1})";
    StoredFormCase c;
    c.name = "CullingPackageManifest";
    c.written =
                   R"json({"files":{"connection.json":"6a74162b8294012e77eb456339b2cf6a1d5d04edf807bc5c5bce06ae55c8692a","server\/launch":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},"pluginVersion":"1.13.2","profile":"culling-only","sourceServerSHA256":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","version":1})json";
    c.write = [source] { return exportedManifest(source); };
    c.rewrite = exportedManifest;
    c.requiredKeys = kManifestKeys;
    return c;
}

INSTANTIATE_TEST_SUITE_P(Agent, StoredForm, ::testing::ValuesIn(agentCases()), storedFormName);
TEST(AgentStoredValues, RegionsReadAsBefore) {
    const Coder<VisualInspectionEntry> coder = sessionCoder<VisualInspectionEntry>();
    const std::string text = coder.write(detailEntry());
    const auto regionOf = [&](Json region) {
        return edited(text, [&](Json& j) { j["region"] = std::move(region); });
    };
    const NestedValueCase cases[] = {
        {"OneArray", regionOf(Json::array({Json::array({1, 2})})), "region"},
        {"ShortOrigin", regionOf(Json::array({Json::array({1}), Json::array({1, 2})})), "region[0]"},
        {"TextInOrigin", regionOf(Json::array({Json::array({"1", 2}), Json::array({1, 2})})), "region[0][0]"},
        {"Null", regionOf(nullptr), ""},
        {"Fractions", regionOf(Json::array({Json::array({0.5, 1.25}), Json::array({-3, 4})})), ""},
    };
    for (const NestedValueCase& c : cases)
        EXPECT_EQ(readFailure(coder.read, c.bytes).value_or(""), c.failsAt) << c.name;
    EXPECT_FALSE(coder.read(regionOf(nullptr)).region);
}

INSTANTIATE_TEST_SUITE_P(AgentPackage, StoredForm, ::testing::Values(packageManifestCase()), storedFormName);

}  // namespace
}  // namespace selvarin
