// The two ways the data folder service is pointed at another folder: the
// switch to a folder the user chose (a new empty folder, an earlier
// catalog, or the selected folder again to renew its access), which builds
// the new "Data" in a "Staging-" folder, verifies it and only then puts it
// in place; and the adoption of a restored catalog, which copies nothing.
// Neither ever deletes a file nor replaces a differing record: the old
// location keeps all its records. Both run off the main thread; the switch
// holds the service's lock throughout, the adoption raises its hand-off
// flag instead. Every file call goes through the FileSystem given.
#pragma once

#include "platform/Bookmark.h"
#include "platform/FileSystem.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/locations/ExternalStorage.h"

#include <cstdint>
#include <filesystem>

namespace selvarin {

struct LocalViewResume;
struct ProjectExtensionRecord;
struct ProjectRecord;
struct ProjectV12Record;
namespace CatalogHandoff {
struct Receipt;
}

class DataFolderSwitch {
public:
    // The open project's records as a switch takes them: all absent when no
    // project is open. They must outlive the call.
    struct OpenRecords {
        const ProjectRecord* project = nullptr;
        const ProjectExtensionRecord* extra = nullptr;  // none: made fresh for the project
        const ProjectV12Record* history = nullptr;      // none: made fresh for the project
        const LocalViewResume* view = nullptr;
    };

    static constexpr std::int64_t kSwitchReserve = 1048576;
    static constexpr std::int64_t kAdoptionReserve = 8192;

    // Everything given must outlive the object; they are the service's own
    // (its file calls, bookmarks and free-space probe).
    DataFolderSwitch(ExternalStorage& storage, platform::FileSystem& files, const platform::BookmarkService& bookmarks,
                     ExternalStorage::FreeSpaceProbe freeSpace = ExternalStorage::fileSystemFreeSpace);

    // Makes the folder `chosen` the data location: a new empty folder gets
    // a catalog; the data is built in "Staging-<UUID>" beside its "Data"
    // (its own "Data" and, from another external folder, that folder's
    // "Projects", "Views", "Bindings", "Selvarin" and "ExternalOutputs"
    // copied in without replacing a differing file; the open project's
    // snapshot, view and backups written), read back, put in place in one
    // step (exchanged with an earlier "Data", which is then kept as
    // "Data-before-<UUID>"; each folder checked to be the one made or copied
    // before it is moved, and "Data" checked to be the staging folder itself
    // after: a folder or link swapped in at the move is moved back out, the
    // earlier "Data" back in, and the switch fails with
    // StorageFailure::identity), and the new choice saved and installed. A switch
    // into this folder that a killed process left between those moves is
    // first finished (the folder is the saved choice) or undone, so that
    // nothing is built on a half-made "Data" (DataFolderSwitchJournal.h).
    // Choosing the selected folder again only renews its bookmark. Throws StorageFailure (interrupted, unsafeLocation,
    // bookmark with `testOnly`, conflict for a folder neither empty nor a
    // catalog or for records that differ, identity, readOnly, capacity,
    // disconnected), AccessFailure (invalidPath, authorization), the pending
    // recovery's refusal and the platform's errors; the previous location
    // stays in use. `checkpoint` is told of every record write.
    void select(const std::filesystem::path& chosen, const OpenRecords& records, bool testOnly,
                const AtomicRecordCheckpointHook& checkpoint = {});

    // Copies every regular file below `source` to the same place below
    // `destination`; a file already there must hold the same bytes
    // (StorageFailure::conflict), a copy must read back the same
    // (StorageFailure::interrupted). A link, or anything but a folder or a
    // regular file, is refused (AccessFailure::invalidPath), as is a file of
    // more than 128 MiB. Nothing at `source` copies nothing.
    void copyTree(const std::filesystem::path& source, const std::filesystem::path& destination,
                  const AtomicRecordCheckpointHook& checkpoint = {});

    // Makes the restored catalog of `receipt` the data location: verifies
    // it against its manifest and location rule (three times), makes and
    // starts its bookmark, checks room in it and its "Data", saves the new
    // choice, reads it back and installs it. Throws
    // StorageFailure::interrupted (another adoption runs), ::identity,
    // ::bookmark (also with `testOnly`), ::unconfirmed (the choice was
    // written but not proved: it is installed without access, so nothing is
    // saved anywhere until the next launch reads the file),
    // AccessFailure::authorization and the verification's and the writes'
    // errors.
    void adoptRestoredCatalog(const CatalogHandoff::Receipt& receipt, bool testOnly,
                              const AtomicRecordCheckpointHook& checkpoint = {});

    // Finishes (the folder is the saved choice) or undoes every switch the
    // journal holds that a killed process left between its moves; one whose
    // folder cannot be reached now stays for later. Takes the service's lock.
    // Never throws.
    void settleInterruptedSwitches() noexcept;

private:
    void saveSelection(const StorageSelection& selection, const AtomicRecordCheckpointHook& checkpoint);
    // Settles the journal's switches into `chosenPath` (finished when it is
    // the folder in use, else undone) and those into the folder in use.
    void settleInterrupted(const std::optional<StorageSelection>& current, const std::string& chosenPath);

    ExternalStorage& storage_;
    platform::FileSystem& files_;
    const platform::BookmarkService& bookmarks_;
    ExternalStorage::FreeSpaceProbe freeSpace_;
};

}  // namespace selvarin
