// The comparison workflow's state: the selection-completion sheet; and the
// small values its operations answer with. Main thread only, like the store.
#pragma once

#include "store/core/ReviewCounts.h"

#include <cstdint>
#include <optional>

namespace selvarin {

struct ComparisonWorkflowState {
    bool showingSelectionCompletion = false;  // published: review
};

// Where the shown page stands among the current group's pages.
struct ComparisonPageStatus {
    std::int64_t current = 0;  // 1-based
    std::int64_t total = 0;
    std::int64_t shown = 0;    // photos on the page, the reference included
    std::int64_t all = 0;      // the group's representatives
    std::int64_t unseen = 0;   // representatives on none of the pages 1 … current

    friend bool operator==(const ComparisonPageStatus&, const ComparisonPageStatus&) = default;
};

// What the comparison header and the page strip show of the current group.
struct CurrentGroupCounts {
    ShotReviewCounts counts;          // the group's shots by effective state; all zero without a group
    std::int64_t unreviewed = 0;      // the group's shots with an unreviewed file
    std::int64_t unseenOverflow = 0;  // the shots on the group's other pages that are wholly unreviewed
    std::optional<ComparisonPageStatus> pageStatus;

    friend bool operator==(const CurrentGroupCounts&, const CurrentGroupCounts&) = default;
};

// What is left when a selection session ends.
struct CompletionNextAction {
    enum class Kind { pendingComparison, pendingSingleShots, complete };
    Kind kind = Kind::complete;
    std::int64_t count = 0;

    friend bool operator==(const CompletionNextAction&, const CompletionNextAction&) = default;
};

}  // namespace selvarin
