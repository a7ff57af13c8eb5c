// The local face cull planner and the checks every proposal passes before it
// touches a project: `make` turns a valid report and its policy into keep or
// hold proposals for the undecided shots (never a reject), `reportKey` names
// a report together with its policy, and `validate` proves that a proposal,
// planned here or read from outside, is still current, touches only whole
// undecided shots and rests on unchanged photo files. Pure apart from the
// file-attribute reads of `validate`; no state; any thread.
#pragma once

#include "faces/FaceCullProposal.h"
#include "faces/FaceReviewReport.h"
#include "model/FastUndoEntry.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

struct ProjectRecord;

namespace FaceCullPlanner {

// A face whose capture quality is below this is flagged (the value itself is not).
inline constexpr double kQualityThreshold = 0.35;

// Reason texts; the face number shown is the face's id plus one.
inline constexpr const char* kNotAnalyzed = "未解析：";                // + originalName
inline constexpr const char* kAnalysisFailed = "解析失敗：";           // + originalName
inline constexpr const char* kTruncated = "顔の処理上限を超えています";
inline constexpr const char* kNoFaces = "評価する顔がありません";
inline constexpr const char* kIncompleteGroup = "候補全体の解析が完了していません";
inline constexpr const char* kGroupHasKeep = "この候補には採用済み写真があります";
inline constexpr const char* kRecommended = "検出した対象顔の目元・撮影品質を基にした候補内の推薦";
inline constexpr const char* kCheckWholePhoto = "人物の見落としや表現意図は全体写真でも確認してください";
inline constexpr const char* kBeyondPicks = "比較候補として保留。自動で不採用にはしません";
// "人数不足の可能性：" + counted + "人／想定" + expected + "人".
std::string shortfallReason(std::int64_t counted, std::int64_t expected);
// "顔" + (faceID + 1) + "の目元は要確認", "は閉眼の可能性", "の撮影品質を評価できません", "の撮影品質は要確認".
std::string uncertainEyesReason(std::int64_t faceID);
std::string closedEyesReason(std::int64_t faceID);
std::string unratedQualityReason(std::int64_t faceID);
std::string lowQualityReason(std::int64_t faceID);

// The proposal for `project`'s candidate shots (every member undecided and
// none set back to undecided by hand), made at `now`: per group of the
// project, in stored order, the clean shots best score first up to the
// policy's picks kept, every other candidate held with its reasons. Throws
// FaceReviewFailure::invalidReport unless `report` validates for `project`
// under the method `algorithm`, and the encoding error of reportKey. Reads no files.
FaceCullProposal make(const ProjectRecord& project, const FaceReviewReport& report, platform::Date now,
                      std::string_view algorithm);
// The same at the current time under the running program's method.
FaceCullProposal make(const ProjectRecord& project, const FaceReviewReport& report);

// The 64-digit lower-case hex key of `report` with its policy: equal for
// equal reports, different after any change of a result, of `createdAt`, of
// the picks or of a policy entry. Throws platform::JsonEncodingError when the
// report cannot be encoded.
std::string reportKey(const FaceReviewReport& report);

// Returns when `proposal` may be applied to `project` now; otherwise throws
// the first failure: invalidReport (the report under `algorithm`),
// staleProposal (its header), protectedDecision (a decision for a decided or
// hand-set shot, for part of a shot or other files, or out of its limits),
// sourceChanged (a photo without a result, or whose file under `root`
// differs from its stamp), and the errors of FaceSourceStamp::read. Reads the
// attributes of every file a decision touches; changes nothing.
void validate(const FaceCullProposal& proposal, const ProjectRecord& project, const FaceReviewReport& report,
              const std::filesystem::path& root, std::string_view algorithm);
void validate(const FaceCullProposal& proposal, const ProjectRecord& project, const FaceReviewReport& report,
              const std::filesystem::path& root);

// Whether a shot with these members may not be proposed for: a member is
// decided, or was set back to undecided by hand.
bool isProtected(const AssetRecord& member);

// The part of `proposal` an approval applies: every keep, the holds and the
// rejects only when asked for.
FaceCullProposal selected(const FaceCullProposal& proposal, bool includeHolds, bool includeRejects);
// Whether `selected` keeps `decision`: a keep, a hold when asked, a reject when asked.
bool selects(const FaceCullDecision& decision, bool includeHolds, bool includeRejects);
// Each photo's new decision under `proposal`. Throws FaceReviewFailure::invalidReport
// when a photo is listed twice.
std::map<platform::Uuid, ReviewState> photoDecisions(const FaceCullProposal& proposal);

// What applying decisions changed: the undo step's two halves and the photos touched.
struct AppliedDecisions {
    std::vector<ReviewChange> before;
    std::vector<ReviewChange> after;
    std::vector<platform::Uuid> touched;
};
// Gives the photos of `decisions` their decision, set by hand and kept off
// the single-shot suggestions, in project order.
AppliedDecisions applyDecisions(ProjectRecord& project, const std::map<platform::Uuid, ReviewState>& decisions);

}  // namespace FaceCullPlanner

}  // namespace selvarin
