/*
 * Works through the candidates batch by batch on the calling thread, with helper threads only for
 * the reuse checks. Each candidate ends in one result, taken from its reuse slot, from the
 * full-store rule or from the provider, and that result is counted into a local progress copy.
 * Only this thread counts and publishes, so the progress needs no lock.
 */
#include "imaging/ComparisonPreparationRun.h"

#include "platform/SystemInfo.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace selvarin::imaging {

ComparisonPreparationRun::ComparisonPreparationRun(Options options) : options_(std::move(options)) {
    if (!options_.provider) throw std::invalid_argument("a preparation run needs a provider");
    if (!options_.stopped) throw std::invalid_argument("a preparation run needs a stop test");
    if (!options_.publish) throw std::invalid_argument("a preparation run needs a publisher");
    if (!options_.uptime) options_.uptime = [] { return platform::systemUptime(); };
    // A batch size of zero would leave end equal to start, and the loop in run() would never
    // advance.
    options_.batchSize = std::max<std::size_t>(options_.batchSize, 1);
}

void ComparisonPreparationRun::run() {
    using Kind = ComparisonPreviewPreparationResult::Kind;
    const auto& candidates = options_.candidates;
    const Cancelled& stopped = options_.stopped;
    ComparisonPreparationProgress progress = options_.initial;
    bool storeFull = false;
    bool first = true;
    std::chrono::nanoseconds lastPublish{0};

    for (std::size_t start = 0; start < candidates.size();) {
        if (stopped()) return;
        const std::size_t end = std::min(start + options_.batchSize, candidates.size());

        // The reuse checks of the batch, at once: each writes only its own slot.
        std::vector<std::optional<ComparisonPreviewPreparationResult>> slots(end - start);
        if (options_.reuse) {
            std::mutex slotLock;
            const auto check = [&](std::size_t i) {
                auto result = options_.reuse(candidates[start + i].url, stopped);
                std::lock_guard guard(slotLock);
                slots[i] = std::move(result);
            };
            // Declared after the lock and the lambda, so the helpers are joined at the end of this
            // block before either is destroyed and before any slot is read.
            std::vector<std::jthread> helpers;
            for (std::size_t i = 1; i < slots.size(); ++i) helpers.emplace_back(check, i);
            // The calling thread takes the first slot itself, so a batch of 2 starts one helper.
            check(0);
        }

        for (std::size_t i = start; i < end; ++i) {
            ComparisonPreviewPreparationResult result;
            // A preview found prepared still counts as ready after the store has filled up; only
            // the provider is skipped.
            if (slots[i - start]) {
                result = *slots[i - start];
            } else if (storeFull) {
                result = ComparisonPreviewPreparationResult::cacheCapacity();
            } else {
                result = options_.provider(candidates[i].url, stopped);
            }
            if (stopped()) return;  // a cancelled run publishes nothing more

            switch (result.kind) {
            case Kind::ready:
                ++progress.ready;
                if (result.reused) ++progress.reused;
                break;
            case Kind::failed:
                progress.failures.push_back({candidates[i].id, candidates[i].name, result.reason});
                break;
            case Kind::cacheCapacity:
                ++progress.deferredForCapacity;
                storeFull = true;
                break;
            case Kind::cancelled: progress.cancelled = true; break;
            }
            // The total comes from the initial progress, not from the candidate list. With a total
            // of 10, 7 ready, 2 failed and 1 deferred end the run.
            progress.running = !progress.cancelled && progress.done() < progress.total;

            const auto now = options_.uptime();
            if (first || !progress.running || now - lastPublish >= kPublishInterval) {
                options_.publish(progress);
                // The clock is read again because publish waits for the main thread. If it returns
                // at 100 ms, a result at 300 ms is held back, since only 200 ms have passed.
                lastPublish = options_.uptime();
            }
            first = false;
            if (progress.cancelled) return;
        }
        start = end;
    }
}

}  // namespace selvarin::imaging
