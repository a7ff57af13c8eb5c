// Work prepared ahead of a run that takes it in order: worker threads prepare
// items 0, 1, 2, … at most `window` items ahead of the one the run has taken
// last, and the run takes each item, in order, once it is ready. What a
// preparation throws is thrown by the take of its item, so that a failure
// reaches the run where the item's turn comes, not before. Going away stops
// the workers (a preparation sees `stopped` answer true and may give up),
// waits for them, and destroys every prepared item not taken: an item's own
// destructor undoes what its preparation left (a temporary file, say).
// The run's thread alone calls take; the workers touch only their own items.
#pragma once

#include "platform/OperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace selvarin {

template <class T>
class PreparedInOrder {
public:
    // Prepares item `index`; `stopped` answers true once the run has gone.
    using Prepare = std::function<T(std::size_t index, const std::function<bool()>& stopped)>;

    // Starts `workers` threads on the queue named `name`, preparing the
    // `count` items at most `window` (at least 1) ahead of the run.
    PreparedInOrder(std::string name, std::size_t count, std::size_t window, int workers, Prepare prepare)
        : count_(count), window_(std::max<std::size_t>(window, 1)), prepare_(std::move(prepare)), items_(count) {
        if (count_ == 0) return;
        const int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)),
                                                                   std::min(count_, window_)));
        queue_ = std::make_unique<platform::OperationQueue>(std::move(name), threads);
        for (int t = 0; t < threads; ++t) queue_->add([this](const platform::Operation&) { work(); });
    }

    ~PreparedInOrder() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        queue_.reset();  // waits for the preparations under way; the items left are destroyed with items_
    }

    PreparedInOrder(const PreparedInOrder&) = delete;
    PreparedInOrder& operator=(const PreparedInOrder&) = delete;

    // Item `index`, which must be the next one in order, once it is ready;
    // throws what its preparation threw, and std::logic_error out of order.
    T take(std::size_t index) {
        std::unique_lock lock(mutex_);
        if (index != taken_ || index >= count_) throw std::logic_error("prepared items are taken in order");
        changed_.wait(lock, [&] { return items_[index].ready; });
        Item& slot = items_[index];
        const std::exception_ptr failure = std::exchange(slot.failure, nullptr);
        std::optional<T> value;
        if (slot.value) {
            value.emplace(std::move(*slot.value));
            slot.value.reset();
        }
        ++taken_;
        lock.unlock();
        changed_.notify_all();  // the window moves on
        if (failure) std::rethrow_exception(failure);
        return std::move(*value);
    }

    // How many items have been handed to a preparation so far (started, not
    // necessarily finished): never more than the window past those taken.
    std::size_t started() const {
        const std::lock_guard lock(mutex_);
        return next_;
    }

private:
    struct Item {
        bool ready = false;
        std::optional<T> value;
        std::exception_ptr failure;
    };

    void work() {
        const std::function<bool()> stopped = [this] {
            const std::lock_guard lock(mutex_);
            return stop_;
        };
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < taken_ + window_; });
            if (stop_ || next_ >= count_) return;
            const std::size_t index = next_++;
            lock.unlock();
            std::optional<T> value;
            std::exception_ptr failure;
            try {
                value.emplace(prepare_(index, stopped));
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            Item& slot = items_[index];
            if (value) slot.value.emplace(std::move(*value));
            slot.failure = failure;
            slot.ready = true;
            changed_.notify_all();
        }
    }

    const std::size_t count_;
    const std::size_t window_;
    const Prepare prepare_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Item> items_;  // guarded by mutex_
    std::size_t next_ = 0;     // the next item to hand to a worker; guarded by mutex_
    std::size_t taken_ = 0;    // items the run has taken; guarded by mutex_
    bool stop_ = false;        // guarded by mutex_
    std::unique_ptr<platform::OperationQueue> queue_;  // last: its workers go before the items
};

}  // namespace selvarin
