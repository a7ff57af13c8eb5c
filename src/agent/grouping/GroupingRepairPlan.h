// The saved plan of an AI grouping repair and the records around it: a
// snapshot of the project's shots and of every photo file's stamp, one
// candidate boundary between every two adjacent shots, the overview pages the
// agent acknowledged, its verdicts on boundaries and the operation that
// applied them; the triage receipt of an issued page and the logged batch of
// a staging request. Shot numbers count from 1 in `shots`; boundary k lies
// between shot numbers k - 1 and k and is `pairs[k - 2]`. Also the plan's own
// operations: making it, its fingerprint and validation, the overview pages
// and summary, staging and the revised groups. JSON forms: every key required
// unless optional (absent and null read alike), UUIDs upper case, the
// `sources` map one flat array of key and value. Plain values; any thread
// (make and validate read file attributes).
#pragma once

#include "faces/FaceReviewRecords.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"
#include "project/GroupingSceneTriage.h"
#include "project/VisualSelection.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvarin {

struct ProjectRecord;
class SelvarinAgentFailure;

namespace GroupingRelation {
inline constexpr const char* kSameScene = "same_scene";
inline constexpr const char* kDifferentScene = "different_scene";
inline constexpr const char* kUncertain = "uncertain";
}  // namespace GroupingRelation

namespace GroupingTrigger {
inline constexpr const char* kWideGapInGroup = "候補内の撮影間隔が広い";
inline constexpr const char* kSpotCheckInGroup = "候補内の抜き取り確認";
inline constexpr const char* kSpotCheckAcrossGroups = "候補境界の抜き取り確認";
inline constexpr const char* kOverviewOnly = "全体で比較する境界";
}  // namespace GroupingTrigger

// One candidate boundary between two adjacent shots.
struct GroupingRepairPair {
    platform::Uuid id;
    platform::Uuid left;   // the earlier shot
    platform::Uuid right;  // the later shot
    bool wasTogether = false;                 // both shots in one group when the plan was made
    std::optional<std::int64_t> hashDistance; // never set by plan making; kept when read
    std::optional<double> seconds;            // capture gap of the representatives
    std::string trigger;                      // one of GroupingTrigger
    std::vector<platform::Uuid> contextShotIDs;  // first of left's group, left, right, last of right's group
    bool mergeAllowed = false;                // joining the two groups changes no display exposure

    platform::Json toJson(const platform::JsonCoding& coding = {}) const;
    static GroupingRepairPair fromJson(const platform::JsonReader& reader);
    friend bool operator==(const GroupingRepairPair&, const GroupingRepairPair&) = default;
};

// The agent's verdict on one boundary.
struct GroupingRepairDecision {
    platform::Uuid pairID;
    std::string relation;  // one of GroupingRelation; other texts read, refused when staged
    std::string reason;
    platform::Uuid evidenceID;  // the comparison request that showed the boundary
    std::string imageSHA256;    // of that comparison's sheet

    platform::Json toJson(const platform::JsonCoding& coding = {}) const;
    static GroupingRepairDecision fromJson(const platform::JsonReader& reader);
    friend bool operator==(const GroupingRepairDecision&, const GroupingRepairDecision&) = default;
};

// The agent's acknowledgement of one overview page.
struct GroupingOverviewInput {
    platform::Uuid evidenceID;  // the overview request that issued the page
    std::string imageSHA256;
    std::string note;
    std::vector<std::int64_t> inspectBoundaries;  // boundary numbers to compare closely

    platform::Json toJson(const platform::JsonCoding& coding = {}) const;
    static GroupingOverviewInput fromJson(const platform::JsonReader& reader);
    friend bool operator==(const GroupingOverviewInput&, const GroupingOverviewInput&) = default;
};

// One recorded overview page.
struct GroupingOverviewRecord {
    std::int64_t offset = 0;  // shots covered by the pages before
    std::int64_t count = 0;   // new shots on the page, 1 to 15
    GroupingOverviewInput input;
    // Boundaries the scene triage flagged when the page was issued; absent is
    // not the same record as empty.
    std::optional<std::vector<std::int64_t>> localInspectBoundaries;

    platform::Json toJson(const platform::JsonCoding& coding = {}) const;
    static GroupingOverviewRecord fromJson(const platform::JsonReader& reader);
    friend bool operator==(const GroupingOverviewRecord&, const GroupingOverviewRecord&) = default;
};

// Written when an overview page is issued: ties the page image to the plan and
// carries the scene anchor into the next page.
struct GroupingTriageReceipt {
    platform::Uuid planID;
    platform::Uuid projectID;
    std::int64_t revision = 0;
    platform::Uuid evidenceID;
    std::string imageSHA256;
    std::optional<GroupingSceneAnchor> anchor;  // its shotIndex is a shot number

    platform::Json toJson(const platform::JsonCoding& coding = {}) const;
    static GroupingTriageReceipt fromJson(const platform::JsonReader& reader);
    friend bool operator==(const GroupingTriageReceipt&, const GroupingTriageReceipt&) = default;
};

// One staging request as logged: the verdicts exactly as sent.
struct GroupingDecisionBatch {
    platform::Uuid operationID;
    std::vector<GroupingRepairDecision> decisions;

    platform::Json toJson(const platform::JsonCoding& coding = {}) const;
    static GroupingDecisionBatch fromJson(const platform::JsonReader& reader);
    friend bool operator==(const GroupingDecisionBatch&, const GroupingDecisionBatch&) = default;
};

