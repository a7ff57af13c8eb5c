#include "storage/access/SourceFingerprint.h"

#include "model/ProjectRecord.h"
#include "platform/Sha256.h"
#include "storage/failures/AccessFailure.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/files/PathText.h"
#include "storage/failures/StorageFailure.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <vector>

namespace selvarin::SourceFingerprint {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

std::string timeText(const struct timespec& time) {
    return std::to_string(static_cast<long long>(time.tv_sec)) + ":" + std::to_string(static_cast<long long>(time.tv_nsec));
}

void refuseMalformed(std::string_view relative, const std::vector<std::string>& parts) {
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos ||
        parts.empty() || std::find(parts.begin(), parts.end(), "..") != parts.end()) {
        throw AccessFailure::invalidPath();
    }
}

// The folders of `parts` but the last, opened one after the other below `under`
// without following a link. `under` is not closed.
UniqueFd openParentFolders(int under, const std::vector<std::string>& parts) {
    UniqueFd owned;
    int current = under;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        UniqueFd next(::openat(current, parts[i].c_str(), kFolderFlags));
        if (!next.valid()) throw StorageFailure::identity();
        owned = std::move(next);
        current = owned.get();
    }
    return owned;
}

struct stat regularFileAt(int folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
        throw StorageFailure::identity();
    }
    return status;
}

// The folders of the photos opened once each below the photo folder's
// descriptor, one component at a time without following links, so a project
// costs one fstatat per photo. Bounded, so a project of many folders never runs
// out of descriptors.
class FolderCache {
public:
    explicit FolderCache(int root) : root_(root) {}

    int folder(const std::vector<std::string>& parts) {
        if (parts.size() == 1) return root_;
        std::string key;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) key += parts[i] + "/";
        if (const auto found = open_.find(key); found != open_.end()) return found->second.get();
        if (open_.size() >= kMaxOpen) open_.clear();
        return open_.emplace(std::move(key), openParentFolders(root_, parts)).first->second.get();
    }

private:
    static constexpr std::size_t kMaxOpen = 64;
    int root_;
    std::map<std::string, UniqueFd> open_;
};

}  // namespace

void validateRoot(const std::filesystem::path& folder, const struct stat& opened, const std::string& identity) {
    struct stat now {};
    if (::lstat(folder.c_str(), &now) != 0 || !S_ISDIR(now.st_mode) || now.st_dev != opened.st_dev ||
        now.st_ino != opened.st_ino) {
        throw StorageFailure::identity();
    }
    if (ExternalStorage::identity(folder) != identity) throw StorageFailure::identity();
}

struct stat sourceStat(std::string_view relative, int under) {
    const std::vector<std::string> parts = pathtext::components(relative);
    refuseMalformed(relative, parts);

    if (parts.size() == 1) return regularFileAt(under, parts.back());
    const UniqueFd folder = openParentFolders(under, parts);
    return regularFileAt(folder.get(), parts.back());
}

StorageBinding binding(const ProjectRecord& project) {
    const std::filesystem::path folder(project.projectRootPath);
    const std::string identity = ExternalStorage::identity(folder);
    UniqueFd fd(::open(folder.c_str(), kFolderFlags));
    if (!fd.valid()) throw StorageFailure::identity();
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) throw StorageFailure::identity();
    validateRoot(folder, opened, identity);

    std::vector<std::pair<std::string, const AssetRecord*>> ordered;
    ordered.reserve(project.assets.size());
    for (const AssetRecord& asset : project.assets) ordered.emplace_back(asset.id.text(), &asset);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    platform::Sha256 hash;
    FolderCache folders(fd.get());
    bool first = true;
    for (const auto& [idText, asset] : ordered) {
        const std::vector<std::string> parts = pathtext::components(asset->currentRelativePath);
        refuseMalformed(asset->currentRelativePath, parts);
        const struct stat status = regularFileAt(folders.folder(parts), parts.back());
        if (static_cast<std::int64_t>(status.st_size) != asset->byteSize) throw StorageFailure::identity();
        const std::string line = idText + "|" + asset->currentRelativePath + "|" +
                                 std::to_string(static_cast<unsigned long long>(status.st_ino)) + "|" +
                                 std::to_string(static_cast<long long>(status.st_size)) + "|" +
                                 timeText(status.st_mtim) + "|" + timeText(status.st_ctim);
        if (!first) hash.update("\n");
        hash.update(line);
        first = false;
    }
    validateRoot(folder, opened, identity);

    StorageBinding result;
    result.version = 1;
    result.projectID = project.projectID;
    result.photoRootIdentity = identity;
    result.fingerprint = hash.finishHex();
    return result;
}

}  // namespace selvarin::SourceFingerprint
