// A named queue of operations run by a fixed number of worker threads. Queued
// operations start highest priority first (equal priorities in the order they
// were added), and a priority changed while an operation waits is honoured.
// Cancelling a queued operation means it never runs; a running one sees its
// cancellation flag and stops at its next check. Safe for concurrent use. The
// destructor cancels what is queued and waits for what is running.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace selvarin::platform {

enum class OperationPriority : int {
    veryLow = -8,
    low = -4,
    normal = 0,
    high = 4,
    veryHigh = 8,
};

class OperationQueue;

class Operation {
public:
    enum class State { queued, running, finished };

    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Queued: the operation is taken off the queue and never runs. Running:
    // sets the flag the body polls. Finished: nothing.
    void cancel();
    bool isCancelled() const;

    void setPriority(OperationPriority priority);
    OperationPriority priority() const;

    State state() const;
    bool isFinished() const { return state() == State::finished; }
    // Blocks until the operation has finished or was cancelled before it ran.
    // Must not be called from the operation's own body.
    void waitUntilFinished() const;

private:
    friend class OperationQueue;
    struct Shared;
    using Body = std::function<void(const Operation&)>;

    Operation(std::shared_ptr<Shared> shared, Body body, OperationPriority priority, std::uint64_t sequence);

    // Guarded by Shared::mutex.
    std::shared_ptr<Shared> shared_;
    Body body_;
    OperationPriority priority_;
    std::uint64_t sequence_;
    State state_ = State::queued;
    bool cancelled_ = false;
};

using OperationHandle = std::shared_ptr<Operation>;

class OperationQueue {
public:
    // `workers` threads (at least one), named after the queue.
    OperationQueue(std::string name, int workers);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const noexcept { return name_; }

    // Queues `body`, which receives its own operation to poll isCancelled().
    // An exception escaping the body ends the process: bodies report their
    // failures themselves.
    OperationHandle add(std::function<void(const Operation&)> body,
                        OperationPriority priority = OperationPriority::normal);

    // Cancels every queued and running operation.
    void cancelAll();

    // Blocks until nothing is queued or running. Must not be called from an
    // operation of this queue.
    void waitUntilAllFinished();

    std::size_t queuedCount() const;

private:
    void runWorker();

    std::string name_;
    std::shared_ptr<Operation::Shared> shared_;
    std::vector<std::thread> workers_;
};

}  // namespace selvarin::platform
