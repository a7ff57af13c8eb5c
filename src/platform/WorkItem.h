// One piece of work handed to a queue, with cancellation. A work item runs at
// most once; once cancel() has returned true it never starts. Safe for
// concurrent use: any thread may cancel, the owning queue runs it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace selvarin::platform {

using Work = std::function<void()>;

class WorkItem {
public:
    explicit WorkItem(Work work) : work_(std::move(work)) {}
    WorkItem(const WorkItem&) = delete;
    WorkItem& operator=(const WorkItem&) = delete;

    // True when the work will never run (it had not started); false when it
    // has already started or finished. May be called from the work itself.
    bool cancel();
    bool isCancelled() const;

    // For queues: runs the work on the calling thread unless it was cancelled
    // or has run before; true when it ran. Releases the work (and what it
    // captured) afterwards. Exceptions from the work propagate.
    bool runUnlessCancelled();

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    bool started_ = false;
    Work work_;
};

using WorkItemHandle = std::shared_ptr<WorkItem>;

}  // namespace selvarin::platform
