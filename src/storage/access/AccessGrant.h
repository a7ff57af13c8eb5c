// A remembered folder the user once chose: its bookmark, path and access
// identity and, once a project was opened there, the project's ID. A plain
// value identified by its `id`, which never changes, also when renewed.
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

struct AccessGrant {
    platform::Uuid id;
    std::int64_t schemaVersion = 1;
    std::optional<platform::Uuid> projectID;
    std::string path;                    // absolute, when the bookmark was last made
    std::vector<std::uint8_t> bookmark;
    std::string fileIdentity;            // ProjectAccessCoordinator::identity of the folder
    platform::Date updatedAt;

    static constexpr std::int64_t kSchemaVersion = 1;

    // "projectID" is left out when absent.
    platform::Json toJson(const platform::JsonCoding& coding) const;
    // Every key but "projectID" is required. Throws JsonDecodeError.
    static AccessGrant fromJson(const platform::JsonReader& reader);
};

}  // namespace selvarin
