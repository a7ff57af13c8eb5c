// The offer, made by an open while an external data folder is in use, to bring
// a folder's records of the older local layout into that data folder. The open
// stops there; accepting the offer imports the records and opens the folder
// again. A plain value, held by the store until the user answers.
#pragma once

#include "model/ProjectExtensionRecord.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"
#include "platform/Uuid.h"
#include "storage/access/ActiveProjectContext.h"

#include <filesystem>
#include <memory>

namespace selvarin {

struct StorageMigrationOffer {
    platform::Uuid id;
    ProjectRecord project;          // the candidate, its root path set to the folder
    ProjectExtensionRecord extra;   // the older layout's companion records
    ProjectV12Record history;
    std::filesystem::path root;     // the photo folder
    std::shared_ptr<ActiveProjectContext> context;  // the folder's access, none when the open had none
};

}  // namespace selvarin
