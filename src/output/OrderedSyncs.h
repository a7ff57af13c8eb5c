// The waits of a run's durable steps, taken off the run's thread: the run
// publishes a file (renames it into place), hands the folder sync that makes
// the name durable to defer, and goes on to prepare its next write (a
// temporary written and synced under a name no reader takes) while the sync is
// under way. Before it publishes anything further, or changes anything that
// depends on what it published being durable, it calls settle, which waits
// for every task handed over. So every step becomes durable in the run's own
// order, each before the next is published; only the preparing of the next
// step overlaps the sync of the one before.
// Tasks run one at a time in the order given, on one thread of their own.
// After a task fails the tasks after it are dropped, and settle throws that
// failure (every time it is called). Going away waits for the task under way
// and drops those not started: a dropped task's captured state is destroyed,
// and with it whatever it would have published (a temporary file, say).
// One run's, on that run's thread.
#pragma once

#include "platform/OperationQueue.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace selvarin {

class OrderedSyncs {
public:
    explicit OrderedSyncs(std::string name);
    ~OrderedSyncs();
    OrderedSyncs(const OrderedSyncs&) = delete;
    OrderedSyncs& operator=(const OrderedSyncs&) = delete;

    // Runs `task` after every task handed over before it. Its exception is the
    // failure settle throws.
    void defer(std::function<void()> task);

    // Waits until every task handed over has run; throws the first failure.
    void settle();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t pending = 0;     // handed over, not yet run or dropped
        std::exception_ptr failure;  // the first task that failed
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::unique_ptr<platform::OperationQueue> queue_;  // last: goes first, before the state it runs on
};

}  // namespace selvarin
