// The main queue of the running application: work posted from any thread runs
// on the Qt event loop of the thread that created the queue (the GUI thread),
// delayed work through single-shot timers (posted from another thread, the
// delay counts from when the event loop takes the item). Work still pending
// when the queue is destroyed never runs.
#pragma once

#include "platform/MainQueue.h"

#include <QObject>

#include <memory>

namespace selvarin::app {

class QtMainQueue final : public platform::MainQueue {
public:
    // Must be created on the GUI thread, after the QApplication. Designates
    // that thread as the main thread of platform::assertMainThread.
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(platform::Work work) override;
    platform::WorkItemHandle postAfter(platform::Clock::Duration delay, platform::Work work) override;
    bool isMainThread() const override;

private:
    void startTimer(platform::Clock::Duration delay, const platform::WorkItemHandle& item);

    // Receives the posted work; deleting it drops what has not run yet.
    std::unique_ptr<QObject> context_;
};

}  // namespace selvarin::app
