/*
 * Passes persistence's questions about places on to the shared ExternalStorage, to
 * SourceFingerprint for bindings and to the open context for identity checks, and keeps no answers
 * of its own.
 */
#include "storage/locations/AppPersistenceLocations.h"

#include "storage/failures/AccessFailure.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/access/SourceFingerprint.h"

#include <limits>

namespace selvarin {

std::filesystem::path AppPersistenceLocations::projects() { return AppStorageLocations::projects(storage_); }

std::filesystem::path AppPersistenceLocations::internalSupport() { return storage_.internalSupport(); }

std::filesystem::path AppPersistenceLocations::externalRoot(bool writing, std::uint64_t reserve) {
    // The service takes a signed reserve, so larger values stop at the int64 maximum. A plain cast
    // of 2^63 would turn negative, and checkWrite would then ask for just 4096 bytes.
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return storage_.root(writing, static_cast<std::int64_t>(reserve > limit ? limit : reserve));
}

StorageBinding AppPersistenceLocations::binding(const ProjectRecord& project) {
    return SourceFingerprint::binding(project);
}

void AppPersistenceLocations::validateBinding(const ProjectRecord& project, bool creating, bool full) {
    storage_.validateBinding(project, creating, full);
}

void AppPersistenceLocations::validateIdentity(const ResourceContext& context, const ProjectRecord& project) {
    // A context of another kind cannot vouch for the project, so it is refused as an identity
    // failure.
    const auto* active = dynamic_cast<const ActiveProjectContext*>(&context);
    if (!active) throw AccessFailure::identity();
    active->validateIdentity(project);
}

}  // namespace selvarin
