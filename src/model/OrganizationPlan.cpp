/*
 * Names the JSON keys of a move and of the whole plan, one field list per record, for the macros
 * that supply their conversions.
 */
#include "model/OrganizationPlan.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto moveFields = [](auto&& visit, auto&... records) {
    visit("sourceRelativePath", records.sourceRelativePath...);
    visit("destinationRelativePath", records.destinationRelativePath...);
};

constexpr auto organizationPlanFields = [](auto&& visit, auto&... records) {
    visit("projectName", records.projectName...);
    // Brings in the fields inherited from PlanContext, which this list would otherwise omit.
    planContextFields(visit, records...);
    visit("moves", records.moves...);
    visit("totalBytes", records.totalBytes...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(OrganizationMove, moveFields)

SELVARIN_RECORD_JSON_FROM_FIELDS(OrganizationPlan, organizationPlanFields)

}  // namespace selvarin
