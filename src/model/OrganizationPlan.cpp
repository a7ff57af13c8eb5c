#include "model/OrganizationPlan.h"

#include "model/RecordJson.h"

namespace selvarin {

platform::Json OrganizationMove::toJson(const platform::JsonCoding&) const {
    return platform::Json{{"sourceRelativePath", sourceRelativePath},
                          {"destinationRelativePath", destinationRelativePath}};
}

OrganizationMove OrganizationMove::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    return {reader.get<std::string>("sourceRelativePath"), reader.get<std::string>("destinationRelativePath")};
}

platform::Json OrganizationPlan::toJson(const platform::JsonCoding& coding) const {
    platform::Json out = platform::Json::object();
    out["projectName"] = projectName;
    out["createdAt"] = platform::encodeDate(createdAt, coding);
    out["moves"] = json::encode(moves, coding);
    out["totalBytes"] = totalBytes;
    json::putOptional(out, "projectID", projectID, coding);
    json::putOptional(out, "revision", revision, coding);
    json::putOptional(out, "contextGeneration", contextGeneration, coding);
    return out;
}

OrganizationPlan OrganizationPlan::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    OrganizationPlan p;
    p.projectName = reader.get<std::string>("projectName");
    p.createdAt = reader.get<platform::Date>("createdAt");
    p.moves = reader.get<std::vector<OrganizationMove>>("moves");
    p.totalBytes = reader.get<std::int64_t>("totalBytes");
    p.projectID = reader.getOptional<platform::Uuid>("projectID");
    p.revision = reader.getOptional<std::int64_t>("revision");
    p.contextGeneration = reader.getOptional<platform::Uuid>("contextGeneration");
    return p;
}

}  // namespace selvarin
