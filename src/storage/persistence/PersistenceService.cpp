#include "storage/persistence/PersistenceService.h"

#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/QuickWorkers.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "storage/recovery/CatalogRecovery.h"
#include "storage/persistence/LocalViewResumeStore.h"
#include "storage/persistence/RecoveryEncodingCache.h"
#include "storage/persistence/RecoveryWorkflowTexts.h"
#include "storage/files/PathText.h"
#include "storage/locations/ProjectPaths.h"
#include "storage/failures/RecordSizeLimitExceeded.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/persistence/StaleRecordTemporaries.h"
#include "storage/persistence/StateMigration.h"
#include "storage/failures/StorageFailure.h"

#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <type_traits>

namespace selvarin {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonReader;

namespace {

// How often a write sweeps the snapshots' folder of killed writes' temporaries at most.
constexpr std::chrono::minutes kTemporarySweepInterval{1};

bool pathExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

RecoverySnapshot decodeSnapshot(const Json& json) {
    return RecoverySnapshot::fromJson(JsonReader(json, PersistenceService::coding()));
}

// `record` with `revision` as its core revision: itself when it has it
// already, else a copy kept in `holder` (which `record` may be).
template <class Record>
const Record& atRevision(const Record& record, std::optional<Record>& holder, std::int64_t revision) {
    if (record.coreRevision == revision) return record;
    Record adjusted = record;
    adjusted.coreRevision = revision;
    holder = std::move(adjusted);
    return *holder;
}

}  // namespace

std::string RecoverySnapshotCoding::encode(const RecoverySnapshotView& snapshot) {
    return PersistenceService::recoveryBytes(snapshot.toJson(PersistenceService::coding()));
}

std::string RecoverySnapshotCoding::encodeHeader(const RecoverySnapshotView& snapshot) {
    std::string frame = PersistenceService::recoveryBytes(snapshot.toJsonFrame(PersistenceService::coding()));
    if (!snapshot.v12.focusWorkflow) return frame;
    return RecoveryWorkflowTexts::splice(
        frame, {{"\"focusWorkflow\":", RecoveryWorkflowTexts::shared().text(*snapshot.v12.focusWorkflow)}});
}

std::string RecoverySnapshotCoding::Assets::encode(const AssetRecord& asset) {
    return PersistenceService::recoveryBytes(asset.toJson(PersistenceService::coding()));
}

std::string RecoverySnapshotCoding::Groups::encode(const GroupRecord& group) {
    return PersistenceService::recoveryBytes(group.toJson(PersistenceService::coding()));
}

std::string RecoverySnapshotCoding::UndoEntries::encode(const FastUndoEntry& entry) {
    if (!entry.beforeWorkflow && !entry.afterWorkflow)
        return PersistenceService::recoveryBytes(entry.toJson(PersistenceService::coding()));
    RecoveryWorkflowTexts& texts = RecoveryWorkflowTexts::shared();
    std::vector<RecoveryWorkflowTexts::Member> workflows;
    if (entry.beforeWorkflow) workflows.emplace_back("\"beforeWorkflow\":", texts.text(*entry.beforeWorkflow));
    if (entry.afterWorkflow) workflows.emplace_back("\"afterWorkflow\":", texts.text(*entry.afterWorkflow));
    return RecoveryWorkflowTexts::splice(
        PersistenceService::recoveryBytes(entry.toJsonFrame(PersistenceService::coding())), workflows);
}

void RecoverySnapshotCoding::clearLists(RecoverySnapshot& snapshot) {
    snapshot.project.assets.clear();
    snapshot.project.groups.clear();
    snapshot.v12.undoHistory.clear();
    snapshot.v12.redoHistory.clear();
}

std::optional<RecoverySnapshot> RecoverySnapshotCoding::validate(std::string_view bytes, const std::string& path) {
    // Each workflow text is read once: one known to decode, or met a second
    // time here, is read as an empty workflow. The result's workflows are
    // then not the snapshot's; the cache keeps only the header's identity.
    RecoveryWorkflowTexts& texts = RecoveryWorkflowTexts::shared();
    const RecoveryWorkflowTexts::CheckForm form = texts.checkForm(bytes);
    auto validated = StateMigration::validateRecord(form.bytes ? std::string_view(*form.bytes) : bytes, path);
    if (validated) texts.noteChecked(form);
    return validated;
}

PersistenceService::PersistenceService(Services services, PortableCheckpointHook portableCheckpoint,
                                       AtomicRecordCheckpointHook atomicCheckpoint)
    : services_(std::move(services)),
      recoveryCache_(std::make_unique<RecoveryCache>()),
      portableCheckpoint_(std::move(portableCheckpoint)),
      atomicCheckpoint_(std::move(atomicCheckpoint)) {
    if (!services_.locations || !services_.access || !services_.defaults || !services_.files)
        throw std::invalid_argument("PersistenceService needs every service");
}

PersistenceService::~PersistenceService() = default;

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
    atomicWrite(bytes, to, keepPrevious, validateJSON, {});
}

