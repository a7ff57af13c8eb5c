// How much agent work an AI grouping repair still expects: the overview
// pages still to be acknowledged (the shots not yet covered, in pages of 15,
// rounded up) and the boundaries picked for close comparison without a
// verdict, worded as the one-line guide the assistance page and the progress
// panel show. Before the overview is complete both numbers are lower bounds.
// A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace selvarin {

struct GroupingRepairPlan;

struct GroupingWorkEstimate {
    std::int64_t overviewPagesLeft = 0;
    std::int64_t detailPairsLeft = 0;
    bool overviewComplete = false;

    static GroupingWorkEstimate make(const GroupingRepairPlan& plan);
    std::string guide() const;

    friend bool operator==(const GroupingWorkEstimate&, const GroupingWorkEstimate&) = default;
};

}  // namespace selvarin
