#include "storage/access/AccessGrant.h"

#include "platform/JsonTree.h"

namespace selvarin {

platform::Json AccessGrant::toJson(const platform::JsonCoding& coding) const {
    platform::Json object = platform::Json::object();
    object["bookmark"] = platform::encodeData(bookmark);
    object["fileIdentity"] = fileIdentity;
    object["id"] = id.text();
    object["path"] = path;
    if (projectID) object["projectID"] = projectID->text();
    object["schemaVersion"] = schemaVersion;
    object["updatedAt"] = platform::encodeDate(updatedAt, coding);
    return object;
}

AccessGrant AccessGrant::fromJson(const platform::JsonReader& reader) {
    reader.requireObject();
    AccessGrant grant;
    grant.id = reader.get<platform::Uuid>("id");
    grant.schemaVersion = reader.get<std::int64_t>("schemaVersion");
    grant.projectID = reader.getOptional<platform::Uuid>("projectID");
    grant.path = reader.get<std::string>("path");
    grant.bookmark = reader.required("bookmark").asData();
    grant.fileIdentity = reader.get<std::string>("fileIdentity");
    grant.updatedAt = reader.get<platform::Date>("updatedAt");
    return grant;
}

}  // namespace selvarin
