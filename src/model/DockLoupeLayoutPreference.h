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

    // The shape drawn and shown in the picker: a square the user did not pick
    // himself (one carried over from the workflow) shows as the full frame.
    ViewportShape displayShape() const {
        return shape == ViewportShape::square && shapeWasExplicitlyChosen != true ? ViewportShape::adaptiveRectangle
                                                                                  : shape;
    }

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static DockLoupeLayoutPreference fromJson(const platform::JsonReader& reader);

    friend bool operator==(const DockLoupeLayoutPreference&, const DockLoupeLayoutPreference&) = default;
};

}  // namespace selvarin
