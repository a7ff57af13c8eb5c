// A keep-copy plan from planning to execution: the files to copy with their
// destination names, the counts held back, and the project, revision and access
// context it was computed for. `CopyItem` is also stored on its own in the
// external copy journal. Plain values.
#pragma once

#include "model/PlanContext.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace selvarin {

struct CopyItem {
    platform::Uuid assetID;       // a sidecar carries the id of its photo
    std::string source;           // relative to the project folder
    std::string destinationName;  // a single path component
    std::int64_t byteSize = 0;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static CopyItem fromJson(const platform::JsonReader& reader);

    friend bool operator==(const CopyItem&, const CopyItem&) = default;
};

// createdAt, projectID, revision and contextGeneration come from PlanContext.
struct OutputPlan : PlanContext {
    platform::Uuid generationID;
    std::string mode;  // raw text of an OutputMode
    std::vector<CopyItem> items;
    std::int64_t heldCount = 0;
    std::int64_t unreviewedCount = 0;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static OutputPlan fromJson(const platform::JsonReader& reader);

    friend bool operator==(const OutputPlan&, const OutputPlan&) = default;
};

}  // namespace selvarin
