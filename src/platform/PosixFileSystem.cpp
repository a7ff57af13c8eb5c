/*
 * Passes file operations on to the Linux calls, leaving the return value and errno for the caller
 * to judge. It also holds the FileSystem defaults, for implementations that do not override them:
 * these either fall back on a simpler call, at the price of entry types or of a full gathered
 * write, or fail with ENOSYS. The two real listings share readDirectory() and differ only in what
 * they keep of an entry.
 */
#include "platform/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace selvarin::platform {

int PosixFileSystem::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int PosixFileSystem::openat(int directory, const char* name, int flags, mode_t mode) {
    return ::openat(directory, name, flags, mode);
}

ssize_t PosixFileSystem::read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }

ssize_t PosixFileSystem::pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset);
}

ssize_t PosixFileSystem::write(int fd, const void* buffer, std::size_t size) { return ::write(fd, buffer, size); }

off_t PosixFileSystem::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

int PosixFileSystem::fsync(int fd) { return ::fsync(fd); }

int PosixFileSystem::fdatasync(int fd) { return ::fdatasync(fd); }

int PosixFileSystem::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int PosixFileSystem::fstat(int fd, struct stat* status) { return ::fstat(fd, status); }

int PosixFileSystem::fstatat(int directory, const char* name, struct stat* status, int flags) {
    return ::fstatat(directory, name, status, flags);
}

int PosixFileSystem::mkdirat(int directory, const char* name, mode_t mode) { return ::mkdirat(directory, name, mode); }

int PosixFileSystem::renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    return ::renameat(fromDirectory, from, toDirectory, to);
}

int PosixFileSystem::renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
                               unsigned int flags) {
    return ::renameat2(fromDirectory, from, toDirectory, to, flags);
}

int PosixFileSystem::linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
    return ::linkat(fromDirectory, from, toDirectory, to, flags);
}

int PosixFileSystem::unlinkat(int directory, const char* name, int flags) { return ::unlinkat(directory, name, flags); }

// Plain dup() would clear close-on-exec and let the copy leak into programs this process starts.
int PosixFileSystem::dup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

int PosixFileSystem::close(int fd) { return ::close(fd); }

namespace {

// Calls `take` with every entry of the open folder `directory` but "." and
// "..", through a duplicate of the descriptor (fdopendir takes the one it is
// given; the caller's stays open). -1 with errno on a failure.
template <class Take>
int readDirectory(int directory, Take&& take) {
    // The duplicate shares its read position with `directory`, so without the rewind below a
    // second listing would begin where the first one ended and find nothing.
    const int copy = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return -1;
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        const int code = errno;
        ::close(copy);
        errno = code;
        return -1;
    }
    ::rewinddir(stream);
    for (;;) {
        // readdir() returns null both at the end and on a failure, and only errno tells them
        // apart; it is cleared each round because `take` may have changed it.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        take(*entry);
    }
    // Read before closedir(), which may overwrite it.
    const int code = errno;
    ::closedir(stream);
    if (code != 0) {
        errno = code;
        return -1;
    }
    return 0;
}

// Some file systems report no type, so unknown stays apart from other, which stands for a reported
// kind such as a socket or a FIFO.
FileSystem::DirectoryEntry::Type entryType(unsigned char type) {
    using Type = FileSystem::DirectoryEntry::Type;
    switch (type) {
        case DT_UNKNOWN: return Type::unknown;
        case DT_REG: return Type::regular;
        case DT_DIR: return Type::directory;
        case DT_LNK: return Type::symbolicLink;
        default: return Type::other;
    }
}

}  // namespace

int PosixFileSystem::listDirectory(int directory, std::vector<std::string>& names) {
    // After a failure partway, `names` holds the entries read so far, so the list is complete only
    // when 0 is returned.
    names.clear();
    return readDirectory(directory, [&](const dirent& entry) { names.emplace_back(entry.d_name); });
}

int PosixFileSystem::listDirectoryEntries(int directory, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    return readDirectory(directory, [&](const dirent& entry) {
        entries.push_back(DirectoryEntry{entry.d_name, entryType(entry.d_type)});
    });
}

int FileSystem::listDirectoryEntries(int directory, std::vector<DirectoryEntry>& entries) {
    std::vector<std::string> names;
    if (listDirectory(directory, names) != 0) return -1;
    // Cleared only once the names are in, so a failed listing leaves `entries` as it was.
    entries.clear();
    entries.reserve(names.size());
    for (std::string& name : names) entries.push_back(DirectoryEntry{std::move(name), DirectoryEntry::Type::unknown});
    return 0;
}

int PosixFileSystem::futimens(int fd, const struct timespec times[2]) { return ::futimens(fd, times); }

ssize_t PosixFileSystem::writev(int fd, const struct iovec* pieces, int count) { return ::writev(fd, pieces, count); }

// Writes just the first piece that is not empty, a short write such as writev() callers must
// expect: for pieces of 0, 5 and 7 bytes it returns at most 5. Passing over empty pieces keeps a
// leading one from looking like no progress.
ssize_t FileSystem::writev(int fd, const struct iovec* pieces, int count) {
    for (int i = 0; i < count; ++i)
        if (pieces[i].iov_len != 0) return write(fd, pieces[i].iov_base, pieces[i].iov_len);
    return 0;
}

int FileSystem::futimens(int, const struct timespec*) {
    errno = ENOSYS;
    return -1;
}

int PosixFileSystem::openNoLinks(const char* path, int flags) {
#ifdef SYS_openat2
    struct open_how how {};
    // Going through unsigned keeps a set top bit from spreading into the upper half of the 64-bit
    // field, where openat2 rejects bits it does not know.
    how.flags = static_cast<__u64>(static_cast<unsigned>(flags));
    // Refuses a symbolic link anywhere in the path, where O_NOFOLLOW looks at the last component
    // alone.
    how.resolve = RESOLVE_NO_SYMLINKS;
    // A kernel older than the call, or a sandbox that refuses it, answers ENOSYS or EPERM.
    return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
#else
    (void)path;
    (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}

int FileSystem::openNoLinks(const char*, int) {
    errno = ENOSYS;
    return -1;
}

int PosixFileSystem::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int PosixFileSystem::soleOpen(int fd) {
    // A write lease is granted only while no other open description of the
    // file exists. Were another open to come in the moment it is held, the
    // kernel would signal this process to break it: that signal is made
    // SIGURG, which nothing here handles and whose default is to ignore it,
    // rather than SIGIO, whose default ends the process.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return -1;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return -1;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    // The lease is already given back, so 0 speaks for that moment only and does not keep later
    // opens out.
    return 0;
}

int FileSystem::ftruncate(int, off_t) {
    errno = ENOSYS;
    return -1;
}

int FileSystem::soleOpen(int) {
    errno = ENOSYS;
    return -1;
}

int PosixFileSystem::flock(int fd, int operation) { return ::flock(fd, operation); }

int FileSystem::flock(int, int) {
    errno = ENOSYS;
    return -1;
}

// Built on the first call, so it is ready even for code that runs during static initialisation.
FileSystem& realFileSystem() {
    static PosixFileSystem instance;
    return instance;
}

}  // namespace selvarin::platform
