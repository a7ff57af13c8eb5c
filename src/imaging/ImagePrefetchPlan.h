// Which photos around the page on screen to decode ahead, in which order and
// how urgently: the current page first, then the following pages of its group
// and of the next groups in the direction of paging, and, without new work,
// the earlier pages of the current group and of the group just left. A pure
// function of the page list; any thread.
#pragma once

#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace selvarin::imaging {

struct ImagePrefetchPlan {
    // No ordering: the scheduler maps each case through its own table.
    enum class Priority : int {
        retained = 0,  // an earlier page of the current group or of the group just left
        low = 1,       // a following group at look-ahead position 4 or later
        high = 2,      // a following page of the current group or of the first three following groups
        current = 3,   // the page on screen
    };
    static std::optional<Priority> priorityFromRaw(int raw);

    // One page of the workflow as the planner sees it.
    struct Page {
        platform::Uuid groupID;
        std::vector<platform::Uuid> assetIDs;
    };

    struct Item {
        platform::Uuid assetID;
        Priority priority = Priority::current;
        friend bool operator==(const Item&, const Item&) = default;
    };

    // In the order requests are handed to the scheduler; no asset twice.
    std::vector<Item> items;

    // `current`: the page on screen; `maxRequests` caps the non-retained items;
    // a negative `direction` pages towards lower indexes; `lookaheadGroups`
    // following groups are planned (negative counts as 0). An index outside
    // the pages gives an empty plan.
    static ImagePrefetchPlan make(const std::vector<Page>& pages, std::int64_t current, std::int64_t maxRequests,
                                  std::int64_t direction, std::int64_t lookaheadGroups);

    friend bool operator==(const ImagePrefetchPlan&, const ImagePrefetchPlan&) = default;
};

}  // namespace selvarin::imaging
