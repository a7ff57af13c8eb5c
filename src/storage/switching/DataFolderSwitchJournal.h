// The record a data-folder switch keeps while it puts its new "Data" in
// place: one small file per switch in the internal support folder
// ("Selvarin/DataFolderSwitches/<staging folder name>.json"), written just
// before the first move and removed once the new choice is saved and the
// chosen folder's earlier "Data" has its "Data-before-" name. It names the
// chosen folder, its staging folder and the "Data" the staging copied, the
// folders by their inode numbers, so that a switch cut short between those
// moves (a killed process) is found by the next switch and settled: finished
// when the saved choice names the chosen folder (its earlier "Data" takes
// its "Data-before-" name), otherwise undone (the earlier "Data" back in
// place and the new one back under its staging name, where later switches
// leave it), so that a retry starts from the folder as it was and no record
// is left where nothing reads it. Every file call goes through the
// FileSystem given; no state; any thread (callers hold the data folder
// service's lock).
#pragma once

#include "platform/FileSystem.h"
#include "platform/Uuid.h"
#include "storage/files/AtomicRecordWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::DataFolderSwitchJournal {

inline constexpr const char* kFolder = "Selvarin/DataFolderSwitches";
inline constexpr std::int64_t kVersion = 1;

struct Entry {
    std::string chosenPath;      // standardized
    std::string chosenIdentity;  // ExternalStorage::identity of the chosen folder
    platform::Uuid catalogID;
    std::string stagingName;     // "Staging-<UUID>" in the chosen folder
    std::uint64_t stagingInode = 0;
    std::optional<std::uint64_t> dataInode;  // the "Data" the staging copied; none: the folder had none
    std::string beforeName;                  // "Data-before-<UUID>", the earlier "Data"'s name once finished

    friend bool operator==(const Entry&, const Entry&) = default;
};

// Compact JSON with sorted keys; inode numbers as decimal text. decode
// throws JsonDecodeError for anything else (another version included).
std::string encode(const Entry& entry);
Entry decode(std::string_view bytes);

// Writes `entry` into the journal folder of `support` (atomically, the
// folder made when missing), or removes it (best effort).
void record(platform::FileSystem& files, const std::filesystem::path& support, const Entry& entry,
            const AtomicRecordCheckpointHook& checkpoint = {});
void forget(platform::FileSystem& files, const std::filesystem::path& support, const Entry& entry) noexcept;

// The entries of the journal folder of `support` (none when it is missing);
// a file that does not decode is passed over and left as it is. Throws
// PosixError when the folder cannot be read.
std::vector<Entry> entries(platform::FileSystem& files, const std::filesystem::path& support);

// Finishes (`chosenIsSaved`: the saved choice names the entry's folder) or
// undoes the switch of `entry`, as its folders now stand, and removes the
// entry. False, with the entry kept, when the chosen folder cannot be
// reached; a folder that is no longer the one chosen only loses the entry.
// Undoing takes back whatever the switch's moves put in place as "Data" (its
// new one, or a folder or link swapped in for the staging folder just before
// the move). Folders that stand as no step of the switch leaves them are not
// moved.
// Throws PosixError when a move fails (the entry is kept).
bool settle(platform::FileSystem& files, const std::filesystem::path& support, const Entry& entry, bool chosenIsSaved);

// Puts the staging folder `stagingName` of the open folder `chosen` in place
// as "Data" in one step: exchanged with the earlier "Data" when there is one
// (`hadData`; it then stands under the staging name), moved to the free name
// otherwise. A file system without the exchange gets two moves instead (the
// earlier "Data" to `beforeName` first), which `settle` also undoes or
// finishes. Throws PosixError; on a failure the folder stands as before.
void putInPlace(platform::FileSystem& files, int chosen, const std::string& stagingName, bool hadData,
                const std::string& beforeName);

// Gives the earlier "Data", left under the staging name by putInPlace, its
// "Data-before-" name. Nothing to do when it already has it. Throws PosixError.
void keepEarlierData(platform::FileSystem& files, int chosen, const std::string& stagingName,
                     const std::string& beforeName);

}  // namespace selvarin::DataFolderSwitchJournal
