// The face review's list: one row per photo of the open project with the
// reasons a person should look at it (no usable analysis, a failed one,
// faces missing or cut off, eyes that may be closed or cannot be judged,
// capture quality low or not rated) and the decision a matching proposal
// gives its shot; the rows a reason filter, the pending switch and a
// file-name search admit; and the rule of which photo stays selected when
// the list changes. Plain values built from copies of their inputs; the
// catalog writes nothing. Main thread (where the review is drawn), or any.
#pragma once

#include "faces/FaceCullProposal.h"
#include "faces/FaceReviewReport.h"
#include "model/AssetRecord.h"
#include "model/FaceReviewFilter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin {

struct ProjectRecord;

// Declared in the order a row's issues are produced; raw value: the case name.
enum class FaceReviewIssueKind {
    notAnalyzed,
    failed,
    truncated,
    noFaces,
    missingPeople,
    unknownEyes,
    possibleClosure,
    unknownQuality,
    lowQuality
};

template <>
struct RawTextEnum<FaceReviewIssueKind> {
    static constexpr std::array<std::pair<FaceReviewIssueKind, std::string_view>, 9> cases{{
        {FaceReviewIssueKind::notAnalyzed, "notAnalyzed"},
        {FaceReviewIssueKind::failed, "failed"},
        {FaceReviewIssueKind::truncated, "truncated"},
        {FaceReviewIssueKind::noFaces, "noFaces"},
        {FaceReviewIssueKind::missingPeople, "missingPeople"},
        {FaceReviewIssueKind::unknownEyes, "unknownEyes"},
        {FaceReviewIssueKind::possibleClosure, "possibleClosure"},
        {FaceReviewIssueKind::unknownQuality, "unknownQuality"},
        {FaceReviewIssueKind::lowQuality, "lowQuality"},
    }};
};

// The reason filter that lists a photo for an issue of `kind`.
FaceReviewFilter filterOf(FaceReviewIssueKind kind);

// The reason filters in their order on screen.
inline constexpr std::array<FaceReviewFilter, 10> kAllFaceReviewFilters{
    FaceReviewFilter::all,       FaceReviewFilter::attention,   FaceReviewFilter::eyes,
    FaceReviewFilter::people,    FaceReviewFilter::quality,     FaceReviewFilter::notAnalyzed,
    FaceReviewFilter::failures,  FaceReviewFilter::unreviewed,  FaceReviewFilter::proposed,
    FaceReviewFilter::decided};

struct FaceReviewIssue {
    FaceReviewIssueKind kind = FaceReviewIssueKind::notAnalyzed;
    std::optional<std::int64_t> faceID;  // the face's id for a face's issue; none for the photo's
    std::string message;                 // shown to the user; faces numbered from 1

    // The kind's raw value, "/", and the face id in decimal or "photo".
    std::string id() const;
    friend bool operator==(const FaceReviewIssue&, const FaceReviewIssue&) = default;
};

struct FaceReviewRow {
    AssetRecord asset;
    std::optional<FaceAssetReview> analysis;    // from the usable report
    std::optional<FaceCullDecision> proposal;   // of the photo's shot, from a matching proposal
    std::vector<FaceReviewIssue> issues;        // in the order produced

    const platform::Uuid& id() const noexcept { return asset.id; }
    friend bool operator==(const FaceReviewRow&, const FaceReviewRow&) = default;
};

class FaceReviewCatalog {
public:
    static constexpr const char* kNotAnalyzed = "この写真の有効な解析がありません。写真を解析するか目視で確認してください";
    static constexpr const char* kFailed = "解析に失敗しています。再解析または目視で確認してください";
    static constexpr const char* kTruncated = "検出顔が処理上限を超え、全員を評価できていません";
    static constexpr const char* kNoFaces = "評価する顔がありません。人物がいない・全員が開眼しているという意味ではありません";
    // "人数不足の可能性：評価" + evaluated + "人／想定" + expected + "人".
    static std::string missingPeopleMessage(std::int64_t evaluated, std::int64_t expected);
    // "顔" + (faceID + 1) + "：" and the face issue's text.
    static std::string unknownEyesMessage(std::int64_t faceID);
    static std::string possibleClosureMessage(std::int64_t faceID);
    static std::string unknownQualityMessage(std::int64_t faceID);
    static std::string lowQualityMessage(std::int64_t faceID);

