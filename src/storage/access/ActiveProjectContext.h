// The open access to one folder: the lease that keeps it open, the grant it came
// from, a generation that stamps work started under it, its role, the project it
// is bound to and whether it still serves lookups. Shared by reference between
// the store and background work; `projectID` and `accepting` are guarded by the
// context's own lock, which `bind` holds for its whole run (lock order: context
// lock, then the grants store's lock). `validateIdentity` holds it only to read
// the bound project (which, once bound, never changes), never across its disk
// reads: the main thread asks `accepting` at every photo lookup.
#pragma once

#include "platform/Bookmark.h"
#include "platform/FileSystem.h"
#include "platform/Uuid.h"
#include "storage/access/ProjectAccessLease.h"
#include "storage/access/ResourceAccess.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace selvarin {

class AccessGrantStore;
class ExternalStorage;
class ProjectResourceResolver;
struct ProjectRecord;

// The services that folder access works with: the application's come from
// its AppServices, tests give their own. The three pointers must be set and
// outlive every context made with them.
struct ProjectAccessServices {
    ProjectResourceResolver* resolver = nullptr;
    ExternalStorage* storage = nullptr;
    const platform::BookmarkService* bookmarks = nullptr;
    platform::FileSystem* files = nullptr;
    // None: AccessGrantStore::kFile in `storage`'s internal support folder.
    std::optional<std::filesystem::path> grantsFile;

    // Throws the error of locating the internal support folder.
    AccessGrantStore grantStore() const;
};

class ActiveProjectContext final : public ResourceContext {
public:
    enum class Role { external, bundleSample };

    // A new accepting context with a fresh generation. `fileIdentity` is the
    // folder's access identity read when it was made, none when that failed.
    // Throws std::invalid_argument when a service is missing.
    ActiveProjectContext(std::shared_ptr<ProjectAccessLease> lease, std::optional<platform::Uuid> grantID, Role role,
                         std::optional<platform::Uuid> projectID, std::optional<std::string> fileIdentity,
                         ProjectAccessServices services);
    ActiveProjectContext(const ActiveProjectContext&) = delete;
    ActiveProjectContext& operator=(const ActiveProjectContext&) = delete;

    std::filesystem::path root() const override { return lease_->root(); }
    std::optional<platform::Uuid> accessGeneration() const override { return generation_; }
    bool acceptsWork() const override { return accepting(); }
    const std::shared_ptr<ProjectAccessLease>& lease() const noexcept { return lease_; }
    const std::optional<platform::Uuid>& grantID() const noexcept { return grantID_; }
    const platform::Uuid& generation() const noexcept { return generation_; }
    Role role() const noexcept { return role_; }
    const std::optional<std::string>& fileIdentity() const noexcept { return fileIdentity_; }

    std::optional<platform::Uuid> projectID() const;
    bool accepting() const;
    // The store replaced this context: from now on it serves no lookup.
    void stopAccepting();

    // Ties the context to the record's project (AccessFailure::identity when it
    // is bound to another) and writes the project ID into its stored grant. May
    // fail after the ID is set (grants file unreadable, write failed). Touches the disk.
    void bind(const ProjectRecord& record);
    // Refuses a record of another project or another root, a folder whose
    // identity changed (AccessFailure::identity), and a path of the record that
    // leaves the folder (ProjectResourceResolver::validate). Reads the disk.
    void validateIdentity(const ProjectRecord& record) const;
    // Refuses writing now: an unsafe place (StorageFailure::unsafeLocation); an
    // external data folder configured, the sample project, or a folder that may
    // not be written (AccessFailure::readOnly).
    void requireWrite() const;

private:
    const std::shared_ptr<ProjectAccessLease> lease_;
    const std::optional<platform::Uuid> grantID_;
    const platform::Uuid generation_;
    const Role role_;
    const std::optional<std::string> fileIdentity_;
    const ProjectAccessServices services_;

    mutable std::mutex lock_;
    std::optional<platform::Uuid> projectID_;
    bool accepting_ = true;
};

}  // namespace selvarin
