// The one object through which a project's saved records are written and read
// back: the recovery snapshot written before every committed change is adopted,
// the journaled portable save into the project's records folder, and the
// lookups and loaders used when a project opens. The store keeps one instance
// for all its writes; lookups make short-lived ones. An instance is used on one
// thread at a time; every snapshot write of every instance is serialised by one
// process-wide lock, taken before the external data folder's own lock.
#pragma once

#include "model/LocalViewResume.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "model/RecoverySnapshot.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/PreferenceStore.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/locations/PersistenceLocations.h"
#include "storage/persistence/PersistenceServices.h"
#include "storage/persistence/RecoveryEncodingCounts.h"
#include "storage/access/ResourceAccess.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace selvarin {

// The steps of the portable save after which its hook is called, in order.
enum class PortableSaveCheckpoint { afterStage, afterFirstAuxiliary, afterLastAuxiliary, afterProject };

// The coder of the recovery snapshot for the encoding cache: the project's
// photos and groups and the two histories are the spliced lists.
struct RecoverySnapshotCoding {
    using Snapshot = RecoverySnapshotView;
    using Validated = RecoverySnapshot;

    struct Assets {
        using Element = AssetRecord;
        static constexpr std::string_view marker = "\"assets\":[]";
        static const std::vector<AssetRecord>& of(const RecoverySnapshotView& s) { return s.project.assets; }
        static const std::vector<AssetRecord>& of(const RecoverySnapshot& s) { return s.project.assets; }
        static platform::Uuid id(const AssetRecord& asset) { return asset.id; }
        static std::string encode(const AssetRecord& asset);
    };
    struct Groups {
        using Element = GroupRecord;
        static constexpr std::string_view marker = "\"groups\":[]";
        static const std::vector<GroupRecord>& of(const RecoverySnapshotView& s) { return s.project.groups; }
        static const std::vector<GroupRecord>& of(const RecoverySnapshot& s) { return s.project.groups; }
        static platform::Uuid id(const GroupRecord& group) { return group.id; }
        static std::string encode(const GroupRecord& group);
    };
    struct UndoEntries {
        using Element = FastUndoEntry;
        static constexpr std::string_view marker = "\"undoHistory\":[]";
        static const std::vector<FastUndoEntry>& of(const RecoverySnapshotView& s) { return s.v12.undoHistory; }
        static const std::vector<FastUndoEntry>& of(const RecoverySnapshot& s) { return s.v12.undoHistory; }
        static platform::Uuid id(const FastUndoEntry& entry) { return entry.id; }
        static std::string encode(const FastUndoEntry& entry);
    };
    struct RedoEntries : UndoEntries {
        static constexpr std::string_view marker = "\"redoHistory\":[]";
        static const std::vector<FastUndoEntry>& of(const RecoverySnapshotView& s) { return s.v12.redoHistory; }
        static const std::vector<FastUndoEntry>& of(const RecoverySnapshot& s) { return s.v12.redoHistory; }
    };
    using Lists = std::tuple<Assets, Groups, UndoEntries, RedoEntries>;

    // The whole snapshot's text, encoded in one piece.
    static std::string encode(const RecoverySnapshotView& snapshot);
    // Its text with every spliced list empty. This and an entry's encoding
    // take each workflow's text from RecoveryWorkflowTexts, encoded once.
    static std::string encodeHeader(const RecoverySnapshotView& snapshot);
    static void clearLists(RecoverySnapshot& snapshot);
    // The record check of `bytes`, which reads each workflow text once
    // (RecoveryWorkflowTexts::checkForm): the snapshot it gives may hold empty
    // workflows where the text held known ones.
    static std::optional<RecoverySnapshot> validate(std::string_view bytes, const std::string& path);
};

template <class Traits>
struct RecoveryEncodingCache;
// The service's cache of its last snapshot (storage/persistence/RecoveryEncodingCache.h).
using RecoveryCache = RecoveryEncodingCache<RecoverySnapshotCoding>;

// What the last snapshot write did, for measuring: how its undo and redo
// entries and the project's photos and groups were composed, and how long each
// of its steps took.
struct RecoverySaveStatistics {
    std::size_t reused = 0;   // undo and redo entries whose bytes were copied from the last file
    std::size_t encoded = 0;  // undo and redo entries encoded again
    std::size_t checked = 0;  // of those, the ones validated again
    RecoveryEncodingCounts assets;
    RecoveryEncodingCounts groups;
    std::chrono::nanoseconds storedCheck{0};  // reading the stored snapshot and proving it an earlier state
    std::chrono::nanoseconds encode{0};       // composing the new bytes and checking what changed
    std::chrono::nanoseconds write{0};        // the atomic replacement with its previous copy, the new file
                                              // read back and compared with the bytes beside its sync
    std::chrono::nanoseconds readBack{0};     // proving the name holds the file read back (reading the name
                                              // itself where the new file was not seen)
};

