/*
 * Lists the JSON fields of a copy item and of the plan that contains such items. Each record has
 * its own list, so an item can also be converted alone.
 */
#include "model/OutputPlan.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto copyItemFields = [](auto&& visit, auto&... records) {
    visit("assetID", records.assetID...);
    visit("source", records.source...);
    visit("destinationName", records.destinationName...);
    visit("byteSize", records.byteSize...);
};

constexpr auto outputPlanFields = [](auto&& visit, auto&... records) {
    visit("generationID", records.generationID...);
    // Adds the project, revision and access context held in the PlanContext base.
    planContextFields(visit, records...);
    visit("mode", records.mode...);
    visit("items", records.items...);
    visit("heldCount", records.heldCount...);
    visit("unreviewedCount", records.unreviewedCount...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(CopyItem, copyItemFields)

SELVARIN_RECORD_JSON_FROM_FIELDS(OutputPlan, outputPlanFields)

}  // namespace selvarin
