// A FileSystem for tests that passes every call to another one (the real one
// by default), records the kind of each call, and can fail a chosen call: the
// Nth call overall or the Nth call of one kind, with an errno (ENOSPC, EIO,
// EROFS, …) or, for a write, as a short write of half the bytes. A test runs an
// operation once to count its calls, then fails call 1, 2, … N in turn. Safe
// for concurrent use; the count is shared by all threads.
#pragma once

#include "platform/FileSystem.h"

#include <cerrno>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace selvarin::testing {

enum class FileCall {
    open, openat, read, pread, write, lseek, fsync, fdatasync, fchmod, fstat, fstatat, mkdirat,
    renameat, renameat2, linkat, unlinkat, dup, close, listDirectory, futimens, ftruncate, soleOpen, flock
};

const char* fileCallName(FileCall call);

class FaultInjectingFileSystem final : public platform::FileSystem {
public:
    // Fails with errno `error`; a `shortWrite` fault instead lets a write write
    // half of what it was asked (at least one byte) and report that.
    struct Fault {
        std::size_t call = 0;  // 1-based, counted since the last reset
        std::optional<FileCall> kind;  // when set, `call` counts only calls of this kind
        int error = EIO;
        bool shortWrite = false;
    };

    explicit FaultInjectingFileSystem(platform::FileSystem& inner) : inner_(inner) {}

    // Forgets the calls counted so far and any fault (a refused kind stays refused).
    void reset();
    // Fails every call of `kind` with `error` from now on, as a file system
    // without that call does (EPERM for links on FAT, ENOTSUP for renameat2 on
    // older kernels); an armed fault still takes its own call first. Counted
    // like any other call. `std::nullopt` ends the refusal.
    void refuseEvery(std::optional<FileCall> kind, int error = EPERM);
    // Arms one fault (replacing any other) and restarts the count.
    void failCall(std::size_t call, int error);
    void failCallOf(FileCall kind, std::size_t call, int error);
    void shortWriteAt(std::size_t call);
    // Stands for the process killed just before call `call` (1-based, counted
    // from now): that call and every later one fail with EIO, so nothing more
    // reaches the disk; descriptors are still closed, as the kernel closes a
    // dead process's. Restarts the count; reset() ends it.
    void stopFrom(std::size_t call);

    // The kinds of the calls since the last reset, in order.
    std::vector<FileCall> calls() const;
    std::size_t callCount() const;
    // Whether the armed fault has been delivered, and whether on another thread than the caller's.
    bool faultDelivered() const;
    bool faultDeliveredOnAnotherThread() const;

    int open(const char* path, int flags, mode_t mode) override;
    int openat(int directory, const char* name, int flags, mode_t mode) override;
    ssize_t read(int fd, void* buffer, std::size_t size) override;
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override;
    ssize_t write(int fd, const void* buffer, std::size_t size) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    int fsync(int fd) override;
    int fdatasync(int fd) override;
    int fchmod(int fd, mode_t mode) override;
    int fstat(int fd, struct stat* status) override;
    int fstatat(int directory, const char* name, struct stat* status, int flags) override;
    int mkdirat(int directory, const char* name, mode_t mode) override;
    int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) override;
    int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned int flags) override;
    int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override;
    int unlinkat(int directory, const char* name, int flags) override;
    int dup(int fd) override;
    int close(int fd) override;
    int listDirectory(int directory, std::vector<std::string>& names) override;
    int listDirectoryEntries(int directory, std::vector<DirectoryEntry>& entries) override;
    int futimens(int fd, const struct timespec times[2]) override;
    int ftruncate(int fd, off_t length) override;
    int soleOpen(int fd) override;
    int flock(int fd, int operation) override;

private:
    enum class Verdict { pass, fail, shortWrite };
    // Records the call and says what to do with it; on `fail`, errno is set.
    Verdict record(FileCall kind);

    platform::FileSystem& inner_;
    mutable std::mutex mutex_;
    std::vector<FileCall> calls_;
    std::optional<Fault> fault_;
    std::optional<FileCall> refused_;
    int refusedError_ = EPERM;
    std::optional<std::size_t> stopFrom_;
    std::size_t kindCount_ = 0;
    bool delivered_ = false;
    std::thread::id deliveredOn_;
};

// One fault of a table that fails an operation at each of its calls in turn.
struct FaultCase {
    std::size_t call = 0;  // 1-based position among all calls
    FileCall kind = FileCall::open;
    int error = 0;  // 0 for a short write
    // "call 7 (fsync) EIO", for the trace of a failing case.
    std::string describe() const;
    void arm(FaultInjectingFileSystem& files) const;
};

// Each of `calls` failed with each of `errors`, and each write cut short.
std::vector<FaultCase> everyFault(const std::vector<FileCall>& calls,
                                  const std::vector<int>& errors = {ENOSPC, EIO, EROFS});

}  // namespace selvarin::testing
