// One group of similar shots, compared together; its assets in display order.
#pragma once

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <string>
#include <vector>

namespace selvarin {

struct GroupRecord {
    platform::Uuid id;
    std::string title;
    std::vector<platform::Uuid> assetIDs;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static GroupRecord fromJson(const platform::JsonReader& reader);

    friend bool operator==(const GroupRecord&, const GroupRecord&) = default;
};

}  // namespace selvarin
