// How saving of the open project stands, as one value, and the one table of
// the Japanese texts the save status line shows for it. Decisions read the
// value (or its SaveHealth), never the text. Pure: any thread.
#pragma once

#include "store/core/SaveHealth.h"

#include <string_view>

namespace selvarin {

enum class SaveStatus {
    noProject,                     // nothing open yet
    portableSaved,                 // the project folder holds the records
    externalSaved,                 // the external data folder holds the records
    localSaved,                    // committed here; the project folder waits for its portable save
    portableFailed,                // committed here; the portable save failed
    writeFailed,                   // the commit's snapshot write failed; nothing changed
    unconfirmed,                   // a write's outcome is unknown; writing stopped
    firstSnapshotFailed,           // an open could not store the incoming records
    restoredExternal,              // opened from the external data folder
    restoredLocal,                 // opened; the project folder waits for its portable save
    inspectionCheckpointFailed,    // quit refused: the inspection position could not be saved
    viewPositionFailed,            // quit refused: the view position could not be saved
    explicitSaveFailed,            // the explicit save could not write the snapshot; nothing changed
    storageSwitchFailed,           // the switch of the data folder failed; the previous place stays in use
    keptBothRecords,               // the work went to a new data folder; the records found there stay too
    legacyImportFailed,            // the older records could not be brought into the data folder; they stay
};

// The status line's text for `status`.
std::string_view saveStatusText(SaveStatus status);
// What `status` means for the user's data.
SaveHealth saveStatusHealth(SaveStatus status);

}  // namespace selvarin
