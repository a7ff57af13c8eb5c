/*
 * Opens a folder from its grant in a fixed order: resolve the bookmark, start access, compare
 * identities, and only then write to the grants store or register a context. selected builds or
 * renews a grant from a path, sends it through activate and stores it afterwards, so remembered
 * and freshly chosen folders meet the same checks.
 */
#include "storage/access/ProjectAccessCoordinator.h"

#include "platform/FileIdentity.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/access/ProjectResourceResolver.h"

#include <sys/stat.h>

#include <stdexcept>

namespace selvarin::ProjectAccessCoordinator {
namespace {

void requireServices(const ProjectAccessServices& services) {
    if (!services.resolver || !services.storage || !services.bookmarks) {
        throw std::invalid_argument("folder access needs its services");
    }
}

}  // namespace

std::string identity(const std::filesystem::path& folder) {
    struct stat status {};
    // lstat does not follow a link in the last place, so a link to a folder fails the S_ISDIR test
    // below.
    if (::lstat(folder.c_str(), &status) != 0) throw platform::PosixError::fromErrno("lstat " + folder.string());
    if (!S_ISDIR(status.st_mode)) throw AccessFailure::invalidPath();
    return platform::accessIdentity(folder);
}

std::shared_ptr<ActiveProjectContext> activate(const AccessGrant& grant, const ProjectAccessServices& services) {
    requireServices(services);
    const platform::BookmarkService& bookmarks = *services.bookmarks;
    const platform::ResolvedBookmark resolved = bookmarks.resolve(grant.bookmark);
    auto lease = ProjectAccessLease::make(resolved.path, bookmarks.startAccess(resolved.path));
    // The lease carries the result of startAccess, so false here means that access was not
    // granted.
    if (!lease->explicitlyStarted()) throw AccessFailure::authorization();
    std::string fileIdentity = identity(lease->root());
    // A bookmark may resolve to a folder other than the remembered one. Comparing before the stale
    // branch keeps such a folder from overwriting the stored path and bookmark.
    if (fileIdentity != grant.fileIdentity) throw AccessFailure::identity();
    if (resolved.stale) {
        // The copy keeps the id, so put replaces the stored entry instead of adding a second one.
        AccessGrant renewed = grant;
        renewed.bookmark = bookmarks.create(lease->root());
        renewed.path = lease->root().string();
        renewed.updatedAt = platform::Date::now();
        services.grantStore().put(renewed);
    }
    auto context = std::make_shared<ActiveProjectContext>(std::move(lease), grant.id,
                                                          ActiveProjectContext::Role::external, grant.projectID,
                                                          std::move(fileIdentity), services);
    // Registration comes last, so the resolver receives only a context that has passed the checks
    // above.
    services.resolver->registerContext(context);
    return context;
}

std::shared_ptr<ActiveProjectContext> selected(const std::filesystem::path& folder,
                                               const std::optional<AccessGrant>& replacing,
                                               const ProjectAccessServices& services) {
    requireServices(services);
    const std::string current = identity(folder);
    if (replacing && replacing->fileIdentity != current) throw AccessFailure::identity();
    AccessGrant grant;
    if (replacing) {
        // Renewal keeps the id and projectID. A new grant has no projectID until
        // ActiveProjectContext::bind writes one.
        grant = *replacing;
    } else {
        grant.id = platform::Uuid::random();
        grant.schemaVersion = AccessGrant::kSchemaVersion;
        grant.fileIdentity = current;
    }
    grant.path = folder.string();
    grant.bookmark = services.bookmarks->create(folder);
    grant.updatedAt = platform::Date::now();
    auto context = activate(grant, services);
    // A folder that fails the access or identity check in activate never gets this far. Storing
    // must also come before bind, which saves the project ID only into a grant already in the
    // file.
    services.grantStore().put(grant);
    return context;
}

}  // namespace selvarin::ProjectAccessCoordinator
