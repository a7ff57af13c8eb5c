// A point on a photo as fractions of its width ("x") and height ("y"). The
// record neither checks nor clamps its values.
#pragma once

#include "platform/Json.h"
#include "platform/JsonReader.h"

namespace selvarin {

struct NormalizedPoint {
    double x = 0;
    double y = 0;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static NormalizedPoint fromJson(const platform::JsonReader& reader);

    friend bool operator==(const NormalizedPoint&, const NormalizedPoint&) = default;
};

}  // namespace selvarin
