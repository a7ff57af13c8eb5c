// The queues image jobs run on, behind one small interface so that tests can
// step the jobs by hand. A job runs at most once, on a worker thread, and is
// handed its own handle to poll for cancellation; a job that is cancelled, or
// whose last handle is released, before it starts never runs. Safe for
// concurrent use.
#pragma once

#include "platform/OperationQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace selvarin::imaging {

class ImageJob {
public:
    virtual ~ImageJob() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
    // A priority changed while the job waits is honoured.
    virtual void setPriority(platform::OperationPriority priority) = 0;
    virtual platform::OperationPriority priority() const = 0;
};

using ImageJobHandle = std::shared_ptr<ImageJob>;

class ImageWorkQueue {
public:
    using Body = std::function<void(const ImageJob&)>;
    virtual ~ImageWorkQueue() = default;
    // Queues `body`. The caller keeps the returned handle for as long as it
    // wants the job; the queue holds the job only weakly.
    virtual ImageJobHandle add(Body body, platform::OperationPriority priority) = 0;
};

// An ImageWorkQueue over a platform operation queue, its own or one it is lent.
class OperationWorkQueue final : public ImageWorkQueue {
public:
    // `queue` must outlive this object.
    explicit OperationWorkQueue(platform::OperationQueue& queue) : queue_(&queue) {}
    // A queue of its own named `name` with `workers` threads; the destructor
    // cancels what waits and waits for what runs.
    OperationWorkQueue(std::string name, int workers);
    OperationWorkQueue(const OperationWorkQueue&) = delete;
    OperationWorkQueue& operator=(const OperationWorkQueue&) = delete;

    ImageJobHandle add(Body body, platform::OperationPriority priority) override;
    platform::OperationQueue& queue() noexcept { return *queue_; }

private:
    std::unique_ptr<platform::OperationQueue> owned_;
    platform::OperationQueue* queue_;
};

}  // namespace selvarin::imaging
