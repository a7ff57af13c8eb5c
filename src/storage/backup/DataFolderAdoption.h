// The switch of the data folder to a restored catalog as the record
// transfers ask it: the data folder service's own adoption
// (DataFolderSwitch::adoptRestoredCatalog). Called on the transfers' worker.
#pragma once

#include "storage/backup/CatalogHandoff.h"
#include "storage/backup/TransferServices.h"
#include "storage/switching/DataFolderSwitch.h"

namespace selvarin {

class DataFolderAdoption final : public CatalogAdoption {
public:
    // Everything given must outlive this object.
    DataFolderAdoption(ExternalStorage& storage, platform::FileSystem& files, const platform::BookmarkService& bookmarks,
                       ExternalStorage::FreeSpaceProbe freeSpace = ExternalStorage::fileSystemFreeSpace)
        : switch_(storage, files, bookmarks, std::move(freeSpace)) {}

    void adoptRestoredCatalog(const CatalogHandoff::Receipt& receipt) override {
        switch_.adoptRestoredCatalog(receipt, false);
    }

private:
    DataFolderSwitch switch_;
};

}  // namespace selvarin
