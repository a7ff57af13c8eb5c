// An organisation plan from planning to execution: the top-level entries of the
// photo folder to move into the all-data folder, and the project, revision and
// access context it was computed for. Plain values.
#pragma once

#include "model/PlanContext.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace selvarin {

struct OrganizationMove {
    std::string sourceRelativePath;
    std::string destinationRelativePath;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static OrganizationMove fromJson(const platform::JsonReader& reader);

    friend bool operator==(const OrganizationMove&, const OrganizationMove&) = default;
};

// createdAt, projectID, revision and contextGeneration come from PlanContext.
struct OrganizationPlan : PlanContext {
    std::string projectName;
    std::vector<OrganizationMove> moves;  // by source name, ascending
    std::int64_t totalBytes = 0;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static OrganizationPlan fromJson(const platform::JsonReader& reader);

    friend bool operator==(const OrganizationPlan&, const OrganizationPlan&) = default;
};

}  // namespace selvarin
