#include "storage/files/PathWalk.h"

#include "platform/PosixError.h"
#include "storage/files/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace selvarin::pathwalk {
namespace {

using platform::PosixError;

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

UniqueFd walk(const std::vector<std::string>& parts, std::size_t count, bool create) {
    UniqueFd current(::open("/", kDirectoryFlags));
    if (!current.valid()) throw PosixError::fromErrno("open /");
    for (std::size_t i = 0; i < count; ++i) current = openChildDirectory(current.get(), parts[i], create);
    return current;
}

}  // namespace

UniqueFd openChildDirectory(int parent, const std::string& name, bool create) {
    bool created = false;
    if (create) {
        if (::mkdirat(parent, name.c_str(), 0700) == 0) {
            created = true;
        } else if (errno != EEXIST) {
            throw PosixError::fromErrno("mkdirat " + name);
        }
    }
    UniqueFd folder(::openat(parent, name.c_str(), kDirectoryFlags));
    if (!folder.valid()) throw PosixError::fromErrno("openat " + name);
    if (created && ::fchmod(folder.get(), 0700) != 0) throw PosixError::fromErrno("fchmod " + name);
    return folder;
}

UniqueFd openDirectory(const std::string& absolute, bool create) {
    const auto parts = pathtext::components(pathtext::standardized(absolute));
    return walk(parts, parts.size(), create);
}

UniqueFd openFile(const std::string& absolute, int flags) {
    const auto parts = pathtext::components(pathtext::standardized(absolute));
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

void writeAll(int fd, std::string_view bytes, const std::string& operation) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw PosixError::fromErrno(operation);
        }
        if (written == 0) throw PosixError::fromErrno(operation);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace selvarin::pathwalk
