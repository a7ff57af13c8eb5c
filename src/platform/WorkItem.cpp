#include "platform/WorkItem.h"

namespace selvarin::platform {

bool WorkItem::cancel() {
    std::lock_guard lock(mutex_);
    if (started_) return false;
    cancelled_ = true;
    return true;
}

bool WorkItem::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool WorkItem::runUnlessCancelled() {
    Work work;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || started_) return false;
        started_ = true;
        work = std::move(work_);
        work_ = nullptr;
    }
    // Run outside the lock so that the work may cancel itself or be asked about.
    work();
    return true;
}

}  // namespace selvarin::platform
