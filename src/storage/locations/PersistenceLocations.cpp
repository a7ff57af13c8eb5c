#include "storage/locations/PersistenceLocations.h"

#include "model/ProjectRecord.h"
#include "storage/locations/ProjectPaths.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/failures/StorageFailure.h"

#include <system_error>

namespace selvarin {

std::filesystem::path LocalPersistenceLocations::internalSupport() {
    std::error_code error;
    std::filesystem::create_directories(support_, error);
    if (error) throw platform::PosixError(error.value(), "mkdir " + support_.string());
    return support_;
}

std::filesystem::path LocalPersistenceLocations::projects() {
    return internalSupport() / "Ostrelle" / "Projects";
}

std::filesystem::path LocalPersistenceLocations::externalRoot(bool, std::uint64_t) {
    throw StorageFailure::bookmark();
}

StorageBinding LocalPersistenceLocations::binding(const ProjectRecord&) { throw StorageFailure::identity(); }

void LocalPersistenceLocations::validateIdentity(const ResourceContext& context, const ProjectRecord& project) {
    if (!ProjectPaths::equivalentText(pathtext::standardized(project.projectRootPath),
                                        pathtext::standardized(context.root()))) {
        throw AccessFailure::identity();
    }
    const auto inside = [](const std::string& relative) {
        return !relative.empty() && relative.front() != '/' && !pathtext::containsNul(relative) &&
               !pathtext::hasParentComponent(relative);
    };
    bool ok = inside(project.allDataRelativePath) && inside(project.selectedRelativePath) &&
              inside(project.recordsRelativePath);
    for (const auto& asset : project.assets) ok = ok && inside(asset.currentRelativePath);
    if (!ok) throw AccessFailure::identity();
}

}  // namespace selvarin
