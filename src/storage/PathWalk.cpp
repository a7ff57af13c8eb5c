/*
 * Walks a path by holding one folder descriptor and opening the next name relative to it, so
 * renaming a folder already passed does not redirect the rest of the walk. openDirectory walks
 * every component; openFile walks all but the last and opens that one with the caller's flags.
 * readBounded stands apart and works on a descriptor that is already open.
 */
#include "storage/PathWalk.h"

#include "platform/PosixError.h"
#include "storage/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace selvarin::pathwalk {
namespace {

using platform::PosixError;

// O_NOFOLLOW guards only the last component of the path it is given, which is why walk hands
// openat a single name each time.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

UniqueFd walk(const std::vector<std::string>& parts, std::size_t count, bool create) {
    UniqueFd current(::open("/", kDirectoryFlags));
    if (!current.valid()) throw PosixError::fromErrno("open /");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& part = parts[i];
        bool created = false;
        if (create) {
            if (::mkdirat(current.get(), part.c_str(), 0700) == 0) {
                // EEXIST is accepted whatever the existing entry is; O_DIRECTORY in the openat
                // below refuses it if it is not a folder.
                created = true;
            } else if (errno != EEXIST) {
                throw PosixError::fromErrno("mkdirat " + part);
            }
        }
        UniqueFd next(::openat(current.get(), part.c_str(), kDirectoryFlags));
        if (!next.valid()) throw PosixError::fromErrno("openat " + part);
        // The umask can strip bits from the mkdirat mode, so fchmod sets exactly 0700, and only on
        // a folder made here.
        if (created && ::fchmod(next.get(), 0700) != 0) throw PosixError::fromErrno("fchmod " + part);
        current = std::move(next);
    }
    return current;
}

}  // namespace

UniqueFd openDirectory(const std::string& absolute, bool create) {
    const auto parts = pathtext::components(pathtext::standardized(absolute));
    return walk(parts, parts.size(), create);
}

UniqueFd openFile(const std::string& absolute, int flags) {
    const auto parts = pathtext::components(pathtext::standardized(absolute));
    // The root has no components, and parts.size() - 1 would wrap round to a huge count.
    if (parts.empty()) throw PosixError(EISDIR, "open /");
    UniqueFd folder = walk(parts, parts.size() - 1, false);
    UniqueFd file(::openat(folder.get(), parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) throw PosixError::fromErrno("openat " + parts.back());
    return file;
}

std::string readBounded(int fd, std::size_t limit) {
    std::string bytes;
    const std::size_t want = limit + 1;
    char buffer[65536];
    while (bytes.size() < want) {
        // With a limit of 100000, want is 100001: full reads ask for 65536 bytes and then 34465.
        const std::size_t ask = std::min(sizeof buffer, want - bytes.size());
        const ssize_t got = ::read(fd, buffer, ask);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw PosixError::fromErrno("read");
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace selvarin::pathwalk
