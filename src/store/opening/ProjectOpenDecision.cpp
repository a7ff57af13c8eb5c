/*
 * Decides, off the main thread, which project record a folder opens with and packs the answer into
 * one outcome. run wraps decide and turns every exception into a cancelled or failed outcome.
 * decide looks for a saved local record first, then weighs an import of older records, the
 * folder's own portable record and finally a fresh scan. Whichever source wins, the project passes
 * the same validation and binding before its companion records are loaded. Cancellation is checked
 * between the steps, so a stopped open ends at the next check and not at once.
 */
#include "store/opening/ProjectOpenDecision.h"

#include "model/OLError.h"
#include "platform/CancellationError.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/MainThread.h"
#include "project/PortableRecordLocation.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/PathText.h"
#include "storage/persistence/LocalViewResumeStore.h"
#include "storage/persistence/StateMigration.h"
#include "storage/recovery/CatalogRecoveryIssue.h"

#include <sys/stat.h>

namespace selvarin::ProjectOpenDecision {
namespace {

namespace fs = std::filesystem;

// lstat does not follow links, so a link whose target is missing still counts as present. Such a
// record then goes to readPortable instead of the folder being scanned as new.
bool pathExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

void checkCancellation(const ProjectOpenRequest& request) {
    ProjectScanCancellation::throwIfCancelled(request.cancellation.get());
}

// Two records of one folder must be of one project, and at one revision they must agree in full.
bool agree(const ProjectRecord& a, const ProjectRecord& b) {
    if (a.projectID != b.projectID) return false;
    // Revisions 7 and 9 of one project agree, as one may simply be older. Two copies both at
    // revision 7 must be equal, because a difference there means they were changed separately.
    return a.revision != b.revision || a == b;
}

// The access check sits here and not at the start of the open, so a folder loaded from its
// portable record does not need scan access.
ScanSummary scanSummary(const ProjectOpenRequest& request, const fs::path& folder, const ScanServices& scan) {
    if (scan.access == nullptr) throw AccessFailure::authorization();
    return ProjectScanner::summary(folder, scan, request.cancellation.get());
}

// Gathers the older local record and the folder's portable one, refuses them if they disagree, and
// builds an offer from the preferred copy. Returns nothing when neither exists, and throws when a
// candidate is found but cannot be accepted.
std::optional<StorageMigrationOffer> legacyImport(const ProjectOpenRequest& request, const fs::path& folder,
                                                  const std::string& folderText,
                                                  const std::optional<platform::Uuid>& projectID,
                                                  const fs::path& portable,
                                                  const PersistenceService::Services& services) {
    PersistenceService lookup(services);
    const fs::path legacyFolder = lookup.locations().internalSupport() / "Ostrelle" / "Projects";
    const std::optional<ProjectRecord> older = lookup.findLocalValidated(folderText, projectID, legacyFolder);
    std::optional<ProjectRecord> fromFolder;
    if (pathExists(portable)) {
        PersistenceService reader(services);
        fromFolder = readPortable(reader, portable);
    }
    // Compared before a preferred copy is picked, since picking first would silently pass over the
    // conflict.
    if (older && fromFolder && !agree(*older, *fromFolder)) throw StorageFailure::conflict();
    std::optional<ProjectRecord> candidate = PersistenceService::preferredProject(fromFolder, older);
    if (!candidate) return std::nullopt;
    // The stored root has to be tested before the next line overwrites it; afterwards the
    // comparison could not fail.
    if (pathtext::standardized(candidate->projectRootPath) != folderText) throw StorageFailure::identity();
    candidate->projectRootPath = folderText;
    ProjectResourceResolver::validate(*candidate, folder);
    checkCancellation(request);
    PersistenceService legacy(services);
    RecoverySnapshot snapshot = legacy.legacySnapshot(*candidate);
    checkCancellation(request);
    return StorageMigrationOffer{platform::Uuid::random(), std::move(*candidate), std::move(snapshot.extensionRecord),
                                 std::move(snapshot.v12), folder, request.context};
}

// Tries the sources in order of precedence and returns early with an offer where one applies.
// Failures and cancellations leave as exceptions, which run catches.
ProjectOpenOutcome decide(const ProjectOpenRequest& request, const PersistenceService::Services& services,
                          const ScanServices& scan, const std::function<void(const char*)>& phase) {
    const std::string folderText = pathtext::standardized(request.folder);
    const fs::path folder(folderText);
    // A function and not a stored value, so the setting is asked for again at each use.
    const auto external = [&] { return services.locations->externalConfigured(); };
    checkCancellation(request);

    if (external()) {
        // A project folder may neither be, nor lie inside, nor hold the external data folder.
        const std::string data = pathtext::standardized(services.locations->externalRoot(false, 0));
        // With the project at /a/photos, a data folder at /a/photos, /a/photos/data or /a is
        // refused, while the neighbour /a/data passes.
        if (data == folderText || pathtext::strictlyBelow(data, folderText) ||
            pathtext::strictlyBelow(folderText, data))
            throw AccessFailure::invalidPath();
    }

    const fs::path portable = PortableRecordLocation::locate(folder);
    const std::optional<platform::Uuid> projectID =
        request.context ? request.context->projectID() : std::optional<platform::Uuid>();
    // An empty return means there is nothing to import and the caller carries on. A conflict
    // between the older copies is thrown and ends the open.
    const auto offerMigration = [&]() -> std::optional<ProjectOpenOutcome> {
        auto offer = legacyImport(request, folder, folderText, projectID, portable, services);
        if (!offer) return std::nullopt;
        ProjectOpenOutcome outcome;
        outcome.migration = std::move(offer);
        return outcome;
    };
    std::optional<ProjectRecord> local;
    try {
        local = PersistenceService(services).findLocalValidated(folderText, projectID, std::nullopt);
    } catch (const CatalogRecoveryIssue& issue) {
        // A migration of the older records cut short leaves only its copies of
        // them; the records themselves still lie in their older place, from
        // which the migration is offered again.
        if (!issue.migrationCopiesOnly() || !external()) throw;
        if (auto outcome = offerMigration()) return std::move(*outcome);
        // With no older records to offer, the original issue goes on unchanged, so
        // applyOpenOutcome can still offer a recovery from it.
        throw;
    }
    checkCancellation(request);

    // legacyImport also looks at the portable record, so a folder that has one but no record in
    // the data folder leads to an offer here instead of opening directly.
    if (external() && !local) {
        if (auto outcome = offerMigration()) return std::move(*outcome);
    }

    ProjectOpenResult result;
    // In this case the portable record is not read at all. The binding and the view state are
    // checked before the folder walk, so a mismatch fails without the cost of a scan.
    if (external() && local) {
        result.project = std::move(*local);
        result.project.projectRootPath = folderText;
        services.locations->validateBinding(result.project, false, false);
        LocalViewResumeStore(services).validateExternal(result.project);
        result.summary = scanSummary(request, folder, scan);
    } else if (pathExists(portable)) {
        phase(kPhaseRestoring);
        PersistenceService reader(services);
        const ProjectRecord fromFolder = readPortable(reader, portable);
        if (local && !agree(*local, fromFolder)) throw OLError::conflict(kLocalPortableConflict);
        // Dereferenced without a test because fromFolder is always given, even when there is no
        // local record.
        result.project = *PersistenceService::preferredProject(fromFolder, local);
        result.project.projectRootPath = folderText;
        // This is the folder copy's revision whichever copy was preferred: with 7 in the folder
        // and 9 locally, it is 7.
        result.portableRevision = fromFolder.revision;
    } else if (local) {
        phase(kPhaseScanning);
        result.project = std::move(*local);
        result.project.projectRootPath = folderText;
        result.summary = scanSummary(request, folder, scan);
    } else {
        phase(kPhaseScanning);
        result.summary = scanSummary(request, folder, scan);
        result.project = ProjectScanner::newProject(folder, *result.summary, scan, *request.cancellation);
        // A scan started by automation yields a project too, but it is not flagged as new.
        result.isNewProject = !request.automation;
    }

    phase(kPhasePreparing);
    checkCancellation(request);
    // Validation comes before bind, so a record that does not fit the folder never reaches the
    // context.
    ProjectResourceResolver::validate(result.project, folder);
    if (request.context) request.context->bind(result.project);
    checkCancellation(request);
    PersistenceService(services).validateWorkflowAndBackup(result.project);
    checkCancellation(request);
    result.extensionRecord = PersistenceService(services).loadExtension(result.project);
    result.v12Record = PersistenceService(services).loadV12(result.project);

    ProjectOpenOutcome outcome;
    outcome.opened = std::move(result);
    return outcome;
}

}  // namespace

// Checks the version twice: once on the raw JSON and once on the decoded record.
ProjectRecord readPortable(PersistenceService& persistence, const fs::path& file) {
    // Kept in a named variable so that the access lasts until the function returns; an unnamed
    // result would be released before the read.
    const auto access = persistence.recordAccess(file, false);
    const std::string bytes = StateMigration::checkedRead(persistence.fileSystem(), file);
    const platform::Json parsed = platform::parseJson(bytes);
    // The version is judged before the rest is decoded, so a record of another
    // version is refused as such and not as a damaged one.
    if (parsed.is_object()) {
        const auto version = parsed.find("schema_version");
        // A version of 2 or the text "1" is refused here. A record without the field passes on to
        // the decoder, and the check after decoding judges the value it ends up with.
        if (version != parsed.end() && !(version->is_number_integer() && version->get<std::int64_t>() == 1))
            throw OLError::unsafe(kUnknownSchema);
    }
    ProjectRecord record = ProjectRecord::fromJson(platform::JsonReader(parsed, PersistenceService::coding()));
    if (record.schemaVersion != 1) throw OLError::unsafe(kUnknownSchema);
    return record;
}

// Cancellation has its own handler ahead of the general one; otherwise a stopped open would be
// reported as a failure.
ProjectOpenOutcome run(const ProjectOpenRequest& request, const PersistenceService::Services& persistence,
                       const ScanServices& scan, const std::function<void(const char*)>& phase) {
    platform::assertNotMainThread("ProjectOpenDecision::run");
    try {
        return decide(request, persistence, scan, phase);
    } catch (const platform::CancellationError&) {
        ProjectOpenOutcome outcome;
        outcome.cancelled = true;
        return outcome;
    } catch (...) {
        ProjectOpenOutcome outcome;
        outcome.error = std::current_exception();
        try {
            // Asking may itself throw, and an exception from inside a handler would leave run,
            // which has to return an outcome.
            outcome.externalWhenFailed = persistence.locations->externalConfigured();
        } catch (...) {
            // The data folder cannot even say whether it is in use: no recovery is offered.
            outcome.externalWhenFailed = false;
        }
        return outcome;
    }
}

}  // namespace selvarin::ProjectOpenDecision
