/*
 * Queues tasks on a one-thread queue and lets the caller wait for them, with the pending count and
 * the first failure kept under one mutex.
 */
#include "output/OrderedSyncs.h"

#include <utility>

namespace selvarin {

OrderedSyncs::OrderedSyncs(std::string name) : queue_(std::make_unique<platform::OperationQueue>(std::move(name), 1)) {}

OrderedSyncs::~OrderedSyncs() {
    queue_.reset();  // cancels the tasks not started, waits for the one under way
}

void OrderedSyncs::defer(std::function<void()> task) {
    {
        const std::lock_guard lock(state_->mutex);
        // Counted before the task is queued, so settle cannot see zero while it is still on its
        // way in.
        ++state_->pending;
    }
    queue_->add([state = state_, task = std::move(task)](const platform::Operation&) {
        bool skip = false;
        {
            const std::lock_guard lock(state->mutex);
            skip = state->failure != nullptr;
        }
        std::exception_ptr failure;
        if (!skip) {
            try {
                task();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        {
            const std::lock_guard lock(state->mutex);
            // Stored under the same lock that lowers pending, so a settle woken at zero sees the
            // failure.
            if (failure && !state->failure) state->failure = failure;
            --state->pending;
        }
        state->idle.notify_all();
    });
}

void OrderedSyncs::settle() {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [&] { return state_->pending == 0; });
    if (state_->failure) std::rethrow_exception(state_->failure);
}

}  // namespace selvarin
