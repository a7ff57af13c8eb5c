/*
 * Turns the start-up target into JSON and back, and checks that it names a folder that may be
 * reopened. encode and decoded share one field list, so the two directions use the same keys.
 * decoded throws on bad input, decode answers none instead, and neither looks at the folder; that
 * is left to validate.
 */
#include "project/StartupProjectTarget.h"

#include "model/RecordJson.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"

#include <exception>
#include <filesystem>

namespace selvarin {

namespace {

// A field added to the struct is neither stored nor read until it is listed here.
constexpr auto targetFields = [](auto&& visit, auto&... records) {
    visit("version", records.version...);
    visit("projectID", records.projectID...);
    visit("grantID", records.grantID...);
    visit("path", records.path...);
};

}  // namespace

std::string StartupProjectTarget::encode() const {
    return platform::writeJson(json::encodeFields(targetFields, *this, {}), platform::JsonWriteOptions{});
}

StartupProjectTarget StartupProjectTarget::decoded(std::string_view bytes) {
    const platform::Json value = platform::parseJson(bytes);
    return json::decodeFields<StartupProjectTarget>(platform::JsonReader(value), targetFields);
}

std::optional<StartupProjectTarget> StartupProjectTarget::decode(std::string_view bytes) {
    // Tested first, so an oversized value is never parsed.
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
    // An empty path fails here too, before any folder check runs.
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
