// A project's viewing, grouping and output preferences, stored under
// "settings" in the project record. Its decoder is tolerant: every key may be
// missing (it then takes the value of a new record, with two exceptions) and
// numbers are brought into range, but a value of the wrong kind fails the whole
// record. A plain value.
#pragma once

#include "model/DisplayPreferences.h"
#include "model/OutputNamingOptions.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

// The display fields come from DisplayPreferences, stored under the same keys
// as the other fields.
struct ProjectSettings : DisplayPreferences {
    // Quarter turns clockwise, 0 to 3; no entry means upright.
    std::map<platform::Uuid, std::int64_t> displayRotationSteps;
    std::map<platform::Uuid, double> groupDisplayExposures;
    double timeWindowSeconds = 2.0;
    bool visualGrouping = true;
    bool separateOrientationGroups = true;
    std::string outputMode = "RAW優先";  // raw text of an OutputMode
    bool renameEnabled = false;
    std::string renameTemplate = "yyyy-MM-dd_HH-mm-ss_連番";
    std::optional<OutputNamingOptions> outputNaming;
    std::optional<platform::Uuid> referenceAssetID;
    std::vector<platform::Uuid> visibleAssetIDs;
    std::optional<platform::Uuid> lastGroupID;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static ProjectSettings fromJson(const platform::JsonReader& reader);

    friend bool operator==(const ProjectSettings&, const ProjectSettings&) = default;
};

}  // namespace selvarin
