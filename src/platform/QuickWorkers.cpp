#include "platform/QuickWorkers.h"

#include "platform/ThreadName.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <system_error>
#include <thread>

namespace selvarin::platform {

namespace {

// Enough for the pieces of one pass beside a check or two that run at the same time.
constexpr std::size_t kWorkers = 5;

// How long a worker that ran out of jobs keeps looking for the next one before
// it sleeps. A key's jobs come a fraction of a millisecond apart: a worker
// still looking takes the next at once, where waking a sleeping one costs the
// poster a system call and, in many virtual machines, its processor for a
// while (the woken worker is put there). While it looks, the worker yields
// its processor to anything else that wants it.
constexpr std::chrono::microseconds kLookForWork{1500};
// How long a thread waiting for a job that a worker runs stays awake.
constexpr std::chrono::microseconds kAwaitAwake{1000};
// At most this many workers look at once; the others sleep.
constexpr int kMaxLooking = 2;

// Moves the calling worker off `processor` when it runs there. Where the
// system knows of no cache shared between processors (many virtual
// machines), a woken worker is put on the processor of the thread that woke
// it and takes it over: the poster, which goes on with its own part of the
// work, would wait for the worker's whole job. Excluding the processor for a
// moment moves the worker to another one; its own set of processors is then
// given back, and it wakes there next time.
void leaveProcessor(int processor) {
    if (processor < 0 || sched_getcpu() != processor) return;
    cpu_set_t own;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) != 0 || !CPU_ISSET(processor, &own) || CPU_COUNT(&own) < 2) return;
    cpu_set_t others = own;
    CPU_CLR(processor, &others);
    if (sched_setaffinity(0, sizeof others, &others) == 0) sched_setaffinity(0, sizeof own, &own);
}

}  // namespace

struct QuickWorkers::Queue {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::shared_ptr<Job>> jobs;
    std::atomic<std::size_t> queued{0};  // jobs.size(), for workers that look without the lock
    // Workers looking for work that no post has counted on yet. A post that
    // counts on one wakes nobody; a worker that stops looking checks the queue
    // under the lock before it sleeps, so no job is left without a taker.
    std::atomic<int> looking{0};
    std::atomic<int> lookers{0};  // workers looking, counted on or not

    // Takes a looking worker's place for a new job: whether there was one.
    bool countOnLookingWorker() {
        int count = looking.load();
        while (count > 0 && !looking.compare_exchange_weak(count, count - 1)) {
        }
        return count > 0;
    }
};

bool QuickWorkers::Job::claim() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (claimed_) return false;
    claimed_ = true;
    return true;
}

void QuickWorkers::Job::run() {
    std::exception_ptr failure;
    try {
        work_();
    } catch (...) {
        failure = std::current_exception();
    }
    work_ = nullptr;  // what it captured goes before anyone is told it ran
    {
        std::lock_guard<std::mutex> hold(mutex_);
        failure_ = failure;
        done_ = true;
    }
    ran_.notify_all();
}

void QuickWorkers::Job::finish() {
    if (claim()) {
        run();
    } else {
        // The worker is usually done within a moment: waiting for it awake
        // spares this thread's processor the sleep and the wake-up.
        const auto until = std::chrono::steady_clock::now() + kAwaitAwake;
        while (!done_.load() && std::chrono::steady_clock::now() < until) sched_yield();
        std::unique_lock<std::mutex> hold(mutex_);
        ran_.wait(hold, [this] { return done_.load(); });
    }
    std::lock_guard<std::mutex> hold(mutex_);
    if (failure_) std::rethrow_exception(failure_);
}

QuickWorkers& QuickWorkers::shared() {
    // Never destroyed: its threads wait for work until the process ends.
    static QuickWorkers* const workers = new QuickWorkers();
    return *workers;
}

QuickWorkers::QuickWorkers() : queue_(std::make_unique<Queue>()) {
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    const std::size_t wanted = std::min(kWorkers, cores - 1);
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            std::thread([this] { serve(); }).detach();
            ++started_;
        } catch (const std::system_error&) {
            break;  // fewer workers: jobs run where they are awaited
        }
    }
}

std::shared_ptr<QuickWorkers::Job> QuickWorkers::post(std::function<void()> work) {
    auto job = std::make_shared<Job>(std::move(work));
    if (started_ == 0) return job;
    job->postedOn_ = sched_getcpu();
    {
        std::lock_guard<std::mutex> hold(queue_->mutex);
        queue_->jobs.push_back(job);
        queue_->queued.store(queue_->jobs.size());
    }
    if (!queue_->countOnLookingWorker()) queue_->posted.notify_one();
    return job;
}

std::shared_ptr<QuickWorkers::Job> QuickWorkers::lookForJob() {
    Queue& queue = *queue_;
    if (queue.lookers.fetch_add(1) >= kMaxLooking) {
        queue.lookers.fetch_sub(1);
        return nullptr;
    }
    queue.looking.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + kLookForWork;
    const auto stopLooking = [&queue] {
        queue.countOnLookingWorker();
        queue.lookers.fetch_sub(1);
    };
    for (;;) {
        if (queue.queued.load() != 0) {
            std::unique_lock<std::mutex> hold(queue.mutex);
            if (!queue.jobs.empty()) {
                std::shared_ptr<Job> job = std::move(queue.jobs.front());
                queue.jobs.pop_front();
                queue.queued.store(queue.jobs.size());
                hold.unlock();
                // This worker no longer looks; when a post counted on it already, its place is gone.
                stopLooking();
                return job;
            }
        }
        sched_yield();
        if (std::chrono::steady_clock::now() >= until) break;
    }
    stopLooking();
    return nullptr;
}

void QuickWorkers::serve() {
    setCurrentThreadName("quick");
    for (;;) {
        std::shared_ptr<Job> job = lookForJob();
        if (!job) {
            std::unique_lock<std::mutex> hold(queue_->mutex);
            queue_->posted.wait(hold, [this] { return !queue_->jobs.empty(); });
            job = std::move(queue_->jobs.front());
            queue_->jobs.pop_front();
            queue_->queued.store(queue_->jobs.size());
        }
        if (!job->claim()) continue;
        leaveProcessor(job->postedOn_);
        job->run();
    }
}

}  // namespace selvarin::platform
