// The serial queue on which the agent link lists its request folder and
// writes its files: one job at a time, in the order given, off the main
// thread. The application's is a worker thread of its own
// ("Selvarin.agent-transport"); tests give a queue they step by hand.
// async() and drain() are called from the main thread.
#pragma once

#include "platform/SerialQueue.h"
#include "platform/WorkItem.h"

#include <memory>

namespace selvarin {

class AgentTransportQueue {
public:
    virtual ~AgentTransportQueue() = default;
    // Queues `work`, which must report its own failures (an exception
    // escaping it ends the process).
    virtual void async(platform::Work work) = 0;
    // Returns once every job queued before has run.
    virtual void drain() = 0;
};

class SerialTransportQueue final : public AgentTransportQueue {
public:
    static constexpr const char* kName = "Selvarin.agent-transport";

    SerialTransportQueue() : queue_(kName) {}
    void async(platform::Work work) override { queue_.async(std::move(work)); }
    void drain() override {
        queue_.sync([] {});
    }

private:
    platform::SerialQueue queue_;
};

}  // namespace selvarin
