// The photo count and the four decision counts of a project, which the
// receipts are checked against. A plain value; any thread.
#pragma once

#include "model/ProjectRecord.h"

#include <cstdint>

namespace selvarin::lightroom {

struct LightroomDecisionCounts {
    std::int64_t photos = 0;
    std::int64_t keep = 0;
    std::int64_t reject = 0;
    std::int64_t hold = 0;
    std::int64_t unreviewed = 0;

    // One pass over the project's assets.
    static LightroomDecisionCounts of(const ProjectRecord& project);

    friend bool operator==(const LightroomDecisionCounts&, const LightroomDecisionCounts&) = default;
};

}  // namespace selvarin::lightroom
