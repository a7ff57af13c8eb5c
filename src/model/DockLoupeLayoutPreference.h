// The remembered layout of the docked loupe, carried in the per-computer view
// state. A plain value.
#pragma once

#include "model/LoupeEnums.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"

#include <optional>

namespace selvarin {

struct DockLoupeLayoutPreference {
    DockSide side = DockSide::automatic;
    std::optional<double> fraction;  // share of the workspace the docked loupe takes
    ViewportShape shape = ViewportShape::adaptiveRectangle;
    std::optional<bool> shapeWasExplicitlyChosen;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static DockLoupeLayoutPreference fromJson(const platform::JsonReader& reader);

    friend bool operator==(const DockLoupeLayoutPreference&, const DockLoupeLayoutPreference&) = default;
};

}  // namespace selvarin
