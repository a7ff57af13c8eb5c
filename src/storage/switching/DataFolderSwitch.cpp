#include "storage/switching/DataFolderSwitch.h"
#include "storage/switching/DataFolderSwitchJournal.h"

#include "model/LocalViewResume.h"
#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "model/RecoverySnapshot.h"
#include "platform/DescriptorFiles.h"
#include "platform/FileIdentityRule.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "storage/access/SourceFingerprint.h"
#include "storage/backup/BackupFiles.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathWalk.h"
#include "storage/files/RecordFileRead.h"
#include "storage/files/PathText.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/recovery/CatalogRecovery.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonReader;

// The name of the atomic writer's temporary files.
constexpr const char* kRecordTemporaryPrefix = ".selvarin-record-";

// The largest file a switch copies or reads back; the records' own bound.
constexpr std::size_t kMaxCopiedBytes = 134217728;

// The subfolders of the old "Data" that a switch carries into the new one, in this order.
constexpr std::array<const char*, 5> kCarriedFolders = {"Projects", "Views", "Bindings", "Selvarin",
                                                        "ExternalOutputs"};

bool nothingAt(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// The folder is, lies in or holds the other.
bool nested(const std::string& a, const std::string& b) {
    return a == b || a.starts_with(b + "/") || b.starts_with(a + "/");
}

// The snapshot form a switch writes: pretty, sorted keys, slashes as they are, ISO 8601 dates.
std::string snapshotBytes(const Json& value) {
    return platform::writeJson(value, platform::JsonWriteOptions::portable());
}

RecoverySnapshot decodeSnapshot(const std::string& bytes) {
    return RecoverySnapshot::fromJson(JsonReader(platform::parseJson(bytes), platform::JsonCoding::iso8601()));
}

std::vector<std::string> listFolder(platform::FileSystem& files, const fs::path& folder) {
    const UniqueFd directory = pathwalk::openDirectory(files, folder.string(), false);
    std::vector<std::string> names;
    if (files.listDirectory(directory.get(), names) != 0) throw platform::PosixError::fromErrno("list " + folder.string());
    return names;
}

std::string readWhole(platform::FileSystem& files, const fs::path& file) {
    auto bytes = RecordFileRead::readIfPresent(files, file, kMaxCopiedBytes);
    if (!bytes) throw platform::PosixError(ENOENT, "open " + file.string());
    return std::move(*bytes);
}

// The inode number of the folder `name` in the open folder `directory`;
// none when nothing stands there; StorageFailure::identity for anything but
// a folder (a link included).
std::optional<std::uint64_t> folderInode(platform::FileSystem& files, int directory, const std::string& name) {
    struct stat status {};
    if (files.fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw platform::PosixError::fromErrno("lstat " + name);
    }
    if (!S_ISDIR(status.st_mode)) throw StorageFailure::identity();
    return static_cast<std::uint64_t>(status.st_ino);
}

// Whether `name` in the open folder `directory` is the folder `inode` of
// `device` itself (a link to it is not).
bool isFolder(platform::FileSystem& files, int directory, const std::string& name, dev_t device, std::uint64_t inode) {
    struct stat status {};
    return files.fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode) &&
           status.st_dev == device && static_cast<std::uint64_t>(status.st_ino) == inode;
}

// Whether the saved choice `current` names the folder a journal entry's switch chose.
bool isSavedChoice(const std::optional<StorageSelection>& current, const DataFolderSwitchJournal::Entry& entry) {
    return current && current->path == entry.chosenPath && current->identity == entry.chosenIdentity &&
           current->catalogID == entry.catalogID;
}

void syncFolder(platform::FileSystem& files, int directory, const std::string& name) {
    if (files.fsync(directory) != 0) throw platform::PosixError::fromErrno("fsync " + name);
}

}  // namespace

DataFolderSwitch::DataFolderSwitch(ExternalStorage& storage, platform::FileSystem& files,
                                   const platform::BookmarkService& bookmarks, ExternalStorage::FreeSpaceProbe freeSpace)
    : storage_(storage), files_(files), bookmarks_(bookmarks), freeSpace_(std::move(freeSpace)) {}

