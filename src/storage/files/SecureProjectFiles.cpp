/*
 * Creates folders, moves files and copies them by holding an open folder descriptor while the next
 * step is taken relative to it. A path is first checked, then walked again from the root, so the
 * work is done in the folder that was opened even if its name changes later. A copy goes through a
 * temporary in the destination folder: written, synced, read back, compared, and then renamed. An
 * UnplacedCopy carries the descriptors between those halves; its non-empty temporary name marks a
 * file still to be placed or removed.
 */
#include "storage/files/SecureProjectFiles.h"

#include "model/OLError.h"
#include "platform/DescriptorFiles.h"
#include "storage/failures/ExternalCopyFailure.h"
#include "platform/PosixError.h"
#include "platform/Sha256.h"
#include "platform/Uuid.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"
#include "storage/files/SafeProjectPath.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace selvarin::SecureProjectFiles {
namespace {

using platform::PosixError;

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
// O_EXCL makes the open fail when the name exists, so a file opened with these flags was created
// by that call and may be removed on failure. O_RDWR lets the same descriptor read the copy back.
constexpr int kCopyFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t kCopyBuffer = 1048576;
// Writeback of the copy is started every this many bytes, so that the final
// sync has little left to wait for.
constexpr off_t kWritebackStep = 8 * 1048576;

UniqueFd openRoot(platform::FileSystem& files, const std::filesystem::path& root) {
    const std::string path = pathtext::standardized(root);
    UniqueFd fd(files.open(path.c_str(), kDirectoryFlags));
    if (!fd.valid()) throw PosixError::fromErrno("open " + path);
    return fd;
}

bool sameStatus(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

void renameNoReplace(platform::FileSystem& files, int fromDirectory, const std::string& fromName, int toDirectory,
                     const std::string& toName) {
    if (files.renameat2(fromDirectory, fromName.c_str(), toDirectory, toName.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL) throw PosixError::fromErrno("renameat2 " + toName);

    // The file system has no exclusive rename. A hard link is exclusive by
    // nature; folders have no such form and are refused.
    struct stat status {};
    if (files.fstatat(fromDirectory, fromName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
        throw PosixError(EINVAL, "renameat2 " + toName);
    }
    // linkat fails with EEXIST when the target name is taken, which keeps the rule of never
    // replacing. From here to the unlink the file has both names, and a failed unlink throws with
    // both still present.
    if (files.linkat(fromDirectory, fromName.c_str(), toDirectory, toName.c_str(), 0) != 0) {
        throw PosixError::fromErrno("linkat " + toName);
    }
    if (files.unlinkat(fromDirectory, fromName.c_str(), 0) != 0) throw PosixError::fromErrno("unlinkat " + fromName);
}

void createDirectory(platform::FileSystem& files, std::string_view relative, const std::filesystem::path& root) {
    SafeProjectPath::resolve(relative, root);
    UniqueFd current = openRoot(files, root);
    for (const auto& part : pathtext::components(relative)) {
        // The parent descriptor stays open until its child has been opened, and is then replaced
        // by it. The last argument asks for a missing folder to be created; parent() passes false.
        current = pathwalk::openChildDirectory(files, current.get(), part, true);
    }
}

// Walks all components but the last. For "a/b/c.txt" it opens the root, a and b, and returns b's
// descriptor with "c.txt"; for "c.txt" the loop does not run and the root's own descriptor is
// returned.
Parent parent(platform::FileSystem& files, std::string_view relative, const std::filesystem::path& root) {
    SafeProjectPath::resolve(relative, root);
    const auto parts = pathtext::components(relative);
    if (parts.empty()) throw AccessFailure::invalidPath();
    UniqueFd current = openRoot(files, root);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        current = pathwalk::openChildDirectory(files, current.get(), parts[i], false);
    }
    return Parent{current.release(), parts.back()};
}

void moveExclusive(platform::FileSystem& files, std::string_view source, std::string_view destination,
                   const std::filesystem::path& root) {
    const Parent from = parent(files, source, root);
    // Wrapped before the second parent() call, which can throw and would otherwise leave this
    // descriptor open.
    UniqueFd fromDirectory(from.descriptor);
    const Parent to = parent(files, destination, root);
    UniqueFd toDirectory(to.descriptor);

    struct stat status {};
    if (files.fstatat(fromDirectory.get(), from.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISLNK(status.st_mode)) {
        throw AccessFailure::invalidPath();
    }
    renameNoReplace(files, fromDirectory.get(), from.name, toDirectory.get(), to.name);
}

UnplacedCopy::UnplacedCopy(platform::FileSystem& files, UniqueFd folder, UniqueFd file, std::string temporary,
                           std::string name, std::string digest)
    : files_(&files),
      folder_(std::move(folder)),
      file_(std::move(file)),
      temporary_(std::move(temporary)),
      name_(std::move(name)),
      digest_(std::move(digest)) {}

UnplacedCopy::~UnplacedCopy() { discard(); }

UnplacedCopy::UnplacedCopy(UnplacedCopy&& other) noexcept
    : files_(other.files_),
      folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      temporary_(std::move(other.temporary_)),
      name_(std::move(other.name_)),
      digest_(std::move(other.digest_)) {
    // A moved-from string has no promised content, so it is cleared to keep the rule that an empty
    // name means nothing to remove.
    other.temporary_.clear();
}

UnplacedCopy& UnplacedCopy::operator=(UnplacedCopy&& other) noexcept {
    if (this != &other) {
        // A copy still held here is removed first; once its folder descriptor is overwritten, its
        // temporary could no longer be reached.
        discard();
        files_ = other.files_;
        folder_ = std::move(other.folder_);
        file_ = std::move(other.file_);
        temporary_ = std::exchange(other.temporary_, std::string());
        name_ = std::move(other.name_);
        digest_ = std::move(other.digest_);
    }
    return *this;
}

void UnplacedCopy::discard() noexcept {
    if (temporary_.empty() || !folder_.valid()) return;
    file_.reset();
    files_->unlinkat(folder_.get(), temporary_.c_str(), 0);  // the temporary is ours; nothing else needs it
    temporary_.clear();
}

void UnplacedCopy::place() {
    // A placed, discarded or moved-from copy has an empty temporary name, so a second call is
    // refused with EINVAL.
    if (temporary_.empty()) throw PosixError(EINVAL, "place " + name_);
    try {
        renameNoReplace(*files_, folder_.get(), temporary_, folder_.get(), name_);
    } catch (...) {
        discard();
        throw;
    }
    // Cleared before the folder sync: the file now has its final name, and a failing sync throws
    // but leaves it there.
    temporary_.clear();
    file_.reset();
    // The new name is an entry of the folder, so the earlier sync of the file does not make it
    // durable.
    if (files_->fsync(folder_.get()) != 0) throw PosixError::fromErrno("fsync destination folder");
}

std::string ownTemporaryName(std::string_view tag) {
    if (tag.empty() || tag.find('/') != std::string_view::npos || pathtext::containsNul(tag))
        throw AccessFailure::invalidPath();
    return std::string(kTemporaryCopyPrefix) + std::string(tag);
}

UnplacedCopy copyUnplaced(platform::FileSystem& files, std::string_view source, std::string_view destination,
                          const std::filesystem::path& sourceRoot, const std::filesystem::path& destinationRoot,
                          const std::function<bool()>& cancelled, std::string_view temporaryName) {
    if (!temporaryName.empty() && (!temporaryName.starts_with(".selvarin-copy-") ||
                                   temporaryName.find('/') != std::string_view::npos ||
                                   pathtext::containsNul(temporaryName)))
        throw AccessFailure::invalidPath();
    const Parent from = parent(files, source, sourceRoot);
    UniqueFd fromDirectory(from.descriptor);
    const Parent to = parent(files, destination, destinationRoot);
    UniqueFd toDirectory(to.descriptor);

    // Non-blocking, so that a pipe at the name is refused below instead of
    // waiting for a writer; a regular file reads the same either way.
    UniqueFd input(files.openat(fromDirectory.get(), from.name.c_str(), kReadFlags));
    if (!input.valid()) throw PosixError::fromErrno("openat " + from.name);
    // Taken from the open descriptor, not the name, so the type test and the later comparison
    // concern the very file that is read.
    struct stat first {};
    if (files.fstat(input.get(), &first) != 0) throw PosixError::fromErrno("fstat " + from.name);
    if (!S_ISREG(first.st_mode)) throw AccessFailure::invalidPath();
    ::posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const std::string temporary =
        temporaryName.empty() ? ".selvarin-copy-" + platform::Uuid::random().text() : std::string(temporaryName);
    // Opened outside the try block: when a caller's chosen name already exists this fails with
    // EEXIST, and the file found there is not removed.
    UniqueFd output(files.openat(toDirectory.get(), temporary.c_str(), kCopyFlags, 0600));
    if (!output.valid()) throw PosixError::fromErrno("openat " + temporary);

    const auto isCancelled = [&] { return cancelled && cancelled(); };
    try {
        // The umask can take bits from the mode given to openat; fchmod sets 0600 regardless.
        if (files.fchmod(output.get(), 0600) != 0) throw PosixError::fromErrno("fchmod " + temporary);
        platform::Sha256 sourceHash;
        std::unique_ptr<char[]> buffer(new char[kCopyBuffer]());
        if (isCancelled()) throw ExternalCopyFailure::cancelled();

        off_t written = 0;
        off_t flushed = 0;
        for (;;) {
            const std::size_t got = platform::readSome(files, input.get(), buffer.get(), kCopyBuffer, "read source");
            if (got == 0) break;
            sourceHash.update(buffer.get(), got);
            platform::writeAll(files, output.get(), std::string_view(buffer.get(), got), "write copy");
            written += static_cast<off_t>(got);
            // With full 1 MiB reads the first range is handed over after the eighth, at 8388608
            // bytes, and the next after the sixteenth; a shorter tail is left to the fsync.
            if (written - flushed >= kWritebackStep) {
                // Only a hint to start writeback early; the fsync below is what counts.
                ::sync_file_range(output.get(), flushed, written - flushed, SYNC_FILE_RANGE_WRITE);
                flushed = written;
            }
            if (isCancelled()) throw ExternalCopyFailure::cancelled();
        }
        if (files.fsync(output.get()) != 0) throw PosixError::fromErrno("fsync " + temporary);
        // Writing left the offset at the end; without the rewind the read-back would get no bytes.
        if (files.lseek(output.get(), 0, SEEK_SET) != 0) throw PosixError::fromErrno("lseek " + temporary);

        platform::Sha256 copyHash;
        for (;;) {
            const std::size_t got = platform::readSome(files, output.get(), buffer.get(), kCopyBuffer, "read copy");
            if (got == 0) break;
            copyHash.update(buffer.get(), got);
        }

        struct stat second {};
        if (files.fstat(input.get(), &second) != 0) throw PosixError::fromErrno("fstat " + from.name);
        // A writer active during the copy could leave a mix of old and new content whose two
        // hashes still agree, since both cover the bytes that were read. This comparison is there
        // for that case.
        if (!sameStatus(first, second)) {
            throw OLError::conflict("コピー中に元ファイルが変化しました");
        }
        std::string digest = sourceHash.finishHex();
        if (digest != copyHash.finishHex()) throw OLError::conflict("コピーのSHAが一致しません");
        // String copies can throw, so they are made before the descriptors move; the handler below
        // then still holds what it needs to remove the temporary.
        std::string ownTemporary = temporary;
        std::string ownName = to.name;
        return UnplacedCopy(files, std::move(toDirectory), std::move(output), std::move(ownTemporary),
                            std::move(ownName), std::move(digest));
    } catch (...) {
        if (output.valid()) {
            output.reset();
            files.unlinkat(toDirectory.get(), temporary.c_str(), 0);  // the temporary is ours; nothing else needs it
        }
        throw;
    }
}

std::string copyExclusive(platform::FileSystem& files, std::string_view source, std::string_view destination,
                          const std::filesystem::path& sourceRoot, const std::filesystem::path& destinationRoot,
                          const std::function<bool()>& cancelled, std::string_view temporary) {
    UnplacedCopy copy = copyUnplaced(files, source, destination, sourceRoot, destinationRoot, cancelled, temporary);
    // The copy is a local object, so throwing here runs its destructor, which removes the
    // temporary.
    if (cancelled && cancelled()) throw ExternalCopyFailure::cancelled();
    copy.place();
    return copy.digest();
}

}  // namespace selvarin::SecureProjectFiles
