/*
 * Turns a restored folder and the preview it came from into a receipt, or throws. The cheap path
 * checks run first, then the transfer proves the folder's content against the manifest, and the
 * location rule is applied last to the filled receipt. The rule is a separate function because it
 * needs nothing but the receipt and can be repeated later without the preview.
 */
#include "storage/backup/CatalogHandoff.h"

#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/failures/StorageFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace selvarin::CatalogHandoff {

Receipt receipt(platform::FileSystem& files, const CatalogTransfer::Preview& preview,
                const std::filesystem::path& restored) {
    try {
        LightroomLinkExport::validateLocalDestination(restored);
    } catch (const LightroomLinkFailure&) {
        throw StorageFailure::unsafeLocation();
    }
    // The path may arrive in another spelling; from here on the standardized text is what gets
    // checked, proved and stored.
    const std::string standardized = pathtext::standardized(restored);
    if (pathtext::resolvingSymlinks(restored) != standardized) throw AccessFailure::invalidPath();
    struct stat status {};
    if (files.fstatat(AT_FDCWD, standardized.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        throw platform::PosixError::fromErrno("lstat " + standardized);
    }
    if (S_ISLNK(status.st_mode)) throw AccessFailure::invalidPath();

    Receipt made;
    made.root = standardized;
    made.identity = CatalogTransfer(files).verifiedCatalogIdentity(made.root, preview.manifest);
    made.backup = preview.package;
    made.manifest = preview.manifest;
    for (const auto& summary : preview.summaries) made.photoRoots.push_back(summary.photoRoot);
    // Must come after every field is set, since it compares the root with the backup, the manifest
    // and the photo roots.
    validateLocation(made);
    return made;
}

void validateLocation(const Receipt& receipt) {
    const std::string root = receipt.root.string();
    std::vector<std::string> candidates{receipt.backup.string(), receipt.manifest.sourceCatalogPath};
    candidates.insert(candidates.end(), receipt.photoRoots.begin(), receipt.photoRoots.end());
    // The character after the shared start must be "/": with candidate "/a/b", the root "/a/b/c"
    // is refused and "/a/bc" passes. An empty candidate refuses every absolute root.
    for (const std::string& candidate : candidates) {
        if (root == candidate || (root.size() > candidate.size() && root.compare(0, candidate.size(), candidate) == 0 &&
                                  root[candidate.size()] == '/')) {
            throw AccessFailure::invalidPath();
        }
    }
}

}  // namespace selvarin::CatalogHandoff
