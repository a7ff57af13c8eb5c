// The file-system calls the storage layer and the preference file make, behind
// one interface so that tests can substitute a wrapper that fails chosen calls
// (as LevelDB's Env). The calls keep POSIX's shape: they return what the
// system call returns and set errno on failure, so a caller's error handling
// reads as it would against the system. Descriptors are the kernel's own and
// are closed with ::close (UniqueFd) unless a close result matters.
// Implementations are safe for concurrent use.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <string>
#include <vector>

namespace selvarin::platform {

class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual int open(const char* path, int flags, mode_t mode = 0) = 0;
    virtual int openat(int directory, const char* name, int flags, mode_t mode = 0) = 0;
    virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
    virtual ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) = 0;
    virtual ssize_t write(int fd, const void* buffer, std::size_t size) = 0;
    // Writes the `count` pieces at `pieces` in order, as one write. The
    // default writes through write (the start of) the first piece that is not
    // empty, which a caller's loop takes as a short write, so that a wrapper
    // of write sees every byte pass.
    virtual ssize_t writev(int fd, const struct iovec* pieces, int count);
    virtual off_t lseek(int fd, off_t offset, int whence) = 0;
    virtual int fsync(int fd) = 0;
    // Makes the file's data (and the size and blocks needed to read it back)
    // durable, without the metadata that does not change what is read.
    virtual int fdatasync(int fd) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fstat(int fd, struct stat* status) = 0;
    virtual int fstatat(int directory, const char* name, struct stat* status, int flags) = 0;
    virtual int mkdirat(int directory, const char* name, mode_t mode) = 0;
    virtual int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) = 0;
    virtual int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
                          unsigned int flags) = 0;
    virtual int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) = 0;
    virtual int unlinkat(int directory, const char* name, int flags) = 0;
    virtual int dup(int fd) = 0;
    virtual int close(int fd) = 0;
    // The names in the open folder `directory` but "." and "..", in the order
    // the system gives them; the caller keeps the descriptor. Returns -1 and
    // sets errno when the folder cannot be read.
    virtual int listDirectory(int directory, std::vector<std::string>& names) = 0;
    // One entry of a folder and the type the folder itself records for it,
    // without a status call per entry; `unknown` where the file system does
    // not record types.
    struct DirectoryEntry {
        enum class Type { unknown, regular, directory, symbolicLink, other };
        std::string name;
        Type type = Type::unknown;
    };
    // The entries of the open folder `directory` but "." and "..", in the
    // order the system gives them; the caller keeps the descriptor. Returns
    // -1 and sets errno when the folder cannot be read. Default: the names of
    // listDirectory, every type unknown, so that a wrapper that does not pass
    // it on never lets a caller count on a type.
    virtual int listDirectoryEntries(int directory, std::vector<DirectoryEntry>& entries);
    // Sets the access and modification times of the open file `fd` (UTIME_NOW,
    // UTIME_OMIT as the system call takes them). A wrapper that does not pass
    // it on answers ENOSYS, so callers treat it as a hint that may fail.
    virtual int futimens(int fd, const struct timespec times[2]);
    // Opens the absolute `path` in one call without following a symbolic
    // link anywhere along it, the last name included: -1 with errno set when
    // it cannot (ELOOP for a link on the way). A file system that cannot do
    // it in one call answers ENOSYS, the default, so that a wrapper that does
    // not pass it on sees every folder on the way opened one by one.
    virtual int openNoLinks(const char* path, int flags);
    // Sets the length of the open file `fd`. Default: ENOSYS, as for futimens.
    virtual int ftruncate(int fd, off_t length);
    // Whether `fd`, open for writing only, is the one open description of its
    // file anywhere on the system (no other descriptor, mapping or process has
    // it open, for reading or for writing): 0 when it is, -1 with EAGAIN when
    // another is, another errno when the system cannot tell. Asks through a
    // write lease that is let go at once. Default: ENOSYS, so that a wrapper
    // that does not pass it on never lets a caller count on it.
    virtual int soleOpen(int fd);
    // Takes or lets go of an advisory whole-file lock on the open file `fd`
    // (LOCK_EX, LOCK_SH, LOCK_UN, with LOCK_NB not to wait), held by its open
    // description: a second open of the same file, in this process too, is
    // refused it. Default: ENOSYS, as for futimens.
    virtual int flock(int fd, int operation);
};

// The system's own file system, for the outermost construction of a service.
FileSystem& realFileSystem();

}  // namespace selvarin::platform
