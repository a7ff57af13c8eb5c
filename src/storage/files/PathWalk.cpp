/*
 * Splits standardized paths into components and hands them to the platform layer to be opened. The
 * folder walk passes all components, while the file open stops one short and opens the last name
 * itself with the caller's flags. The variant for own folders wraps the folder walk only to turn
 * two error codes into a path refusal. Tree removal starts from an open parent instead and
 * descends by one name at a time.
 */
#include "storage/files/PathWalk.h"

#include "platform/DescriptorFiles.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace selvarin::pathwalk {

using platform::PosixError;

UniqueFd openChildDirectory(platform::FileSystem& files, int parent, const std::string& name, bool create) {
    return platform::openChildDirectory(files, parent, name, create);
}

UniqueFd openDirectory(platform::FileSystem& files, const std::string& absolute, bool create) {
    const auto parts = pathtext::components(pathtext::standardized(absolute));
    return platform::openDirectoryComponents(files, parts, parts.size(), create);
}

UniqueFd openOwnDirectory(platform::FileSystem& files, const std::string& absolute, bool create) {
    try {
        return openDirectory(files, absolute, create);
    } catch (const PosixError& error) {
        // ELOOP: a link at a name; ENOTDIR: a link or a file where a folder belongs.
        if (error.code() == ELOOP || error.code() == ENOTDIR) throw AccessFailure::invalidPath();
        throw;
    }
}

UniqueFd openFile(platform::FileSystem& files, const std::string& absolute, int flags) {
    const auto parts = pathtext::components(pathtext::standardized(absolute));
    // The path "/" has no components; without this test size() - 1 would wrap around and back()
    // would read from an empty list.
    if (parts.empty()) throw PosixError(EISDIR, "open /");
    UniqueFd folder = platform::openDirectoryComponents(files, parts, parts.size() - 1, false);
    UniqueFd file(files.openat(folder.get(), parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    // errno still belongs to the openat here, as the folder's descriptor is closed only when the
    // function is left.
    if (!file.valid()) throw PosixError::fromErrno("openat " + parts.back());
    return file;
}

std::string readBounded(platform::FileSystem& files, int fd, std::size_t limit, std::size_t expected) {
    return platform::readBounded(files, fd, limit, "read", expected);
}

void writeAll(platform::FileSystem& files, int fd, std::string_view bytes, const std::string& operation) {
    platform::writeAll(files, fd, bytes, operation);
}

void removeTree(platform::FileSystem& files, int parent, const std::string& name) noexcept {
    try {
        // The open throws when the name is a link or a file, and the enclosing try keeps that from
        // leaving a noexcept function, which would end the program.
        const UniqueFd folder = platform::openChildDirectory(files, parent, name, false);
        std::vector<std::string> names;
        if (files.listDirectory(folder.get(), names) == 0) {
            for (const std::string& child : names) {
                struct stat status {};
                // Without AT_SYMLINK_NOFOLLOW a link to a folder would report as a folder and not
                // be unlinked as a link. A child that cannot be examined is passed over, and its
                // folder then stays too.
                if (files.fstatat(folder.get(), child.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (S_ISDIR(status.st_mode)) {
                    // Children go first because AT_REMOVEDIR takes only an empty folder. Each
                    // level keeps its descriptor open during the recursion, so a very deep tree
                    // can run out of descriptors and stay in part.
                    removeTree(files, folder.get(), child);
                } else {
                    (void)files.unlinkat(folder.get(), child.c_str(), 0);
                }
            }
        }
    } catch (...) {
        // Not a folder that can be opened and listed: what is there stays, as documented.
    }
    (void)files.unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace selvarin::pathwalk
