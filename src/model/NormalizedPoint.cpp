/*
 * One field list feeds the macro that gives NormalizedPoint its JSON conversions.
 */
#include "model/NormalizedPoint.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto pointFields = [](auto&& visit, auto&... records) {
    visit("x", records.x...);
    visit("y", records.y...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(NormalizedPoint, pointFields)

}  // namespace selvarin
