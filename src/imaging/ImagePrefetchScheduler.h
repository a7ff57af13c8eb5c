// Turns the prefetch request list into background preview decodes: at most one
// operation per photo, still-wanted operations re-prioritised, unwanted ones
// cancelled, new photos started, so that paging never piles up duplicate or
// stale decodes. Each operation asks the image cache for the photo's display
// preview, which the cache keeps for the views to find.
// Main thread only; the operations run on the queue given at construction.
#pragma once

#include "imaging/ImageCache.h"
#include "imaging/ImagePrefetchPlan.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "platform/Uuid.h"
#include "storage/access/ResourceAccess.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

namespace selvarin::imaging {

class ImagePrefetchScheduler {
public:
    struct Request {
        platform::Uuid id;  // the photo
        std::filesystem::path url;
        ImagePrefetchPlan::Priority priority = ImagePrefetchPlan::Priority::current;
        friend bool operator==(const Request&, const Request&) = default;
    };

    // The queue priority of a live operation that stays wanted.
    static platform::OperationPriority livePriority(ImagePrefetchPlan::Priority priority);

    // `cache` and `mainQueue` must outlive the scheduler; the operations run on
    // the cache's preview decode queue.
    ImagePrefetchScheduler(ImageCache& cache, platform::MainQueue& mainQueue);
    ~ImagePrefetchScheduler();  // cancels every operation in its table
    ImagePrefetchScheduler(const ImagePrefetchScheduler&) = delete;
    ImagePrefetchScheduler& operator=(const ImagePrefetchScheduler&) = delete;

    // Applies a new request list; the same list as the last one changes
    // nothing. `access` (the open folder) is held by every operation started
    // until it is released, so the folder stays readable while it decodes.
    void rebalance(const std::vector<Request>& requests, std::shared_ptr<const ResourceContext> access);
    // Cancels all prefetch work and forgets the last list.
    void cancel();

    // What is in the table now: for tests and benchmarks.
    const std::unordered_map<platform::Uuid, platform::OperationHandle>& operations() const noexcept {
        return operations_;
    }
    const std::vector<Request>& signature() const noexcept { return signature_; }

private:
    ImageCache& cache_;
    platform::MainQueue& mainQueue_;
    std::unordered_map<platform::Uuid, platform::OperationHandle> operations_;
    std::vector<Request> signature_;
    std::uint64_t epoch_ = 1;
    // The completion steps hold this weakly and do nothing once the scheduler is gone.
    std::shared_ptr<ImagePrefetchScheduler*> alive_;
};

}  // namespace selvarin::imaging
