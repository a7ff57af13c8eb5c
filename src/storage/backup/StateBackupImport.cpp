#include "storage/backup/StateBackup.h"

#include "model/OLError.h"
#include "platform/BinaryPropertyList.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "storage/backup/BackupFiles.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "storage/files/SafeProjectPath.h"
#include "storage/files/SecureProjectFiles.h"
#include "storage/locations/AppStorageLocations.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/persistence/StateMigration.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>

namespace selvarin::StateMigration {
namespace {

using platform::PosixError;

constexpr std::uint64_t kMaxEntryBytes = kMaxRecordBytes;

// Whether an entry stands at `path` without following a link. Throws
// PosixError for an error other than a missing entry.
bool exists(platform::FileSystem& files, const std::filesystem::path& path) {
    struct stat status {};
    if (files.fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT) return false;
    throw PosixError::fromErrno("lstat " + path.string());
}

}  // namespace

std::string manifestDigest(const Manifest& manifest) { return hash(encodeManifest(manifest)); }

std::filesystem::path target(const Services& services, std::string_view path, const std::filesystem::path& support,
                             const std::string& digest) {
    if (!services.storage.mode().local()) {
        const std::filesystem::path data = SafeProjectPath::resolve("Data", services.storage.root(false, 0));
        if (pathtext::standardized(support) == pathtext::standardized(data)) {
            throw OLError::unsafe(kExternalImportMessage);
        }
    }
    if (path.substr(0, 9) == "Projects/") return SafeProjectPath::resolve("Ostrelle/" + std::string(path), support);
    if (path == kRecentProjectsFile) return support / "Selvarin" / "RecentProjects.json";
    return support / kImportedPreferencesFolder / (digest + ".json");
}

Preview preview(const Services& services, const std::filesystem::path& folder, const std::filesystem::path& support,
                const ProgressSink& progress) {
    platform::FileSystem& files = services.files;
    struct stat status {};
    const std::string root = pathtext::standardized(folder);
    if (files.fstatat(AT_FDCWD, root.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        throw PosixError::fromErrno("lstat " + root);
    }
    if (S_ISLNK(status.st_mode)) throw AccessFailure::invalidPath();

    Preview result;
    result.root = folder;
    result.manifest = decodeManifest(checkedRead(files, std::filesystem::path(root) / kManifestFile));
    const Manifest& manifest = result.manifest;
    if (manifest.schemaVersion != Manifest::kSchemaVersion || manifest.files.size() > kMaxBackupFiles) {
        throw AccessFailure::invalidPath();
    }
    std::set<std::string> paths;
    for (const Entry& entry : manifest.files) {
        if (!paths.insert(entry.path).second) throw AccessFailure::invalidPath();
    }
    const std::string digest = manifestDigest(manifest);

    std::uint64_t total = 0;
    std::size_t done = 0;
    for (const Entry& entry : manifest.files) {
        const auto size = static_cast<std::uint64_t>(entry.size);
        if (size > kMaxEntryBytes || size > kMaxBackupBytes - total) throw AccessFailure::invalidPath();
        std::string bytes = checkedRead(files, SafeProjectPath::resolve(entry.path, root));
        if (bytes.size() != size || hash(bytes) != entry.sha256) throw OLError::unsafe(kDigestMismatchMessage);
        validateRecord(bytes, entry.path);
        if (entry.path == kPreferencesFile) checkCarriedPreferences(bytes);
        total += size;
        const std::filesystem::path destination = target(services, entry.path, support, digest);
        if (exists(files, destination) && !checkedEquals(files, destination, bytes)) {
            result.conflicts.push_back(entry.path);
        }
        result.files.emplace(entry.path, std::move(bytes));
        report(progress, Progress::Step::verifying, ++done, manifest.files.size());
    }
    return result;
}

void apply(const Services& services, const Preview& given, const std::filesystem::path& support,
           const ProgressSink& progress) {
    platform::FileSystem& files = services.files;
    const Preview fresh = preview(services, given.root, support, progress);
    if (!fresh.conflicts.empty() || fresh.files != given.files) throw OLError::conflict(kApplyConflictMessage);

    const std::string digest = manifestDigest(fresh.manifest);
    const std::string stagingPath = std::string(kStagingFolder) + "/" + digest;
    SecureProjectFiles::createDirectory(files, stagingPath, support);
    const std::filesystem::path staging = SafeProjectPath::resolve(stagingPath, support);
    for (const Entry& entry : fresh.manifest.files) {
        AtomicRecordWriter::write(files, fresh.files.at(entry.path), SafeProjectPath::resolve(entry.path, staging),
                                  staging, false);
    }

    std::size_t done = 0;
    for (const Entry& entry : fresh.manifest.files) {
        const std::string& bytes = fresh.files.at(entry.path);
        const std::filesystem::path destination = target(services, entry.path, support, digest);
        const UniqueFd folder = pathwalk::openDirectory(files, destination.parent_path().string(), true);
        const std::string name = destination.filename().string();
        struct stat status {};
        if (files.fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!checkedEquals(files, destination, bytes)) throw OLError::conflict(kChangedDuringApplyMessage);
        } else if (errno == ENOENT) {
            BackupFiles::publishNewFile(files, folder.get(), name, bytes);
        } else {
            throw PosixError::fromErrno("lstat " + destination.string());
        }
        report(progress, Progress::Step::importing, ++done, fresh.manifest.files.size());
    }

    if (const auto found = fresh.files.find(kPreferencesFile); found != fresh.files.end()) {
        const platform::Json parsed = platform::parseJson(found->second);
        const platform::JsonReader reader(parsed, platform::JsonCoding::platformDefault());
        reader.requireObject();
        for (auto it = parsed.begin(); it != parsed.end(); ++it) {
            const auto data = reader.required(it.key()).asData();
            const platform::PreferenceValue list = platform::decodeBinaryPropertyList(
                std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            if (services.preferences.value(it.key())) continue;
            const auto* dictionary = list.ifDictionary();
            if (!dictionary) continue;
            if (const auto value = dictionary->find("value"); value != dictionary->end()) {
                services.preferences.setValue(it.key(), value->second);
            }
        }
    }

    const std::filesystem::path receipt = support / kReceiptsFolder / (digest + ".json");
    AtomicRecordWriter::write(files, encodeManifest(fresh.manifest), receipt, support, false);
}

}  // namespace selvarin::StateMigration
