#include "storage/locations/StorageSelection.h"

#include "model/RecordJson.h"

namespace selvarin {

namespace {

constexpr auto selectionFields = [](auto&& visit, auto&... records) {
    visit("version", records.version...);
    visit("catalogID", records.catalogID...);
    visit("path", records.path...);
    visit("identity", records.identity...);
    visit("bookmark", records.bookmark...);
    visit("testOnly", records.testOnly...);
};

}  // namespace

SELVARIN_PLAIN_RECORD_JSON_FROM_FIELDS(StorageSelection, selectionFields)

}  // namespace selvarin
