/*
 * Answers where the data root lies and how much room a folder has, working both out afresh on each
 * call.
 */
#include "output/OutputServices.h"

#include "storage/files/SafeProjectPath.h"
#include "storage/locations/ExternalStorage.h"

namespace selvarin {

std::filesystem::path OutputServices::dataRoot() const {
    if (!locations->externalConfigured()) return locations->internalSupport();
    return SafeProjectPath::resolve("Data", locations->externalRoot(false, 0));
}

std::optional<std::uint64_t> OutputServices::freeBytes(const std::filesystem::path& folder) const {
    // A given probe has the last word: its empty answer is returned as it is, without asking the
    // file system.
    if (availableSpace) return availableSpace(folder);
    return ExternalStorage::fileSystemFreeSpace(folder);
}

}  // namespace selvarin
