// A face review worker whose jobs wait until the test (or benchmark) runs
// them, one at a time, each on a thread of its own; any thread may queue.
#pragma once

#include "faces/FaceReviewHost.h"

#include <deque>
#include <mutex>
#include <thread>

namespace selvarin::testing {

class SteppedFaceWorker final : public FaceReviewWorker {
public:
    void run(platform::Work work) override {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(work));
    }
    // Runs the next job on a thread of its own and waits for it; false when none waits.
    bool runNext() {
        platform::Work job;
        {
            const std::lock_guard lock(mutex_);
            if (jobs_.empty()) return false;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::thread thread(std::move(job));
        thread.join();
        return true;
    }
    std::size_t pending() const {
        const std::lock_guard lock(mutex_);
        return jobs_.size();
    }
    void drop() {
        const std::lock_guard lock(mutex_);
        jobs_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::deque<platform::Work> jobs_;
};

}  // namespace selvarin::testing
