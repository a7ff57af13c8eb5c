/*
 * Turns sort orders into their stored text and back; the way back compares against the forward
 * texts, so both directions share one table.
 */
#include "store/board/OverviewSortOrder.h"

namespace selvarin {

std::string_view rawText(OverviewSortOrder order) {
    switch (order) {
        case OverviewSortOrder::chronological: return "撮影日時順";
        case OverviewSortOrder::group: return "候補グループ順";
        case OverviewSortOrder::filename: return "ファイル名順";
    }
    return "撮影日時順";
}

std::optional<OverviewSortOrder> overviewSortOrderFromRawText(std::string_view text) {
    // An order missing from this list could be stored but not read back.
    for (const auto order : {OverviewSortOrder::chronological, OverviewSortOrder::group, OverviewSortOrder::filename})
        if (rawText(order) == text) return order;
    return std::nullopt;
}

}  // namespace selvarin
