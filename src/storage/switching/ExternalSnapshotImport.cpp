/*
 * Encodes a project's records once and uses that one byte string throughout: its length sets the
 * space asked for, it is what gets written, and it is what the read-back is compared with. The
 * refusals come first, so nothing is written for a project that fails them. The binding check
 * comes last and needs the written snapshot.
 */
#include "storage/switching/ExternalSnapshotImport.h"

#include "model/RecoverySnapshot.h"
#include "platform/JsonTree.h"
#include "platform/JsonReader.h"
#include "platform/PosixError.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/locations/ProjectPaths.h"
#include "storage/persistence/StateMigration.h"
#include "storage/recovery/CatalogRecovery.h"

#include <sys/stat.h>

namespace selvarin {

namespace fs = std::filesystem;

void ExternalSnapshotImport::importExternalSnapshot(PersistenceService& service, const ProjectRecord& project,
                                                    const ProjectExtensionRecord& extra,
                                                    const ProjectV12Record& history,
                                                    const std::optional<LocalViewResume>& view) {
    using P = PersistenceService;
    PersistenceLocations& places = service.locations();
    if (!places.externalConfigured()) throw StorageFailure::identity();
    if (extra.projectID != project.projectID || history.projectID != project.projectID) {
        throw StorageFailure::identity();
    }
    // Asks for the external root with no space reserve, since nothing is written yet; the real
    // demand is made once the encoded size is known.
    CatalogRecovery::requireNoPending(project.projectID, SafeProjectPath::resolve("Data", places.externalRoot(false, 0)));

    const fs::path target = P::recoveryFile(ProjectPaths::localDirectory(places, true), project.projectID);
    // lstat does not follow links, so even a link whose target is gone counts as a snapshot
    // already there and is not replaced.
    struct stat status {};
    if (::lstat(target.c_str(), &status) == 0) throw StorageFailure::conflict();

    RecoverySnapshot snapshot{project, extra, history, places.binding(project),
                              view ? view->validated(project) : std::nullopt};
    const std::string bytes = P::portableBytes(snapshot.toJson(P::coding()));

    // Called for its refusals alone, the path being dropped. A snapshot of 2,000,000 bytes asks
    // for 6,000,000 free.
    SafeProjectPath::resolve("Data", places.externalRoot(true, 3 * static_cast<std::uint64_t>(bytes.size())));
    service.atomicWrite(bytes, P::recoveryFile(ProjectPaths::localDirectory(places, true), project.projectID), true, true);

    const fs::path written = P::recoveryFile(ProjectPaths::localDirectory(places, true), project.projectID);
    // Bounded as every record read is, though the file was just written.
    const std::string readBack = StateMigration::checkedRead(service.fileSystem(), written);
    const RecoverySnapshot decoded =
        RecoverySnapshot::fromJson(platform::JsonReader(platform::parseJson(readBack), P::coding()));
    // The decoded records are encoded again instead of comparing the raw file, so a field the
    // reader drops or changes also shows up as a difference.
    if (P::portableBytes(decoded.toJson(P::coding())) != bytes) throw StorageFailure::interrupted();

    places.validateBinding(project, false, true);
}

}  // namespace selvarin
