/*
 * Hands operations from callers to worker threads through one Shared record, whose mutex guards
 * the ordered set, the owning handles, the counters and each operation's state. add() puts an
 * operation in and wakes one worker; runWorker() takes the first in order, runs its body with the
 * mutex free, then marks it finished and wakes the waiters. cancel() takes a queued operation
 * straight to finished, so a wait ends the same way whether the body ran or not.
 */
#include "platform/OperationQueue.h"

#include "platform/ThreadName.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace selvarin::platform {

// Held by the queue and by each operation, so a handle kept after the queue is gone still finds
// its mutex.
struct Operation::Shared {
    struct Order {
        bool operator()(const Operation* a, const Operation* b) const {
            if (a->priority_ != b->priority_) return a->priority_ > b->priority_;
            // Sequence numbers differ, so the set does not take two operations of equal priority
            // for duplicates and drop one.
            return a->sequence_ < b->sequence_;
        }
    };

    std::mutex mutex;
    std::condition_variable wake;      // workers: something queued, or stopping
    std::condition_variable finished;  // waiters: an operation finished
    // Each queued operation is owned here until it starts or is cancelled.
    std::set<Operation*, Order> queued;
    std::unordered_map<Operation*, OperationHandle> owners;
    std::size_t running = 0;
    std::uint64_t nextSequence = 0;
    bool stopping = false;

    OperationHandle releaseOwner(Operation* operation) {
        auto node = owners.extract(operation);
        return std::move(node.mapped());
    }
};

Operation::Operation(std::shared_ptr<Shared> shared, Body body, OperationPriority priority, std::uint64_t sequence)
    : shared_(std::move(shared)), body_(std::move(body)), priority_(priority), sequence_(sequence) {}

void Operation::cancel() {
    OperationHandle dropped;
    Body body;
    {
        std::lock_guard lock(shared_->mutex);
        if (state_ == State::finished) return;
        cancelled_ = true;
        if (state_ != State::queued) return;
        shared_->queued.erase(this);
        state_ = State::finished;
        body = std::move(body_);
        dropped = shared_->releaseOwner(this);
    }
    shared_->finished.notify_all();
    // `body` and `dropped` release the captures and the queue's reference here, outside the lock.
}

bool Operation::isCancelled() const {
    std::lock_guard lock(shared_->mutex);
    return cancelled_;
}

void Operation::setPriority(OperationPriority priority) {
    std::lock_guard lock(shared_->mutex);
    if (state_ == State::queued) {
        // The set finds and sorts by priority, so the operation leaves it before the field
        // changes; changed in place, it would sit in the wrong spot and a later erase could miss
        // it.
        shared_->queued.erase(this);
        priority_ = priority;
        shared_->queued.insert(this);
    } else {
        priority_ = priority;
    }
}

OperationPriority Operation::priority() const {
    std::lock_guard lock(shared_->mutex);
    return priority_;
}

Operation::State Operation::state() const {
    std::lock_guard lock(shared_->mutex);
    return state_;
}

void Operation::waitUntilFinished() const {
    std::unique_lock lock(shared_->mutex);
    shared_->finished.wait(lock, [this] { return state_ == State::finished; });
}

OperationQueue::OperationQueue(std::string name, int workers)
    : name_(std::move(name)), shared_(std::make_shared<Operation::Shared>()) {
    const int count = std::max(1, workers);
    workers_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) workers_.emplace_back([this] { runWorker(); });
}

OperationQueue::~OperationQueue() {
    cancelAll();
    {
        std::lock_guard lock(shared_->mutex);
        // Set under the mutex so that a worker which has just tested its wait condition cannot
        // miss it and sleep through the wake-up.
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.get_id() == std::this_thread::get_id()) {
            // Work that held the last owner of its own queue: joining would
            // fail and going on would leave the workers running in freed memory.
            std::fprintf(stderr, "Selvarin: queue %s destroyed by its own work\n", name_.c_str());
            std::fflush(stderr);
            std::abort();
        }
        worker.join();
    }
}

OperationHandle OperationQueue::add(std::function<void(const Operation&)> body, OperationPriority priority) {
    OperationHandle handle;
    {
        std::lock_guard lock(shared_->mutex);
        handle = OperationHandle(new Operation(shared_, std::move(body), priority, shared_->nextSequence++));
        shared_->queued.insert(handle.get());
        shared_->owners.emplace(handle.get(), handle);
    }
    shared_->wake.notify_one();
    return handle;
}

void OperationQueue::cancelAll() {
    std::vector<OperationHandle> all;
    {
        std::lock_guard lock(shared_->mutex);
        all.reserve(shared_->owners.size());
        for (const auto& entry : shared_->owners) all.push_back(entry.second);
    }
    // cancel() locks the same non-recursive mutex, so it is called on copied handles once the lock
    // is gone.
    for (const OperationHandle& operation : all) operation->cancel();
}

void OperationQueue::waitUntilAllFinished() {
    std::unique_lock lock(shared_->mutex);
    shared_->finished.wait(lock, [this] { return shared_->queued.empty() && shared_->running == 0; });
}

std::size_t OperationQueue::queuedCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->queued.size();
}

void OperationQueue::runWorker() {
    setCurrentThreadName(name_);
    Operation::Shared& shared = *shared_;
    std::unique_lock lock(shared.mutex);
    for (;;) {
        shared.wake.wait(lock, [&shared] { return shared.stopping || !shared.queued.empty(); });
        if (shared.queued.empty()) return;
        Operation* next = *shared.queued.begin();
        shared.queued.erase(shared.queued.begin());
        next->state_ = Operation::State::running;
        // Counted under the same lock that took it off the queue, so waitUntilAllFinished() cannot
        // find it neither queued nor running.
        ++shared.running;
        Operation::Body body = std::move(next->body_);
        lock.unlock();

        body(*next);
        // Destroys the captures before the state turns finished, so whoever waited finds them
        // released, and outside the lock, so their destructors may use this queue.
        body = nullptr;

        lock.lock();
        next->state_ = Operation::State::finished;
        --shared.running;
        // The queue's own reference has kept `next` alive until here, even if the caller dropped
        // the handle from add().
        OperationHandle done = shared.releaseOwner(next);
        lock.unlock();
        shared.finished.notify_all();
        done.reset();
        lock.lock();
    }
}

}  // namespace selvarin::platform
