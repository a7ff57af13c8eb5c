// An image work queue that runs nothing until the test says so. Each step
// runs the next job (highest priority first, then in the order added) on a
// thread of its own and waits for it, so the job is off the main thread as in
// the application, yet every interleaving is chosen by the test. Cancelled
// and released jobs are dropped without running.
#pragma once

#include "imaging/ImageWorkQueue.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace selvarin::testing {

class SteppedWorkQueue final : public imaging::ImageWorkQueue {
public:
    class Job final : public imaging::ImageJob {
    public:
        explicit Job(platform::OperationPriority priority) : priority_(priority) {}
        void cancel() override { cancelled_ = true; }
        bool isCancelled() const override { return cancelled_; }
        void setPriority(platform::OperationPriority priority) override { priority_ = priority; }
        platform::OperationPriority priority() const override { return priority_; }

    private:
        std::atomic<bool> cancelled_{false};
        std::atomic<platform::OperationPriority> priority_;
    };

    imaging::ImageJobHandle add(Body body, platform::OperationPriority priority) override {
        auto job = std::make_shared<Job>(priority);
        queued_.push_back(Entry{job, std::move(body), sequence_++});
        return job;
    }

    // The jobs still waiting that may run.
    std::size_t pending() {
        prune();
        return queued_.size();
    }
    // Runs the next job to its end; false when none waits.
    bool runNext() {
        prune();
        if (queued_.empty()) return false;
        std::size_t pick = 0;
        int best = 0;
        std::shared_ptr<Job> job;
        for (std::size_t i = 0; i < queued_.size(); ++i) {
            const auto candidate = queued_[i].job.lock();
            if (!candidate) continue;
            const int priority = static_cast<int>(candidate->priority());
            if (!job || priority > best) {
                pick = i;
                best = priority;
                job = candidate;
            }
        }
        if (!job) return false;
        Entry entry = std::move(queued_[pick]);
        queued_.erase(queued_.begin() + static_cast<std::ptrdiff_t>(pick));
        std::thread worker([&] { entry.body(*job); });
        worker.join();
        ++ran_;
        return true;
    }
    // Runs jobs until none waits (including jobs the jobs add); returns how many ran.
    std::size_t runAll() {
        std::size_t n = 0;
        while (runNext()) ++n;
        return n;
    }
    std::size_t ranCount() const noexcept { return ran_; }

private:
    struct Entry {
        std::weak_ptr<Job> job;
        Body body;
        std::uint64_t sequence = 0;
    };
    void prune() {
        std::erase_if(queued_, [](const Entry& e) {
            const auto job = e.job.lock();
            return !job || job->isCancelled();
        });
    }

    std::vector<Entry> queued_;
    std::uint64_t sequence_ = 0;
    std::size_t ran_ = 0;
};

// The queues of the shared image resources, each stepped by hand.
struct SteppedImageQueues {
    SteppedWorkQueue previewDecodes, fullDecodes, exposure, exposurePreview, rotation, regions, readyMade;
};

}  // namespace selvarin::testing
