// A file system for crash tests: it passes calls on until a chosen call, and
// from that call on fails every call with EIO, as nothing more reaches the
// disk once a process has been killed. Descriptors are still closed (the
// system closes a dead process's files). Counts every call. Safe for
// concurrent use.
#pragma once

#include "support/ForwardingFileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <unistd.h>

namespace selvarin::testing {

// Stands between the code under test and another file system and cuts it off at a numbered call.
// Each override first asks alive(), which adds one to the shared counter and compares the new
// value with diesAt_; the call then either goes to inner_ unchanged or returns through dead().
// Since the counter only rises, one failed call is followed by failures alone. With the default
// diesAt the limit is out of reach, so the object just counts, and a later run can choose its
// stopping point from callCount().
class DyingFileSystem final : public ForwardingFileSystem {
public:
    explicit DyingFileSystem(platform::FileSystem& inner,
                             std::size_t diesAt = std::numeric_limits<std::size_t>::max())
        : ForwardingFileSystem(inner), diesAt_(diesAt) {}

    // Failed calls are included, because alive() counts before it decides: with diesAt 3 and five
    // calls made, this gives 5.
    std::size_t callCount() const { return calls_; }
    // The opposite of the test in alive(), without counting: with diesAt 3 it is false after two
    // calls and true after the third.
    bool died() const { return calls_ >= diesAt_; }

    int open(const char* path, int flags, mode_t mode) override { return alive() ? inner_.open(path, flags, mode) : dead(); }
    int openat(int directory, const char* name, int flags, mode_t mode) override {
        return alive() ? inner_.openat(directory, name, flags, mode) : dead();
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override { return alive() ? inner_.read(fd, buffer, size) : dead(); }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        return alive() ? inner_.pread(fd, buffer, size, offset) : dead();
    }
    ssize_t write(int fd, const void* buffer, std::size_t size) override {
        return alive() ? inner_.write(fd, buffer, size) : dead();
    }
    off_t lseek(int fd, off_t offset, int whence) override { return alive() ? inner_.lseek(fd, offset, whence) : dead(); }
    int fsync(int fd) override { return alive() ? inner_.fsync(fd) : dead(); }
    int fdatasync(int fd) override { return alive() ? inner_.fdatasync(fd) : dead(); }
    int fchmod(int fd, mode_t mode) override { return alive() ? inner_.fchmod(fd, mode) : dead(); }
    int fstat(int fd, struct stat* status) override { return alive() ? inner_.fstat(fd, status) : dead(); }
    int fstatat(int directory, const char* name, struct stat* status, int flags) override {
        return alive() ? inner_.fstatat(directory, name, status, flags) : dead();
    }
    int mkdirat(int directory, const char* name, mode_t mode) override {
        return alive() ? inner_.mkdirat(directory, name, mode) : dead();
    }
    int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) override {
        return alive() ? inner_.renameat(fromDirectory, from, toDirectory, to) : dead();
    }
    int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned int flags) override {
        return alive() ? inner_.renameat2(fromDirectory, from, toDirectory, to, flags) : dead();
    }
    int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override {
        return alive() ? inner_.linkat(fromDirectory, from, toDirectory, to, flags) : dead();
    }
    int unlinkat(int directory, const char* name, int flags) override {
        return alive() ? inner_.unlinkat(directory, name, flags) : dead();
    }
    int dup(int fd) override { return alive() ? inner_.dup(fd) : dead(); }
    // After the stop the descriptor goes to the system's own close, past inner_, so that a stopped
    // run does not leave it open in the test process. dead() comes last because ::close may set
    // errno, and the caller must see EIO.
    int close(int fd) override {
        if (alive()) return inner_.close(fd);
        ::close(fd);
        return dead();
    }
    int listDirectory(int directory, std::vector<std::string>& names) override {
        return alive() ? inner_.listDirectory(directory, names) : dead();
    }
    int futimens(int fd, const struct timespec times[2]) override { return alive() ? inner_.futimens(fd, times) : dead(); }
    int ftruncate(int fd, off_t length) override { return alive() ? inner_.ftruncate(fd, length) : dead(); }
    int soleOpen(int fd) override { return alive() ? inner_.soleOpen(fd) : dead(); }

private:
    // Calls are numbered from 1, so diesAt 1 fails the very first. Counting and reading the number
    // are one atomic step, so two threads never get the same one.
    bool alive() { return ++calls_ < diesAt_; }
    static int dead() {
        errno = EIO;
        return -1;
    }

    std::atomic<std::size_t> calls_{0};
    std::size_t diesAt_;
};

}  // namespace selvarin::testing
