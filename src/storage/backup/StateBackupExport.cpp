#include "storage/backup/StateBackup.h"

#include "model/OLError.h"
#include "platform/Base64.h"
#include "platform/BinaryPropertyList.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "platform/Uuid.h"
#include "storage/backup/BackupFiles.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/locations/RecentProjectRegistry.h"
#include "storage/persistence/StaleRecordTemporaries.h"
#include "storage/persistence/StateMigration.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <set>

namespace selvarin::StateMigration {
namespace {

using platform::PosixError;

// Whether something stands at `path` (a link counts; it is not followed).
// Fills `status` when it does. Throws PosixError for an error other than a
// missing entry.
bool standsAt(platform::FileSystem& files, const std::string& path, struct stat& status) {
    if (files.fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT) return false;
    throw PosixError::fromErrno("lstat " + path);
}

// The destination check: a local place, no NUL, no link anywhere, a folder.
std::string checkedDestination(platform::FileSystem& files, const std::filesystem::path& to) {
    try {
        LightroomLinkExport::validateLocalDestination(to);
    } catch (const LightroomLinkFailure&) {
        throw StorageFailure::unsafeLocation();
    }
    if (pathtext::containsNul(to.native())) throw AccessFailure::invalidPath();
    const std::string destination = pathtext::standardized(to);
    if (destination != pathtext::resolvingSymlinks(to)) throw AccessFailure::invalidPath();
    struct stat status {};
    if (files.fstatat(AT_FDCWD, destination.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        throw PosixError::fromErrno("lstat " + destination);
    }
    if (!S_ISDIR(status.st_mode)) throw AccessFailure::invalidPath();
    return destination;
}

// Every record file below `sourceRoot`, keyed "Projects/" + its relative path,
// each read and checked, within the backup's limits.
std::map<std::string, std::string> collectProjects(platform::FileSystem& files, const std::string& sourceRoot,
                                                   const ProgressSink& progress) {
    std::map<std::string, std::string> collected;
    struct stat status {};
    if (files.fstatat(AT_FDCWD, sourceRoot.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        return collected;
    }
    UniqueFd root;
    try {
        root = pathwalk::openDirectory(files, sourceRoot, false);
    } catch (const PosixError&) {
        throw AccessFailure::authorization();
    }
    std::uint64_t total = 0;
    BackupFiles::walk(files, root.get(), [&](const BackupFiles::WalkEntry& entry) {
        struct stat item {};
        if (files.fstatat(entry.folder, entry.name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
            throw PosixError::fromErrno("lstat " + entry.relative);
        }
        if (S_ISLNK(item.st_mode)) throw AccessFailure::invalidPath();
        if (S_ISDIR(item.st_mode)) return true;
        // A write killed before its rename leaves its temporary file beside the
        // record; it is no record, and the writer clears it later.
        if (S_ISREG(item.st_mode) && StaleRecordTemporaries::isTemporaryName(entry.name)) return false;
        const std::string key = "Projects/" + entry.relative;
        std::string bytes = checkedRead(files, std::filesystem::path(sourceRoot) / entry.relative);
        try {
            validateRecord(bytes, key);
        } catch (const std::exception& error) {
            throw OLError::unsafe(kSourceCheckPrefix + key + " / " + error.what());
        }
        if (collected.size() >= kMaxBackupFiles || total + bytes.size() > kMaxBackupBytes) {
            throw OLError::unsafe(kLimitMessage);
        }
        total += bytes.size();
        collected.emplace(key, std::move(bytes));
        report(progress, Progress::Step::reading, collected.size(), 0);
        return false;
    });
    return collected;
}

// Syncs the `folders` below the open folder `root` (deepest first), then
// `root` itself, so that the files written into them keep their names.
void syncFolders(platform::FileSystem& files, int root, const std::set<std::string>& folders) {
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        UniqueFd folder(files.dup(root));
        if (!folder.valid()) throw PosixError::fromErrno("dup");
        for (const std::string& part : pathtext::components(*it)) {
            folder = pathwalk::openChildDirectory(files, folder.get(), part, false);
        }
        if (files.fsync(folder.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
            throw PosixError::fromErrno("fsync " + *it);
        }
    }
    if (files.fsync(root) != 0 && errno != EINVAL && errno != ENOTSUP) throw PosixError::fromErrno("fsync backup folder");
}

}  // namespace

std::string encodeCarriedPreferences(const platform::PreferenceStore& preferences) {
    platform::Json object = platform::Json::object();
    for (const std::string_view key : kBackedUpPreferenceKeys) {
        const auto value = preferences.value(key);
        if (!value) continue;
        const platform::PreferenceValue wrapped(platform::PreferenceValue::Dictionary{{"value", *value}});
        object[std::string(key)] = platform::base64Encode(platform::encodeBinaryPropertyList(wrapped));
    }
    return platform::writeJson(object, platform::JsonWriteOptions::platformDefault());
}

void checkCarriedPreferences(std::string_view bytes) {
    const platform::Json parsed = platform::parseJson(bytes);
    const platform::JsonReader reader(parsed, platform::JsonCoding::platformDefault());
    reader.requireObject();
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        const auto data = reader.required(it.key()).asData();
        const platform::PreferenceValue list = platform::decodeBinaryPropertyList(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        // What the import would set, checked as the store checks it (a NaN,
        // text that is not UTF-8), so that it is refused before anything is written.
        const auto* dictionary = list.ifDictionary();
        if (!dictionary) continue;
        if (const auto value = dictionary->find("value"); value != dictionary->end()) {
            platform::validatePreference(it.key(), value->second);
        }
    }
}

std::filesystem::path exportBackup(const Services& services, const std::filesystem::path& to,
                                   const std::optional<std::filesystem::path>& projects,
                                   const std::optional<std::filesystem::path>& recent,
                                   const std::vector<std::filesystem::path>& protecting, ExportOptions options,
                                   const ProgressSink& progress) {
    platform::FileSystem& files = services.files;
    const std::string destination = checkedDestination(files, to);

    if (!projects && !services.storage.mode().local()) throw OLError::unsafe(kExternalExportMessage);

    const std::filesystem::path source = projects ? *projects : AppStorageLocations::projects(services.storage);
    struct stat sourceStatus {};
    // An unreadable status leaves the question to the walk below.
    if (files.fstatat(AT_FDCWD, pathtext::standardized(source).c_str(), &sourceStatus, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(sourceStatus.st_mode)) {
        throw AccessFailure::invalidPath();
    }
    const std::string sourceRoot = pathtext::resolvingSymlinks(source);

    std::vector<std::string> guarded{sourceRoot};
    for (const auto& folder : protecting) guarded.push_back(pathtext::resolvingSymlinks(folder));
    for (const std::string& folder : guarded) {
        if (pathtext::covers(folder, destination)) throw OLError::unsafe(kProtectedDestinationMessage);
    }

    std::map<std::string, std::string> collected = collectProjects(files, sourceRoot, progress);

    if (recent) {
        struct stat status {};
        if (standsAt(files, pathtext::standardized(*recent), status)) {
            std::vector<RecentProjectEntry> entries = RecentProjectRegistry::decode(checkedRead(files, *recent));
            for (auto& entry : entries) entry.grantID.reset();
            collected[kRecentProjectsFile] = encodeRecentList(entries);
        }
    }
    if (options.carryPreferences) collected[kPreferencesFile] = encodeCarriedPreferences(services.preferences);

    const auto seconds = static_cast<long long>(std::floor(services.now().secondsSince1970()));
    const std::string name = kBackupPrefix + std::to_string(seconds) + "_" + platform::Uuid::random().text().substr(0, 8);
    const UniqueFd parent = pathwalk::openDirectory(files, destination, false);
    if (files.mkdirat(parent.get(), name.c_str(), 0700) != 0) throw PosixError::fromErrno("mkdirat " + name);
    const std::filesystem::path backup = std::filesystem::path(destination) / name;

    Manifest manifest;
    std::set<std::string> folders;
    std::size_t written = 0;
    {
        const UniqueFd root = pathwalk::openDirectory(files, backup.string(), false);
        for (const auto& [key, bytes] : collected) {
            try {
                validateRecord(bytes, key);
            } catch (const std::exception& error) {
                throw OLError::unsafe(kWrittenCheckPrefix + key + " / " + error.what());
            }
            SafeProjectPath::resolve(key, backup);
            const auto parts = pathtext::components(key);
            UniqueFd folder(files.dup(root.get()));
            if (!folder.valid()) throw PosixError::fromErrno("dup");
            std::string made;
            for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
                folder = pathwalk::openChildDirectory(files, folder.get(), parts[i], true);
                made += (made.empty() ? "" : "/") + parts[i];
                folders.insert(made);
            }
            BackupFiles::publishNewFile(files, folder.get(), parts.back(), bytes, false);
            manifest.files.push_back(Entry{key, static_cast<std::int64_t>(bytes.size()), hash(bytes)});
            report(progress, Progress::Step::writing, ++written, collected.size());
        }
        syncFolders(files, root.get(), folders);
        BackupFiles::publishNewFile(files, root.get(), kManifestFile, encodeManifest(manifest), true);
    }
    if (files.fsync(parent.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        throw PosixError::fromErrno("fsync " + destination);
    }
    return backup;
}

}  // namespace selvarin::StateMigration
