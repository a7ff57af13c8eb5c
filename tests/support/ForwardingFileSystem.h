// A file system that passes every call to another: the base of the test file
// systems that watch or change a few calls and leave the rest alone.
#pragma once

#include "platform/FileSystem.h"

#include <string>
#include <vector>

namespace selvarin::testing {

// Hands each call unchanged to another file system held by reference and returns its result as it
// came. A derived class overrides the calls it wants to watch or alter and reaches the wrapped
// object through the protected reference; the rest keep working. Each method goes straight to its
// namesake on the inner object, never through another method of this class, so an override of
// openat does not see calls made to open, nor one of listDirectory those made to
// listDirectoryEntries.
class ForwardingFileSystem : public platform::FileSystem {
public:
    // Keeps a reference and takes no ownership, so the inner file system must outlive this object.
    explicit ForwardingFileSystem(platform::FileSystem& inner) : inner_(inner) {}

    int open(const char* path, int flags, mode_t mode) override { return inner_.open(path, flags, mode); }
    int openat(int directory, const char* name, int flags, mode_t mode) override {
        return inner_.openat(directory, name, flags, mode);
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override { return inner_.read(fd, buffer, size); }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        return inner_.pread(fd, buffer, size, offset);
    }
    ssize_t write(int fd, const void* buffer, std::size_t size) override { return inner_.write(fd, buffer, size); }
    off_t lseek(int fd, off_t offset, int whence) override { return inner_.lseek(fd, offset, whence); }
    int fsync(int fd) override { return inner_.fsync(fd); }
    int fdatasync(int fd) override { return inner_.fdatasync(fd); }
    int fchmod(int fd, mode_t mode) override { return inner_.fchmod(fd, mode); }
    int fstat(int fd, struct stat* status) override { return inner_.fstat(fd, status); }
    int fstatat(int directory, const char* name, struct stat* status, int flags) override {
        return inner_.fstatat(directory, name, status, flags);
    }
    int mkdirat(int directory, const char* name, mode_t mode) override { return inner_.mkdirat(directory, name, mode); }
    int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) override {
        return inner_.renameat(fromDirectory, from, toDirectory, to);
    }
    // Forwarded apart from renameat: a test that must see every rename has to override both, since
    // neither reaches the other here.
    int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned int flags) override {
        return inner_.renameat2(fromDirectory, from, toDirectory, to, flags);
    }
    int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override {
        return inner_.linkat(fromDirectory, from, toDirectory, to, flags);
    }
    int unlinkat(int directory, const char* name, int flags) override { return inner_.unlinkat(directory, name, flags); }
    int dup(int fd) override { return inner_.dup(fd); }
    int close(int fd) override { return inner_.close(fd); }
    int listDirectory(int directory, std::vector<std::string>& names) override {
        return inner_.listDirectory(directory, names);
    }
    int listDirectoryEntries(int directory, std::vector<DirectoryEntry>& entries) override {
        return inner_.listDirectoryEntries(directory, entries);
    }
    int futimens(int fd, const struct timespec times[2]) override { return inner_.futimens(fd, times); }
    int ftruncate(int fd, off_t length) override { return inner_.ftruncate(fd, length); }
    // Goes through the inner object like the rest, so its answer concerns the descriptors that
    // object handed out.
    int soleOpen(int fd) override { return inner_.soleOpen(fd); }
    int flock(int fd, int operation) override { return inner_.flock(fd, operation); }

protected:
    // Protected so that an override can still do the real work, before or after its own, by
    // calling the same method here.
    platform::FileSystem& inner_;
};

}  // namespace selvarin::testing
