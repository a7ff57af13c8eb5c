// The remembered loupe point of one shot in the inspection mode, tied to the
// shot's source fingerprint. All four keys are required. A plain value.
#pragma once

#include "model/NormalizedPoint.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <string>

namespace selvarin {

struct IndependentLoupePosition {
    std::string fingerprint;
    NormalizedPoint center;
    bool locked = false;
    std::string locationSource;  // one of the k…Source texts

    static constexpr const char* kCenterSource = "中央";
    static constexpr const char* kManualSource = "手動位置";
    static constexpr const char* kFaceCenterSource = "顔中心";
    static constexpr const char* kAutomaticSource = "自動位置";

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static IndependentLoupePosition fromJson(const platform::JsonReader& reader);

    friend bool operator==(const IndependentLoupePosition&, const IndependentLoupePosition&) = default;
};

}  // namespace selvarin
