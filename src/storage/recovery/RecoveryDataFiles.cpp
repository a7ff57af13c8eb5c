/*
 * Answers what stands in the data folder without following links, keeping "nothing there" apart
 * from "cannot tell".
 */
#include "storage/recovery/RecoveryDataFiles.h"

#include "platform/PosixError.h"
#include "storage/persistence/StateMigration.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace selvarin::RecoveryDataFiles {

bool present(platform::FileSystem& files, const std::filesystem::path& path) {
    struct stat status {};
    // With AT_SYMLINK_NOFOLLOW a link counts as present even when its target is gone.
    if (files.fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
    // ENOENT alone means absent; another error, such as EACCES, throws, so an unreadable place is
    // not recorded as empty.
    if (errno == ENOENT) return false;
    throw platform::PosixError::fromErrno("fstatat " + path.string());
}

std::vector<std::string> names(platform::FileSystem& files, const std::filesystem::path& folder) {
    const int fd = files.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw platform::PosixError::fromErrno("open " + folder.string());
    std::vector<std::string> out;
    const int listed = files.listDirectory(fd, out);
    // Saved before the close, which may overwrite errno.
    const int listError = errno;
    files.close(fd);
    if (listed != 0) throw platform::PosixError(listError, "list " + folder.string());
    return out;
}

std::string digestOrMissing(platform::FileSystem& files, const std::filesystem::path& path) {
    // An empty file still gets a digest; only an absent one gives the word, which no hex digest
    // can equal.
    if (!present(files, path)) return kMissing;
    return StateMigration::hash(StateMigration::checkedRead(files, path));
}

}  // namespace selvarin::RecoveryDataFiles
