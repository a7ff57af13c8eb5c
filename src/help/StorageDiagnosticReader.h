// The storage rows the status screen shows, refreshed away from the main
// thread: a refresh clears the rows, probes the first two requests one after
// the other in the background and publishes their rows on the main thread,
// unless a newer refresh or the screen's abandonment replaced its generation
// token, or its caller cancelled it. Main thread only; the probes run on the
// background runner it is given, each on its own copy of a request (whose
// lease travels with it).
#pragma once

#include "help/StorageDiagnostics.h"
#include "platform/Date.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace selvarin {

class StorageDiagnosticReader {
public:
    using Probe = std::function<StorageDiagnosticRow(const StorageDiagnosticRequest&)>;

    struct Services {
        // Must outlive the reader; work still running when the reader goes
        // (a probe blocked on a slow disk at quit) no longer reaches it.
        platform::MainQueue* mainQueue = nullptr;
        // Runs work off the main thread; must run everything it is given.
        std::function<void(platform::Work)> background;
        Probe probe;  // none: StorageDiagnosticProbe::read
        std::function<platform::Date()> now;  // none: the wall clock
    };

    // The caller's side of one refresh: cancelling it keeps its result from
    // being published (the probes still run to their end).
    class Refresh {
    public:
        void cancel() { cancelled_ = true; }
        bool isCancelled() const { return cancelled_; }
        // The result was published or dropped.
        bool isFinished() const { return finished_; }

    private:
        friend class StorageDiagnosticReader;
        std::atomic<bool> cancelled_{false};
        std::atomic<bool> finished_{false};
    };

    static constexpr std::size_t kMaxProbedRequests = 2;

    // Starts idle with `rows` and `checkedAt`, and a fresh generation.
    // Throws std::invalid_argument without a main queue or background runner.
    explicit StorageDiagnosticReader(Services services, std::vector<StorageDiagnosticRow> rows = {},
                                     std::optional<platform::Date> checkedAt = std::nullopt);
    ~StorageDiagnosticReader();
    StorageDiagnosticReader(const StorageDiagnosticReader&) = delete;
    StorageDiagnosticReader& operator=(const StorageDiagnosticReader&) = delete;

    const std::vector<StorageDiagnosticRow>& rows() const noexcept { return rows_; }
    const std::optional<platform::Date>& checkedAt() const noexcept { return checkedAt_; }
    bool isLoading() const noexcept { return isLoading_; }
    const platform::Uuid& generation() const noexcept { return generation_; }

    // Called on the main thread after the published fields changed.
    void setChangeHandler(std::function<void()> changed) { changed_ = std::move(changed); }

    // A new generation; loading with no rows and no time; the first two of
    // `requests` probed in the background; their rows and the time published
    // when the result comes back while the generation is still this one and
    // the refresh was not cancelled. Further requests are ignored.
    std::shared_ptr<Refresh> refresh(std::vector<StorageDiagnosticRequest> requests);

    // The owner gives up a running refresh: a new generation and not loading;
    // the rows stay as they are.
    void abandon();

private:
    // The background work's way back to the main queue, closed when the reader goes.
    class WayBack;

    void publish();

    Services services_;
    std::vector<StorageDiagnosticRow> rows_;
    std::optional<platform::Date> checkedAt_;
    bool isLoading_ = false;
    platform::Uuid generation_;
    std::function<void()> changed_;
    // Lets a result that arrives after the reader is gone find nothing.
    std::shared_ptr<StorageDiagnosticReader*> self_;
    std::shared_ptr<WayBack> wayBack_;
};

}  // namespace selvarin
