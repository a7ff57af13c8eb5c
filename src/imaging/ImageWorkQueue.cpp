/*
 * Runs each body as a platform operation that reaches its job only through a weak pointer while
 * the job owns the operation handle, so no reference cycle forms and dropping the last job handle
 * cancels the operation.
 */
#include "imaging/ImageWorkQueue.h"

#include <atomic>

namespace selvarin::imaging {

namespace {

class QueuedJob final : public ImageJob {
public:
    explicit QueuedJob(platform::OperationPriority priority) : priority_(priority) {}

    void attach(platform::OperationHandle operation) {
        std::lock_guard lock(mutex_);
        operation_ = std::move(operation);
        if (cancelled_) operation_->cancel();
        operation_->setPriority(priority_);
    }
    void cancel() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        if (operation_) operation_->cancel();
    }
    bool isCancelled() const override {
        std::lock_guard lock(mutex_);
        // operation_ is null until attach has run; a cancel made on the operation itself counts
        // too.
        return cancelled_ || (operation_ && operation_->isCancelled());
    }
    void setPriority(platform::OperationPriority priority) override {
        std::lock_guard lock(mutex_);
        priority_ = priority;
        if (operation_) operation_->setPriority(priority);
    }
    platform::OperationPriority priority() const override {
        std::lock_guard lock(mutex_);
        return priority_;
    }
    ~QueuedJob() override {
        // Released before it ran: it never will.
        if (operation_) operation_->cancel();
    }

private:
    mutable std::mutex mutex_;
    platform::OperationHandle operation_;
    platform::OperationPriority priority_;
    bool cancelled_ = false;
};

}  // namespace

// owned_ is declared before queue_, so it is already built when get() reads it.
OperationWorkQueue::OperationWorkQueue(std::string name, int workers)
    : owned_(std::make_unique<platform::OperationQueue>(std::move(name), workers)), queue_(owned_.get()) {}

ImageJobHandle OperationWorkQueue::add(Body body, platform::OperationPriority priority) {
    auto job = std::make_shared<QueuedJob>(priority);
    const std::weak_ptr<QueuedJob> weak = job;
    // A worker may start the operation before attach stores it; the local job keeps the weak
    // pointer valid meanwhile.
    job->attach(queue_->add(
        [weak, body = std::move(body)](const platform::Operation&) {
            // Held until the body returns, so releasing the last outside handle mid-run does not
            // destroy the job under it.
            const auto self = weak.lock();
            if (!self || self->isCancelled()) return;
            body(*self);
        },
        priority));
    return job;
}

}  // namespace selvarin::imaging
