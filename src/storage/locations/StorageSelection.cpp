#include "storage/locations/StorageSelection.h"

#include "platform/JsonTree.h"

namespace selvarin {

platform::Json StorageSelection::toJson() const {
    platform::Json object = platform::Json::object();
    object["bookmark"] = platform::encodeData(bookmark);
    object["catalogID"] = catalogID.text();
    object["identity"] = identity;
    object["path"] = path;
    object["testOnly"] = testOnly;
    object["version"] = version;
    return object;
}

StorageSelection StorageSelection::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    StorageSelection selection;
    selection.version = reader.get<std::int64_t>("version");
    selection.catalogID = reader.get<platform::Uuid>("catalogID");
    selection.path = reader.get<std::string>("path");
    selection.identity = reader.get<std::string>("identity");
    selection.bookmark = reader.required("bookmark").asData();
    selection.testOnly = reader.get<bool>("testOnly");
    return selection;
}

}  // namespace selvarin
