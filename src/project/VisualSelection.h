// One shot as the AI visual culling sees it, reduced to what scene triage
// reads: its position in the project's ordered shot list, its group and its
// shot ID. A plain value.
#pragma once

#include "platform/Uuid.h"

#include <cstdint>

namespace selvarin::VisualSelection {

struct Shot {
    std::int64_t index = 0;  // consecutive shots have consecutive indexes
    platform::Uuid groupID;
    platform::Uuid shotID;

    friend bool operator==(const Shot&, const Shot&) = default;
};

}  // namespace selvarin::VisualSelection
