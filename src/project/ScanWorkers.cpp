/*
 * Runs an indexed loop over a fixed-width queue: forEach queues one shared lambda up to width_
 * times, each run draws indices from a common atomic counter, and the calling thread waits for
 * them all.
 */
#include "project/ScanWorkers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace selvarin {
namespace {

int widthFor(int requested) {
    if (requested > 0) return requested;
    // hardware_concurrency may answer 0 when the core count is unknown; the queue still gets one
    // worker.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

ScanWorkers::ScanWorkers(int width) : width_(widthFor(width)), queue_("Selvarin.scan-readability", width_) {}

void ScanWorkers::forEach(std::size_t count, const std::function<bool()>& stop,
                          const std::function<void(std::size_t)>& body) {
    if (count == 0) return;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&](const platform::Operation&) {
        for (;;) {
            if (failed.load() || (stop && stop())) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            try {
                body(i);
            } catch (...) {
                // Several bodies may throw at once; the first to take the lock keeps its
                // exception.
                std::lock_guard guard(failureLock);
                if (!failure) failure = std::current_exception();
                failed.store(true);
                return;
            }
        }
    };
    // Three items on eight workers queue three tasks; a thousand items queue eight.
    const std::size_t tasks = std::min<std::size_t>(count, static_cast<std::size_t>(width_));
    std::vector<platform::OperationHandle> handles;
    handles.reserve(tasks);
    for (std::size_t t = 0; t < tasks; ++t) handles.push_back(queue_.add(work));
    // The tasks hold references to this frame's locals, so no handle may be skipped.
    for (const auto& handle : handles) handle->waitUntilFinished();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace selvarin
