/*
 * Reads one small resource file whole, or returns none. The resources path is checked for links
 * first, then the folder and the file are opened through descriptors, and the file's size and time
 * are compared before and after the read. Data handed back therefore matches the size seen at the
 * start.
 */
#include "help/ResourceFileRead.h"

#include "storage/files/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace selvarin {
namespace {

constexpr std::size_t kPieceBytes = 4096;

// Closes through the caller's file system, so that a test's file system sees
// every descriptor it handed out come back.
class ResourceFd {
public:
    ResourceFd(platform::FileSystem& files, int fd) : files_(files), fd_(fd) {}
    ~ResourceFd() {
        if (fd_ >= 0) files_.close(fd_);
    }
    // A copy would close the same descriptor twice.
    ResourceFd(const ResourceFd&) = delete;
    ResourceFd& operator=(const ResourceFd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    platform::FileSystem& files_;
    int fd_;
};

bool sameStamp(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

std::optional<std::string> readResourceFile(platform::FileSystem& files,
                                            const std::optional<std::filesystem::path>& resources,
                                            const std::string& subfolder, const std::string& name, std::size_t limit) {
    if (!resources || !resources->is_absolute()) return std::nullopt;
    const std::string plain = pathtext::standardized(*resources);
    bool resolved = false;
    const std::string real = pathtext::resolvingSymlinks(*resources, &resolved);
    // A link anywhere on the way makes the resolved path differ from the plain one.
    if (!resolved || real != plain) return std::nullopt;

    // O_NOFOLLOW guards only the last component of a path, hence the comparison above. O_NONBLOCK
    // keeps the open from waiting for a writer when the name is a FIFO, which S_ISREG then
    // refuses.
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const std::string folderPath = subfolder.empty() ? plain : plain + (plain == "/" ? "" : "/") + subfolder;
    const ResourceFd folder(files, files.open(folderPath.c_str(), kFlags | O_DIRECTORY));
    if (!folder.valid()) return std::nullopt;
    const ResourceFd file(files, files.openat(folder.get(), name.c_str(), kFlags));
    if (!file.valid()) return std::nullopt;

    struct stat before {};
    // The sign is tested before the cast, which would turn a negative size into a huge one.
    if (files.fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size < 0 ||
        static_cast<std::uint64_t>(before.st_size) > limit) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(before.st_size));
    char piece[kPieceBytes];
    for (;;) {
        const ssize_t count = files.read(file.get(), piece, sizeof piece);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (count == 0) break;
        // The file may grow after the first fstat, so the limit is applied again to each piece:
        // with a limit of 5,000, a second piece of 904 bytes after 4,096 passes and one of 905
        // ends the read.
        if (bytes.size() + static_cast<std::size_t>(count) > limit) return std::nullopt;
        bytes.append(piece, static_cast<std::size_t>(count));
    }
    struct stat after {};
    if (files.fstat(file.get(), &after) != 0 || !sameStamp(before, after) ||
        bytes.size() != static_cast<std::size_t>(before.st_size)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace selvarin
