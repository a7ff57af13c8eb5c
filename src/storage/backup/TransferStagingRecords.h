// The records of the hidden staging folders that the catalog publications
// (export and restore) make beside their new folder: one small file per
// staging folder in the internal support folder
// ("Selvarin/TransferStaging/<staging name>.json": the parent folder's path
// and identity and the staging name), written before the staging folder is
// made and held under an exclusive lock while its publication runs. A
// publication removes its record once its staging folder is published or
// removed; a killed one leaves both, and removeLeft, run at the next start,
// finds them and removes the staging folder with what it holds (the writer's
// temporaries included) and then the record. Every file call goes through the
// FileSystem given; no state; any thread.
#pragma once

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <filesystem>
#include <string>

namespace selvarin::TransferStagingRecords {

inline constexpr const char* kFolder = "Selvarin/TransferStaging";

// The record of one staging folder while its publication runs.
class Held {
public:
    Held() = default;  // records nothing
    // Writes the record below `support` and takes its lock. Throws PosixError.
    Held(platform::FileSystem& files, const std::filesystem::path& support, const std::filesystem::path& parent,
         const std::string& parentIdentity, const std::string& stagingName);
    Held(Held&&) noexcept = default;
    Held& operator=(Held&&) noexcept = default;
    // Lets the lock go; the record stays for removeLeft.
    ~Held() = default;

    // The staging folder is published or gone: the record goes (best effort).
    void release() noexcept;

private:
    platform::FileSystem* files_ = nullptr;
    std::filesystem::path folder_;
    std::string name_;
    UniqueFd record_;
};

// Removes, for each record below `support` that no running publication
// holds, its staging folder (only as a real folder, not a link, in a parent
// that still has the recorded identity) and then the record. A record whose
// parent cannot be reached now stays for a later start; one whose parent is
// another folder now, or that is incomplete (its publication made nothing
// yet), only loses the record. Touches the disk; never throws.
void removeLeft(platform::FileSystem& files, const std::filesystem::path& support) noexcept;

}  // namespace selvarin::TransferStagingRecords
