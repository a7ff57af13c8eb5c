#include "storage/switching/InterruptedStorageWork.h"

#include "storage/backup/CatalogTransfer.h"
#include "storage/switching/DataFolderSwitch.h"

namespace selvarin::InterruptedStorageWork {

void settle(ExternalStorage& storage, platform::FileSystem& files, const platform::BookmarkService& bookmarks) noexcept {
    try {
        const std::filesystem::path support = storage.internalSupport();
        CatalogTransfer::removeLeftStaging(files, support);
        DataFolderSwitch(storage, files, bookmarks).settleInterruptedSwitches();
    } catch (...) {
        // No support folder now: nothing can be settled; the next start tries again.
    }
}

}  // namespace selvarin::InterruptedStorageWork
