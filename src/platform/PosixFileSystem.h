// FileSystem over the Linux system calls, one call each. Stateless: safe for
// concurrent use.
#pragma once

#include "platform/FileSystem.h"

namespace selvarin::platform {

// Gives file access through the FileSystem interface, with operations mostly named after the
// system calls and working on plain descriptors and flags. Code holding a FileSystem reaches these
// methods by virtual dispatch, and `final` ends the hierarchy here. The class has no fields, so
// what links one call to the next is the descriptor the caller passes along.
class PosixFileSystem final : public FileSystem {
public:
    int open(const char* path, int flags, mode_t mode) override;
    int openat(int directory, const char* name, int flags, mode_t mode) override;
    ssize_t read(int fd, void* buffer, std::size_t size) override;
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override;
    ssize_t write(int fd, const void* buffer, std::size_t size) override;
    ssize_t writev(int fd, const struct iovec* pieces, int count) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    int fsync(int fd) override;
    int fdatasync(int fd) override;
    int fchmod(int fd, mode_t mode) override;
    // The word struct is needed: POSIX also has a function named stat, which hides the type's
    // name.
    int fstat(int fd, struct stat* status) override;
    int fstatat(int directory, const char* name, struct stat* status, int flags) override;
    int mkdirat(int directory, const char* name, mode_t mode) override;
    int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) override;
    int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned int flags) override;
    int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override;
    int unlinkat(int directory, const char* name, int flags) override;
    int dup(int fd) override;
    // Inside a member of this class a bare close(fd) finds this method, not the C function; the
    // system call is reached as ::close(fd).
    int close(int fd) override;
    int listDirectory(int directory, std::vector<std::string>& names) override;
    int listDirectoryEntries(int directory, std::vector<DirectoryEntry>& entries) override;
    int futimens(int fd, const struct timespec times[2]) override;
    int openNoLinks(const char* path, int flags) override;
    int ftruncate(int fd, off_t length) override;
    int soleOpen(int fd) override;
    int flock(int fd, int operation) override;
};

}  // namespace selvarin::platform