void PersistenceService::atomicWrite(std::string_view bytes, const fs::path& to, bool keepPrevious, bool validateJSON,
                                     const AtomicRecordCheckpointHook& checkpoint, const AtomicRecordSyncWatch& watch) {
    atomicWrite(std::span<const std::string_view>(&bytes, 1), to, keepPrevious, validateJSON, checkpoint, watch);
}

void PersistenceService::atomicWrite(std::span<const std::string_view> pieces, const fs::path& to, bool keepPrevious,
                                     bool validateJSON, const AtomicRecordCheckpointHook& checkpoint,
                                     const AtomicRecordSyncWatch& watch, RecordSpare* spare) {
    const auto context = recordAccess(to, true);
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    if (validateJSON && to.extension() == ".json") {
        std::string joined;
        if (pieces.size() != 1) {
            joined.reserve(size);
            for (const std::string_view piece : pieces) joined.append(piece);
        }
        const Json parsed = platform::parseJson(pieces.size() == 1 ? pieces.front() : std::string_view(joined));
        if (!parsed.is_object() && !parsed.is_array()) throw platform::JsonDecodeError("", "a record is an object or an array");
    }
    if (size > StateMigration::kMaxRecordBytes) throw RecordSizeLimitExceeded();
    const fs::path root = context ? context->root() : ProjectPaths::localDirectory(locations(), true);
    const auto write = [&](const AtomicRecordCheckpointHook& hook) {
        if (spare) AtomicRecordWriter::write(fileSystem(), pieces, to, root, keepPrevious, *spare, hook, watch);
        else AtomicRecordWriter::write(fileSystem(), pieces, to, root, keepPrevious, hook, watch);
    };
    if (!checkpoint) {
        write(atomicCheckpoint_);
        return;
    }
    write([this, &checkpoint](const std::string& name, AtomicRecordCheckpoint point) {
        if (atomicCheckpoint_) atomicCheckpoint_(name, point);
        checkpoint(name, point);
    });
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
        recoveryCache_->last.reset();
        std::rethrow_exception(StorageFailure::mapped(std::current_exception()));
    }
}

void PersistenceService::expectRecoveryChanges(const platform::Uuid& projectID, std::int64_t revision,
                                               std::optional<std::vector<platform::Uuid>> photos) {
    if (photos) std::sort(photos->begin(), photos->end());
    std::lock_guard<std::mutex> hold(expectedLock_);
    if (photos) expectedChanges_ = ExpectedChanges{projectID, revision, std::move(*photos)};
    else expectedChanges_.reset();
}

std::optional<std::vector<platform::Uuid>> PersistenceService::takeExpectedChanges(const ProjectRecord& project) {
    std::lock_guard<std::mutex> hold(expectedLock_);
    std::optional<ExpectedChanges> taken = std::exchange(expectedChanges_, std::nullopt);
    if (!taken || taken->projectID != project.projectID || taken->revision != project.revision) return std::nullopt;
    return std::move(taken->photos);
}

namespace {
// Thrown at the publication of a snapshot composed over photos taken as
// unchanged that were not: nothing of it is published.
struct AssumptionFailed {};
}  // namespace

void PersistenceService::saveRecoveryLocked(const ProjectRecord& project,
                                            const std::optional<ProjectExtensionRecord>& extensionRecord,
                                            const std::optional<ProjectV12Record>& v12) {
    const std::optional<std::vector<platform::Uuid>> changedPhotos = takeExpectedChanges(project);
    if (changedPhotos) {
        try {
            writeRecoveryLocked(project, extensionRecord, v12, &*changedPhotos);
            return;
        } catch (const AssumptionFailed&) {
            // A wrong hint costs a second write, composed over every photo compared.
        }
    }
    writeRecoveryLocked(project, extensionRecord, v12, nullptr);
}