struct GroupingRepairPlan {
    static constexpr std::int64_t kVersion = 3;
    // The largest project a plan is made for, so that every plan made can be
    // saved: one of that many photos, each its own shot, with a complete
    // overview of the longest notes still leaves 10 MiB of the 32 MiB plan
    // file for verdicts. Larger projects are refused before any file is read
    // (GroupingRepairPlan::tooLarge).
    static constexpr std::size_t kMaximumAssets = 20'000;
    static constexpr std::int64_t kMaximumPageShots = 15;
    static constexpr std::size_t kMaximumTextLength = 1000;  // user-perceived characters of a note or reason
    static constexpr double kGapAcrossGroups = 30.0;         // seconds
    static constexpr std::int64_t kSpotCheckEvery = 20;

    std::int64_t version = kVersion;
    platform::Uuid id;
    platform::Uuid projectID;
    std::int64_t revision = 0;
    std::string projectDigest;  // the project's fingerprint then
    std::vector<VisualSelection::Shot> shots;
    std::map<platform::Uuid, FaceSourceStamp> sources;  // every photo's stamp then
    std::vector<GroupingRepairPair> pairs;
    std::int64_t candidateCount = 0;
    std::int64_t budget = 0;
    std::vector<GroupingOverviewRecord> overview;
    std::vector<GroupingRepairDecision> decisions;
    std::optional<platform::Uuid> finishedOperationID;

    // Making (a new plan of `project` under the photo folder `root`, named
    // `id`; nothing written). Throws SelvarinAgentFailure::invalid (no photo,
    // groups, shots and assets that disagree), tooLarge() before any file is
    // read, a stamp read's failure, platform::CancellationError when
    // `cancelled` says so (tested before each stamp and each pair) and the
    // fingerprint's. Reads file attributes; for a background thread.
    static GroupingRepairPlan make(const ProjectRecord& project, const std::filesystem::path& root,
                                   const platform::Uuid& id, const std::function<bool()>& cancelled = {});
    static SelvarinAgentFailure tooLarge();

    // The SHA-256 (64 lower-case hex digits) of the whole project with its
    // display rotations and exposures. Throws JsonEncodingError.
    static std::string fingerprint(const ProjectRecord& project);

    // Nothing when the plan fits `project`, its replay passes and the photo
    // files of `sourceAssetIDs` (none given: every photo; empty: none) are
    // unchanged. Throws, in the order of its twelve steps,
    // SelvarinAgentFailure::stale or ::invalid, the replay's refusals,
    // FaceReviewFailure::sourceChanged and a stamp read's failure.
    void validate(const ProjectRecord& project, const std::filesystem::path& root,
                  const std::optional<std::set<platform::Uuid>>& sourceAssetIDs) const;

    // Overview pages.
    //
    // The shot numbers of the page at `offset` with up to `limit` new shots;
    // a later page also shows shot `offset`. Throws SelvarinAgentFailure::invalid
    // for a limit outside 1...15, a negative offset or one at or past the end.
    std::vector<std::int64_t> overviewIndices(std::int64_t offset, std::int64_t limit) const;
    // Appends an acknowledged page. Throws SelvarinAgentFailure::conflict (the
    // evidence recorded with other content) or ::invalid; a record equal to
    // one recorded is accepted without change.
    void recordOverview(const GroupingOverviewRecord& record);
    std::int64_t overviewCheckedCount() const;
    bool overviewComplete() const;
    // The pairs whose boundary a page named or flagged, in shot order.
    std::vector<GroupingRepairPair> detailPairs() const;
    std::int64_t locallyFlaggedPairCount() const;
    std::int64_t uncertainCount() const;
    // The twenty-key status object.
    platform::Json summary() const;

    // Staging and revision.
    //
    // Appends the verdicts not yet recorded; the whole batch or nothing.
    // Throws SelvarinAgentFailure::invalid, ::conflict or analysisIncomplete.
    void stage(const std::vector<GroupingRepairDecision>& batch);
    // `project` (the one the plan fits) with its groups cut along the
    // verdicts, each photo's group set and the exposures inherited; every
    // other field kept. Throws SelvarinAgentFailure::analysisIncomplete (not
    // every detail pair judged, or finished), ::conflict (inherited exposures)
    // or ::invalid (a plan or project that validation would refuse).
    ProjectRecord revised(const ProjectRecord& project) const;
    // The display exposures of `candidate`'s groups inherited from the groups
    // of `original` that its photos were in. Throws SelvarinAgentFailure::conflict
    // when a group would gather photos shown at different exposures.
    static std::map<platform::Uuid, double> inheritedExposures(const ProjectRecord& candidate,
                                                               const ProjectRecord& original);

    // The same plan with no pages, verdicts or finishing operation.
    GroupingRepairPlan blank() const;

    platform::Json toJson(const platform::JsonCoding& coding = {}) const;
    static GroupingRepairPlan fromJson(const platform::JsonReader& reader);
    friend bool operator==(const GroupingRepairPlan&, const GroupingRepairPlan&) = default;
};

namespace GroupingRepairTexts {
inline constexpr const char* kSummaryMessage =
    "全写真を小分けで一次確認し、気になる境界だけ詳しく比較します。原寸のピント・目元や採否の確認とは別です";
inline constexpr const char* kMergeChangesExposure =
    "表示の明るさが異なる候補は編集を守るため統合しません。要確認として元の構成を維持してください";
inline constexpr const char* kUncomparedPairs =
    "今回の確認対象に未比較の組み合わせがあります。迷うものは要確認として記録してください";
inline constexpr const char* kAdjustedGroupTitle = "AI調整 ";
inline constexpr const char* kTooLarge =
    "この案件はグループ整理の上限（20,000枚）を超えています。フォルダを分けた案件で依頼してください";
}  // namespace GroupingRepairTexts

}  // namespace selvarin
