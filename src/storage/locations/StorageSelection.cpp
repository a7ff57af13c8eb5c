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

// No dates: the coding is the default.
platform::Json StorageSelection::toJson() const { return json::encodeFields(selectionFields, *this, {}); }

StorageSelection StorageSelection::fromJson(const platform::JsonReader& reader) {
    return json::decodeFields<StorageSelection>(reader, selectionFields);
}

}  // namespace selvarin
