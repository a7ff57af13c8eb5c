/*
 * Puts one decision in front of each file call: record() counts the call and answers pass, fail or
 * short write, and the wrapper then calls the inner file system or returns -1 with errno set. A
 * stop is looked at first, then the armed fault, then the refused kind. A test typically runs an
 * operation once, hands calls() to everyFault(), and for each case arms the fault, repeats the
 * operation and asks faultDelivered(). The arming methods restart the count, so they come before
 * the operation. One mutex guards the shared state.
 */
#include "support/FaultInjectingFileSystem.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace selvarin::testing {

// The switch has no default, so a compiler can warn when a new kind lacks a name; "?" is reached
// only by a value outside the enumeration.
const char* fileCallName(FileCall call) {
    switch (call) {
        case FileCall::open: return "open";
        case FileCall::openat: return "openat";
        case FileCall::read: return "read";
        case FileCall::pread: return "pread";
        case FileCall::write: return "write";
        case FileCall::lseek: return "lseek";
        case FileCall::fsync: return "fsync";
        case FileCall::fdatasync: return "fdatasync";
        case FileCall::fchmod: return "fchmod";
        case FileCall::fstat: return "fstat";
        case FileCall::fstatat: return "fstatat";
        case FileCall::mkdirat: return "mkdirat";
        case FileCall::renameat: return "renameat";
        case FileCall::renameat2: return "renameat2";
        case FileCall::linkat: return "linkat";
        case FileCall::unlinkat: return "unlinkat";
        case FileCall::dup: return "dup";
        case FileCall::close: return "close";
        case FileCall::listDirectory: return "listDirectory";
        case FileCall::futimens: return "futimens";
        case FileCall::ftruncate: return "ftruncate";
        case FileCall::soleOpen: return "soleOpen";
        case FileCall::flock: return "flock";
    }
    return "?";
}

// `deliveredOn_` keeps its old value, as it is read only when `delivered_` is true.
void FaultInjectingFileSystem::reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    fault_.reset();
    stopFrom_.reset();
    kindCount_ = 0;
    delivered_ = false;
}

// Leaves the count and the armed fault alone, so it can be combined with failCall in either order.
void FaultInjectingFileSystem::refuseEvery(std::optional<FileCall> kind, int error) {
    std::lock_guard lock(mutex_);
    refused_ = kind;
    refusedError_ = error;
}

void FaultInjectingFileSystem::failCall(std::size_t call, int error) {
    // reset() takes the same mutex, which is not recursive, so it has to run before the lock
    // below. Arm the fault before the operation starts, as a call made between the two locks would
    // already be counted.
    reset();
    std::lock_guard lock(mutex_);
    fault_ = Fault{call, std::nullopt, error, false};
}

void FaultInjectingFileSystem::failCallOf(FileCall kind, std::size_t call, int error) {
    reset();
    std::lock_guard lock(mutex_);
    fault_ = Fault{call, kind, error, false};
}

// `call` is a position among all calls, not among writes. If another kind of call stands there, it
// passes and the fault is never delivered.
void FaultInjectingFileSystem::shortWriteAt(std::size_t call) {
    reset();
    std::lock_guard lock(mutex_);
    fault_ = Fault{call, std::nullopt, 0, true};
}

void FaultInjectingFileSystem::stopFrom(std::size_t call) {
    reset();
    std::lock_guard lock(mutex_);
    stopFrom_ = call;
}

std::vector<FileCall> FaultInjectingFileSystem::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t FaultInjectingFileSystem::callCount() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

bool FaultInjectingFileSystem::faultDelivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

// The comparison is with the thread that asks, so ask from the thread whose work is to be told
// apart from the others.
bool FaultInjectingFileSystem::faultDeliveredOnAnotherThread() const {
    std::lock_guard lock(mutex_);
    return delivered_ && deliveredOn_ != std::this_thread::get_id();
}