void PersistenceService::writeRecoveryLocked(const ProjectRecord& project,
                                             const std::optional<ProjectExtensionRecord>& extensionRecord,
                                             const std::optional<ProjectV12Record>& v12,
                                             const std::vector<platform::Uuid>* changedPhotos) {
    using Clock = std::chrono::steady_clock;
    lastStatistics_ = {};
    auto stepStart = Clock::now();
    const auto endStep = [&](std::chrono::nanoseconds& into) {
        const auto now = Clock::now();
        into += std::chrono::duration_cast<std::chrono::nanoseconds>(now - stepStart);
        stepStart = now;
    };

    const fs::path projects = ProjectPaths::localDirectory(locations(), true);
    const fs::path target = recoveryFile(projects, project.projectID);
    const bool external = locations().externalConfigured();
    const std::string relative = "Projects/" + target.filename().string();

    // The new snapshot's bytes over `stored`, the stored snapshot (decoded, or
    // the cache's header of the file this service wrote last, every list left
    // out; none when there is no file yet): the stored snapshot proven an
    // earlier state of this project, the companions taken from it where none
    // are given, and the snapshot composed.
    struct Composed {
        std::string bytes;
        std::optional<RecoveryCache::Save> save;
        RecoverySaveStatistics counts;
        RecoveryCache::Assumption assumption;  // the elements taken as unchanged, to confirm before publishing
        // The companions when they had to be copied (for the project's revision):
        // the assumption refers to their steps until the write is done.
        std::optional<ProjectExtensionRecord> extensionHolder;
        std::optional<ProjectV12Record> historyHolder;
    };
    const auto compose = [&](const RecoverySnapshot* stored, bool storedFromCache) {
        Composed out;
        if (stored) {
            if (stored->project.projectID != project.projectID ||
                !ProjectPaths::equivalentText(stored->project.projectRootPath, project.projectRootPath) ||
                project.revision < stored->project.revision) {
                throw StorageFailure::conflict();
            }
            // The same revision again must hold the same project, which needs the stored project whole.
            if (project.revision == stored->project.revision) {
                const Json encoded = platform::parseJson(portableBytes(project.toJson(coding())));
                if (!(stored->project == ProjectRecord::fromJson(JsonReader(encoded, coding()))))
                    throw StorageFailure::conflict();
            }
        }

        // The companions: the given ones, else the stored snapshot's, else fresh
        // ones, each with the project's revision (copied only to change it).
        std::optional<ProjectExtensionRecord>& extensionHolder = out.extensionHolder;
        const ProjectExtensionRecord& extension = atRevision(
            extensionRecord ? *extensionRecord
            : stored        ? stored->extensionRecord
                            : extensionHolder.emplace(ProjectExtensionRecord::bootstrap(project)),
            extensionHolder, project.revision);
        std::optional<ProjectV12Record>& historyHolder = out.historyHolder;
        const ProjectV12Record& history =
            atRevision(v12      ? *v12
                       : stored ? stored->v12
                                : historyHolder.emplace(ProjectV12Record::bootstrap(project)),
                       historyHolder, project.revision);

        std::optional<StorageBinding> storageBinding;
        std::optional<LocalViewResume> localViewResume;
        if (external) {
            const fs::path data = SafeProjectPath::resolve("Data", locations().externalRoot(true, 8192));
            CatalogRecovery::requireNoPending(project.projectID, data);
            if (!stored)
                CatalogRecovery::requireNoOrphan(fileSystem(), project.projectRootPath, project.projectID,
                                                 locations().projects(), locations());
            StorageBinding binding = locations().binding(project);
            if (stored && (!stored->storageBinding || !(*stored->storageBinding == binding)))
                throw StorageFailure::identity();
            LocalViewResumeStore views(services_);
            views.validateExternal(project);
            storageBinding = std::move(binding);
            localViewResume = views.load(project);
        }
        const RecoverySnapshotView snapshot(project, extension, history, storageBinding, localViewResume);

        if (!external) {
            // Elements equal to those of a stored snapshot decoded whole are known to decode.
            RecoveryCache::Statistics counts;
            constexpr std::size_t kAssets = 0, kGroups = 1, kUndo = 2, kRedo = 3;
            RecoveryCache::MayDiffer mayDiffer{};
            // A hinted change leaves the groups as they were and the history's
            // steps where they stood (a step may join or leave either end).
            static const std::vector<platform::Uuid> kNone;
            mayDiffer[kAssets] = changedPhotos;
            mayDiffer[kGroups] = mayDiffer[kUndo] = mayDiffer[kRedo] = changedPhotos ? &kNone : nullptr;
            out.save = recoveryCache_->prepareLaidOut(snapshot, target, storedFromCache ? nullptr : stored, &counts,
                                              changedPhotos ? &mayDiffer : nullptr, &out.assumption);
            static_assert(std::is_same_v<RecoveryCache::ListAt<kAssets>, RecoverySnapshotCoding::Assets> &&
                          std::is_same_v<RecoveryCache::ListAt<kGroups>, RecoverySnapshotCoding::Groups> &&
                          std::is_same_v<RecoveryCache::ListAt<kUndo>, RecoverySnapshotCoding::UndoEntries> &&
                          std::is_same_v<RecoveryCache::ListAt<kRedo>, RecoverySnapshotCoding::RedoEntries>);
            out.counts.reused = counts.lists[kUndo].reused + counts.lists[kRedo].reused;
            out.counts.encoded = counts.lists[kUndo].encoded + counts.lists[kRedo].encoded;
            out.counts.checked = counts.lists[kUndo].checked + counts.lists[kRedo].checked;
            out.counts.assets = counts.lists[kAssets];
            out.counts.groups = counts.lists[kGroups];
        } else {
            out.bytes = RecoverySnapshotCoding::encode(snapshot);
            out.counts.encoded = history.undoHistory.size() + history.redoHistory.size();
            if (out.bytes.size() > StateMigration::kMaxRecordBytes) throw RecordSizeLimitExceeded();
            SafeProjectPath::resolve("Data",
                                     locations().externalRoot(true, 3 * static_cast<std::uint64_t>(out.bytes.size())));
        }
        return out;
    };
    // The stored file read and validated whole.
    std::optional<RecoverySnapshot> decoded;
    const auto composeOverDecoded = [&] {
        const std::string bytes = StateMigration::checkedRead(fileSystem(), target);
        decoded = StateMigration::validateRecord(bytes, relative);
        if (!decoded) throw AccessFailure::identity();
        endStep(lastStatistics_.storedCheck);
        return compose(&*decoded, false);
    };

    Composed composed;
    if (!pathExists(target)) {
        const fs::path previous = projects / AtomicRecordWriter::previousCopyName(target.filename().string());
        if (pathExists(previous))
            throw CatalogRecoveryIssue("currentがなくpreviousが残っています。記録を保持して復旧内容を確認してください。",
                                       previous);
        endStep(lastStatistics_.storedCheck);
        composed = compose(nullptr, false);
    } else if (!external && v12 && recoveryCache_->last && recoveryCache_->last->url == target &&
               project.revision != recoveryCache_->last->header.project.revision) {
        // The file may be the one this service wrote and read back last, whose
        // header the cache holds. It is compared with those bytes while the new
        // snapshot is composed over that header; a file that differs is read
        // and validated whole and the snapshot composed again over it.
        const auto sameAsLast = [this, &target] {
            return StateMigration::checkedEquals(fileSystem(), target, recoveryCache_->last->bytes);
        };
        platform::Beside comparing(sameAsLast);
        endStep(lastStatistics_.storedCheck);
        std::optional<Composed> overLast;
        std::exception_ptr failedOverLast;
        try {
            overLast = compose(&recoveryCache_->last->header, true);
        } catch (...) {
            failedOverLast = std::current_exception();
        }
        endStep(lastStatistics_.encode);
        const bool same = comparing.get();  // a read that fails is the save's failure
        endStep(lastStatistics_.storedCheck);
        if (same) {
            if (failedOverLast) std::rethrow_exception(failedOverLast);
            composed = std::move(*overLast);
        } else {
            overLast.reset();
            composed = composeOverDecoded();
        }
    } else {
        composed = composeOverDecoded();
    }
    lastStatistics_.reused = composed.counts.reused;
    lastStatistics_.encoded = composed.counts.encoded;
    lastStatistics_.checked = composed.counts.checked;
    lastStatistics_.assets = composed.counts.assets;
    lastStatistics_.groups = composed.counts.groups;
    std::optional<RecoveryCache::Save>& save = composed.save;
    const std::string& bytes = composed.bytes;
    endStep(lastStatistics_.encode);

    // A temporary is removed only once no write has touched it for minutes:
    // sweeping once a minute removes each at most a minute after a sweep at
    // every write would, without listing the folder at every key.
    const auto now = Clock::now();
    if (!lastTemporarySweep_ || sweptFolder_ != projects || now - *lastTemporarySweep_ >= kTemporarySweepInterval) {
        StaleRecordTemporaries::remove(fileSystem(), projects);
        lastTemporarySweep_ = now;
        sweptFolder_ = projects;
    }
    // The cache's save is written from its pieces; its bytes are put together
    // beside the sync, for the read-back and the next save, once only.
    const std::string& written = save ? save->bytes : bytes;
    const std::vector<std::string_view> pieces =
        save ? RecoveryCache::pieces(*save) : std::vector<std::string_view>{std::string_view(bytes)};
    std::once_flag assembled;
    const auto assemble = [&] {
        if (save) std::call_once(assembled, [&] { RecoveryCache::assemble(*save); });
    };
    // The cache's bytes were checked as they were laid out; the external
    // snapshot is parsed once more before it is written.
    // The file read back holds exactly the bytes written, compared a chunk at
    // a time. The new file is opened before its sync and read while it is
    // synced; it gets its name only once it proves equal, and the name is
    // then proven to hold that very file. Where the new file was not seen,
    // the name is read afterwards.
    const auto readBack = [this, &target, &written, &assemble] {
        assemble();
        return StateMigration::checkedEquals(fileSystem(), target, written);
    };
    std::shared_ptr<StateMigration::CheckedFile> writtenFile;
    std::optional<platform::Beside<bool>> readingBack;
    bool readBefore = false;  // the new file proved equal before its rename
    // Elements taken as unchanged are compared while the bytes are written and
    // synced; the file gets its name only once they all are.
    const RecoveryCache::Assumption& assumption = composed.assumption;
    std::optional<platform::Beside<bool>> confirming;
    if (!assumption.empty()) confirming.emplace([&assumption] { return assumption.holds(); });
    const std::string name = target.filename().string();
    // A file is kept for the next write only in this machine's own data
    // folder: keeping one holds its folder open, which would stop the
    // external data folder's drive from being ejected.
    if (external) recoverySpare_.drop();
    atomicWrite(
        pieces, target, true, external,
        [&](const std::string& step, AtomicRecordCheckpoint point) {
            if (point != AtomicRecordCheckpoint::beforeRename || step != name) return;
            // The check of the changed elements has run beside the write.
            if (save) RecoveryCache::settle(*save);
            if (confirming) {
                const bool holds = confirming->get();
                confirming.reset();
                if (!holds) throw AssumptionFailed{};
            }
            if (readingBack) {
                const bool equal = readingBack->get();
                readingBack.reset();
                // What the disk holds is not what was written: nothing is published.
                if (!equal) throw StorageFailure::unconfirmed();
                readBefore = true;
            }
        },
        [&](const std::string& step, int folder, const std::string& temporary) {
            if (step != name || writtenFile) return;
            writtenFile = std::make_shared<StateMigration::CheckedFile>(
                StateMigration::openCheckedAt(fileSystem(), folder, temporary));
            readingBack.emplace([this, file = writtenFile, &written, &assemble] {
                assemble();
                return StateMigration::holdsExactly(fileSystem(), *file, written);
            });
        },
        external ? nullptr : &recoverySpare_);
    endStep(lastStatistics_.write);

    bool readBackEqual = false;
    try {
        readBackEqual = readBefore ? StateMigration::isSameFile(fileSystem(), target, *writtenFile) : readBack();
    } catch (...) {
        throw AtomicPublicationUncertain(std::current_exception());
    }
    if (!readBackEqual) throw AtomicPublicationUncertain(std::make_exception_ptr(StorageFailure::unconfirmed()));
    endStep(lastStatistics_.readBack);

    assemble();
    if (save) recoveryCache_->adopt(std::move(*save));
    else recoveryCache_->last.reset();
}

}  // namespace selvarin