void DataFolderSwitch::copyTree(const fs::path& source, const fs::path& destination,
                               const AtomicRecordCheckpointHook& checkpoint) {
    if (nothingAt(source)) return;
    ExternalStorage::identity(source);  // a folder, not a link
    std::error_code error;
    const fs::path base = fs::canonical(source, error);
    if (error) throw platform::PosixError(error.value(), "resolve " + source.string());
    platform::FileSystem& files = files_;
    const UniqueFd root = pathwalk::openDirectory(files, base.string(), false);
    BackupFiles::walk(files, root.get(), [&](const BackupFiles::WalkEntry& entry) {
        if (entry.relative.empty() || entry.relative.front() == '/' || entry.relative.find("..") == 0) {
            throw AccessFailure::invalidPath();
        }
        struct stat status {};
        if (files.fstatat(entry.folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throw platform::PosixError::fromErrno("fstatat " + entry.relative);
        }
        if (S_ISLNK(status.st_mode)) throw AccessFailure::invalidPath();
        if (S_ISDIR(status.st_mode)) return true;  // folders come with the files written into them
        if (!S_ISREG(status.st_mode)) throw AccessFailure::invalidPath();

        const UniqueFd file(files.openat(entry.folder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.get() < 0) throw platform::PosixError::fromErrno("open " + entry.relative);
        struct stat opened {};
        if (files.fstat(file.get(), &opened) != 0) throw platform::PosixError::fromErrno("fstat " + entry.relative);
        if (!S_ISREG(opened.st_mode)) throw AccessFailure::invalidPath();
        if (static_cast<std::uint64_t>(opened.st_size) > kMaxCopiedBytes) throw AccessFailure::invalidPath();
        const std::string bytes =
            platform::readBounded(files, file.get(), kMaxCopiedBytes, "read " + entry.relative,
                                  static_cast<std::size_t>(opened.st_size));
        if (bytes.size() > kMaxCopiedBytes) throw AccessFailure::invalidPath();

        const fs::path target = SafeProjectPath::resolve(entry.relative, destination);
        if (const auto existing = RecordFileRead::readIfPresent(files, target, kMaxCopiedBytes)) {
            if (*existing != bytes) throw StorageFailure::conflict();
            return false;
        }
        AtomicRecordWriter::write(files, bytes, target, destination, false, checkpoint);
        if (readWhole(files, target) != bytes) throw StorageFailure::interrupted();
        return false;
    });
}

void DataFolderSwitch::select(const fs::path& chosenURL, const OpenRecords& records, bool testOnly,
                              const AtomicRecordCheckpointHook& checkpoint) {
    std::lock_guard guard(storage_.lock());
    platform::FileSystem& files = files_;

    // Checks: nothing is written.
    if (storage_.mode().handoffInProgress) throw StorageFailure::interrupted();
    const std::optional<StorageSelection> current = storage_.selection();
    const std::string chosenPath = pathtext::standardized(chosenURL);
    const fs::path chosen(chosenPath);
    try {
        LightroomLinkExport::validateLocalDestination(chosen);
    } catch (const LightroomLinkFailure&) {
        throw StorageFailure::unsafeLocation();
    }
    if (records.project && nested(chosenPath, pathtext::standardized(records.project->projectRootPath))) {
        throw AccessFailure::invalidPath();
    }
    const std::string chosenIdentity = ExternalStorage::identity(chosen);
    if (testOnly) throw StorageFailure::bookmark();
    const std::vector<std::uint8_t> bookmark = bookmarks_.create(chosen);
    const platform::ResolvedBookmark resolved = bookmarks_.resolve(bookmark);
    const bool started = bookmarks_.startAccess(resolved.path);
    std::shared_ptr<ProjectAccessLease> lease = ProjectAccessLease::make(resolved.path, started);
    if (!started) throw AccessFailure::authorization();
    ExternalStorage::checkWrite(chosen, kSwitchReserve, freeSpace_);

    // A switch into this folder, or into the one in use, that a killed
    // process left between its moves is finished or undone first.
    settleInterrupted(current, chosenPath);

    // The catalog.
    const fs::path catalogFile = chosen / ExternalStorage::kCatalogFile;
    platform::Uuid catalogID;
    if (nothingAt(catalogFile)) {
        std::vector<std::string> temporaries;
        for (const std::string& name : listFolder(files, chosen)) {
            // A temporary left by this folder's own catalog write, cut short, does not make it another's.
            if (name.starts_with(kRecordTemporaryPrefix)) {
                temporaries.push_back(name);
            } else if (name != ".DS_Store") {
                throw StorageFailure::conflict();
            }
        }
        // Nothing but those is in the folder: they go, so that the catalog holds no stray hidden file.
        if (!temporaries.empty()) {
            const UniqueFd folder = pathwalk::openDirectory(files, chosenPath, false);
            for (const std::string& name : temporaries) {
                struct stat status {};
                if (files.fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(status.st_mode)) {
                    files.unlinkat(folder.get(), name.c_str(), 0);  // one left stays harmless; the write goes on
                }
            }
        }
        catalogID = platform::Uuid::random();
        AtomicRecordWriter::write(files, ExternalStorage::encodeCatalogIdentity(catalogID), catalogFile, chosen, false, checkpoint);
    } else {
        const fs::path resolvedCatalog = SafeProjectPath::resolve(ExternalStorage::kCatalogFile, chosen);
        catalogID = JsonReader(platform::parseJson(readWhole(files, resolvedCatalog))).asUuid();
    }

    // The same folder again: its bookmark is renewed, nothing is copied.
    const auto selectionOf = [&] {
        return StorageSelection{StorageSelection::kVersion, catalogID, chosenPath, chosenIdentity, bookmark, false};
    };
    if (current && current->path == chosenPath) {
        if (!platform::sameIdentity(current->identity, chosen) || current->catalogID != catalogID) {
            throw StorageFailure::identity();
        }
        const StorageSelection renewed = selectionOf();
        saveSelection(renewed, checkpoint);
        storage_.installSelection(renewed, std::move(lease));
        return;
    }

    // Staging.
    std::optional<fs::path> oldData;
    if (current) oldData = SafeProjectPath::resolve("Data", storage_.root(false, 0));
    if (oldData) CatalogRecovery::requireNoAnyPending(*oldData);
    const std::string stagingName = "Staging-" + platform::Uuid::random().text();
    const fs::path staging = chosen / stagingName;
    std::uint64_t stagingInode = 0;
    dev_t stagingDevice = 0;
    {
        const UniqueFd made = pathwalk::openDirectory(files, staging.string(), true);
        struct stat status {};
        if (files.fstat(made.get(), &status) != 0) throw platform::PosixError::fromErrno("fstat " + stagingName);
        stagingInode = static_cast<std::uint64_t>(status.st_ino);
        stagingDevice = status.st_dev;
    }
    // The folder's own "Data", known by its inode, so that only the folder copied is ever moved aside.
    std::optional<std::uint64_t> copiedData;
    {
        const UniqueFd folder = pathwalk::openDirectory(files, chosenPath, false);
        copiedData = folderInode(files, folder.get(), "Data");
    }
    copyTree(chosen / "Data", staging, checkpoint);
    if (oldData) {
        for (const char* folder : kCarriedFolders) copyTree(*oldData / folder, staging / folder, checkpoint);
    }

    // The open project.
    if (records.project) {
        const ProjectRecord& project = *records.project;
        RecoverySnapshot snapshot{project,
                                  records.extra ? *records.extra : ProjectExtensionRecord::bootstrap(project),
                                  records.history ? *records.history : ProjectV12Record::bootstrap(project),
                                  SourceFingerprint::binding(project),
                                  records.view ? records.view->validated(project) : std::nullopt};
        const platform::JsonCoding coding = platform::JsonCoding::iso8601();
        const std::string bytes = snapshotBytes(snapshot.toJson(coding));
        const std::string id = project.projectID.text();
        const fs::path target = staging / "Projects" / (id + ".recovery.json");
        if (const auto existing = RecordFileRead::readIfPresent(files, target, kMaxCopiedBytes)) {
            const RecoverySnapshot found = decodeSnapshot(*existing);
            if (snapshotBytes(found.project.toJson(coding)) != snapshotBytes(snapshot.project.toJson(coding))) {
                throw StorageFailure::conflict();
            }
            if (!oldData && (snapshotBytes(found.extensionRecord.toJson(coding)) !=
                                 snapshotBytes(snapshot.extensionRecord.toJson(coding)) ||
                             snapshotBytes(found.v12.toJson(coding)) != snapshotBytes(snapshot.v12.toJson(coding)))) {
                throw StorageFailure::conflict();
            }
        }
        AtomicRecordWriter::write(files, bytes, target, staging, true, checkpoint);
        if (records.view) {
            const std::string view = platform::writeJson(records.view->toJson(platform::JsonCoding::platformDefault()),
                                                         platform::JsonWriteOptions::platformDefault());
            AtomicRecordWriter::write(files, view, staging / "Views" / (id + ".json"), staging, true, checkpoint);
        }
        const fs::path projects = AppStorageLocations::projects(storage_);
        std::vector<std::string> names;
        bool listed = true;
        try {
            names = listFolder(files, projects);
        } catch (const std::exception&) {
            listed = false;  // no Projects folder yet: nothing to keep a copy of
        }
        if (listed) {
            const fs::path backups = staging / "Backups" / platform::Uuid::random().text();
            for (const std::string& name : names) {
                if (!name.starts_with(id + ".")) continue;
                AtomicRecordWriter::write(files, readWhole(files, projects / name), backups / name, staging, false,
                                          checkpoint);
            }
        }
        const std::string written = readWhole(files, target);
        if (snapshotBytes(decodeSnapshot(written).toJson(coding)) != bytes) throw StorageFailure::interrupted();
    }

    // Putting it in place: the staging folder becomes "Data" in one step (an
    // exchange with an earlier "Data", which is then kept beside it). Each
    // folder moved must be the one this switch made or copied: a staging
    // folder or "Data" replaced meanwhile (by a link, or another folder) is refused.
    const fs::path support = storage_.internalSupport();
    DataFolderSwitchJournal::Entry journal{chosenPath, chosenIdentity, catalogID, stagingName, stagingInode, copiedData,
                                           "Data-before-" + platform::Uuid::random().text()};
    {
        const UniqueFd folder = pathwalk::openDirectory(files, chosenPath, false);
        // Kept until the earlier "Data" has its kept name, so that a switch
        // cut short in between is finished or undone by the next one.
        DataFolderSwitchJournal::record(files, support, journal, checkpoint);
        bool standing = false;
        try {
            standing = folderInode(files, folder.get(), stagingName) == stagingInode &&
                       folderInode(files, folder.get(), "Data") == copiedData;
        } catch (const StorageFailure&) {
            standing = false;  // a link or a file where a folder stood
        }
        if (!standing) {
            DataFolderSwitchJournal::forget(files, support, journal);
            throw StorageFailure::identity();
        }
        DataFolderSwitchJournal::putInPlace(files, folder.get(), stagingName, copiedData.has_value(),
                                            journal.beforeName);
        // The moves go by name: a folder or link swapped in for the staging
        // folder at that moment would now be "Data". It must be the folder
        // built, else the moves are taken back and nothing is chosen.
        if (!isFolder(files, folder.get(), "Data", stagingDevice, stagingInode)) {
            try {
                DataFolderSwitchJournal::settle(files, support, journal, false);
            } catch (const std::exception&) {
                // The journal keeps the switch: the next start or switch into this folder takes it back.
            }
            throw StorageFailure::identity();
        }
        syncFolder(files, folder.get(), chosenPath);
    }
    pathwalk::openDirectory(files, (chosen / "PreviewCache").string(), true);

    const StorageSelection chosenSelection = selectionOf();
    saveSelection(chosenSelection, checkpoint);
    storage_.installSelection(chosenSelection, std::move(lease));
    try {
        const UniqueFd folder = pathwalk::openDirectory(files, chosenPath, false);
        DataFolderSwitchJournal::keepEarlierData(files, folder.get(), stagingName, journal.beforeName);
        syncFolder(files, folder.get(), chosenPath);
        DataFolderSwitchJournal::forget(files, support, journal);
    } catch (const std::exception&) {
        // The switch is made; the next switch gives the earlier "Data" its kept name.
    }
}

void DataFolderSwitch::settleInterruptedSwitches() noexcept {
    try {
        std::lock_guard guard(storage_.lock());
        const std::optional<StorageSelection> current = storage_.selection();
        const fs::path support = storage_.internalSupport();
        for (const DataFolderSwitchJournal::Entry& entry : DataFolderSwitchJournal::entries(files_, support)) {
            try {
                DataFolderSwitchJournal::settle(files_, support, entry, isSavedChoice(current, entry));
            } catch (const std::exception&) {
                // Settled by a later start or by the next switch into that folder.
            }
        }
    } catch (...) {
        // No journal to read now: nothing to settle.
    }
}

void DataFolderSwitch::settleInterrupted(const std::optional<StorageSelection>& current, const std::string& chosenPath) {
    const fs::path support = storage_.internalSupport();
    std::vector<DataFolderSwitchJournal::Entry> entries;
    try {
        entries = DataFolderSwitchJournal::entries(files_, support);
    } catch (const std::exception&) {
        return;  // a journal that cannot be read holds nothing to settle
    }
    for (const DataFolderSwitchJournal::Entry& entry : entries) {
        const bool saved = isSavedChoice(current, entry);
        if (entry.chosenPath == chosenPath) {
            // A failure here stops this switch: it would otherwise build on a half-made "Data".
            DataFolderSwitchJournal::settle(files_, support, entry, saved);
        } else if (saved) {
            try {
                DataFolderSwitchJournal::settle(files_, support, entry, true);
            } catch (const std::exception&) {
                // The folder in use keeps its earlier "Data" under the staging name until a later switch.
            }
        }
    }
}

void DataFolderSwitch::saveSelection(const StorageSelection& selection, const AtomicRecordCheckpointHook& checkpoint) {
    const fs::path file = storage_.internalSupport() / ExternalStorage::kSelectionFile;
    AtomicRecordWriter::write(files_, ExternalStorage::encodeSelection(selection), file, file.parent_path(), true,
                              checkpoint);
}

}  // namespace selvarin
