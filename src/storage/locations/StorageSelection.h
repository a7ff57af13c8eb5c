// The saved choice of an external data folder, as kept in
// "Selvarin/ExternalStorage-v1.json" of the internal support folder. A plain value.
#pragma once

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace selvarin {

struct StorageSelection {
    std::int64_t version = 1;         // any value but 1 is never activated
    platform::Uuid catalogID;          // equals the UUID in the folder's "SelvarinCatalog.json"
    std::string path;                  // the folder's standardized path when chosen
    std::string identity;              // its storage identity when chosen
    std::vector<std::uint8_t> bookmark;
    bool testOnly = false;             // never activated when true

    static constexpr std::int64_t kVersion = 1;

    platform::Json toJson() const;
    // All six keys are required; other keys are ignored. Throws JsonDecodeError.
    static StorageSelection fromJson(const platform::JsonReader& reader);

    friend bool operator==(const StorageSelection&, const StorageSelection&) = default;
};

}  // namespace selvarin
