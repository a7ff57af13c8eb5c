#include "storage/locations/PersistenceLocations.h"

#include "model/ProjectRecord.h"
#include "storage/locations/ProjectPaths.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/failures/StorageFailure.h"

#include <cstdlib>
#include <system_error>

namespace selvarin {

namespace {

std::filesystem::path supportFolder() {
    if (const char* home = std::getenv("SELVARIN_HOME"); home && *home) return std::filesystem::path(home) / "data";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "selvarin";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / ".local" / "share" / "selvarin";
}

}  // namespace

std::filesystem::path LocalPersistenceLocations::internalSupport() {
    const auto folder = supportFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw platform::PosixError(error.value(), "mkdir " + folder.string());
    return folder;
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

std::shared_ptr<PersistenceLocations> LocalPersistenceLocations::shared() {
    static const std::shared_ptr<PersistenceLocations> instance = std::make_shared<LocalPersistenceLocations>();
    return instance;
}

}  // namespace selvarin
