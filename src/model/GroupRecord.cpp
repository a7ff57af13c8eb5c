#include "model/GroupRecord.h"

#include "model/RecordJson.h"

namespace selvarin {

platform::Json GroupRecord::toJson(const platform::JsonCoding& coding) const {
    return platform::Json{{"id", id.text()}, {"title", title}, {"assetIDs", json::encode(assetIDs, coding)}};
}

GroupRecord GroupRecord::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    return {reader.get<platform::Uuid>("id"), reader.get<std::string>("title"),
            reader.get<std::vector<platform::Uuid>>("assetIDs")};
}

}  // namespace selvarin
