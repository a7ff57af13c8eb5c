#include "storage/backup/TransferStagingRecords.h"

#include "platform/DescriptorFiles.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "platform/Uuid.h"
#include "storage/backup/BackupFiles.h"
#include "storage/backup/CatalogFiles.h"
#include "storage/backup/CatalogTransfer.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/PathWalk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace selvarin::TransferStagingRecords {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonReader;
using platform::PosixError;

constexpr std::int64_t kVersion = 1;
constexpr std::size_t kMaxRecordBytes = 65536;

struct Record {
    std::string parent;
    std::string parentIdentity;
    std::string stagingName;
};

std::string encode(const Record& record) {
    Json object = Json::object();
    object["version"] = kVersion;
    object["parent"] = record.parent;
    object["parentIdentity"] = record.parentIdentity;
    object["stagingName"] = record.stagingName;
    return platform::writeJson(object, platform::JsonWriteOptions::compactRecord());
}

// None for bytes that are not a whole record of this version naming a staging folder.
std::optional<Record> decode(std::string_view bytes) {
    try {
        const Json parsed = platform::parseJson(bytes);
        const JsonReader reader(parsed);
        reader.requireObject();
        if (reader.get<std::int64_t>("version") != kVersion) return std::nullopt;
        Record record{reader.get<std::string>("parent"), reader.get<std::string>("parentIdentity"),
                      reader.get<std::string>("stagingName")};
        const std::string_view prefix = CatalogTransfer::kStagingPrefix;
        if (!record.stagingName.starts_with(prefix) ||
            !platform::Uuid::parse(std::string_view(record.stagingName).substr(prefix.size())) ||
            record.parent.empty() || record.parent.front() != '/') {
            return std::nullopt;
        }
        return record;
    } catch (const platform::JsonDecodeError&) {
        return std::nullopt;
    }
}

void syncFolder(platform::FileSystem& files, int folder) {
    if (files.fsync(folder) != 0 && errno != EINVAL && errno != ENOTSUP) throw PosixError::fromErrno("fsync");
}

// Whether the staging folder of `record` is gone from its parent (removed now
// or never made). False when the parent cannot be reached or is another
// folder now, in which case `stays` says whether the record must be kept.
bool stagingGone(platform::FileSystem& files, const Record& record, bool& stays) {
    stays = true;
    try {
        if (CatalogFiles::directory(record.parent) != record.parentIdentity) {
            stays = false;  // another folder stands there: nothing of this publication to remove
            return false;
        }
    } catch (const StorageFailure& failure) {
        stays = failure.which() == StorageFailure::Case::disconnected;  // gone for now: a later start looks again
        return false;
    } catch (const std::exception&) {
        stays = false;  // no longer a folder a publication may use
        return false;
    }
    const UniqueFd parent(files.open(record.parent.c_str(), BackupFiles::kFolderFlags));
    if (!parent.valid()) return false;
    struct stat status {};
    if (files.fstatat(parent.get(), record.stagingName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISDIR(status.st_mode)) {
        stays = false;  // not the folder the publication made
        return false;
    }
    pathwalk::removeTree(files, parent.get(), record.stagingName);
    if (files.fstatat(parent.get(), record.stagingName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        return false;
    }
    if (files.fsync(parent.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return false;
    return true;
}

}  // namespace

Held::Held(platform::FileSystem& files, const fs::path& support, const fs::path& parent,
           const std::string& parentIdentity, const std::string& stagingName)
    : files_(&files), folder_(support / kFolder), name_(stagingName + ".json") {
    const UniqueFd folder = pathwalk::openDirectory(files, folder_.string(), true);
    // Created and locked in place (not renamed into place), so that no one
    // but this publication can hold its lock while it runs.
    record_.reset(files.openat(folder.get(), name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!record_.valid()) throw PosixError::fromErrno("openat " + name_);
    try {
        if (files.flock(record_.get(), LOCK_EX | LOCK_NB) != 0) throw PosixError::fromErrno("flock " + name_);
        platform::writeAll(files, record_.get(), encode({parent.string(), parentIdentity, stagingName}), "write " + name_);
        if (files.fsync(record_.get()) != 0) throw PosixError::fromErrno("fsync " + name_);
        syncFolder(files, folder.get());
    } catch (...) {
        record_.reset();
        files.unlinkat(folder.get(), name_.c_str(), 0);  // its own result does not change the outcome
        throw;
    }
}

void Held::release() noexcept {
    if (!files_ || !record_.valid()) return;
    try {
        const UniqueFd folder = pathwalk::openDirectory(*files_, folder_.string(), false);
        if (files_->unlinkat(folder.get(), name_.c_str(), 0) == 0) files_->fsync(folder.get());
    } catch (const std::exception&) {
        // Kept: the next start finds its staging folder gone and removes it then.
    }
    record_.reset();
}

void removeLeft(platform::FileSystem& files, const fs::path& support) noexcept {
    try {
        const std::string path = (support / kFolder).string();
        UniqueFd folder;
        try {
            folder = pathwalk::openDirectory(files, path, false);
        } catch (const PosixError&) {
            return;  // no records
        }
        std::vector<std::string> names;
        if (files.listDirectory(folder.get(), names) != 0) return;
        for (const std::string& name : names) {
            // A record is named after its staging folder (the writer's temporaries are not).
            if (!name.ends_with(".json") || !name.starts_with(CatalogTransfer::kStagingPrefix)) continue;
            try {
                const UniqueFd record(files.openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
                if (!record.valid()) continue;
                struct stat status {};
                if (files.fstat(record.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
                // Held by a publication that runs now (in this process or another).
                if (files.flock(record.get(), LOCK_EX | LOCK_NB) != 0) continue;
                const std::optional<Record> found =
                    decode(platform::readBounded(files, record.get(), kMaxRecordBytes, "read " + name));
                bool stays = false;
                // An incomplete record was cut short before its staging folder was made.
                if (found && found->stagingName + ".json" == name && !stagingGone(files, *found, stays) && stays) {
                    continue;
                }
                if (files.unlinkat(folder.get(), name.c_str(), 0) == 0) files.fsync(folder.get());
            } catch (const std::exception&) {
                // Left for the next start.
            }
        }
    } catch (...) {
        // Best effort: nothing here may stop the start.
    }
}

}  // namespace selvarin::TransferStagingRecords