class PersistenceService {
public:
    using PortableCheckpointHook = std::function<void(PortableSaveCheckpoint)>;

    // The services the persistence layer calls (PersistenceServices.h); all must be set.
    using Services = PersistenceServices;

    // Hooks that do nothing when empty. A hook that throws a std::exception
    // fails the operation at that step as a failed call there would; one that
    // throws anything else stops it as a crash would, with nothing cleaned up.
    explicit PersistenceService(Services services, PortableCheckpointHook portableCheckpoint = {},
                                AtomicRecordCheckpointHook atomicCheckpoint = {});
    ~PersistenceService();
    PersistenceService(const PersistenceService&) = delete;
    PersistenceService& operator=(const PersistenceService&) = delete;

    // The compact recovery form and the pretty portable form of a record's JSON
    // (sorted keys, slashes as they are, ISO 8601 dates). Throw JsonEncodingError.
    static std::string recoveryBytes(const platform::Json& value);
    static std::string portableBytes(const platform::Json& value);
    static platform::JsonCoding coding() { return platform::JsonCoding::iso8601(); }

    // The access context that covers a record file: none for files in the
    // Projects folder (checked for containment there), else the open folder's.
    // Throws the location's, the containment's and the resolver's failures.
    std::shared_ptr<const ResourceContext> recordAccess(const std::filesystem::path& file, bool writing);

    // Replaces `to` atomically after the access check (writing) and, with
    // `validateJSON` and a ".json" name, a parse check of `bytes`. With
    // `keepPrevious` the old file is kept as its previous copy. Touches the disk.
    void atomicWrite(std::string_view bytes, const std::filesystem::path& to, bool keepPrevious, bool validateJSON);
    // The same, with `checkpoint` told of each step after the service's own
    // hook, and `watch` of the new file before its sync.
    void atomicWrite(std::string_view bytes, const std::filesystem::path& to, bool keepPrevious, bool validateJSON,
                     const AtomicRecordCheckpointHook& checkpoint, const AtomicRecordSyncWatch& watch = {});
    // The same, with the record's bytes given as `pieces` written one after
    // another, and the writer's file kept in `spare` between the writes of
    // this one record where one is given.
    void atomicWrite(std::span<const std::string_view> pieces, const std::filesystem::path& to, bool keepPrevious,
                     bool validateJSON, const AtomicRecordCheckpointHook& checkpoint,
                     const AtomicRecordSyncWatch& watch = {}, RecordSpare* spare = nullptr);

    // The project's stored snapshot when it is of this project and revision;
    // none on any failure. Reads the disk; takes no lock.
    std::optional<RecoverySnapshot> recovery(const ProjectRecord& project);

    // Writes the project's recovery snapshot with a previous copy, reads it back
    // and compares it. Refuses (StorageFailure::conflict, AccessFailure::identity,
    // CatalogRecoveryIssue, StorageFailure::identity, …) whenever the stored
    // snapshot is not a plain earlier state of the same project. Every failure
    // is passed through StorageFailure::mapped; an unconfirmed outcome arrives
    // as StorageFailure::unconfirmed. Companions left out are carried over from
    // the stored snapshot, else made fresh. Touches the disk; takes the lock.
    void saveRecovery(const ProjectRecord& project, const std::optional<ProjectExtensionRecord>& extensionRecord,
                      const std::optional<ProjectV12Record>& v12);

    // Tells the next snapshot write of revision `revision` of the project that
    // at most `photos` changed since the one before, that the groups did not
    // change and that the undo and redo steps stand where they stood (steps
    // may join or leave the ends of either list): the snapshot is then
    // written while the other photos, the groups and the steps are compared,
    // and published only once they prove unchanged (else composed again in
    // full). None: everything is compared first. A hint for another project
    // or revision is dropped by the next write. Any thread.
    void expectRecoveryChanges(const platform::Uuid& projectID, std::int64_t revision,
                               std::optional<std::vector<platform::Uuid>> photos);

    // Writes the record set into the project's records folder as one journaled
    // transaction, "project.json" last; in external mode writes the recovery
    // snapshot instead. Main thread only. Touches the disk.
    void savePortable(const ProjectRecord& project, const std::optional<ProjectExtensionRecord>& extensionRecord,
                      const std::optional<ProjectV12Record>& v12, std::optional<std::int64_t> expectedRevision);

    // The revision of the "project.json" the last savePortable installed, kept
    // when a later step of that save failed; none when it installed none.
    std::optional<std::int64_t> installedPortableRevision() const noexcept { return installedPortableRevision_; }

