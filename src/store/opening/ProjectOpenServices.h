// What opening a project works with beside the persistence: the services of a
// folder scan, the folder access under which chosen folders and the sample
// project get their contexts, and where the open's decision work runs. The
// application gives its own; tests give stand-ins. Everything pointed to must
// outlive the store.
#pragma once

#include "platform/WorkItem.h"
#include "project/ProjectScanner.h"
#include "storage/access/ActiveProjectContext.h"

#include <functional>
#include <optional>

namespace selvarin {

struct ProjectOpenServices {
    // The scan of a folder without saved records. Without `scan.access` such
    // an open fails with the access failure `authorization`.
    ScanServices scan;
    // Grants for chosen folders and the registry the sample's context joins;
    // none: choosing a folder and opening the sample are refused.
    std::optional<ProjectAccessServices> folderAccess;
    // Runs the decision work of an open off the main thread; none: the
    // store's own queue "Selvarin.open".
    std::function<void(platform::Work)> runInBackground;
};

}  // namespace selvarin
