#include "platform/SerialQueue.h"

#include "platform/ThreadName.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>

namespace selvarin::platform {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
    worker_ = std::thread([this] { runWorker(); });
}

SerialQueue::~SerialQueue() {
    if (isCurrent()) {
        // Work that held the last owner of its own queue: joining would fail
        // and going on would leave the worker running in freed memory.
        std::fprintf(stderr, "Selvarin: queue %s destroyed by its own work\n", name_.c_str());
        std::fflush(stderr);
        std::abort();
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void SerialQueue::async(Work work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const Work& work) {
    if (isCurrent()) {
        std::fprintf(stderr, "Selvarin: sync on queue %s from its own thread would never return\n",
                     name_.c_str());
        std::fflush(stderr);
        std::abort();
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    async([&work, &done] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == worker_.get_id();
}

void SerialQueue::runWorker() {
    setCurrentThreadName(name_);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and everything queued has run
        Work work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        work = nullptr;  // release what the work captured before taking the lock
        lock.lock();
    }
}

}  // namespace selvarin::platform