    // Replaces the hooks given at construction (for tests of the store's saves).
    void setCheckpointHooks(PortableCheckpointHook portableCheckpoint, AtomicRecordCheckpointHook atomicCheckpoint) {
        portableCheckpoint_ = std::move(portableCheckpoint);
        atomicCheckpoint_ = std::move(atomicCheckpoint);
    }

    // The texts of "判定一覧.csv" and "ファイル名対応表.csv". Pure.
    static std::string reviewCSV(const ProjectRecord& project);
    static std::string mappingCSV(const ProjectRecord& project);

    // The validated saved record of the photo folder `rootPath` in `directory`
    // (the current Projects folder when none), or none. Refuses disagreeing or
    // damaged records and leftovers without a current record. Reads only.
    std::optional<ProjectRecord> findLocalValidated(const std::string& rootPath,
                                                    const std::optional<platform::Uuid>& projectID,
                                                    const std::optional<std::filesystem::path>& directory);

    // The portable record unless the local one is of the same project and of a
    // strictly higher revision.
    static std::optional<ProjectRecord> preferredProject(const std::optional<ProjectRecord>& portable,
                                                         const std::optional<ProjectRecord>& local);

    // A snapshot for `project` from the internal Projects folder. Throws
    // StorageFailure::conflict for records that do not fit it.
    RecoverySnapshot legacySnapshot(const ProjectRecord& project);

    // Admits every stored record file of the project, refuses a focus workflow
    // newer than this build or malformed, and keeps one copy of the records in
    // "Migration-v14-Backups" before a workflow migration. Touches the disk.
    void validateWorkflowAndBackup(const ProjectRecord& project);

    // The best stored companion record for the project, or a fresh one. Never fails.
    ProjectExtensionRecord loadExtension(const ProjectRecord& project);
    ProjectV12Record loadV12(const ProjectRecord& project);

    // Proves that the saved snapshot holds the records in memory, component by
    // component in canonical form. Throws SelvarinAgentFailure::save on a
    // difference and the read and validation errors. Reads only.
    void checkedUpdateProofs(const ProjectRecord& project, const std::optional<ProjectExtensionRecord>& extra,
                             const std::optional<ProjectV12Record>& history, bool omitPreparation);

    // The validated view position carried in the project's snapshot, or none.
    std::optional<LocalViewResume> embeddedView(const ProjectRecord& project);

    // The snapshot file of a project in `projects`.
    static std::filesystem::path recoveryFile(const std::filesystem::path& projects, const platform::Uuid& projectID);

    const Services& services() const noexcept { return services_; }
    PersistenceLocations& locations() { return *services_.locations; }
    ResourceAccess& access() { return *services_.access; }
    platform::FileSystem& fileSystem() { return *services_.files; }

    // What the last snapshot write did with the encoding cache (for measuring).
    const RecoverySaveStatistics& lastEncodingStatistics() const noexcept { return lastStatistics_; }

private:
    void saveRecoveryLocked(const ProjectRecord& project, const std::optional<ProjectExtensionRecord>& extensionRecord,
                            const std::optional<ProjectV12Record>& v12);
    // One write of the snapshot; with `changedPhotos`, every other photo is
    // taken as unchanged and confirmed before the file is published.
    void writeRecoveryLocked(const ProjectRecord& project, const std::optional<ProjectExtensionRecord>& extensionRecord,
                             const std::optional<ProjectV12Record>& v12,
                             const std::vector<platform::Uuid>* changedPhotos);
    template <class Record>
    Record loadCompanion(const ProjectRecord& project, const char* localSuffix, const char* portableName);

    static std::mutex& recoveryWriteLock();

    struct ExpectedChanges {
        platform::Uuid projectID;
        std::int64_t revision = 0;
        std::vector<platform::Uuid> photos;  // sorted
    };
    // The hint for `project`'s next write, taken (whatever it names) so that it serves one write at most.
    std::optional<std::vector<platform::Uuid>> takeExpectedChanges(const ProjectRecord& project);

    Services services_;
    std::mutex expectedLock_;
    std::optional<ExpectedChanges> expectedChanges_;  // guarded by expectedLock_
    std::unique_ptr<RecoveryCache> recoveryCache_;  // never null
    // The file the last snapshot write kept for the next one to write over,
    // in local mode only (under the recovery write lock).
    RecordSpare recoverySpare_;
    RecoverySaveStatistics lastStatistics_;
    // When the snapshots' folder was last swept of killed writes' temporaries
    // (under the recovery write lock), and which folder that was.
    std::optional<std::chrono::steady_clock::time_point> lastTemporarySweep_;
    std::filesystem::path sweptFolder_;
    PortableCheckpointHook portableCheckpoint_;
    AtomicRecordCheckpointHook atomicCheckpoint_;
    std::optional<std::int64_t> installedPortableRevision_;
};

}  // namespace selvarin
