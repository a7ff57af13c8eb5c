#include "model/OutputPlan.h"

#include "model/RecordJson.h"

namespace selvarin {

platform::Json CopyItem::toJson(const platform::JsonCoding&) const {
    return platform::Json{
        {"assetID", assetID.text()}, {"source", source}, {"destinationName", destinationName}, {"byteSize", byteSize}};
}

CopyItem CopyItem::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    return {reader.get<platform::Uuid>("assetID"), reader.get<std::string>("source"),
            reader.get<std::string>("destinationName"), reader.get<std::int64_t>("byteSize")};
}

platform::Json OutputPlan::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["generationID"] = generationID.text();
    out["createdAt"] = platform::encodeDate(createdAt, coding);
    out["mode"] = mode;
    out["items"] = json::encode(items, coding);
    out["heldCount"] = heldCount;
    out["unreviewedCount"] = unreviewedCount;
    json::putOptional(out, "projectID", projectID, coding);
    json::putOptional(out, "revision", revision, coding);
    json::putOptional(out, "contextGeneration", contextGeneration, coding);
    return out;
}

OutputPlan OutputPlan::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    OutputPlan p;
    p.generationID = reader.get<platform::Uuid>("generationID");
    p.createdAt = reader.get<platform::Date>("createdAt");
    p.mode = reader.get<std::string>("mode");
    p.items = reader.get<std::vector<CopyItem>>("items");
    p.heldCount = reader.get<std::int64_t>("heldCount");
    p.unreviewedCount = reader.get<std::int64_t>("unreviewedCount");
    p.projectID = reader.getOptional<platform::Uuid>("projectID");
    p.revision = reader.getOptional<std::int64_t>("revision");
    p.contextGeneration = reader.getOptional<platform::Uuid>("contextGeneration");
    return p;
}

}  // namespace selvarin
