// The storage set-up handed to the storage status screen: which mode is in
// force, which folder it may look at and the access that keeps that folder
// open while it does. A plain value; the lease is shared.
#pragma once

#include "storage/access/ProjectAccessLease.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace selvarin {

struct DiagnosticStorageConfiguration {
    enum class Mode { unloaded, local, external };

    Mode mode = Mode::unloaded;
    std::optional<std::filesystem::path> root;
    bool canProbe = false;  // the screen may probe the folder
    std::shared_ptr<ProjectAccessLease> lease;
};

}  // namespace selvarin
