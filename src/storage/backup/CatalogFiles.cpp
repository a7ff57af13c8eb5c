/*
 * Judges which paths may exist in a catalog tree, loads such a tree into memory and ties folder
 * paths to identities. The scan drives most of it: it walks the root, puts the entries it does not
 * pass over to the path rule, and hands accepted files to the bounded read, which opens each path
 * again from the root. The two identity checks serve callers that must know whether a path still
 * names the folder they remember. No state is kept between calls, and a failure ends the whole
 * call, so a caller gets a complete map or none.
 */
#include "storage/backup/CatalogFiles.h"

#include "model/OLError.h"
#include "platform/PosixError.h"
#include "platform/UniqueFd.h"
#include "platform/Uuid.h"
#include "storage/backup/BackupFiles.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/locations/ExternalStorage.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

namespace selvarin::CatalogFiles {
namespace {

using platform::PosixError;

// A name with this prefix but no valid UUID after it falls through to the plain rules, which
// refuse it because it is not "Data".
constexpr std::string_view kBeforePrefix = "Data-before-";
// Compared exactly, letter case included. A new area must be added here too, or scan stops at its
// folder with the unknown-area message.
constexpr std::array<std::string_view, 8> kAreas = {"Projects",        "Views",           "Bindings",
                                                     "Backups",         "ExternalOutputs", "RecoveryPending",
                                                     "RecoveryStaging", "Selvarin"};

bool endsWith(std::string_view text, std::string_view end) {
    // The lengths are compared first: with a shorter text the subtraction would wrap around and
    // substr would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The pieces of `relative` split at "/", empty ones kept.
std::vector<std::string_view> piecesKeepingEmpty(std::string_view relative) {
    // "a//b" gives "a", "", "b" and "a/" gives "a", "", so read can refuse both spellings. The
    // views point into `relative`, which must outlive them.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) {
            out.push_back(relative.substr(start));
            return out;
        }
        out.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
}

// Gives 0 at the end of the file and may give less than `size`, so a caller that wants more has to
// loop. A read interrupted by a signal is asked again.
std::size_t readRetrying(platform::FileSystem& files, int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = files.read(fd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw PosixError::fromErrno("read");
    }
}

}  // namespace

bool allowed(std::string_view relative, bool isFolder) {
    if (relative.empty() || relative.front() == '/' || relative.find("//") != std::string_view::npos) return false;
    const std::vector<std::string> pieces = pathtext::components(relative);
    if (pieces.empty()) return false;
    for (const std::string& piece : pieces) {
        if (piece.front() == '.' || pathtext::containsNul(piece)) return false;
    }
    // "Data-before-<UUID>/Views/a.json" is judged as "Data/Views/a.json". The rewritten path
    // starts with "Data", so the call goes one level deep and no further.
    if (pieces[0].size() > kBeforePrefix.size() && pieces[0].compare(0, kBeforePrefix.size(), kBeforePrefix) == 0 &&
        platform::Uuid::parse(std::string_view(pieces[0]).substr(kBeforePrefix.size()))) {
        std::string moved = "Data";
        for (std::size_t i = 1; i < pieces.size(); ++i) moved += "/" + pieces[i];
        return allowed(moved, isFolder);
    }
    if (relative == kCatalogFile) return !isFolder;
    if (pieces[0] != "Data") return false;
    if (pieces.size() == 1) return isFolder;
    if (std::find(kAreas.begin(), kAreas.end(), pieces[1]) == kAreas.end()) return false;
    if (pieces[1] == "Selvarin" && pieces.size() >= 3) {
        // The name fits one file directly in "Selvarin"; a folder called so, or anything below it,
        // is refused.
        if (pieces[2] == "RecentProjects.json") return !isFolder && pieces.size() == 3;
        if (pieces[2] != "OperationJournal") return false;
    }
    // Folders inside an area pass at any depth, while files are judged by their ending:
    // "Data/Backups/a.csv" passes, "Data/Views/a.csv" does not.
    if (isFolder) return true;
    return endsWith(relative, ".json") || (pieces[1] == "Backups" && endsWith(relative, ".csv"));
}

std::string directory(const std::filesystem::path& folder) {
    try {
        LightroomLinkExport::validateLocalDestination(folder);
    } catch (const LightroomLinkFailure&) {
        throw StorageFailure::unsafeLocation();
    }
    std::string given = folder.native();
    if (!folder.is_absolute() || pathtext::containsNul(given)) throw AccessFailure::invalidPath();
    while (given.size() > 1 && given.back() == '/') given.pop_back();
    // Trailing slashes are already gone from `given`, except for "/" itself. A difference from the
    // first text means a path not in standard form, from the second a link on the way.
    if (given != pathtext::standardized(folder) || given != pathtext::resolvingSymlinks(folder)) {
        throw AccessFailure::invalidPath();
    }
    return ExternalStorage::identity(folder);
}

std::string read(platform::FileSystem& files, const std::filesystem::path& root, std::string_view relative) {
    if (relative.empty() || pathtext::containsNul(relative)) throw AccessFailure::invalidPath();
    const std::vector<std::string_view> pieces = piecesKeepingEmpty(relative);
    for (const std::string_view piece : pieces) {
        if (piece.empty() || piece == "." || piece == "..") throw AccessFailure::invalidPath();
    }
    // O_NOFOLLOW guards just the last name of an open. Going down one folder per descriptor
    // applies it to every piece of `relative`, which a single open of the joined path would not
    // do.
    constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd current(files.open(root.c_str(), kFolder));
    if (!current.valid()) throw StorageFailure::disconnected();
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        UniqueFd next(files.openat(current.get(), std::string(pieces[i]).c_str(), kFolder));
        if (!next.valid()) throw AccessFailure::invalidPath();
        current = std::move(next);
    }
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the check for a
    // regular file then refuses the pipe.
    const UniqueFd file(
        files.openat(current.get(), std::string(pieces.back()).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) throw AccessFailure::invalidPath();
    current.reset();

    struct stat before {};
    // Asked of the open descriptor, so the answer concerns the very file being read, and before
    // the buffer is allocated. A file of exactly 128 MiB still passes.
    if (files.fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size < 0 ||
        static_cast<std::uint64_t>(before.st_size) > kMaxFileBytes) {
        throw AccessFailure::invalidPath();
    }
    const auto size = static_cast<std::size_t>(before.st_size);
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        // With full reads, a file of 2.5 MiB takes requests of 1, 1 and 0.5 MiB. A short read
        // moves `done` by what came, and the next request starts there.
        const std::size_t got = readRetrying(files, file.get(), bytes.data() + done, std::min(kMaxReadRequest, size - done));
        if (got == 0) throw StorageFailure::conflict();  // shorter than its size said
        done += got;
    }
    char past = 0;
    // The loop ends at the size seen at first, so growth would go unnoticed without asking for one
    // more byte.
    if (readRetrying(files, file.get(), &past, 1) != 0) throw StorageFailure::conflict();  // it grew
    struct stat after {};
    if (files.fstat(file.get(), &after) != 0) throw PosixError::fromErrno("fstat " + std::string(relative));
    // An overwrite in place can keep the length; the modification time, compared to the
    // nanosecond, can still show it.
    if (after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        throw StorageFailure::conflict();
    }
    return bytes;
}

