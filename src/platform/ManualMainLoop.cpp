/*
 * Keeps posted work in a queue and delayed work in a map, both under one mutex, until the owner
 * thread turns the loop. runUntilIdle() takes one item at a time through takeNextRunnable() and
 * runs it with the mutex free, so work may post more. advance() steps the fake clock from due time
 * to due time and lets runUntilIdle() run what has become due.
 */
#include "platform/ManualMainLoop.h"

#include <cstdio>
#include <cstdlib>

namespace selvarin::platform {

ManualMainLoop::ManualMainLoop() : owner_(std::this_thread::get_id()) {}

void ManualMainLoop::post(Work work) {
    auto item = std::make_shared<WorkItem>(std::move(work));
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(item));
}

WorkItemHandle ManualMainLoop::postAfter(Clock::Duration delay, Work work) {
    auto item = std::make_shared<WorkItem>(std::move(work));
    const Clock::TimePoint due = clock_.now() + (delay.count() > 0 ? delay : Clock::Duration::zero());
    std::lock_guard lock(mutex_);
    // The sequence number keeps two items with the same due time apart as map keys.
    delayed_.emplace(std::make_pair(due, sequence_++), item);
    return item;
}

bool ManualMainLoop::isMainThread() const {
    return std::this_thread::get_id() == owner_;
}

std::size_t ManualMainLoop::pendingCount() const {
    std::lock_guard lock(mutex_);
    return ready_.size() + delayed_.size();
}

std::optional<Clock::TimePoint> ManualMainLoop::nextDueTime() const {
    std::lock_guard lock(mutex_);
    if (delayed_.empty()) return std::nullopt;
    return delayed_.begin()->first.first;
}

WorkItemHandle ManualMainLoop::takeNextRunnable(Clock::TimePoint limit) {
    std::lock_guard lock(mutex_);
    if (!ready_.empty()) {
        WorkItemHandle item = std::move(ready_.front());
        ready_.pop_front();
        return item;
    }
    if (!delayed_.empty() && delayed_.begin()->first.first <= limit) {
        auto node = delayed_.extract(delayed_.begin());
        return std::move(node.mapped());
    }
    return nullptr;
}

std::size_t ManualMainLoop::runUntilIdle() {
    assertMainThread("ManualMainLoop::runUntilIdle");
    if (running_) {
        std::fprintf(stderr, "Selvarin: ManualMainLoop turned from inside its own work\n");
        std::abort();
    }
    running_ = true;
    std::size_t count = 0;
    try {
        while (WorkItemHandle item = takeNextRunnable(clock_.now())) {
            if (item->runUnlessCancelled()) ++count;
        }
    } catch (...) {
        // Cleared on this way out too, or a test that catches the exception could not turn the
        // loop again.
        running_ = false;
        throw;
    }
    running_ = false;
    return count;
}

std::size_t ManualMainLoop::advance(Clock::Duration amount) {
    assertMainThread("ManualMainLoop::advance");
    const Clock::TimePoint target = clock_.now() + (amount.count() > 0 ? amount : Clock::Duration::zero());
    std::size_t count = runUntilIdle();
    for (;;) {
        // Asked afresh each round, because work just run may have posted more: advancing 10 from
        // 0, an item at 3 that posts another 4 later makes the clock stop at 3, 7 and 10.
        std::optional<Clock::TimePoint> due = nextDueTime();
        if (!due || *due > target) break;
        clock_.advanceTo(*due);
        count += runUntilIdle();
    }
    clock_.advanceTo(target);
    count += runUntilIdle();
    return count;
}

}  // namespace selvarin::platform
