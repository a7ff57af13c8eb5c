// What the keep-copy and organisation services work with: the file calls,
// the folder-access lookups, the data locations, the clock and the free-space
// probe. The application's come from the store's environment; tests give
// their own. Every pointer must be set and outlive the calls.
#pragma once

#include "model/OutputTransactionJournal.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "storage/access/ResourceAccess.h"
#include "storage/locations/PersistenceLocations.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace selvarin {

struct OutputServices {
    platform::FileSystem* files = nullptr;
    ResourceAccess* access = nullptr;
    // The data root of the journals and the identity check of a project against its open folder.
    PersistenceLocations* locations = nullptr;
    std::function<platform::Date()> now;
    // Bytes available at a folder, none when the volume does not say; throws
    // when the volume's information cannot be read. None: the file system's answer.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> availableSpace;
    // Called after every journal save of a run with what was saved; a test
    // throws from it to stop the run there as a crash would.
    std::function<void(const OutputTransactionJournal&)> journalSaved;

    // The data root: the internal support folder, or "Data" of the external
    // data folder. Throws the location's failures.
    std::filesystem::path dataRoot() const;
    std::optional<std::uint64_t> freeBytes(const std::filesystem::path& folder) const;
};

}  // namespace selvarin