FileMap scan(platform::FileSystem& files, const std::filesystem::path& root, bool package, bool skipCache) {
    FileMap map;
    std::uint64_t total = 0;
    std::size_t entries = 0;
    const UniqueFd folder(files.open(root.c_str(), BackupFiles::kFolderFlags));
    if (!folder.valid()) throw AccessFailure::authorization();
    BackupFiles::walk(files, folder.get(), [&](const BackupFiles::WalkEntry& entry) {
        // Counted before anything is passed over, so ".DS_Store" files and the cache folder use up
        // the limit too.
        if (++entries > kMaxScanEntries) throw StorageFailure::capacity();
        const std::string& relative = entry.relative;
        if (skipCache && relative == "PreviewCache") return false;
        struct stat status {};
        if (files.fstatat(entry.folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throw PosixError::fromErrno("lstat " + relative);
        }
        // Links are refused before names are considered, so a link called ".DS_Store" stops the
        // scan instead of being passed over.
        if (S_ISLNK(status.st_mode)) throw AccessFailure::invalidPath();
        const bool isFolder = S_ISDIR(status.st_mode);
        if (entry.name == ".DS_Store" && S_ISREG(status.st_mode)) return false;
        if (package && relative == kManifestFile) return false;
        // A folder "Data/Notes" ends the scan here with that path in the message; leaving it out
        // silently would make an incomplete copy look whole.
        if (!allowed(relative, isFolder)) throw OLError::unsafe(kUnknownAreaPrefix + relative);
        if (isFolder) return true;
        if (!S_ISREG(status.st_mode)) throw AccessFailure::invalidPath();
        if (map.size() >= kMaxScanFiles) throw AccessFailure::invalidPath();
        std::string bytes = read(files, root, relative);
        // Added after the read, so up to 512 MiB of accepted files and one more of at most 128 MiB
        // can be in memory when this throws.
        total += bytes.size();
        if (total > kMaxScanBytes) throw StorageFailure::capacity();
        map.emplace(relative, std::move(bytes));
        return false;
    });
    return map;
}

void validateParentDescriptor(platform::FileSystem& files, int descriptor, const std::filesystem::path& path,
                              const std::string& identity) {
    struct stat opened {};
    struct stat named {};
    // Device and inode tie the descriptor to what the path names now; the path is not followed, so
    // a link put in the folder's place fails the folder test.
    if (files.fstat(descriptor, &opened) != 0 ||
        files.fstatat(AT_FDCWD, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode) ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        throw StorageFailure::identity();
    }
    // The test above cannot tell whether both were replaced together since `identity` was taken;
    // this one ties the path to the remembered folder.
    if (directory(path) != identity) throw StorageFailure::identity();
}

}  // namespace selvarin::CatalogFiles
