// The cancellation flag of one scan: set once from any thread (the store on
// the main thread), polled by the walk, the metadata reads, the readability
// check and the grouping on their worker threads. Never reset; every scan gets
// a new one. Safe for concurrent use.
#pragma once

#include <mutex>

namespace selvarin {

class ProjectScanCancellation {
public:
    ProjectScanCancellation() = default;
    ProjectScanCancellation(const ProjectScanCancellation&) = delete;
    ProjectScanCancellation& operator=(const ProjectScanCancellation&) = delete;

    void cancel();
    bool isCancelled() const;

    // False for an absent flag, which never cancels.
    static bool isCancelled(const ProjectScanCancellation* cancellation) {
        return cancellation != nullptr && cancellation->isCancelled();
    }
    // Throws platform::CancellationError when `cancellation` is set.
    static void throwIfCancelled(const ProjectScanCancellation* cancellation);

private:
    mutable std::mutex lock_;
    bool canceled_ = false;
};

}  // namespace selvarin
