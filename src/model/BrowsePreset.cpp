/*
 * Pairs JSON keys with members for a browse setting and for the named favourite, which nests the
 * whole setting under "value". Also tests the two free-text choices against their enums.
 */
#include "model/BrowsePreset.h"

#include "model/FaceReviewFilter.h"
#include "model/OverviewBoardFilter.h"
#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto browsePresetValueFields = [](auto&& visit, auto&... values) {
    visit("scope", values.scope...);
    visit("metadata", values.metadata...);
    visit("category", values.category...);
    visit("reason", values.reason...);
    visit("pendingOnly", values.pendingOnly...);
};

constexpr auto browsePresetFields = [](auto&& visit, auto&... presets) {
    visit("id", presets.id...);
    visit("name", presets.name...);
    visit("value", presets.value...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(BrowsePresetValue, browsePresetValueFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(BrowsePreset, browsePresetFields)

bool BrowsePresetValue::hasKnownChoices() const {
    // Both texts are tested whatever the scope, so an overview setting with an unknown reason
    // fails too.
    return fromRawValue<OverviewBoardFilter>(category).has_value() && fromRawValue<FaceReviewFilter>(reason).has_value();
}

}  // namespace selvarin
