#include "store/StoreTestRig.h"

#include "platform/JsonTree.h"

namespace selvarin::testing {

RecoverySnapshot StoreRig::snapshot(const ProjectRecord& project) {
    const auto file = PersistenceService::recoveryFile(persistence.locations->projects(), project.projectID);
    return RecoverySnapshot::fromJson(
        platform::JsonReader(platform::parseJson(readFile(file)), platform::JsonCoding::iso8601()));
}

std::optional<std::int64_t> StoreRig::portableRevision(const ProjectRecord& project) {
    const auto file = std::filesystem::path(project.projectRootPath) / project.recordsRelativePath / "project.json";
    if (!std::filesystem::exists(file)) return std::nullopt;
    return platform::parseJson(readFile(file)).at("revision").get<std::int64_t>();
}

}  // namespace selvarin::testing
