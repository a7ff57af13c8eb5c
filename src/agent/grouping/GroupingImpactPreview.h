// What committing a grouping repair would change, told to the user and the
// agent before it is committed: the groups before and after, how many are
// split or merged, how many shots end up in a group of other make-up, how
// many verdicts stay uncertain and the largest group before and after.
// Sizes and changes count shots (a RAW file and its JPEG twin once). Made
// afresh from a complete plan that still fits the project exactly; there is
// no preview for any other plan. A plain value; made on the main thread.
#pragma once

#include "platform/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace selvarin {

struct GroupingRepairPlan;
struct ProjectRecord;

struct GroupingImpactPreview {
    static constexpr const char* kMessage =
        "変更予定です。未保存で、実ファイルの再照合は保存時に行います。採否・編集は変更しません";

    std::int64_t beforeGroups = 0;
    std::int64_t afterGroups = 0;
    std::int64_t splitGroups = 0;    // groups of the project whose photos end up in two or more groups
    std::int64_t mergedGroups = 0;   // groups after that gather photos of two or more groups
    std::int64_t changedShots = 0;   // shots whose group's photos are not the same before and after
    std::int64_t uncertainPairs = 0;
    std::int64_t largestBefore = 0;  // shots in the largest group
    std::int64_t largestAfter = 0;

    // The preview of committing `plan` on `project`; none unless the plan is
    // unfinished, its overview complete, every detail pair judged, and it
    // was made for this very project, revision and fingerprint, and its
    // revision succeeds. Never throws.
    static std::optional<GroupingImpactPreview> make(const GroupingRepairPlan& plan, const ProjectRecord& project);

    // The eight counts under their field names, "saved" false and kMessage.
    platform::Json fields() const;
    // "グループ 120 → 131・分割 9組・統合 2組・構成が変わる写真 57枚".
    std::string summary() const;

    friend bool operator==(const GroupingImpactPreview&, const GroupingImpactPreview&) = default;
};

}  // namespace selvarin
