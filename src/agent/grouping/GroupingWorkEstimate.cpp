/*
 * Turns a repair plan into two remaining-work counts and words them as one Japanese guide line;
 * make does the counting and guide only formats what make stored.
 */
#include "agent/grouping/GroupingWorkEstimate.h"

#include "agent/grouping/GroupingRepairPlan.h"

#include <algorithm>

namespace selvarin {

GroupingWorkEstimate GroupingWorkEstimate::make(const GroupingRepairPlan& plan) {
    GroupingWorkEstimate estimate;
    const std::int64_t remaining = static_cast<std::int64_t>(plan.shots.size()) - plan.overviewCheckedCount();
    const std::int64_t page = GroupingRepairPlan::kMaximumPageShots;
    // Adding page - 1 before the division rounds up: with pages of 15, 31 shots left give 45 / 15
    // = 3 pages, and none left give 14 / 15 = 0.
    estimate.overviewPagesLeft = (std::max<std::int64_t>(remaining, 0) + page - 1) / page;
    estimate.detailPairsLeft = std::max<std::int64_t>(
        static_cast<std::int64_t>(plan.detailPairs().size()) - static_cast<std::int64_t>(plan.decisions.size()), 0);
    estimate.overviewComplete = plan.overviewComplete();
    return estimate;
}

std::string GroupingWorkEstimate::guide() const {
    if (overviewComplete && detailPairsLeft < 1) return "画像の比較は完了。結果を保存して初めてグループに反映されます。";
    if (overviewComplete)
        return "確認量の目安：詳細あと" + std::to_string(detailPairsLeft) + "組。チャットで確認中だけ進みます。";
    return "確認量の目安：全体あと" + std::to_string(overviewPagesLeft) + "回以上・詳細" +
           std::to_string(detailPairsLeft) + "組以上。気になる組は追加されます。";
}

}  // namespace selvarin
