/*
 * Supplies the JSON conversions of the naming rule from one field list.
 */
#include "model/OutputNamingOptions.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto namingFields = [](auto&& visit, auto&... records) {
    // The key and the member differ because `template` is a reserved word in C++.
    visit("template", records.templateText...);
    visit("start", records.start...);
    visit("digits", records.digits...);
    visit("increment", records.increment...);
};

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(OutputNamingOptions, namingFields)

}  // namespace selvarin
