// The saved working state of one AI visual cull of the open project: what the
// project looked like when the cull began (its revision, its shot list, the
// stamp of every photo file), the verdicts the agent staged group by group
// (keep, reject, uncertain or preserve an existing decision, each ranked,
// reasoned and backed by acknowledged looks), the shots whose images could
// not be delivered, and the finishing request whose proposal was applied.
// Also its checks against the open project (validate), the staging of one
// group, the status summary, and the proposal of keeps and rejects made once
// every group is staged. One session file per project, "session-" + the
// project's upper-case id + ".json" beside the inspection report, at most
// 32 MiB, replaced atomically with a ".previous.json" copy. Plain values (any
// thread); the storage and validate touch the disk.
#pragma once

#include "agent/visual/VisualInspectionReport.h"
#include "agent/visual/VisualSelection.h"
#include "faces/FaceCullProposal.h"
#include "faces/FaceReviewRecords.h"
#include "model/RawTextEnum.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

struct ProjectRecord;

enum class VisualCullInspectionMode { allDetails, targetedDetails };

template <>
struct RawTextEnum<VisualCullInspectionMode> {
    static constexpr std::array<std::pair<VisualCullInspectionMode, std::string_view>, 2> cases{{
        {VisualCullInspectionMode::allDetails, "all_details"},
        {VisualCullInspectionMode::targetedDetails, "targeted_details"},
    }};
};

// The agent's verdict on one shot.
struct VisualCullChoice {
    platform::Uuid shotID;
    std::string verdict;  // "keep", "reject", "uncertain" or "preserve_existing"
    std::int64_t rank = 0;  // 1 for the best of its group
    std::string reason;
    std::optional<platform::Uuid> duplicateOf;  // the better shot a rejected one duplicates
    std::vector<platform::Uuid> evidenceIDs;    // the inspection evidence it rests on

    platform::Json toJson(const platform::JsonCoding& coding = {}) const;
    static VisualCullChoice fromJson(const platform::JsonReader& reader);
    friend bool operator==(const VisualCullChoice&, const VisualCullChoice&) = default;
};

// The verdicts staged for one group, in the order the agent sent them.
struct VisualCullGroup {
    platform::Uuid groupID;
    std::vector<VisualCullChoice> choices;

    platform::Json toJson(const platform::JsonCoding& coding = {}) const;
    static VisualCullGroup fromJson(const platform::JsonReader& reader);
    friend bool operator==(const VisualCullGroup&, const VisualCullGroup&) = default;
};

struct VisualCullSession {
    static constexpr std::int64_t kSchemaVersion = 1;
    static constexpr std::int64_t kMaximumPicks = 3;
    // The largest project a session is begun for: its shot list and stamps
    // take at most about a third of the file, leaving the rest for verdicts.
    static constexpr std::size_t kMaximumShots = 20'000;
    static constexpr std::size_t kMaximumReasonLength = 2000;  // user-perceived characters
    static constexpr std::size_t kMaximumEvidence = 128;
    static constexpr const char* kSummaryMessage =
        "実際に見た記録に基づく進捗です。AIホストが止まれば比較も止まります。採否の保存は全件比較後の別操作です";
    static constexpr const char* kDetailCoverage =
        "Only acknowledged detail regions; checkedShots does not mean every shot was zoomed";
    static constexpr const char* kUncheckedText =
        "未チェックのグループが残っています。全件を比較するまで一括保存できません";
    static constexpr const char* kKeepLimitText =
        "このグループの採用上限を超えています。既存採用を含めて比較し、追加は設定枚数以内にしてください";
    static constexpr const char* kFullLooksText =
        "採用候補は個別全体と原寸部分の実確認が必要です。全写真拡大モードでは各写真に必要です";
    static constexpr const char* kWholeLookText =
        "省トークンモードでも全写真の実際の全体比較が必要です。取得だけでは完了しません";
    static constexpr const char* kDuplicateTargetText =
        "重複の比較先となる既存採用も個別全体と原寸部分の確認が必要です";

