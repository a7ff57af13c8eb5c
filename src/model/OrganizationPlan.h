// An organisation plan from planning to execution: the top-level entries of the
// photo folder to move into the all-data folder, and the project, revision and
// access context it was computed for. Plain values.
#pragma once

#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <optional>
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

struct OrganizationPlan {
    std::string projectName;
    platform::Date createdAt;
    std::vector<OrganizationMove> moves;  // by source name, ascending
    std::int64_t totalBytes = 0;
    std::optional<platform::Uuid> projectID;
    std::optional<std::int64_t> revision;
    std::optional<platform::Uuid> contextGeneration;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static OrganizationPlan fromJson(const platform::JsonReader& reader);

    friend bool operator==(const OrganizationPlan&, const OrganizationPlan&) = default;
};

}  // namespace selvarin
