#include "platform/DescriptorFiles.h"

#include "platform/PosixError.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>

namespace selvarin::platform {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kTemporaryFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::string named(std::string_view operation, const std::string& name) {
    return std::string(operation) + " " + name;
}

}  // namespace

std::size_t readSome(FileSystem& files, int fd, char* buffer, std::size_t size, std::string_view what) {
    for (;;) {
        const ssize_t got = files.read(fd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw PosixError::fromErrno(what);
    }
}

std::string readBounded(FileSystem& files, int fd, std::size_t limit, std::string_view what, std::size_t expected) {
    constexpr std::size_t kChunk = 65536;
    const std::size_t want = limit + 1;
    std::string bytes;
    // One byte past the expected size, so that the end of the file is seen
    // without growing the buffer.
    bytes.resize(std::min(want, std::max(kChunk, expected < want ? expected + 1 : want)));
    std::size_t size = 0;
    while (size < want) {
        if (size == bytes.size()) bytes.resize(std::min(want, size + std::max(kChunk, size)));
        const std::size_t got = readSome(files, fd, bytes.data() + size, bytes.size() - size, what);
        if (got == 0) break;
        size += got;
    }
    bytes.resize(size);
    return bytes;
}

void writeAll(FileSystem& files, int fd, std::string_view bytes, std::string_view operation) {
    while (!bytes.empty()) {
        const ssize_t written = files.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw PosixError::fromErrno(operation);
        }
        // A write of nothing would loop for ever; the system gives it for a full device.
        if (written == 0) throw PosixError(ENOSPC, operation);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void writeAll(FileSystem& files, int fd, std::span<const std::string_view> pieces, std::string_view operation) {
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (const std::string_view piece : pieces)
        if (!piece.empty()) left.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
    std::size_t next = 0;  // the first piece not yet written whole
    while (next < left.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - next, IOV_MAX));
        const ssize_t written = files.writev(fd, left.data() + next, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw PosixError::fromErrno(operation);
        }
        if (written == 0) throw PosixError(ENOSPC, operation);
        auto done = static_cast<std::size_t>(written);
        while (done != 0) {
            iovec& piece = left[next];
            const std::size_t taken = std::min(done, piece.iov_len);
            piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
            piece.iov_len -= taken;
            done -= taken;
            if (piece.iov_len == 0) ++next;
        }
    }
}

std::vector<std::string> absoluteComponents(const std::filesystem::path& absolute) {
    if (!absolute.is_absolute()) throw PosixError(EINVAL, "open " + absolute.string());
    std::vector<std::string> parts;
    for (const auto& component : absolute.lexically_normal().relative_path()) {
        std::string text = component.string();
        if (text.empty() || text == ".") continue;
        if (text == "..") throw PosixError(EINVAL, "open " + absolute.string());
        parts.push_back(std::move(text));
    }
    return parts;
}

UniqueFd openChildDirectory(FileSystem& files, int parent, const std::string& name, bool create) {
    // A folder that is there already (the usual case) takes one call; one
    // that is missing is made, then opened.
    UniqueFd folder(files.openat(parent, name.c_str(), kDirectoryFlags));
    bool created = false;
    if (!folder.valid()) {
        if (!create || errno != ENOENT) throw PosixError::fromErrno(named("openat", name));
        if (files.mkdirat(parent, name.c_str(), 0700) == 0) {
            created = true;
        } else if (errno != EEXIST) {
            throw PosixError::fromErrno(named("mkdirat", name));
        }
        folder.reset(files.openat(parent, name.c_str(), kDirectoryFlags));
        if (!folder.valid()) throw PosixError::fromErrno(named("openat", name));
    }
    if (created && files.fchmod(folder.get(), 0700) != 0) throw PosixError::fromErrno(named("fchmod", name));
    return folder;
}

