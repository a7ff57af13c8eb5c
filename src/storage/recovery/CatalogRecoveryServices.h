// What proposing and installing a recovery work with: the file calls every
// read, write and listing goes through, and the data locations that give the
// external data folder's root, the current Projects folder and the binding of
// a photo folder as it is now. The application passes its persistence's;
// tests pass fakes and a file system that fails chosen calls. Both must
// outlive the call they are given to.
#pragma once

#include "platform/FileSystem.h"
#include "storage/locations/PersistenceLocations.h"

namespace selvarin {

struct CatalogRecoveryServices {
    platform::FileSystem* files = nullptr;
    PersistenceLocations* locations = nullptr;
};

}  // namespace selvarin
