// Turning remembered grants and freshly chosen folders into open access
// contexts, with the services given (all must be set). May be called from any
// thread; touches the disk, never the screen.
#pragma once

#include "storage/access/AccessGrant.h"
#include "storage/access/ActiveProjectContext.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace selvarin::ProjectAccessCoordinator {

// The access identity of a folder (volume text ":" file part), read afresh.
// Throws AccessFailure::invalidPath (not a folder, or a link) and PosixError.
std::string identity(const std::filesystem::path& folder);

// Resolves the grant's bookmark, starts access, checks that the folder is the
// remembered one (AccessFailure::identity), renews a stale bookmark in the
// grants store, and registers a new context. Never leaves access started when
// it fails. Throws AccessFailure, BookmarkError and the grants store's errors.
std::shared_ptr<ActiveProjectContext> activate(const AccessGrant& grant, const ProjectAccessServices& services);

// Makes a grant for a folder the user has just chosen (or renews `replacing`,
// which must be a grant of the same folder: AccessFailure::identity otherwise,
// with nothing stored), activates it and stores it.
std::shared_ptr<ActiveProjectContext> selected(const std::filesystem::path& folder,
                                               const std::optional<AccessGrant>& replacing,
                                               const ProjectAccessServices& services);

}  // namespace selvarin::ProjectAccessCoordinator