UniqueFd openDirectoryComponents(FileSystem& files, const std::vector<std::string>& components, std::size_t count,
                                 bool create) {
    // Every folder on the way there already and none of them a link (the
    // usual case) takes one call. Otherwise the folders are opened one by
    // one, a missing one made, and what stands in the way says why it fails.
    std::string path;
    for (std::size_t i = 0; i < count && i < components.size(); ++i) {
        path += '/';
        path += components[i];
    }
    if (path.empty()) path = "/";
    UniqueFd whole(files.openNoLinks(path.c_str(), kDirectoryFlags));
    if (whole.valid()) return whole;

    UniqueFd current(files.open("/", kDirectoryFlags));
    if (!current.valid()) throw PosixError::fromErrno("open /");
    for (std::size_t i = 0; i < count && i < components.size(); ++i) {
        current = openChildDirectory(files, current.get(), components[i], create);
    }
    return current;
}

namespace {

// Writes `pieces` into `fd`, the file at `temporary` in `directory`, syncs and
// closes it and renames it over `name`; on any failure before the rename has
// completed the temporary is removed. A file made for this write is given
// mode 0600 and fully synced; a file written over in place (`over`) is cut
// to the new length and only its data (with the length) synced: its times
// are all that a full sync would add.
void publishWritten(FileSystem& files, int directory, const std::string& name,
                    std::span<const std::string_view> pieces, const std::string& temporary, UniqueFd fd, bool over,
                    const std::function<void(ReplacementStep)>& step) {
    try {
        // The umask must not weaken or widen the file's mode.
        if (!over && files.fchmod(fd.get(), 0600) != 0) throw PosixError::fromErrno(named("fchmod", temporary));
        if (step) step(ReplacementStep::beforeWrite);
        writeAll(files, fd.get(), pieces, named("write", temporary));
        if (over) {
            off_t length = 0;
            for (const std::string_view piece : pieces) length += static_cast<off_t>(piece.size());
            if (files.ftruncate(fd.get(), length) != 0) throw PosixError::fromErrno(named("ftruncate", temporary));
        }
        if (step) step(ReplacementStep::beforeSync);
        if ((over ? files.fdatasync(fd.get()) : files.fsync(fd.get())) != 0)
            throw PosixError::fromErrno(named(over ? "fdatasync" : "fsync", temporary));
        // The descriptor is gone whatever close answers; EINTR leaves nothing unwritten after the sync.
        if (files.close(fd.release()) != 0 && errno != EINTR) throw PosixError::fromErrno(named("close", temporary));
        if (step) step(ReplacementStep::beforeRename);
        if (files.renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) {
            throw PosixError::fromErrno(named("renameat", name));
        }
    } catch (...) {
        fd.reset();
        files.unlinkat(directory, temporary.c_str(), 0);  // its own result does not change the outcome
        throw;
    }
}

}  // namespace

void publishReplacement(FileSystem& files, int directory, const std::string& name, std::string_view bytes,
                        const std::string& temporary, const std::function<void(ReplacementStep)>& step) {
    publishReplacement(files, directory, name, std::span<const std::string_view>(&bytes, 1), temporary, step);
}

void publishReplacement(FileSystem& files, int directory, const std::string& name,
                        std::span<const std::string_view> pieces, const std::string& temporary,
                        const std::function<void(ReplacementStep)>& step) {
    UniqueFd fd(files.openat(directory, temporary.c_str(), kTemporaryFlags, 0600));
    if (!fd.valid()) throw PosixError::fromErrno(named("openat", temporary));
    publishWritten(files, directory, name, pieces, temporary, std::move(fd), false, step);
}

void publishReplacement(FileSystem& files, int directory, const std::string& name,
                        std::span<const std::string_view> pieces, const std::string& temporary, UniqueFd reused,
                        const std::function<void(ReplacementStep)>& step) {
    publishWritten(files, directory, name, pieces, temporary, std::move(reused), true, step);
}

}  // namespace selvarin::platform
