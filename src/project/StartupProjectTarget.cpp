#include "project/StartupProjectTarget.h"

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"

#include <exception>

namespace selvarin {

std::string StartupProjectTarget::encode() const {
    platform::Json object = platform::Json::object();
    object["version"] = version;
    object["projectID"] = projectID.text();
    object["grantID"] = grantID.text();
    object["path"] = path;
    return platform::writeJson(object, platform::JsonWriteOptions{});
}

std::optional<StartupProjectTarget> StartupProjectTarget::decode(std::string_view bytes) {
    if (bytes.size() > kMaxStoredBytes) return std::nullopt;
    try {
        const platform::Json value = platform::parseJson(bytes);
        const platform::JsonReader reader(value);
        if (!reader.isObject()) return std::nullopt;
        StartupProjectTarget target;
        target.version = reader.required("version").asInt();
        target.projectID = reader.required("projectID").asUuid();
        target.grantID = reader.required("grantID").asUuid();
        target.path = reader.required("path").asString();
        if (target.version != 1) return std::nullopt;
        return target;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace selvarin
