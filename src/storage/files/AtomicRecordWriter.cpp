#include "storage/files/AtomicRecordWriter.h"

#include "platform/PosixError.h"
#include "platform/Uuid.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace selvarin::AtomicRecordWriter {
namespace {

using platform::PosixError;

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kTemporaryFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

void notify(const AtomicRecordCheckpointHook& hook, const std::string& name, AtomicRecordCheckpoint point) {
    if (hook) hook(name, point);
}

// Reads the whole regular file `name` in `directory` without following a link.
std::string readOldFile(int directory, const std::string& name) {
    UniqueFd fd(::openat(directory, name.c_str(), kReadFlags));
    if (!fd.valid()) throw PosixError::fromErrno("openat " + name);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw PosixError::fromErrno("read " + name);
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace

std::string previousCopyName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    std::string stem = name;
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) stem = name.substr(0, dot);
    return stem + ".previous.json";
}

void replace(std::string_view bytes, const std::string& name, int directory,
             const AtomicRecordCheckpointHook& checkpoint) {
    const std::string temporary = ".selvarin-record-" + platform::Uuid::random().text();
    UniqueFd fd(::openat(directory, temporary.c_str(), kTemporaryFlags, 0600));
    if (!fd.valid()) throw PosixError::fromErrno("openat " + temporary);

    try {
        // The umask must not weaken or widen the record's mode.
        if (::fchmod(fd.get(), 0600) != 0) throw PosixError::fromErrno("fchmod " + temporary);
        notify(checkpoint, name, AtomicRecordCheckpoint::beforeWrite);
        pathwalk::writeAll(fd.get(), bytes, "write " + temporary);
        notify(checkpoint, name, AtomicRecordCheckpoint::beforeSync);
        if (::fsync(fd.get()) != 0) throw PosixError::fromErrno("fsync " + temporary);
        notify(checkpoint, name, AtomicRecordCheckpoint::beforeRename);
        if (::renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) {
            throw PosixError::fromErrno("renameat " + name);
        }
    } catch (...) {
        fd.reset();
        ::unlinkat(directory, temporary.c_str(), 0);  // its own result does not change the outcome
        throw;
    }
    fd.reset();

    try {
        notify(checkpoint, name, AtomicRecordCheckpoint::afterRename);
    } catch (...) {
        throw AtomicPublicationUncertain(std::current_exception());
    }
    if (::fsync(directory) != 0 && errno != EINVAL && errno != ENOTSUP) {
        throw AtomicPublicationUncertain(std::make_exception_ptr(PosixError::fromErrno("fsync directory")));
    }
}

void write(std::string_view bytes, std::string_view relative, int rootDescriptor, bool previous,
           const AtomicRecordCheckpointHook& checkpoint) {
    const auto parts = pathtext::components(relative);
    if (relative.empty() || relative.front() == '/' || pathtext::containsNul(relative) || parts.empty()) {
        throw AccessFailure::invalidPath();
    }
    for (const auto& part : parts) {
        if (part == "." || part == "..") throw AccessFailure::invalidPath();
    }

    UniqueFd current(::dup(rootDescriptor));
    if (!current.valid()) throw PosixError::fromErrno("dup");

    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        current = pathwalk::openChildDirectory(current.get(), parts[i], true);
    }

    const std::string& name = parts.back();
    struct stat status {};
    bool oldExists = true;
    if (::fstatat(current.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) throw PosixError::fromErrno("fstatat " + name);
        oldExists = false;
    } else if (!S_ISREG(status.st_mode)) {
        throw AccessFailure::invalidPath();
    }

    if (oldExists && previous) {
        // An empty old record still gets its (empty) previous copy, so that one
        // damaged empty file never blocks every later save.
        const std::string old = readOldFile(current.get(), name);
        replace(old, previousCopyName(name), current.get(), checkpoint);
    }
    replace(bytes, name, current.get(), checkpoint);
}

void write(std::string_view bytes, const std::filesystem::path& to, const std::filesystem::path& under,
           bool previous, const AtomicRecordCheckpointHook& checkpoint) {
    const std::string rootPath = pathtext::standardized(under);
    const std::string targetPath = pathtext::standardized(to);
    if (!pathtext::strictlyBelow(rootPath, targetPath)) throw AccessFailure::invalidPath();
    const std::string relative = targetPath.substr(rootPath == "/" ? 1 : rootPath.size() + 1);
    if (pathtext::containsNul(relative) || pathtext::hasParentComponent(relative)) {
        throw AccessFailure::invalidPath();
    }

    std::error_code error;
    std::filesystem::create_directories(rootPath, error);
    if (error) throw PosixError(error.value(), "create_directories " + rootPath);

    UniqueFd root(::open(rootPath.c_str(), kDirectoryFlags));
    if (!root.valid()) throw PosixError::fromErrno("open " + rootPath);
    write(bytes, relative, root.get(), previous, checkpoint);
}

}  // namespace selvarin::AtomicRecordWriter
