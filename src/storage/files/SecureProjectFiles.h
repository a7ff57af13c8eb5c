// File operations under a root folder through directory descriptors opened one
// component at a time without following links: folder creation, the parent of
// a path, and a move and a copy that never replace an existing file. Every
// path is first checked with SafeProjectPath::resolve. Every call goes through
// the FileSystem given. No lock, no state: the operations run on their
// callers' background work.
#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace selvarin::SecureProjectFiles {

// An open folder descriptor and the last component of a path. The caller owns
// the descriptor and must close it.
struct Parent {
    int descriptor = -1;
    std::string name;
};

// Creates every missing folder of `relative` under `root` with mode 0700;
// existing folders keep their mode. Touches the disk; throws the errors of
// resolve and PosixError.
void createDirectory(platform::FileSystem& files, std::string_view relative, const std::filesystem::path& root);

// Opens the folder holding the last component of `relative` (nothing is
// created). Throws the errors of resolve, AccessFailure::invalidPath for a path
// without components, and PosixError.
Parent parent(platform::FileSystem& files, std::string_view relative, const std::filesystem::path& root);

// Renames `source` to `destination` (both under `root`) without ever replacing
// an existing entry: EEXIST when the destination exists. A missing source or a
// source that is a symbolic link is AccessFailure::invalidPath. Touches the disk.
void moveExclusive(platform::FileSystem& files, std::string_view source, std::string_view destination,
                   const std::filesystem::path& root);

// A verified copy written and synced under a ".selvarin-copy-<UUID>" name in
// its destination folder, not yet given its own name. place() gives it that
// name with a rename that never replaces and syncs the folder; a copy that
// goes away unplaced removes its temporary. Moves, never copies; one owner at
// a time, on any thread.
class UnplacedCopy {
public:
    UnplacedCopy(platform::FileSystem& files, UniqueFd folder, UniqueFd file, std::string temporary, std::string name,
                 std::string digest);
    ~UnplacedCopy();
    UnplacedCopy(UnplacedCopy&& other) noexcept;
    UnplacedCopy& operator=(UnplacedCopy&& other) noexcept;
    UnplacedCopy(const UnplacedCopy&) = delete;
    UnplacedCopy& operator=(const UnplacedCopy&) = delete;

    // The lower-case hex SHA-256 of the bytes copied, which the copy read back
    // from its file after the sync.
    const std::string& digest() const noexcept { return digest_; }

    // Renames the copy to its name without replacing (PosixError EEXIST when
    // the name is taken; the temporary is then removed) and syncs the folder.
    // Once only. Throws PosixError.
    void place();

private:
    void discard() noexcept;

    platform::FileSystem* files_;
    UniqueFd folder_;
    UniqueFd file_;
    std::string temporary_;
    std::string name_;
    std::string digest_;
};

// The copy of copyExclusive up to, not including, its placing: the source
// copied through the temporary, synced, read back and checked, and the
// source's size and modification time unchanged. Throws as copyExclusive
// does; no temporary stays when it throws.
UnplacedCopy copyUnplaced(platform::FileSystem& files, std::string_view source, std::string_view destination,
                          const std::filesystem::path& sourceRoot, const std::filesystem::path& destinationRoot,
                          const std::function<bool()>& cancelled = {}, std::string_view temporary = {});

// How every copy's temporary name begins.
inline constexpr std::string_view kTemporaryCopyPrefix = ".selvarin-copy-";

// The temporary name of a copy whose caller names it, so that what a killed
// run left under it can be found again: ".selvarin-copy-" and `tag`, which
// must be one path component.
std::string ownTemporaryName(std::string_view tag);

// Copies the regular file `source` under `sourceRoot` to `destination` under
// `destinationRoot` through a ".selvarin-copy-<UUID>" temporary (mode 0600;
// `temporary`, one component made by ownTemporaryName, names it instead),
// hashing the source while writing, reading the copy back to verify it and
// placing it with a rename that never replaces. Returns the lower-case hex
// SHA-256 of the copied bytes. `cancelled` is asked before the first chunk,
// after each chunk and before the rename. Touches the disk.
// Throws resolve's errors, AccessFailure::invalidPath (source not a regular
// file: the source is opened without following a link and without blocking,
// so a pipe at its name is refused at once), OLError::conflict (source changed, digest mismatch),
// ExternalCopyFailure::cancelled, PosixError (EEXIST: destination exists).
std::string copyExclusive(platform::FileSystem& files, std::string_view source, std::string_view destination,
                          const std::filesystem::path& sourceRoot, const std::filesystem::path& destinationRoot,
                          const std::function<bool()>& cancelled = {}, std::string_view temporary = {});

// Renames `fromName` in `fromDirectory` to `toName` in `toDirectory` only if no
// entry of that name exists (renameat2 RENAME_NOREPLACE). Where the file system
// cannot do that (EINVAL) a regular file is linked and then unlinked; anything
// else is refused with that EINVAL. Throws PosixError.
void renameNoReplace(platform::FileSystem& files, int fromDirectory, const std::string& fromName, int toDirectory,
                     const std::string& toName);

}  // namespace selvarin::SecureProjectFiles
