#include "storage/persistence/PersistenceService.h"

#include "platform/JsonReader.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "storage/recovery/CatalogRecovery.h"
#include "storage/persistence/LocalViewResumeStore.h"
#include "storage/files/PathText.h"
#include "storage/locations/ProjectPaths.h"
#include "storage/failures/RecordSizeLimitExceeded.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/persistence/StaleRecordTemporaries.h"
#include "storage/persistence/StateMigration.h"
#include "storage/failures/StorageFailure.h"

#include <sys/stat.h>

#include <stdexcept>

namespace selvarin {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonReader;

namespace {

bool pathExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

RecoverySnapshot decodeSnapshot(const Json& json) {
    return RecoverySnapshot::fromJson(JsonReader(json, PersistenceService::coding()));
}

}  // namespace

std::string RecoverySnapshotCoding::encode(const RecoverySnapshot& snapshot) {
    return PersistenceService::recoveryBytes(snapshot.toJson(PersistenceService::coding()));
}

std::string RecoverySnapshotCoding::encode(const FastUndoEntry& entry) {
    return PersistenceService::recoveryBytes(entry.toJson(PersistenceService::coding()));
}

std::optional<RecoverySnapshot> RecoverySnapshotCoding::validate(std::string_view bytes, const std::string& path) {
    return StateMigration::validateRecord(bytes, path);
}

PersistenceService::PersistenceService(Services services, PortableCheckpointHook portableCheckpoint,
                                       AtomicRecordCheckpointHook atomicCheckpoint)
    : services_(std::move(services)),
      portableCheckpoint_(std::move(portableCheckpoint)),
      atomicCheckpoint_(std::move(atomicCheckpoint)) {
    if (!services_.locations || !services_.access || !services_.defaults || !services_.files)
        throw std::invalid_argument("PersistenceService needs every service");
}

std::mutex& PersistenceService::recoveryWriteLock() {
    static std::mutex lock;
    return lock;
}

std::string PersistenceService::recoveryBytes(const Json& value) {
    return platform::writeJson(value, platform::JsonWriteOptions::compactRecord());
}

std::string PersistenceService::portableBytes(const Json& value) {
    return platform::writeJson(value, platform::JsonWriteOptions::portable());
}

fs::path PersistenceService::recoveryFile(const fs::path& projects, const platform::Uuid& projectID) {
    return projects / (projectID.text() + ".recovery.json");
}

std::shared_ptr<const ResourceContext> PersistenceService::recordAccess(const fs::path& file, bool writing) {
    const std::string folder = pathtext::standardized(locations().projects());
    const std::string target = pathtext::standardized(file);
    if (target.size() > folder.size() + 1 && target.compare(0, folder.size(), folder) == 0 &&
        target[folder.size()] == '/') {
        SafeProjectPath::resolve(target.substr(folder.size() + 1), folder);
        return nullptr;
    }
    return access().context(file, writing);
}

void PersistenceService::atomicWrite(std::string_view bytes, const fs::path& to, bool keepPrevious,
                                     bool validateJSON) {
    const auto context = recordAccess(to, true);
    if (validateJSON && to.extension() == ".json") {
        const Json parsed = platform::parseJson(bytes);
        if (!parsed.is_object() && !parsed.is_array()) throw platform::JsonDecodeError("", "a record is an object or an array");
    }
    if (bytes.size() > StateMigration::kMaxRecordBytes) throw RecordSizeLimitExceeded();
    const fs::path root = context ? context->root() : ProjectPaths::localDirectory(locations(), true);
    AtomicRecordWriter::write(fileSystem(), bytes, to, root, keepPrevious, atomicCheckpoint_);
}

std::optional<RecoverySnapshot> PersistenceService::recovery(const ProjectRecord& project) {
    try {
        const fs::path file = recoveryFile(ProjectPaths::localDirectory(locations(), true), project.projectID);
        const std::string bytes = StateMigration::checkedRead(fileSystem(), file);
        RecoverySnapshot snapshot = decodeSnapshot(platform::parseJson(bytes));
        if (snapshot.project.projectID != project.projectID || snapshot.project.revision != project.revision)
            return std::nullopt;
        return snapshot;
    } catch (const std::exception&) {
        // A missing or unreadable snapshot is simply no snapshot for this reader.
        return std::nullopt;
    }
}

std::optional<LocalViewResume> PersistenceService::embeddedView(const ProjectRecord& project) {
    const auto snapshot = recovery(project);
    if (!snapshot || !snapshot->localViewResume) return std::nullopt;
    return snapshot->localViewResume->validated(project);
}

void PersistenceService::saveRecovery(const ProjectRecord& project,
                                      const std::optional<ProjectExtensionRecord>& extensionRecord,
                                      const std::optional<ProjectV12Record>& v12) {
    std::lock_guard<std::mutex> hold(recoveryWriteLock());
    try {
        saveRecoveryLocked(project, extensionRecord, v12);
    } catch (...) {
        recoveryCache_.last.reset();
        std::rethrow_exception(StorageFailure::mapped(std::current_exception()));
    }
}

void PersistenceService::saveRecoveryLocked(const ProjectRecord& project,
                                            const std::optional<ProjectExtensionRecord>& extensionRecord,
                                            const std::optional<ProjectV12Record>& v12) {
    RecoverySnapshot snapshot{project,
                              extensionRecord ? *extensionRecord : ProjectExtensionRecord::bootstrap(project),
                              v12 ? *v12 : ProjectV12Record::bootstrap(project),
                              std::nullopt,
                              std::nullopt};
    snapshot.extensionRecord.coreRevision = project.revision;
    snapshot.v12.coreRevision = project.revision;

    const fs::path projects = ProjectPaths::localDirectory(locations(), true);
    const fs::path target = recoveryFile(projects, project.projectID);
    const bool external = locations().externalConfigured();
    const std::string relative = "Projects/" + target.filename().string();

    std::optional<RecoverySnapshot> decoded;
    const RecoverySnapshot* stored = nullptr;  // the stored snapshot, decoded or the cache's header
    bool storedFromCache = false;
    if (pathExists(target)) {
        const std::string bytes = StateMigration::checkedRead(fileSystem(), target);
        if (!external && v12 && recoveryCache_.last && recoveryCache_.last->url == target &&
            recoveryCache_.last->bytes == bytes) {
            stored = &recoveryCache_.last->header;
            storedFromCache = true;
        } else {
            decoded = StateMigration::validateRecord(bytes, relative);
            if (!decoded) throw AccessFailure::identity();
            stored = &*decoded;
        }
        if (stored->project.projectID != project.projectID ||
            !ProjectPaths::equivalentText(stored->project.projectRootPath, project.projectRootPath) ||
            project.revision < stored->project.revision) {
            throw StorageFailure::conflict();
        }
        if (project.revision == stored->project.revision) {
            const Json encoded = platform::parseJson(portableBytes(project.toJson(coding())));
            if (!(stored->project == ProjectRecord::fromJson(JsonReader(encoded, coding()))))
                throw StorageFailure::conflict();
        }
        if (!extensionRecord) {
            snapshot.extensionRecord = stored->extensionRecord;
            snapshot.extensionRecord.coreRevision = project.revision;
        }
        if (!v12) {
            snapshot.v12 = stored->v12;
            snapshot.v12.coreRevision = project.revision;
        }
    } else {
        const fs::path previous = projects / AtomicRecordWriter::previousCopyName(target.filename().string());
        if (pathExists(previous))
            throw CatalogRecoveryIssue("currentがなくpreviousが残っています。記録を保持して復旧内容を確認してください。",
                                       previous);
    }

    if (external) {
        const fs::path data = SafeProjectPath::resolve("Data", locations().externalRoot(true, 8192));
        CatalogRecovery::requireNoPending(project.projectID, data);
        if (!stored)
            CatalogRecovery::requireNoOrphan(project.projectRootPath, project.projectID, locations().projects(),
                                             locations());
        StorageBinding binding = locations().binding(project);
        if (stored && (!stored->storageBinding || !(*stored->storageBinding == binding)))
            throw StorageFailure::identity();
        LocalViewResumeStore views(services_);
        views.validateExternal(project);
        snapshot.storageBinding = std::move(binding);
        snapshot.localViewResume = views.load(project);
    }

    std::string bytes;
    std::optional<RecoveryCache::Save> save;
    if (!external) {
        std::vector<FastUndoEntry> validated;
        if (stored && !storedFromCache) {
            validated = stored->v12.undoHistory;
            validated.insert(validated.end(), stored->v12.redoHistory.begin(), stored->v12.redoHistory.end());
        }
        save = recoveryCache_.prepare(snapshot, target, validated, &lastStatistics_);
    } else {
        bytes = RecoverySnapshotCoding::encode(snapshot);
        lastStatistics_ = {0, snapshot.v12.undoHistory.size() + snapshot.v12.redoHistory.size(), 0};
        if (bytes.size() > StateMigration::kMaxRecordBytes) throw RecordSizeLimitExceeded();
        SafeProjectPath::resolve("Data", locations().externalRoot(true, 3 * static_cast<std::uint64_t>(bytes.size())));
    }

    StaleRecordTemporaries::remove(fileSystem(), projects);
    const std::string& written = save ? save->bytes : bytes;
    // The cache's bytes were checked as they were assembled; the external
    // snapshot is parsed once more before it is written.
    atomicWrite(written, target, true, external);

    std::string readBack;
    try {
        readBack = StateMigration::checkedRead(fileSystem(), target);
    } catch (...) {
        throw AtomicPublicationUncertain(std::current_exception());
    }
    if (readBack != written) throw AtomicPublicationUncertain(std::make_exception_ptr(StorageFailure::unconfirmed()));

    if (save) recoveryCache_.last = std::move(*save);
    else recoveryCache_.last.reset();
}

}  // namespace selvarin