FaultInjectingFileSystem::Verdict FaultInjectingFileSystem::record(FileCall kind) {
    std::lock_guard lock(mutex_);
    // Counted before any decision, so failed calls count too and the size is the 1-based position
    // of this call.
    calls_.push_back(kind);
    // With a stop at 3, calls 1 and 2 go on as usual and call 3 and all later ones fail, except
    // closes, which go on to the checks below.
    if (stopFrom_ && calls_.size() >= *stopFrom_ && kind != FileCall::close) {
        errno = EIO;
        return Verdict::fail;
    }
    const auto refusal = [&] {
        // An empty `refused_` equals no kind, so nothing is refused when none is set.
        if (refused_ != kind) return Verdict::pass;
        errno = refusedError_;
        return Verdict::fail;
    };
    // A fault is delivered once; after that only the refused kind can still fail.
    if (!fault_ || delivered_) return refusal();
    std::size_t position = calls_.size();
    if (fault_->kind) {
        if (*fault_->kind != kind) return refusal();
        // Counts only calls of the fault's kind. For the second fsync in write, fsync, write,
        // fsync, the count reaches 2 at the fourth call overall, and that one fails.
        position = ++kindCount_;
    }
    if (position != fault_->call) return refusal();
    if (fault_->shortWrite && kind != FileCall::write) return refusal();
    delivered_ = true;
    deliveredOn_ = std::this_thread::get_id();
    // errno is left alone, because a short write is a success that reports fewer bytes.
    if (fault_->shortWrite) return Verdict::shortWrite;
    errno = fault_->error;
    return Verdict::fail;
}

// Pattern of the wrappers below: on `fail` the inner call is not made, so nothing changes on disk,
// and errno is already set by record(). The inner call runs without the mutex. Only write has to
// handle a short write, as record() gives that verdict to no other kind.
int FaultInjectingFileSystem::open(const char* path, int flags, mode_t mode) {
    if (record(FileCall::open) == Verdict::fail) return -1;
    return inner_.open(path, flags, mode);
}

int FaultInjectingFileSystem::openat(int directory, const char* name, int flags, mode_t mode) {
    if (record(FileCall::openat) == Verdict::fail) return -1;
    return inner_.openat(directory, name, flags, mode);
}

ssize_t FaultInjectingFileSystem::read(int fd, void* buffer, std::size_t size) {
    if (record(FileCall::read) == Verdict::fail) return -1;
    return inner_.read(fd, buffer, size);
}

ssize_t FaultInjectingFileSystem::pread(int fd, void* buffer, std::size_t size, off_t offset) {
    if (record(FileCall::pread) == Verdict::fail) return -1;
    return inner_.pread(fd, buffer, size, offset);
}

ssize_t FaultInjectingFileSystem::write(int fd, const void* buffer, std::size_t size) {
    switch (record(FileCall::write)) {
        case Verdict::fail: return -1;
        // 4096 bytes become 2048 and 3 become 1; a single byte is written whole, so a request that
        // is not empty is never cut to 0.
        case Verdict::shortWrite: return inner_.write(fd, buffer, size > 1 ? size / 2 : size);
        case Verdict::pass: break;
    }
    return inner_.write(fd, buffer, size);
}

off_t FaultInjectingFileSystem::lseek(int fd, off_t offset, int whence) {
    if (record(FileCall::lseek) == Verdict::fail) return -1;
    return inner_.lseek(fd, offset, whence);
}

int FaultInjectingFileSystem::fsync(int fd) {
    if (record(FileCall::fsync) == Verdict::fail) return -1;
    return inner_.fsync(fd);
}

int FaultInjectingFileSystem::fdatasync(int fd) {
    if (record(FileCall::fdatasync) == Verdict::fail) return -1;
    return inner_.fdatasync(fd);
}

int FaultInjectingFileSystem::fchmod(int fd, mode_t mode) {
    if (record(FileCall::fchmod) == Verdict::fail) return -1;
    return inner_.fchmod(fd, mode);
}

int FaultInjectingFileSystem::fstat(int fd, struct stat* status) {
    if (record(FileCall::fstat) == Verdict::fail) return -1;
    return inner_.fstat(fd, status);
}

int FaultInjectingFileSystem::fstatat(int directory, const char* name, struct stat* status, int flags) {
    if (record(FileCall::fstatat) == Verdict::fail) return -1;
    return inner_.fstatat(directory, name, status, flags);
}

