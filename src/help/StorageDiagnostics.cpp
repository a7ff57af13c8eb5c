/*
 * Chooses the folders to report on and turns each request into a row with a path, free space and
 * one explanatory sentence. `requests` only composes; a request it gives a notice is answered by
 * `read` with that text and no look at the disk. Otherwise `read` goes from checks on the path to
 * opening the folder, then to its statistics and write permission, and the first obstacle decides
 * the sentence. A records folder that does not exist yet is answered by a second `read` on the
 * folder it will be made in.
 */
#include "help/StorageDiagnostics.h"

#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/locations/AppStorageLocations.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <limits>

namespace selvarin {
namespace {

constexpr const char* kUnloadedTitle = "保存先の設定";
constexpr const char* kLocalTitle = "このコンピュータの回復記録";
constexpr const char* kPortableTitle = "写真フォルダの案件記録";
constexpr const char* kExternalTitle = "外部データ保存先の選別記録";

// Not empty, no NUL, not absolute, and no empty, "." or ".." piece between its "/"s.
bool isSafeRecordsPath(const std::string& relative) {
    if (relative.empty() || pathtext::containsNul(relative) || relative.front() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string_view piece =
            std::string_view(relative).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A trailing slash is refused too: for "a/" the second piece starts at index 2, the end of
        // the text, and is empty.
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

StorageDiagnosticRow finished(StorageDiagnosticRow row, const char* detail) {
    row.detail = detail;
    return row;
}

int systemStatistics(int fd, struct statfs& statistics) { return ::fstatfs(fd, &statistics); }

bool systemWritable(int fd, const struct stat& status) {
    // The mode bits come first because the system grants root write access regardless of them; a
    // folder with mode 0555 is thus told as read-only for root as well.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    // Asks about "." relative to the descriptor, so the answer concerns the folder that was
    // opened, and uses the effective user.
    return ::faccessat(fd, ".", W_OK, AT_EACCESS) == 0;
}

}  // namespace

std::vector<StorageDiagnosticRequest> StorageDiagnostics::requests(const StorageDiagnosticInputs& inputs) {
    using Mode = DiagnosticStorageConfiguration::Mode;
    const DiagnosticStorageConfiguration& configuration = inputs.configuration;
    std::vector<StorageDiagnosticRequest> out;
    switch (configuration.mode) {
        case Mode::unloaded:
            out.push_back({"unloaded", kUnloadedTitle, std::nullopt, kUnloadedNotice, nullptr, std::nullopt});
            return out;
        case Mode::external: {
            StorageDiagnosticRequest external{"external", kExternalTitle, std::nullopt, std::nullopt, configuration.lease,
                                              std::nullopt};
            if (configuration.root) external.directory = *configuration.root / "Data" / "Projects";
            // The directory stays set beside the notice, so the row still shows its path.
            if (!configuration.canProbe) external.notice = kExternalNotice;
            out.push_back(std::move(external));
            return out;
        }
        case Mode::local:
            break;
    }
    out.push_back({"local", kLocalTitle, inputs.localProjects, std::nullopt, nullptr, std::nullopt});
    if (inputs.project == nullptr || inputs.isBundledSample) return out;

    const ProjectRecord& project = *inputs.project;
    const std::filesystem::path root(project.projectRootPath);
    StorageDiagnosticRequest portable{"portable", kPortableTitle, std::nullopt, std::nullopt, nullptr, std::nullopt};
    // Held by the request so that the folder's access stays open until the probe has finished with
    // it.
    if (inputs.activeContext) portable.lease = inputs.activeContext->lease();
    if (isSafeRecordsPath(project.recordsRelativePath)) {
        portable.directory = root / project.recordsRelativePath;
        // The context must exist, still be accepting and hold a lease on this project's own root;
        // a context for another folder does not count. Both roots are standardized before they are
        // compared.
        const bool confirmed = inputs.activeContext && inputs.activeContext->accepting() &&
                               pathtext::standardized(inputs.activeContext->lease()->root()) ==
                                   pathtext::standardized(root);
        if (!confirmed) portable.notice = kRootNotice;
        if (inputs.awaitsFirstPortableSave) portable.madeByFirstSaveIn = root;
    } else {
        // No directory is set here, so the row carries no path built from the refused text.
        portable.notice = kUnsafeRecordsNotice;
    }
    out.push_back(std::move(portable));
    return out;
}

std::optional<std::filesystem::path> StorageDiagnostics::localProjectsFolder(const platform::Folders& folders) {
    std::filesystem::path folder = AppStorageLocations::diagnosticLocalProjects(folders);
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
}

bool StorageDiagnosticProbe::isNetworkFileSystemType(std::int64_t type) {
    static constexpr std::array<std::uint32_t, 13> kNetwork = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFE534D42,  // SMB2
        0xFF534D42,  // CIFS
        0x65735546,  // FUSE
        0x73757245,  // Coda
        0x5346414F,  // AFS
        0x6B414653,  // kAFS
        0x00C36400,  // Ceph
        0x01021997,  // 9P
        0x564C,      // NCP
        0x0BD00BD0,  // Lustre
        0x47504653,  // GPFS
    };
    // Only the low 32 bits are compared, because the type may arrive sign-extended: -11317950
    // becomes 0xFF534D42 and still matches CIFS.
    const auto low = static_cast<std::uint32_t>(type);
    for (const std::uint32_t magic : kNetwork) {
        if (low == magic) return true;
    }
    return false;
}

StorageDiagnosticRow StorageDiagnosticProbe::read(const StorageDiagnosticRequest& request) {
    return read(request, StorageProbeServices{});
}

StorageDiagnosticRow StorageDiagnosticProbe::read(const StorageDiagnosticRequest& request,
                                                  const StorageProbeServices& services) {
    StorageDiagnosticRow row;
    row.id = request.id;
    row.title = request.title;
    if (request.directory) row.path = request.directory->string();
    if (request.notice) {
        row.detail = *request.notice;
        return row;
    }
    if (!request.directory || !request.directory->is_absolute() || pathtext::containsNul(request.directory->string())) {
        return finished(std::move(row), StorageDiagnostics::kNoLocation);
    }
    const std::filesystem::path& directory = *request.directory;
    try {
        // Refusal comes as an exception. This runs before the folder is opened, so a refused place
        // is left alone.
        LightroomLinkExport::validateLocalDestination(directory);
    } catch (...) {
        // Whatever refused it, a place that may be synced is not looked at.
        return finished(std::move(row), StorageDiagnostics::kSynced);
    }
    if (pathtext::standardized(directory) != pathtext::resolvingSymlinks(directory)) {
        return finished(std::move(row), StorageDiagnostics::kLink);
    }

    platform::FileSystem& files = services.files != nullptr ? *services.files : platform::realFileSystem();
    const int fd = files.open(directory.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // `errno` must be read before any other call can replace it. Other failures, such as a
        // denied permission, fall through to `kNoAccess`.
        if (errno == ENOENT && request.madeByFirstSaveIn) {
            // Not made yet: the folder the first save makes it in is looked at instead.
            StorageDiagnosticRequest parent = request;
            parent.directory = request.madeByFirstSaveIn;
            // Without this reset a missing parent would lead to `read` calling itself again on the
            // same folder without end.
            parent.madeByFirstSaveIn.reset();
            StorageDiagnosticRow there = read(parent, services);
            row.freeBytes = there.freeBytes;
            row.readOnly = there.readOnly;
            // Compares the text, not the pointer. Only the ordinary free-space sentence is
            // replaced by the waiting one; a low-space, read-only or access message about the
            // parent is kept, while the row keeps its own id, title and path.
            const bool plain = there.detail == StorageDiagnostics::kFreeSpace;
            return finished(std::move(row), plain ? StorageDiagnostics::kAwaitingFirstSave : there.detail.c_str());
        }
        return finished(std::move(row), StorageDiagnostics::kNoAccess);
    }

    const auto statistics = services.fileSystemStatistics ? services.fileSystemStatistics : systemStatistics;
    const auto writable = services.writable ? services.writable : systemWritable;
    struct statfs facts {};
    const char* detail = nullptr;
    // The type is looked at only after the call succeeded. A zero block size would otherwise yield
    // zero free bytes and pass for a full disk.
    if (statistics(fd, facts) != 0 || isNetworkFileSystemType(static_cast<std::int64_t>(facts.f_type)) ||
        facts.f_frsize == 0) {
        detail = StorageDiagnostics::kNoStatistics;
    } else {
        std::uint64_t free = 0;
        // Two ways not to fit: 2^52 blocks of 4,096 bytes overflow 64 bits, while 2^51 blocks give
        // 2^63, which fits unsigned but exceeds the signed `freeBytes`.
        if (__builtin_mul_overflow(static_cast<std::uint64_t>(facts.f_bavail), static_cast<std::uint64_t>(facts.f_frsize),
                                   &free) ||
            free > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            detail = StorageDiagnostics::kNoFreeSpace;
        } else {
            // Set before the read-only checks, so read-only rows show their free space too.
            row.freeBytes = static_cast<std::int64_t>(free);
            struct stat status {};
            // A failed fstat counts as writable, and `writable` is then not called with an
            // unfilled status.
            const bool folderWritable = files.fstat(fd, &status) != 0 || writable(fd, status);
            // The medium is tested first, since on a read-only mount the folder's own permissions
            // are not what stops a save.
            if ((facts.f_flags & ST_RDONLY) != 0) {
                row.readOnly = true;
                detail = StorageDiagnostics::kReadOnlyMedium;
            } else if (!folderWritable) {
                row.readOnly = true;
                detail = StorageDiagnostics::kReadOnlyFolder;
            } else {
                // Exactly 1 GiB is not low: 262,144 free blocks of 4,096 bytes give the ordinary
                // sentence, 262,143 the warning.
                detail = *row.freeBytes < StorageDiagnostics::kLowSpaceBytes ? StorageDiagnostics::kLowSpace
                                                                             : StorageDiagnostics::kFreeSpace;
            }
        }
    }
    // The branches above set `detail` instead of returning, so that they all reach this close.
    files.close(fd);
    return finished(std::move(row), detail);
}

}  // namespace selvarin
