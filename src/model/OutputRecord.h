// One completed, verified copy made from an asset by a keep-copy run.
#pragma once

#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <optional>
#include <string>

namespace selvarin {

struct OutputRecord {
    platform::Uuid generationID;
    // Relative to the project folder, or to the external destination folder.
    std::string outputRelativePath;
    std::string sha256;  // lower-case hex
    platform::Date completedAt;
    std::optional<std::string> sourceRelativePath;
    std::optional<bool> isSidecar;
    std::optional<std::string> externalDestinationPath;
    std::optional<std::string> externalDestinationIdentity;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static OutputRecord fromJson(const platform::JsonReader& reader);

    friend bool operator==(const OutputRecord&, const OutputRecord&) = default;
};

}  // namespace selvarin
