#include "project/StartupProjectTarget.h"

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"

#include <exception>
#include <filesystem>

namespace selvarin {

std::string StartupProjectTarget::encode() const {
    platform::Json object = platform::Json::object();
    object["version"] = version;
    object["projectID"] = projectID.text();
    object["grantID"] = grantID.text();
    object["path"] = path;
    return platform::writeJson(object, platform::JsonWriteOptions{});
}

StartupProjectTarget StartupProjectTarget::decoded(std::string_view bytes) {
    const platform::Json value = platform::parseJson(bytes);
    const platform::JsonReader reader(value);
    reader.requireObject();
    StartupProjectTarget target;
    target.version = reader.required("version").asInt();
    target.projectID = reader.required("projectID").asUuid();
    target.grantID = reader.required("grantID").asUuid();
    target.path = reader.required("path").asString();
    return target;
}

std::optional<StartupProjectTarget> StartupProjectTarget::decode(std::string_view bytes) {
    if (bytes.size() > kMaxStoredBytes) return std::nullopt;
    try {
        StartupProjectTarget target = decoded(bytes);
        if (target.version != 1) return std::nullopt;
        return target;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void StartupProjectTarget::validate() const {
    if (version != 1 || !path.starts_with("/")) throw AccessFailure::identity();
    const std::filesystem::path folder(path);
    LightroomLinkExport::validateLocalDestination(folder);
    // A path with "." or ".." parts, a trailing "/" or a link on the way names
    // the folder by another road than the one that was remembered.
    if (pathtext::containsNul(path) || pathtext::standardized(folder) != path ||
        pathtext::resolvingSymlinks(folder) != path)
        throw SelvarinAgentFailure::invalid();
}

}  // namespace selvarin
