// A render queue for tests that draws nothing until the test says so, then
// runs each job on a thread of its own, one after another. async() may be
// called from any thread.
#pragma once

#include "agent/visual/VisualMethods.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace selvarin::testing {

class SteppedRenderQueue final : public VisualRenderQueue {
public:
    void async(platform::Work work) override {
        const std::lock_guard lock(mutex_);
        queued_.push_back(std::move(work));
    }
    // Runs every queued job (and those they queue) to its end; how many ran.
    std::size_t runAll() {
        std::size_t ran = 0;
        for (;;) {
            platform::Work work;
            {
                const std::lock_guard lock(mutex_);
                if (queued_.empty()) return ran;
                work = std::move(queued_.front());
                queued_.pop_front();
            }
            std::thread worker(work);
            worker.join();
            ++ran;
        }
    }
    std::size_t queued() {
        const std::lock_guard lock(mutex_);
        return queued_.size();
    }

private:
    std::mutex mutex_;
    std::deque<platform::Work> queued_;
};

}  // namespace selvarin::testing
