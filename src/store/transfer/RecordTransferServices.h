// What the store's record transfers (the state backup, the older layouts'
// imports and the catalog backup) are given by the application: the file
// calls, the data folder service, the preferences a backup carries, the
// bookmarks that start access to chosen folders, the window's panels and
// alerts, the switch to a restored catalog and the thread the file steps run
// on. Plain pointers to objects that outlive the store. Main thread only.
#pragma once

#include "platform/Bookmark.h"
#include "platform/FileSystem.h"
#include "platform/PreferenceStore.h"
#include "storage/backup/TransferServices.h"
#include "storage/locations/ExternalStorage.h"

#include <memory>

namespace selvarin {

struct RecordTransferServices {
    // Without any of these four the store has nothing to move records with:
    // its gate stays closed and every transfer is refused.
    platform::FileSystem* files = nullptr;
    ExternalStorage* storage = nullptr;
    platform::PreferenceStore* preferences = nullptr;
    const platform::BookmarkService* bookmarks = nullptr;
    // The window's panels and alerts; none: every panel ends without a
    // choice and every question is answered no.
    TransferDialogs* dialogs = nullptr;
    // The switch of the data folder to a restored catalog; none: the switch
    // is refused (the restored folder stays and is named).
    CatalogAdoption* adoption = nullptr;
    // Where the file steps run; none: the store's own serial queue
    // "Selvarin.storage-transfer".
    std::shared_ptr<TransferWorker> worker;
    // The free space of a folder; none: the file system's.
    ExternalStorage::FreeSpaceProbe freeSpace;

    bool complete() const noexcept { return files && storage && preferences && bookmarks; }
};

}  // namespace selvarin
