// The bound on a test's wait for an event, and a one-shot event to wait on.
// A test waits for what it needs to happen, never for a time, however loaded
// the machine is: only a hang (the event never comes) reaches the bound, and
// the test then fails instead of running forever. Safe for concurrent use.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace selvarin::testing {

inline constexpr std::chrono::minutes kHangGuard{10};

// An event that happens once: raised from any thread, awaited from any other.
class OneShotEvent {
public:
    void raise() {
        {
            const std::lock_guard lock(mutex_);
            raised_ = true;
        }
        raisedChanged_.notify_all();
    }
    bool raised() const {
        const std::lock_guard lock(mutex_);
        return raised_;
    }
    // Blocks until the event was raised; false only when the hang guard ran out first.
    bool await() const {
        std::unique_lock lock(mutex_);
        return raisedChanged_.wait_for(lock, kHangGuard, [this] { return raised_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable raisedChanged_;
    bool raised_ = false;
};

}  // namespace selvarin::testing
