/*
 * Gives the docked loupe's layout its JSON form: one table pairs each key with its field, and the
 * macro builds toJson and fromJson from it.
 */
#include "model/DockLoupeLayoutPreference.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto dockLoupeLayoutPreferenceFields = [](auto&& visit, auto&... records) {
    visit("side", records.side...);
    visit("fraction", records.fraction...);
    visit("shape", records.shape...);
    visit("shapeWasExplicitlyChosen", records.shapeWasExplicitlyChosen...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(DockLoupeLayoutPreference, dockLoupeLayoutPreferenceFields)

}  // namespace selvarin