    // The rows of `project` (none without one) with the analyses of `report`
    // when it validates for the project under `algorithm` (otherwise as
    // though there were none), and the decisions of `proposal` when it
    // matches the project, the usable report and itself. Never fails.
    // `reportKey`, when the caller knows it, is FaceCullPlanner::reportKey of
    // `report`, which the match then need not compute (the dearest part of a
    // rebuild, as it encodes the whole report).
    FaceReviewCatalog(const ProjectRecord* project, const FaceReviewReport* report, const FaceCullProposal* proposal,
                      std::string_view algorithm, const std::string* reportKey = nullptr);
    // The same under the running program's method.
    FaceReviewCatalog(const ProjectRecord* project, const FaceReviewReport* report, const FaceCullProposal* proposal);

    const std::vector<FaceReviewRow>& rows() const noexcept { return rows_; }

    // Brings the catalog up to `project`, a later record of the project it was
    // built from, given the same report, proposal and method as then (equal
    // values; `reportKey` as above). Only the rows of photos whose record
    // changed take the new record and their shot's decision; the issues are
    // worked out again only for the groups a photo moved out of or into; the
    // proposal shows or hides on every row as the project's revision now
    // matches it or not. The result equals a catalog built from `project`.
    // Returns false, the catalog untouched, when the project differs in more
    // than its photos' own fields (another project, folder or method; photos
    // or groups added, removed or reordered) or the catalog has no project.
    bool update(const ProjectRecord& project, const FaceReviewReport* report, const FaceCullProposal* proposal,
                std::string_view algorithm, const std::string* reportKey = nullptr);

    // The rows `filter` admits, with pending-only those of undecided photos,
    // and with a non-empty `search` those whose original name contains it
    // ignoring letter case (the text as given, not trimmed); in catalog order.
    std::vector<const FaceReviewRow*> visible(FaceReviewFilter filter, bool pendingOnly, std::string_view search) const;

private:
    // What decided, beside each photo's record, whether the report was usable
    // and the proposal shown: the same ids, folder, groups and method keep the
    // report's validation as it was; the revision alone can change the match.
    struct Basis {
        platform::Uuid projectID;
        std::string root;
        std::int64_t revision = 0;
        std::vector<platform::Uuid> groups;
        std::string algorithm;
        bool usable = false;         // the report validated
        bool proposalShown = false;  // the proposal matched
    };

    std::vector<FaceReviewRow> rows_;
    std::optional<Basis> basis_;  // none without a project
};

namespace FaceReviewNavigation {

// The photo to select in `shown`: `current` while it is listed, else the
// first listed, none for an empty list.
std::optional<platform::Uuid> resolved(const std::optional<platform::Uuid>& current,
                                       const std::vector<platform::Uuid>& shown);

// The selection after the previous or next command, from the list's current
// photo (`chosen` resolved in `shown`): none for an empty list; else the
// photo before (after) it, staying on the first (last). With `chosen` none
// or not listed the current photo is the first, so next gives the second.
std::optional<platform::Uuid> previous(const std::optional<platform::Uuid>& chosen,
                                       const std::vector<platform::Uuid>& shown);
std::optional<platform::Uuid> next(const std::optional<platform::Uuid>& chosen, const std::vector<platform::Uuid>& shown);
// Whether the command can move: the list's current photo (resolved from
// `chosen`) exists and is not the first (previous) or the last (next) listed.
bool canGoPrevious(const std::optional<platform::Uuid>& chosen, const std::vector<platform::Uuid>& shown);
bool canGoNext(const std::optional<platform::Uuid>& chosen, const std::vector<platform::Uuid>& shown);
// The 1-based place of the list's current photo, " / ", the number listed;
// "0 / 0" when there is no current photo.
std::string positionText(const std::optional<platform::Uuid>& chosen, const std::vector<platform::Uuid>& shown);

}  // namespace FaceReviewNavigation

}  // namespace selvarin
