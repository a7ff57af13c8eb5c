/*
 * Guards one flag with a mutex, so a cancel made on one thread is seen by the next poll on any
 * other thread.
 */
#include "project/ProjectScanCancellation.h"

#include "platform/CancellationError.h"

namespace selvarin {

void ProjectScanCancellation::cancel() {
    std::lock_guard guard(lock_);
    canceled_ = true;
}

bool ProjectScanCancellation::isCancelled() const {
    std::lock_guard guard(lock_);
    return canceled_;
}

void ProjectScanCancellation::throwIfCancelled(const ProjectScanCancellation* cancellation) {
    if (isCancelled(cancellation)) throw platform::CancellationError();
}

}  // namespace selvarin
