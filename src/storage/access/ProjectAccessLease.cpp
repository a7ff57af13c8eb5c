#include "storage/access/ProjectAccessLease.h"

namespace selvarin {

std::shared_ptr<ProjectAccessLease> ProjectAccessLease::make(std::filesystem::path root, bool explicitlyStarted,
                                                             StopAccess stop) {
    return std::make_shared<ProjectAccessLease>(std::move(root), explicitlyStarted, std::move(stop));
}

ProjectAccessLease::ProjectAccessLease(std::filesystem::path root, bool explicitlyStarted, StopAccess stop)
    : root_(std::move(root)), explicitlyStarted_(explicitlyStarted), stop_(std::move(stop)) {}

ProjectAccessLease::~ProjectAccessLease() {
    if (explicitlyStarted_ && stop_) {
        try {
            stop_(root_);
        } catch (...) {
            // Ending access has no result anyone could act on; a destructor must not throw.
        }
    }
}

}  // namespace selvarin
