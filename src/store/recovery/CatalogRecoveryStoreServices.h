// What the store's recovery command works with beyond its persistence: the
// window's modeless open panels, the background thread of proposals and
// installs, the keep-copy destination made of a chosen folder, and the store's
// open operation by which an installed project is opened again. Every member
// may be left empty: see each. Main thread only.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/WorkItem.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/recovery/CatalogRecoveryDestination.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

// One open panel, shown on its own (not attached to the window).
struct RecoveryOpenPanel {
    bool choosesFolders = false;  // else files; always a single item
    std::vector<std::string> allowedExtensions;  // empty: any file
    std::string message;
    std::string prompt;  // the confirming button
    std::optional<std::filesystem::path> startFolder;

    friend bool operator==(const RecoveryOpenPanel&, const RecoveryOpenPanel&) = default;
};

// Called on the main thread when the panel ends: the chosen item, or none when
// it was cancelled or ended without one.
using RecoveryOpenPanelDone = std::function<void(std::optional<std::filesystem::path>)>;

struct CatalogRecoveryStoreServices {
    // Shows `panel` and returns at once. None: no panel can be shown and the
    // command ends as if it had been cancelled.
    std::function<void(const RecoveryOpenPanel& panel, RecoveryOpenPanelDone done)> showOpenPanel;
    // Runs work off the main thread; none: the store's own serial queue.
    std::function<void(platform::Work)> runInBackground;
    // The keep-copy destination of the chosen folder for `project`; throws the
    // refusal of the folder. None: the plain chosen folder.
    std::function<std::shared_ptr<const CatalogRecoveryDestination>(const std::filesystem::path& folder,
                                                                    const ProjectRecord& project)>
        makeDestination;
    // Called after a successful install in place of the store's own open of
    // the photo folder (as the user's action). None: the store opens it.
    std::function<void(const std::filesystem::path& photo, std::shared_ptr<ActiveProjectContext> context)> reopen;
};

}  // namespace selvarin
