// A named queue that runs its work one item at a time, in the order given, on
// its own worker thread. async() and sync() are safe from any thread except the
// queue's own (sync() from inside the queue would wait for itself and aborts).
// The destructor finishes all queued work, then joins the worker.
#pragma once

#include "platform/WorkItem.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace selvarin::platform {

class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const noexcept { return name_; }

    // Queues `work`. An exception escaping the work ends the process, as on
    // any thread: work reports its failures itself.
    void async(Work work);

    // Runs `work` on the queue after everything queued before it and waits
    // for it; an exception from the work is rethrown here.
    void sync(const Work& work);

    // True on this queue's worker thread.
    bool isCurrent() const;

private:
    void runWorker();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace selvarin::platform
