// What the external keep-copy works with: the file calls of the copies and
// journals, the data locations (whether an external data folder is in use,
// its checked root, the photo folder's binding and the open folder's identity
// check), the folder access that opens a chosen destination and answers the
// hashing lookups, the free-space probe of the destination, the clock and a
// hook told of every journal save. The application's come from its services;
// tests give their own. Every pointer must be set and outlive the calls.
#pragma once

#include "model/ExternalCopyJournal.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/locations/PersistenceLocations.h"

#include <functional>

namespace selvarin {

struct ExternalCopyServices {
    platform::FileSystem* files = nullptr;
    PersistenceLocations* locations = nullptr;
    // The resolver registers the destination's read context and answers every
    // lookup of the hashing; the bookmarks open the chosen folder.
    ProjectAccessServices folders;
    // Free bytes for a writer at the destination; none when the volume does not say.
    ExternalStorage::FreeSpaceProbe freeSpace;
    std::function<platform::Date()> now;
    // Called after every journal save with what was saved; a test throws from
    // it to stop a run there as a crash would. Empty: nothing is told.
    std::function<void(const ExternalCopyJournal&)> journalSaved;
};

}  // namespace selvarin
