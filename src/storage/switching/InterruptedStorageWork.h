// What a killed process left half done among the data locations, settled
// once at the next start: the hidden staging folders of catalog
// publications (with the record writer's temporaries in them) are removed,
// and data folder switches cut short between their moves are finished or
// undone (DataFolderSwitchJournal.h). Runs off the main thread (it may wait
// on a slow disk); safe beside the work of the running program, which holds
// its own records locked and the data folder service's lock.
#pragma once

#include "platform/Bookmark.h"
#include "platform/FileSystem.h"
#include "storage/locations/ExternalStorage.h"

namespace selvarin::InterruptedStorageWork {

// Touches the disk; never throws (what cannot be settled now stays for the next start).
void settle(ExternalStorage& storage, platform::FileSystem& files, const platform::BookmarkService& bookmarks) noexcept;

}  // namespace selvarin::InterruptedStorageWork
