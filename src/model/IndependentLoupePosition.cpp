/*
 * Pairs the four JSON keys of a loupe position with their members in one list, handed to the
 * record macro below.
 */
#include "model/IndependentLoupePosition.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto positionFields = [](auto&& visit, auto&... records) {
    visit("fingerprint", records.fingerprint...);
    visit("center", records.center...);
    visit("locked", records.locked...);
    visit("locationSource", records.locationSource...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(IndependentLoupePosition, positionFields)

}  // namespace selvarin
