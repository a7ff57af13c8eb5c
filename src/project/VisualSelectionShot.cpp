/*
 * Lists a shot's JSON keys and fields once, for the record macro at the end.
 */
#include "project/VisualSelection.h"

#include "model/RecordJson.h"

namespace selvarin::VisualSelection {

namespace {

// Each call passes one key and that field of every record given: two records a and b give
// visit("index", a.index, b.index).
constexpr auto shotFields = [](auto&& visit, auto&... records) {
    visit("index", records.index...);
    visit("groupNumber", records.groupNumber...);
    visit("groupID", records.groupID...);
    visit("shotID", records.shotID...);
    visit("assetIDs", records.assetIDs...);
    visit("representativeID", records.representativeID...);
    visit("review", records.review...);
    visit("protectedDecision", records.protectedDecision...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(Shot, shotFields)

}  // namespace selvarin::VisualSelection
