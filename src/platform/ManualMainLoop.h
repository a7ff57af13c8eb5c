// A main queue for tests: nothing runs until the test turns the loop, and time
// moves only on a fake clock. The thread that creates the loop is its main
// thread and must be the one that turns it; post() and postAfter() are safe
// from any thread. Work still queued when the loop is destroyed never runs.
#pragma once

#include "platform/FakeClock.h"
#include "platform/MainQueue.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace selvarin::platform {

class ManualMainLoop final : public MainQueue {
public:
    ManualMainLoop();
    ManualMainLoop(const ManualMainLoop&) = delete;
    ManualMainLoop& operator=(const ManualMainLoop&) = delete;

    void post(Work work) override;
    WorkItemHandle postAfter(Clock::Duration delay, Work work) override;
    bool isMainThread() const override;

    // The loop's clock, which other code under test may be given.
    FakeClock& clock() noexcept { return clock_; }
    const FakeClock& clock() const noexcept { return clock_; }

    // Runs posted work, and delayed work already due, until none is left,
    // including work that the work itself posts. Returns how many items ran.
    std::size_t runUntilIdle();

    // Moves the clock forward by `amount`, running each delayed item at its
    // due time in time order (items due at the same time in the order they
    // were posted), with the work each one posts run before the next.
    std::size_t advance(Clock::Duration amount);

    // Items not yet run or cancelled-but-not-dropped.
    std::size_t pendingCount() const;
    // Due time of the earliest delayed item, if any.
    std::optional<Clock::TimePoint> nextDueTime() const;

private:
    WorkItemHandle takeNextRunnable(Clock::TimePoint limit);

    FakeClock clock_;
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::deque<WorkItemHandle> ready_;
    // Ordered by (due time, posting sequence).
    std::map<std::pair<Clock::TimePoint, std::uint64_t>, WorkItemHandle> delayed_;
    std::uint64_t sequence_ = 0;
    bool running_ = false;
};

}  // namespace selvarin::platform