int FaultInjectingFileSystem::mkdirat(int directory, const char* name, mode_t mode) {
    if (record(FileCall::mkdirat) == Verdict::fail) return -1;
    return inner_.mkdirat(directory, name, mode);
}

int FaultInjectingFileSystem::renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (record(FileCall::renameat) == Verdict::fail) return -1;
    return inner_.renameat(fromDirectory, from, toDirectory, to);
}

int FaultInjectingFileSystem::renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
                                        unsigned int flags) {
    if (record(FileCall::renameat2) == Verdict::fail) return -1;
    return inner_.renameat2(fromDirectory, from, toDirectory, to, flags);
}

int FaultInjectingFileSystem::linkat(int fromDirectory, const char* from, int toDirectory, const char* to,
                                     int flags) {
    if (record(FileCall::linkat) == Verdict::fail) return -1;
    return inner_.linkat(fromDirectory, from, toDirectory, to, flags);
}

int FaultInjectingFileSystem::unlinkat(int directory, const char* name, int flags) {
    if (record(FileCall::unlinkat) == Verdict::fail) return -1;
    return inner_.unlinkat(directory, name, flags);
}

int FaultInjectingFileSystem::dup(int fd) {
    if (record(FileCall::dup) == Verdict::fail) return -1;
    return inner_.dup(fd);
}

int FaultInjectingFileSystem::close(int fd) {
    if (record(FileCall::close) == Verdict::fail) {
        // The descriptor is released whatever close answers, as the system does.
        const int code = errno;
        inner_.close(fd);
        errno = code;
        return -1;
    }
    return inner_.close(fd);
}

int FaultInjectingFileSystem::listDirectory(int directory, std::vector<std::string>& names) {
    if (record(FileCall::listDirectory) == Verdict::fail) return -1;
    return inner_.listDirectory(directory, names);
}

// Counted as a listing, like listDirectory.
int FaultInjectingFileSystem::listDirectoryEntries(int directory, std::vector<DirectoryEntry>& entries) {
    if (record(FileCall::listDirectory) == Verdict::fail) return -1;
    return inner_.listDirectoryEntries(directory, entries);
}

int FaultInjectingFileSystem::futimens(int fd, const struct timespec times[2]) {
    if (record(FileCall::futimens) == Verdict::fail) return -1;
    return inner_.futimens(fd, times);
}

int FaultInjectingFileSystem::ftruncate(int fd, off_t length) {
    if (record(FileCall::ftruncate) == Verdict::fail) return -1;
    return inner_.ftruncate(fd, length);
}

int FaultInjectingFileSystem::soleOpen(int fd) {
    if (record(FileCall::soleOpen) == Verdict::fail) return -1;
    return inner_.soleOpen(fd);
}

int FaultInjectingFileSystem::flock(int fd, int operation) {
    if (record(FileCall::flock) == Verdict::fail) return -1;
    return inner_.flock(fd, operation);
}

// strerrorname_np is a glibc function that gives names such as "EIO". It returns null for a number
// it does not know, so `error` must be a real errno or 0.
std::string FaultCase::describe() const {
    return "call " + std::to_string(call) + " (" + fileCallName(kind) + ") " +
           (error == 0 ? std::string("short write") : std::string(strerrorname_np(error)));
}

// `kind` is not used for arming: the fault goes by position alone, so the repeated operation must
// make the same calls in the same order as the recorded one.
void FaultCase::arm(FaultInjectingFileSystem& files) const {
    if (error == 0) {
        files.shortWriteAt(call);
    } else {
        files.failCall(call, error);
    }
}

// Three calls openat, write, fsync with three errors give 3 + 4 + 3 = 10 cases, the extra one
// being the short write. `errors` must not hold 0, which arm() would take for a short write.
std::vector<FaultCase> everyFault(const std::vector<FileCall>& calls, const std::vector<int>& errors) {
    std::vector<FaultCase> cases;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // The index starts at 0 but fault positions start at 1, hence i + 1.
        for (const int error : errors) cases.push_back({i + 1, calls[i], error});
        if (calls[i] == FileCall::write) cases.push_back({i + 1, calls[i], 0});
    }
    return cases;
}

}  // namespace selvarin::testing