    std::int64_t schemaVersion = kSchemaVersion;
    std::optional<VisualCullInspectionMode> inspectionMode;  // absent: all details
    platform::Uuid id;         // the request that began it
    platform::Uuid projectID;
    std::string rootKey;       // digest of the project folder's path then
    std::int64_t revision = 0; // the base revision
    std::int64_t picksPerGroup = 1;
    bool allowRejects = false;
    std::vector<VisualSelection::Shot> shots;
    std::map<platform::Uuid, FaceSourceStamp> sources;  // every photo's stamp then
    std::vector<VisualCullGroup> groups;                // in staging order
    std::map<platform::Uuid, std::string> failures;     // shot → delivery failure text
    std::optional<platform::Uuid> pendingOperationID;   // the finish being applied
    std::optional<platform::Uuid> savedOperationID;     // the finish that was applied
    std::optional<std::int64_t> savedRevision;          // the revision right after it

    // A new session of `project` (nothing written). Throws
    // SelvarinAgentFailure::invalid for picks outside 1...3 or a project
    // without photos, analysisIncomplete (its own text) for a project over
    // the supported number of shots, and the first stamp read's failure.
    // Reads file attributes.
    static VisualCullSession begin(const ProjectRecord& project, const std::filesystem::path& root,
                                   const platform::Uuid& id, std::int64_t picks, bool allowRejects,
                                   VisualCullInspectionMode inspectionMode);
    // The refusal of a project too large for a session.
    static SelvarinAgentFailure tooLarge();

    // The one revision of its project the session can stand for: the one its
    // finish saved, else its base. `validate` refuses every other.
    std::int64_t standingRevision() const noexcept { return savedRevision.value_or(revision); }

    VisualCullInspectionMode mode() const noexcept {
        return inspectionMode.value_or(VisualCullInspectionMode::allDetails);
    }

    // Nothing when the session may be used with `project`; otherwise throws
    // SelvarinAgentFailure::stale, ::invalid, FaceReviewFailure::sourceChanged
    // or a stamp read's failure, in its nine steps' order. `requireBase`:
    // the project must still be at the base revision with the recorded
    // decisions; else at the saved revision with the applied ones. Reads
    // every photo's stamp; changes nothing.
    void validate(const ProjectRecord& project, const std::filesystem::path& root, bool requireBase) const;

    // Records the verdicts of one group, judged against `entries` (the
    // current inspection entries). Throws SelvarinAgentFailure::conflict,
    // ::invalid or analysisIncomplete and then leaves the session as it was;
    // an identical resend succeeds without change.
    void stage(const VisualCullGroup& group, const std::vector<VisualInspectionEntry>& entries);

    // The group ids in shot order, each once.
    std::vector<platform::Uuid> groupIDs() const;
    std::optional<platform::Uuid> nextGroupID() const;
    bool complete() const;
    std::size_t uncertainCount() const;
    std::size_t stagedChoiceCount() const;
    // The twenty-key status object.
    platform::Json summary() const;

    // The keeps and rejects as one proposal carrying `reportKey`, made at
    // `now`. Throws analysisIncomplete (kUncheckedText) unless complete,
    // without failures and not yet applied. The caller validates first.
    FaceCullProposal proposal(std::string_view reportKey, platform::Date now) const;

    platform::Json toJson(const platform::JsonCoding& coding = {}) const;
    static VisualCullSession fromJson(const platform::JsonReader& reader);
    friend bool operator==(const VisualCullSession&, const VisualCullSession&) = default;
};

// The session file of each project, beside the inspection reports.
class VisualCullSessionStorage {
public:
    static constexpr std::int64_t kMaximumBytes = 33'554'432;  // 32 MiB

    explicit VisualCullSessionStorage(VisualStorageServices services) : reports_(std::move(services)) {}

    // The file of `projectID`'s session. Throws the folder's refusals.
    std::filesystem::path path(const platform::Uuid& projectID) const;
    // The stored session, or none without a file. Throws
    // SelvarinAgentFailure::invalid (not a regular file, over 32 MiB) and the
    // decoder's error. Touches the disk.
    std::optional<VisualCullSession> load(const platform::Uuid& projectID) const;
    // Writes the session atomically (the old file kept as the previous copy)
    // and reads it back: a difference is SelvarinAgentFailure::save. An
    // encoding over 32 MiB is refused with its own text, nothing written.
    // Touches the disk.
    void save(const VisualCullSession& session, const AtomicRecordCheckpointHook& checkpoint = {}) const;
    // The refusal of a session too large to be stored.
    static SelvarinAgentFailure full();

private:
    VisualInspectionStorage reports_;
};

}  // namespace selvarin
