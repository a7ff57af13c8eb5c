/*
 * Ties the open access of one folder to a project and checks it before a record is accepted or a
 * write begins. Only projectID_ and accepting_ change after construction, both under lock_. bind
 * sets the project and copies it into the stored grant; validateIdentity relies on that binding
 * and refuses every record while the context is unbound. requireWrite is independent of the
 * binding and looks only at the place, the storage mode, the role and the folder's permissions.
 */
#include "storage/access/ActiveProjectContext.h"

#include "storage/failures/LightroomLinkFailure.h"
#include "model/ProjectRecord.h"
#include "storage/failures/AccessFailure.h"
#include "storage/access/AccessGrantStore.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/locations/ExternalStorage.h"
#include "storage/access/ProjectAccessCoordinator.h"
#include "storage/access/ProjectResourceResolver.h"
#include "storage/failures/StorageFailure.h"

#include <unistd.h>

#include <stdexcept>

namespace selvarin {

AccessGrantStore ProjectAccessServices::grantStore() const {
    return AccessGrantStore(grantsFile ? *grantsFile : storage->internalSupport() / AccessGrantStore::kFile, *files);
}

ActiveProjectContext::ActiveProjectContext(std::shared_ptr<ProjectAccessLease> lease,
                                           std::optional<platform::Uuid> grantID, Role role,
                                           std::optional<platform::Uuid> projectID,
                                           std::optional<std::string> fileIdentity, ProjectAccessServices services)
    : lease_(std::move(lease)),
      grantID_(grantID),
      generation_(platform::Uuid::random()),
      role_(role),
      fileIdentity_(std::move(fileIdentity)),
      services_(std::move(services)),
      projectID_(projectID) {
    // Tests the member, because the parameter has already been moved from.
    if (!services_.resolver || !services_.storage || !services_.bookmarks || !services_.files) {
        throw std::invalid_argument("ActiveProjectContext needs its access services");
    }
}

std::optional<platform::Uuid> ActiveProjectContext::projectID() const {
    std::lock_guard guard(lock_);
    return projectID_;
}

bool ActiveProjectContext::accepting() const {
    std::lock_guard guard(lock_);
    return accepting_;
}

void ActiveProjectContext::stopAccepting() {
    std::lock_guard guard(lock_);
    // No method sets this back to true, so a stopped context stays stopped.
    accepting_ = false;
}

void ActiveProjectContext::bind(const ProjectRecord& record) {
    std::lock_guard guard(lock_);
    // Binding again to the same project passes and goes on to the store, so a call that failed at
    // the grants file can be repeated.
    if (projectID_ && *projectID_ != record.projectID) throw AccessFailure::identity();
    projectID_ = record.projectID;
    if (!grantID_) return;
    AccessGrantStore store = services_.grantStore();
    std::optional<AccessGrant> grant = store.grant(*grantID_);
    // A context without a grant, or whose grant is not in the file, is bound in memory only.
    if (!grant) return;
    grant->projectID = record.projectID;
    store.put(*grant);
}

void ActiveProjectContext::validateIdentity(const ProjectRecord& record) const {
    // Only the bound project is read under the lock: once bound it never
    // changes, and the disk reads below (the folder's identity, every path of
    // the record) must not hold up the readers of `accepting` meanwhile.
    if (const std::optional<platform::Uuid> bound = projectID(); !bound || *bound != record.projectID)
        throw AccessFailure::identity();
    // This compares text, so the same folder under another spelling of its path is refused.
    if (record.projectRootPath != root().string()) throw AccessFailure::identity();
    const std::string current = ProjectAccessCoordinator::identity(root());
    // The identity is read afresh to notice a folder replaced since the context was made. A
    // context made without an identity has nothing to compare and is refused too.
    if (!fileIdentity_ || *fileIdentity_ != current) throw AccessFailure::identity();
    ProjectResourceResolver::validate(record, root());
}

void ActiveProjectContext::requireWrite() const {
    try {
        LightroomLinkExport::validateLocalDestination(root());
    } catch (const LightroomLinkFailure&) {
        // Only LightroomLinkFailure is translated; other errors from the check reach the caller
        // unchanged.
        throw StorageFailure::unsafeLocation();
    }
    if (!services_.storage->mode().local()) throw AccessFailure::readOnly();
    if (role_ == Role::bundleSample) throw AccessFailure::readOnly();
    // Asked on each call, so a folder that became read-only after it was opened is still caught.
    if (::access(root().c_str(), W_OK) != 0) throw AccessFailure::readOnly();
}

}  // namespace selvarin
