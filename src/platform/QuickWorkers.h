// A few threads kept for the short passes that a key press waits for: the
// pieces of a copy or a comparison of every file of a project, a check that
// runs beside the composing of a record. Starting a thread for each costs
// about a tenth of a millisecond here, a fair share of such a pass.
//
// A worker that runs out of jobs looks for the next one for a moment before
// it sleeps, and a thread waiting for a job that a worker runs stays awake for
// a moment too: a key's jobs come close together, and waking a sleeping
// thread costs more than the shorter of them.
//
// A job is run by whoever claims it first: a worker, or the thread that waits
// for it. So a wait never depends on a worker being free (a job posted from a
// worker, or while every worker is busy, runs in the waiting thread), and
// without workers (none could be started) every job runs where it is awaited.
// Jobs must not wait on the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace selvarin::platform {

class QuickWorkers {
public:
    class Job {
    public:
        explicit Job(std::function<void()> work) : work_(std::move(work)) {}
        // Waits until the job has run, running it here when no worker has
        // claimed it; rethrows what it threw.
        void finish();

    private:
        friend class QuickWorkers;
        bool claim();
        void run();

        std::function<void()> work_;
        std::mutex mutex_;
        std::condition_variable ran_;
        bool claimed_ = false;
        int postedOn_ = -1;  // the processor of the thread that posted it, when known
        std::atomic<bool> done_{false};  // set under mutex_; read without it by a waiter that stays awake
        std::exception_ptr failure_;
    };

    // The process's workers, started on first use.
    static QuickWorkers& shared();

    // Hands `work` to the workers; `finish` on the job waits for it. A worker
    // woken on the posting thread's processor moves to another one first, so
    // that the poster goes on with its own work beside it.
    std::shared_ptr<Job> post(std::function<void()> work);

    // The number of workers that were started (may be none).
    std::size_t size() const noexcept { return started_; }

private:
    QuickWorkers();
    void serve();
    // The next job when one is posted while this worker looks for a moment; else none.
    std::shared_ptr<Job> lookForJob();

    struct Queue;
    std::unique_ptr<Queue> queue_;
    std::size_t started_ = 0;
};

// The result of one function run beside the calling thread.
template <class Result>
class Beside {
public:
    template <class Work>
    explicit Beside(Work work) {
        job_ = QuickWorkers::shared().post([this, work = std::move(work)]() mutable {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                result_.emplace(work());
            }
        });
    }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    // A result never asked for is still waited for: the work may refer to the caller's locals.
    ~Beside() {
        if (job_) {
            try {
                job_->finish();
            } catch (...) {  // its failure was not wanted
            }
        }
    }

    // Waits for the work (or runs it here) and gives its result or rethrows its exception.
    Result get() {
        const auto job = std::move(job_);
        job->finish();
        if constexpr (!std::is_void_v<Result>) return std::move(*result_);
    }

private:
    std::shared_ptr<QuickWorkers::Job> job_;
    std::optional<std::conditional_t<std::is_void_v<Result>, int, Result>> result_;
};

template <class Work>
Beside(Work) -> Beside<std::invoke_result_t<Work&>>;

// Destroys `value` on a worker, so that freeing what a key replaced (a list
// of thousands of elements, each its own allocation) does not stay on the
// key's thread. Without workers it is destroyed here. The value must own
// everything it refers to.
template <class Value>
void disposeBeside(Value&& value) {
    auto held = std::make_shared<std::decay_t<Value>>(std::forward<Value>(value));
    QuickWorkers::shared().post([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace selvarin::platform
