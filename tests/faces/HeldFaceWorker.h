// A face review worker that runs its jobs one after another on a thread of
// its own, as the application's queue does, but that the test may hold: once
// held, a job starts only when allow() lets it, so that a window test finds
// an analysis standing at a known photo for as long as it needs (no clock).
// Going, it lets every job through and finishes those queued. Any thread.
#pragma once

#include "faces/FaceReviewHost.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace selvarin::testing {

class HeldFaceWorker final : public FaceReviewWorker {
public:
    HeldFaceWorker() : thread_([this] { work(); }) {}
    ~HeldFaceWorker() override {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    HeldFaceWorker(const HeldFaceWorker&) = delete;
    HeldFaceWorker& operator=(const HeldFaceWorker&) = delete;

    void run(platform::Work work) override {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(work));
        }
        wake_.notify_all();
    }
    // From now on a job starts only when allowed.
    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
        allowed_ = 0;
    }
    // Lets `jobs` more jobs start while held.
    void allow(std::size_t jobs) {
        {
            const std::lock_guard lock(mutex_);
            allowed_ += jobs;
        }
        wake_.notify_all();
    }
    // No job waits or runs.
    bool idle() {
        const std::lock_guard lock(mutex_);
        return jobs_.empty() && !running_;
    }
    // Every job starts as it comes again.
    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        wake_.notify_all();
    }

private:
    void work() {
        for (;;) {
            platform::Work job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return (!jobs_.empty() && (!held_ || allowed_ > 0)) || (stopping_ && jobs_.empty()); });
                if (jobs_.empty()) return;  // going, nothing left
                if (held_) --allowed_;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                running_ = true;
            }
            job();
            job = nullptr;  // what it held goes before the worker counts as idle
            const std::lock_guard lock(mutex_);
            running_ = false;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<platform::Work> jobs_;
    bool held_ = false;
    bool stopping_ = false;
    bool running_ = false;
    std::size_t allowed_ = 0;
    std::thread thread_;  // last: it starts once the rest stands
};

}  // namespace selvarin::testing
