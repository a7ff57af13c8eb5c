/*
 * Opens a chosen folder as a copy destination and proves it is still the same usable folder
 * whenever asked. open resolves the path, starts access, records the storage identity and
 * registers a read context, then runs validate before handing the object out. Later validate calls
 * compare the folder with that recorded identity. sha256 depends on the registration, because it
 * reads through the same resolver.
 */
#include "output/ExternalCopyDestination.h"

#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/FileHasher.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/locations/ExternalStorage.h"

namespace selvarin {

std::shared_ptr<const ExternalCopyDestination> ExternalCopyDestination::open(const std::filesystem::path& selected,
                                                                             const ProjectRecord& project,
                                                                             bool testOnly,
                                                                             const ExternalCopyServices& services) {
    const std::filesystem::path chosen(pathtext::resolvingSymlinks(selected));
    if (testOnly) throw StorageFailure::bookmark();
    const platform::BookmarkService& bookmarks = *services.folders.bookmarks;
    const platform::ResolvedBookmark resolved = bookmarks.resolve(bookmarks.create(chosen));
    const bool started = bookmarks.startAccess(resolved.path);
    auto lease = ProjectAccessLease::make(resolved.path, started);
    // Checked only after the lease has been given the outcome of startAccess; nothing under the
    // folder is read before this point.
    if (!started) throw AccessFailure::authorization();

    // Unlike the file identity below, this one is required: a failure here ends the open, since
    // validate has nothing else to compare with.
    std::string identity = ExternalStorage::identity(lease->root());
    std::optional<std::string> fileIdentity;
    try {
        fileIdentity = ProjectAccessCoordinator::identity(lease->root());
    } catch (const std::exception&) {
        // The context then carries no file identity; the storage identity above still binds the folder.
    }
    auto context = std::make_shared<ActiveProjectContext>(lease, std::nullopt, ActiveProjectContext::Role::external,
                                                          std::nullopt, std::move(fileIdentity), services.folders);
    services.folders.resolver->registerContext(context);
    auto destination =
        std::make_shared<const ExternalCopyDestination>(std::move(lease), std::move(identity), context, services);
    // The object reaches the caller only if this passes, so each destination returned by open has
    // been validated once.
    destination->validate(project, 0);
    return destination;
}

ExternalCopyDestination::ExternalCopyDestination(std::shared_ptr<ProjectAccessLease> lease, std::string identity,
                                                 std::shared_ptr<ActiveProjectContext> readContext,
                                                 ExternalCopyServices services)
    : lease_(std::move(lease)),
      identity_(std::move(identity)),
      readContext_(std::move(readContext)),
      services_(std::move(services)) {}

// The identity comes first, so the remaining checks speak about the folder that was chosen and not
// about another one now at its path.
void ExternalCopyDestination::validate(const ProjectRecord& project, std::int64_t reserve) const {
    const std::filesystem::path folder = root();
    if (ExternalStorage::identity(folder) != identity_) throw StorageFailure::identity();
    if (overlap(folder, project.projectRootPath)) throw AccessFailure::invalidPath();
    if (overlap(folder, services_.locations->externalRoot(false, 0))) throw AccessFailure::invalidPath();
    // The resolved path is not used; the call is made for its refusal.
    SafeProjectPath::resolve(kProbeName, folder);
    if (services_.freeSpace) {
        ExternalStorage::checkWrite(folder, reserve, services_.freeSpace);
    } else {
        ExternalStorage::checkWrite(folder, reserve);
    }
}

std::string ExternalCopyDestination::sha256(const std::filesystem::path& file) const {
    return FileHasher::sha256(*services_.files, file, *services_.folders.resolver);
}

// Both directions are tested: "/a" with "/a/b" overlaps whichever is given first, and equal
// folders overlap too.
bool ExternalCopyDestination::overlap(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string first = pathtext::resolvingSymlinks(a);
    const std::string second = pathtext::resolvingSymlinks(b);
    return pathtext::covers(first, second) || pathtext::covers(second, first);
}

}  // namespace selvarin
