#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/AtomicRecordWriterPending.h"

#include "platform/DescriptorFiles.h"
#include "platform/LateRelease.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "platform/Uuid.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/AtomicPublicationUncertain.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

namespace selvarin::AtomicRecordWriter {
namespace {

using platform::PosixError;

constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
constexpr int kTemporaryFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

void notify(const AtomicRecordCheckpointHook& hook, const std::string& name, AtomicRecordCheckpoint point) {
    if (hook) hook(name, point);
}

// Reads the whole regular file `name` in `directory` without following a link.
std::string readOldFile(platform::FileSystem& files, int directory, const std::string& name) {
    UniqueFd fd(files.openat(directory, name.c_str(), kReadFlags));
    if (!fd.valid()) throw PosixError::fromErrno("openat " + name);
    return platform::readBounded(files, fd.get(), std::numeric_limits<std::size_t>::max() - 1, "read " + name);
}

// Whether `error` from a link says that the file system makes no hard links
// here (rather than that the link failed).
bool linksUnsupported(int error) {
    return error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Whether `error` from a swap of two names says that there was nothing to
// swap with or that the file system cannot swap (rather than that it failed).
bool swapUnavailable(int error) {
    return error == ENOENT || error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// A hold on the file at `name` in `directory`, if any: a descriptor that
// opens nothing for reading or writing (so it has no effect on a file of any
// kind) but keeps the file itself until it is closed. Taken outside the file
// system given, as it changes no outcome: an invalid one when it fails.
UniqueFd holdFile(int directory, const std::string& name) {
    return UniqueFd(::openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

// Publishes the file now at `name` as its previous copy by giving that same
// file a second name: the writer never writes into a published file (every
// replacement is a new file renamed over the name), so the old content stays
// as it is under the previous copy's name. Runs the previous copy's four
// checkpoints as a copy does. False,
// with nothing changed, when the file system makes no hard links here or the
// file was replaced while it was being linked.
// The previous copy that this replaces is held in `replaced`, so that the
// caller lets it go (and the file system frees it) once its syncs are done.
// Throws as replace does, and AccessFailure::invalidPath when the name no
// longer holds a regular file.
//
// With `demoted`, the previous copy this replaces is not freed but swapped
// out in one step to the temporary name, which `demoted` then names (empty
// when there was none, or where the file system cannot swap two names).
bool linkPrevious(platform::FileSystem& files, int directory, const std::string& name,
                  const AtomicRecordCheckpointHook& checkpoint, UniqueFd& replaced, std::string* demoted) {
    const std::string previousName = previousCopyName(name);
    const std::string temporary = ".selvarin-record-" + platform::Uuid::random().text();
    if (files.linkat(directory, name.c_str(), directory, temporary.c_str(), 0) != 0) {
        // ENOENT: another writer renamed a new file over the name while it was
        // being linked; the copy reads whatever file stands there now.
        if (linksUnsupported(errno) || errno == ENOENT) return false;
        throw PosixError::fromErrno("linkat " + name);
    }
    try {
        notify(checkpoint, previousName, AtomicRecordCheckpoint::beforeWrite);
        // The link does not follow a final symbolic link: the linked name must hold a regular file.
        UniqueFd fd(files.openat(directory, temporary.c_str(), kReadFlags));
        if (!fd.valid()) throw PosixError::fromErrno("openat " + temporary);
        struct stat status {};
        if (files.fstat(fd.get(), &status) != 0) throw PosixError::fromErrno("fstat " + temporary);
        if (!S_ISREG(status.st_mode)) throw AccessFailure::invalidPath();
        // Nothing to sync: the file's data was synced before it was published
        // under its name, and a sync of a clean file still flushes the disk.
        notify(checkpoint, previousName, AtomicRecordCheckpoint::beforeSync);
        fd.reset();
        notify(checkpoint, previousName, AtomicRecordCheckpoint::beforeRename);
        bool swapped = false;
        if (demoted) {
            swapped = files.renameat2(directory, temporary.c_str(), directory, previousName.c_str(),
                                      RENAME_EXCHANGE) == 0;
            // No previous copy yet (ENOENT), or no swap on this file system: renamed over as usual.
            if (!swapped && !swapUnavailable(errno)) throw PosixError::fromErrno("renameat2 " + previousName);
        }
        if (swapped) {
            // The temporary name holds the replaced copy now, unless both names
            // held this very file already (see below), when it is one name too many.
            struct stat left {};
            struct stat current {};
            if (files.fstatat(directory, temporary.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0)
                throw PosixError::fromErrno("fstatat " + temporary);
            if (S_ISDIR(left.st_mode)) {
                // A folder under the previous copy's name, which a rename
                // over it would have refused: it is put back and refused.
                files.renameat2(directory, temporary.c_str(), directory, previousName.c_str(), RENAME_EXCHANGE);
                throw PosixError(EISDIR, "renameat " + previousName);
            }
            if (files.fstatat(directory, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
                current.st_dev == left.st_dev && current.st_ino == left.st_ino) {
                if (files.unlinkat(directory, temporary.c_str(), 0) != 0)
                    throw PosixError::fromErrno("unlinkat " + temporary);
            } else {
                *demoted = temporary;
            }
        } else {
            replaced = holdFile(directory, previousName);
            if (files.renameat(directory, temporary.c_str(), directory, previousName.c_str()) != 0) {
                throw PosixError::fromErrno("renameat " + previousName);
            }
            // A rename between two names of one file does nothing: the previous
            // copy was this very file already (another writer's, or one left by a
            // stop between the two renames), and the temporary name is still there.
            struct stat left {};
            if (files.fstatat(directory, temporary.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0) {
                if (files.unlinkat(directory, temporary.c_str(), 0) != 0)
                    throw PosixError::fromErrno("unlinkat " + temporary);
            } else if (errno != ENOENT) {
                throw PosixError::fromErrno("fstatat " + temporary);
            }
        }
    } catch (...) {
        files.unlinkat(directory, temporary.c_str(), 0);  // its own result does not change the outcome
        if (demoted) demoted->clear();
        throw;
    }
    try {
        notify(checkpoint, previousName, AtomicRecordCheckpoint::afterRename);
    } catch (...) {
        throw AtomicPublicationUncertain(std::current_exception());
    }
    // The folder is synced once, after the target's rename, for both names.
    // Until then the previous copy's rename goes to disk no later than the
    // target's: the new file's own sync comes between them and, on a
    // journaling file system, commits the folder change made before it.
    return true;
}

// The path of `to` below the standardized folder `rootPath`, "/"-separated;
// refused when `to` does not lie strictly below it or names a parent or a NUL.
std::string relativeBelow(const std::string& rootPath, const std::filesystem::path& to) {
    const std::string targetPath = pathtext::standardized(to);
    if (!pathtext::strictlyBelow(rootPath, targetPath)) throw AccessFailure::invalidPath();
    std::string relative = targetPath.substr(rootPath == "/" ? 1 : rootPath.size() + 1);
    if (pathtext::containsNul(relative) || pathtext::hasParentComponent(relative)) throw AccessFailure::invalidPath();
    return relative;
}

// Publishes `pieces` under `name` in `directory` as replace does, written
// over `spare` where one is given rather than into a new temporary file.
void replaceWith(platform::FileSystem& files, std::span<const std::string_view> pieces, const std::string& name,
                 int directory, const AtomicRecordCheckpointHook& checkpoint, const AtomicRecordSyncWatch& watch,
                 std::optional<RecordSpare::Taken> spare) {
    const std::string temporary = spare ? spare->temporary : ".selvarin-record-" + platform::Uuid::random().text();
    const auto steps = [&](platform::ReplacementStep step) {
        switch (step) {
            case platform::ReplacementStep::beforeWrite:
                notify(checkpoint, name, AtomicRecordCheckpoint::beforeWrite);
                break;
            case platform::ReplacementStep::beforeSync:
                notify(checkpoint, name, AtomicRecordCheckpoint::beforeSync);
                if (watch) watch(name, directory, temporary);
                break;
            case platform::ReplacementStep::beforeRename:
                notify(checkpoint, name, AtomicRecordCheckpoint::beforeRename);
                break;
        }
    };
    if (spare) {
        platform::publishReplacement(files, directory, name, pieces, temporary, std::move(spare->file), steps);
    } else {
        platform::publishReplacement(files, directory, name, pieces, temporary, steps);
    }

    try {
        notify(checkpoint, name, AtomicRecordCheckpoint::afterRename);
    } catch (...) {
        throw AtomicPublicationUncertain(std::current_exception());
    }
    if (files.fsync(directory) != 0 && errno != EINVAL && errno != ENOTSUP) {
        throw AtomicPublicationUncertain(std::make_exception_ptr(PosixError::fromErrno("fsync directory")));
    }
}

// The descriptor form of write below the walk: `relative` checked, its
// folders opened (made where missing) from a duplicate of `rootDescriptor`,
// and the record written there, keeping `spare` where one is given.
void writeBelow(platform::FileSystem& files, std::span<const std::string_view> pieces, std::string_view relative,
                int rootDescriptor, bool previous, const AtomicRecordCheckpointHook& checkpoint,
                const AtomicRecordSyncWatch& watch, RecordSpare* spare) {
    const auto parts = pathtext::components(relative);
    if (relative.empty() || relative.front() == '/' || pathtext::containsNul(relative) || parts.empty()) {
        throw AccessFailure::invalidPath();
    }
    for (const auto& part : parts) {
        if (part == "." || part == "..") throw AccessFailure::invalidPath();
    }

    UniqueFd current(files.dup(rootDescriptor));
    if (!current.valid()) throw PosixError::fromErrno("dup");

    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        current = pathwalk::openChildDirectory(files, current.get(), parts[i], true);
    }

    const std::string& name = parts.back();
    struct stat status {};
    bool oldExists = true;
    if (files.fstatat(current.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) throw PosixError::fromErrno("fstatat " + name);
        oldExists = false;
    } else if (!S_ISREG(status.st_mode)) {
        throw AccessFailure::invalidPath();
    }

    // The file kept by the last write, to be written over; and the previous
    // copy this write replaces, kept for the next once this write is durable.
    std::optional<RecordSpare::Taken> taken = spare ? spare->take(files, current.get(), name) : std::nullopt;
    std::string demoted;
    UniqueFd replaced;
    try {
        if (oldExists && previous) {
            // An empty old record still gets its (empty) previous copy, so that one
            // damaged empty file never blocks every later save.
            if (!linkPrevious(files, current.get(), name, checkpoint, replaced,
                              spare && spare->wanted() ? &demoted : nullptr)) {
                const std::string old = readOldFile(files, current.get(), name);
                replace(files, old, previousCopyName(name), current.get(), checkpoint);
            }
        }
        std::optional<RecordSpare::Taken> over = std::move(taken);
        taken.reset();
        replaceWith(files, pieces, name, current.get(), checkpoint, watch, std::move(over));
    } catch (...) {
        if (taken) {
            taken->file.reset();
            files.unlinkat(current.get(), taken->temporary.c_str(), 0);  // its own result does not change the outcome
        }
        if (!demoted.empty()) letRecordFileGo(files, current.get(), demoted);
        throw;
    }
    if (!demoted.empty()) spare->keep(files, current.get(), name, demoted);
    platform::releaseLater(std::move(replaced));
}

}  // namespace

std::string previousCopyName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    std::string stem = name;
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) stem = name.substr(0, dot);
    return stem + ".previous.json";
}

void replace(platform::FileSystem& files, std::string_view bytes, const std::string& name, int directory,
             const AtomicRecordCheckpointHook& checkpoint, const AtomicRecordSyncWatch& watch) {
    replace(files, std::span<const std::string_view>(&bytes, 1), name, directory, checkpoint, watch);
}

void replace(platform::FileSystem& files, std::span<const std::string_view> pieces, const std::string& name,
             int directory, const AtomicRecordCheckpointHook& checkpoint, const AtomicRecordSyncWatch& watch) {
    replaceWith(files, pieces, name, directory, checkpoint, watch, std::nullopt);
}

void write(platform::FileSystem& files, std::string_view bytes, std::string_view relative, int rootDescriptor,
           bool previous, const AtomicRecordCheckpointHook& checkpoint, const AtomicRecordSyncWatch& watch) {
    writeBelow(files, std::span<const std::string_view>(&bytes, 1), relative, rootDescriptor, previous, checkpoint,
               watch, nullptr);
}

void write(platform::FileSystem& files, std::span<const std::string_view> pieces, std::string_view relative,
           int rootDescriptor, bool previous, const AtomicRecordCheckpointHook& checkpoint,
           const AtomicRecordSyncWatch& watch) {
    writeBelow(files, pieces, relative, rootDescriptor, previous, checkpoint, watch, nullptr);
}

PendingRecord::PendingRecord(platform::FileSystem& files, UniqueFd folder, std::string temporary, std::string name,
                             bool previous)
    : files_(&files),
      folder_(std::move(folder)),
      temporary_(std::move(temporary)),
      name_(std::move(name)),
      previous_(previous) {}

PendingRecord::~PendingRecord() {
    discard();
    platform::releaseLater(std::move(replaced_));
}

PendingRecord::PendingRecord(PendingRecord&& other) noexcept
    : files_(other.files_),
      folder_(std::move(other.folder_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      name_(std::move(other.name_)),
      previous_(other.previous_),
      published_(other.published_),
      replaced_(std::move(other.replaced_)) {}

PendingRecord& PendingRecord::operator=(PendingRecord&& other) noexcept {
    if (this != &other) {
        discard();
        files_ = other.files_;
        folder_ = std::move(other.folder_);
        temporary_ = std::exchange(other.temporary_, std::string());
        name_ = std::move(other.name_);
        previous_ = other.previous_;
        published_ = other.published_;
        platform::releaseLater(std::exchange(replaced_, std::move(other.replaced_)));
    }
    return *this;
}

void PendingRecord::discard() noexcept {
    if (temporary_.empty() || !folder_.valid()) return;
    files_->unlinkat(folder_.get(), temporary_.c_str(), 0);  // the temporary is ours; nothing else needs it
    temporary_.clear();
}

void PendingRecord::publish() {
    if (published_ || temporary_.empty()) throw PosixError(EINVAL, "publish " + name_);
    try {
        struct stat status {};
        bool oldExists = true;
        if (files_->fstatat(folder_.get(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) throw PosixError::fromErrno("fstatat " + name_);
            oldExists = false;
        } else if (!S_ISREG(status.st_mode)) {
            throw AccessFailure::invalidPath();
        }
        if (oldExists && previous_ && !linkPrevious(*files_, folder_.get(), name_, {}, replaced_, nullptr)) {
            const std::string old = readOldFile(*files_, folder_.get(), name_);
            replace(*files_, old, previousCopyName(name_), folder_.get());
        }
        if (files_->renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0) {
            throw PosixError::fromErrno("renameat " + name_);
        }
    } catch (...) {
        discard();
        throw;
    }
    temporary_.clear();
    published_ = true;
}

void PendingRecord::syncFolder() {
    if (!published_) throw PosixError(EINVAL, "sync before publish " + name_);
    if (files_->fsync(folder_.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        throw AtomicPublicationUncertain(std::make_exception_ptr(PosixError::fromErrno("fsync directory")));
    }
    platform::releaseLater(std::move(replaced_));
}

PendingRecord prepare(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& to,
                      const std::filesystem::path& under, bool previous) {
    const std::string rootPath = pathtext::standardized(under);
    const std::string relative = relativeBelow(rootPath, to);
    const auto parts = pathtext::components(relative);
    if (parts.empty()) throw AccessFailure::invalidPath();
    for (const auto& part : parts) {
        if (part == "." || part == "..") throw AccessFailure::invalidPath();
    }

    UniqueFd current = pathwalk::openDirectory(files, rootPath, true);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        current = pathwalk::openChildDirectory(files, current.get(), parts[i], true);
    }
    const std::string& name = parts.back();
    struct stat status {};
    if (files.fstatat(current.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) throw PosixError::fromErrno("fstatat " + name);
    } else if (!S_ISREG(status.st_mode)) {
        throw AccessFailure::invalidPath();
    }

    const std::string temporary = ".selvarin-record-" + platform::Uuid::random().text();
    UniqueFd fd(files.openat(current.get(), temporary.c_str(), kTemporaryFlags, 0600));
    if (!fd.valid()) throw PosixError::fromErrno("openat " + temporary);
    try {
        // The umask must not weaken or widen the file's mode.
        if (files.fchmod(fd.get(), 0600) != 0) throw PosixError::fromErrno("fchmod " + temporary);
        platform::writeAll(files, fd.get(), bytes, "write " + temporary);
        if (files.fsync(fd.get()) != 0) throw PosixError::fromErrno("fsync " + temporary);
        // The descriptor is gone whatever close answers; EINTR leaves nothing unwritten after the fsync.
        if (files.close(fd.release()) != 0 && errno != EINTR) throw PosixError::fromErrno("close " + temporary);
    } catch (...) {
        fd.reset();
        files.unlinkat(current.get(), temporary.c_str(), 0);  // its own result does not change the outcome
        throw;
    }
    return PendingRecord(files, std::move(current), temporary, name, previous);
}

void write(platform::FileSystem& files, std::string_view bytes, const std::filesystem::path& to,
           const std::filesystem::path& under, bool previous, const AtomicRecordCheckpointHook& checkpoint,
           const AtomicRecordSyncWatch& watch) {
    write(files, std::span<const std::string_view>(&bytes, 1), to, under, previous, checkpoint, watch);
}

void write(platform::FileSystem& files, std::span<const std::string_view> pieces, const std::filesystem::path& to,
           const std::filesystem::path& under, bool previous, const AtomicRecordCheckpointHook& checkpoint,
           const AtomicRecordSyncWatch& watch) {
    const std::string rootPath = pathtext::standardized(under);
    const std::string relative = relativeBelow(rootPath, to);

    const UniqueFd root = pathwalk::openDirectory(files, rootPath, true);
    writeBelow(files, pieces, relative, root.get(), previous, checkpoint, watch, nullptr);
}

void write(platform::FileSystem& files, std::span<const std::string_view> pieces, const std::filesystem::path& to,
           const std::filesystem::path& under, bool previous, RecordSpare& spare,
           const AtomicRecordCheckpointHook& checkpoint, const AtomicRecordSyncWatch& watch) {
    const std::string rootPath = pathtext::standardized(under);
    const std::string relative = relativeBelow(rootPath, to);

    const UniqueFd root = pathwalk::openDirectory(files, rootPath, true);
    writeBelow(files, pieces, relative, root.get(), previous, checkpoint, watch, &spare);
}

}  // namespace selvarin::AtomicRecordWriter
