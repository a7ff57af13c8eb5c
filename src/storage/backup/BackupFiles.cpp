#include "storage/backup/BackupFiles.h"

#include "platform/DescriptorFiles.h"
#include "platform/PosixError.h"
#include "platform/Uuid.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace selvarin::BackupFiles {
namespace {

using platform::PosixError;

void walkFolder(platform::FileSystem& files, int folder, const std::string& prefix,
                const std::function<bool(const WalkEntry&)>& visit) {
    std::vector<std::string> names;
    if (files.listDirectory(folder, names) != 0) throw PosixError::fromErrno("list " + prefix);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string relative = prefix.empty() ? name : prefix + "/" + name;
        if (!visit(WalkEntry{relative, folder, name})) continue;
        UniqueFd child(files.openat(folder, name.c_str(), kFolderFlags));
        if (!child.valid()) throw PosixError::fromErrno("openat " + relative);
        walkFolder(files, child.get(), relative, visit);
    }
}

}  // namespace

void walk(platform::FileSystem& files, int root, const std::function<bool(const WalkEntry&)>& visit) {
    std::vector<std::string> names;
    if (files.listDirectory(root, names) != 0) throw AccessFailure::authorization();
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!visit(WalkEntry{name, root, name})) continue;
        UniqueFd child(files.openat(root, name.c_str(), kFolderFlags));
        if (!child.valid()) throw PosixError::fromErrno("openat " + name);
        walkFolder(files, child.get(), name, visit);
    }
}

void publishNewFile(platform::FileSystem& files, int folder, const std::string& name, std::string_view bytes,
                    bool syncFolder) {
    const std::string temporary = ".selvarin-record-" + platform::Uuid::random().text();
    UniqueFd fd(files.openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) throw PosixError::fromErrno("openat " + temporary);
    try {
        // The umask must not weaken or widen the file's mode.
        if (files.fchmod(fd.get(), 0600) != 0) throw PosixError::fromErrno("fchmod " + temporary);
        platform::writeAll(files, fd.get(), bytes, "write " + name);
        if (files.fsync(fd.get()) != 0) throw PosixError::fromErrno("fsync " + name);
        // The descriptor is gone whatever close answers; EINTR leaves nothing unwritten after the sync.
        if (files.close(fd.release()) != 0 && errno != EINTR) throw PosixError::fromErrno("close " + name);
        // Exclusive, and never anything weaker: a file system without it refuses the publication.
        if (files.renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0) {
            throw PosixError::fromErrno("renameat2 " + name);
        }
    } catch (...) {
        fd.reset();
        files.unlinkat(folder, temporary.c_str(), 0);  // its own result does not change the outcome
        throw;
    }
    if (syncFolder && files.fsync(folder) != 0 && errno != EINVAL && errno != ENOTSUP) {
        throw PosixError::fromErrno("fsync folder");
    }
}

void publishNewFile(platform::FileSystem& files, const std::filesystem::path& file, std::string_view bytes) {
    const std::string path = pathtext::standardized(file);
    const std::filesystem::path location(path);
    const UniqueFd folder = pathwalk::openDirectory(files, location.parent_path().string(), true);
    publishNewFile(files, folder.get(), location.filename().string(), bytes);
}

}  // namespace selvarin::BackupFiles
