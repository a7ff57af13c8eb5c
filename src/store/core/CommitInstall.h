// What the store core's commit path prepares beside the snapshot write while
// a changed project is on its way in: the cache work of installing it, and
// the copies of the records the next edit will start from. Plain values;
// made on a worker, taken on the main thread.
#pragma once

#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"

#include <memory>
#include <optional>

namespace selvarin::commitpath {

// The cache work of installing a changed record in place of the open one
// (are its comparison pages the same, the review catalog brought up to
// date, or built again for the changed record when it was built and cannot
// follow the change). It reads the two records and writes only the catalog,
// so the commit path runs it beside the snapshot write.
struct PreparedInstall {
    bool samePages = false;
    bool catalogTouched = false;  // the catalog was changed: it no longer describes the open project
    bool catalogCurrent = false;  // the catalog describes the changed record
    bool sameNames = false;       // the same pages and every file's original name kept
};

// Copies of the records a commit is about to install, made on a worker
// while its snapshot is written, so that the next edit starts from them
// instead of copying the open records on the key's own time.
struct ReadyCopies {
    std::optional<ProjectRecord> project;
    std::optional<ProjectV12Record> history;
    // The installed project as the shared value readers take, made when they asked for the one it replaces.
    bool shareProject = false;
    std::shared_ptr<const ProjectRecord> shared;
};

}  // namespace selvarin::commitpath
