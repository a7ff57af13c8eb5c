// The main thread's work queue: the store and the views run on it, and every
// background result comes back through it. In the application it is the Qt
// event loop; in tests a manual loop with a fake clock. post() and postAfter()
// may be called from any thread; the work always runs on the main thread.
#pragma once

#include "platform/Clock.h"
#include "platform/WorkItem.h"

#include <string_view>

namespace selvarin::platform {

class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Runs `work` on the main thread after the work already posted.
    virtual void post(Work work) = 0;

    // Runs `work` on the main thread once `delay` has passed (a zero or
    // negative delay: as soon as possible). The returned item can be
    // cancelled; a cancelled item never runs, even when it is already due.
    virtual WorkItemHandle postAfter(Clock::Duration delay, Work work) = 0;

    // True on the thread this queue runs its work on.
    virtual bool isMainThread() const = 0;

    // Aborts with a message naming `where` unless called on this queue's thread.
    void assertMainThread(std::string_view where) const;
};

}  // namespace selvarin::platform
