/*
 * Hands work to the Qt event loop through context_, an object living on the thread that built the
 * queue. Each piece is wrapped in a shared work item that runs only if it has not been cancelled
 * by then. post() queues even from the main thread, so work never runs inside the call.
 */
#include "app/QtMainQueue.h"

#include "platform/MainThread.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <limits>

namespace selvarin::app {

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {
    platform::designateMainThread();
}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(platform::Work work) {
    auto item = std::make_shared<platform::WorkItem>(std::move(work));
    QMetaObject::invokeMethod(context_.get(), [item] { item->runUnlessCancelled(); }, Qt::QueuedConnection);
}

platform::WorkItemHandle QtMainQueue::postAfter(platform::Clock::Duration delay, platform::Work work) {
    auto item = std::make_shared<platform::WorkItem>(std::move(work));
    if (isMainThread()) {
        startTimer(delay, item);
    } else {
        // A timer belongs to the thread that starts it: start it on the main thread.
        QMetaObject::invokeMethod(
            context_.get(), [this, delay, item] { startTimer(delay, item); }, Qt::QueuedConnection);
    }
    // The same item the timer will hold, so the caller's handle governs it even while the start
    // still waits for the main thread.
    return item;
}

bool QtMainQueue::isMainThread() const {
    return QThread::currentThread() == context_->thread();
}

void QtMainQueue::startTimer(platform::Clock::Duration delay, const platform::WorkItemHandle& item) {
    using namespace std::chrono;
    // Rounded up so that work is not early: 1.2 ms becomes 2 ms. Negative delays become 0, and
    // those beyond int's range are cut to its maximum before the cast.
    auto milliseconds = ceil<std::chrono::milliseconds>(delay).count();
    if (milliseconds < 0) milliseconds = 0;
    const auto limit = static_cast<decltype(milliseconds)>(std::numeric_limits<int>::max());
    const int interval = static_cast<int>(milliseconds > limit ? limit : milliseconds);
    QTimer::singleShot(interval, Qt::PreciseTimer, context_.get(), [item] { item->runUnlessCancelled(); });
}

}  // namespace selvarin::app
