// The store's state of the sidebar, the group navigation and the overview
// board's order. Plain values; main thread only, like the store.
#pragma once

#include "platform/Uuid.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace selvarin {

// The overview board's order, stored by its raw text.
enum class OverviewSortOrder { chronological, group, filename };

std::string_view rawText(OverviewSortOrder order);
std::optional<OverviewSortOrder> overviewSortOrderFromRawText(std::string_view text);

struct ReviewNavigationState {
    static constexpr const char* kOverviewSortOrderKey = "Selvarin.overviewSortOrder";

    std::set<platform::Uuid> sidebarSelectedGroupIDs;
    bool showingAutoKeptSingletonGroups = false;  // the sidebar lists the single-shot groups
    bool onlyPendingGroups = false;
    std::string groupSearch;
    bool comparisonFinished = false;
    bool showingFinishCheck = false;
    bool showingOverviewBoard = false;
    OverviewSortOrder overviewSortOrder = OverviewSortOrder::chronological;
};

}  // namespace selvarin
