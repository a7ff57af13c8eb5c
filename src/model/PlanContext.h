// What a plan shares with every other plan: when it was made and the project,
// revision and access context it was computed for, stored under the same keys
// in each plan, and their field table. A plain value.
#pragma once

#include "platform/Date.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>

namespace selvarin {

struct PlanContext {
    platform::Date createdAt;
    std::optional<platform::Uuid> projectID;
    std::optional<std::int64_t> revision;
    std::optional<platform::Uuid> contextGeneration;

    friend bool operator==(const PlanContext&, const PlanContext&) = default;
};

// The field table of the context fields (see json::encodeFields).
inline constexpr auto planContextFields = [](auto&& visit, auto&... records) {
    visit("createdAt", records.createdAt...);
    visit("projectID", records.projectID...);
    visit("revision", records.revision...);
    visit("contextGeneration", records.contextGeneration...);
};

}  // namespace selvarin
