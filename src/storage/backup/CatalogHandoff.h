// The last check of a restored catalog before the application may adopt it as
// its external data folder: the folder must be a local place reached without
// links, hold exactly what the package's manifest lists, and lie neither in
// the package, the source catalog nor a project's photo folder. What it
// proved is kept in a receipt, the only input of the adoption, which repeats
// the identity proof and the location rule. Writes nothing, keeps no state;
// runs on a background thread (it reads the whole catalog).
#pragma once

#include "platform/FileSystem.h"
#include "storage/backup/CatalogTransfer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace selvarin::CatalogHandoff {

// What a hand-off proved. A receipt is made only when every check passed; it
// is never refreshed, so whoever relies on it checks again.
struct Receipt {
    std::filesystem::path root;  // the restored catalog folder, standardized
    std::string identity;        // proved for `root` against `manifest`
    std::filesystem::path backup;  // the package it was restored from
    CatalogTransfer::Manifest manifest;
    std::vector<std::string> photoRoots;  // of every project, in the preview's order, duplicates kept
};

// The receipt for the folder `restored` that CatalogTransfer::restore made
// from `preview`. Throws StorageFailure::unsafeLocation (not a local place),
// AccessFailure::invalidPath (a link on the way, or the location rule),
// PosixError (its link status cannot be read) and the errors of
// CatalogTransfer::verifiedCatalogIdentity. Reads the disk through `files`.
Receipt receipt(platform::FileSystem& files, const CatalogTransfer::Preview& preview,
                const std::filesystem::path& restored);

// Refuses (AccessFailure::invalidPath) a receipt whose `root` is, or lies
// inside, its `backup`, its manifest's source catalog or one of its photo
// roots, comparing the texts exactly as they are. For the hand-off and the
// adoption of a restored catalog only.
void validateLocation(const Receipt& receipt);

}  // namespace selvarin::CatalogHandoff
