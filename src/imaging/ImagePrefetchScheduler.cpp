/*
 * Turns a prefetch plan into operations on the cache's decode queue and keeps one handle per asset
 * id. rebalance cancels what is no longer wanted, changes the priority of live work and adds what
 * is new. Each operation, when its body ends, posts a step to the main queue that removes its
 * handle. The map, the signature and the epoch are used on the main thread only, and operations
 * hold plain pointers to the cache and the main queue, so both must outlive them.
 */
#include "imaging/ImagePrefetchScheduler.h"

#include <unordered_set>

namespace selvarin::imaging {

using Priority = ImagePrefetchPlan::Priority;
using platform::OperationPriority;

OperationPriority ImagePrefetchScheduler::livePriority(Priority priority) {
    switch (priority) {
    case Priority::retained: return OperationPriority::veryLow;
    case Priority::low: return OperationPriority::low;
    case Priority::high: return OperationPriority::high;
    case Priority::current: return OperationPriority::veryHigh;
    }
    return OperationPriority::normal;
}

ImagePrefetchScheduler::ImagePrefetchScheduler(ImageCache& cache, platform::MainQueue& mainQueue)
    : cache_(cache), mainQueue_(mainQueue), alive_(std::make_shared<ImagePrefetchScheduler*>(this)) {}

ImagePrefetchScheduler::~ImagePrefetchScheduler() {
    // Steps already posted find alive_ expired once the scheduler is gone and return without
    // touching it.
    for (const auto& entry : operations_) entry.second->cancel();
}

void ImagePrefetchScheduler::rebalance(const std::vector<Request>& requests,
                                       std::shared_ptr<const ResourceContext> access) {
    mainQueue_.assertMainThread("ImagePrefetchScheduler::rebalance");
    // The same list again does nothing, so finished work is not started anew until the list
    // differs or cancel() clears the signature.
    if (requests == signature_) return;
    signature_ = requests;

    std::unordered_set<platform::Uuid> wanted;
    for (const Request& request : requests) wanted.insert(request.id);
    for (auto it = operations_.begin(); it != operations_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->cancel();
        it = operations_.erase(it);
    }

    const std::uint64_t epoch = epoch_;
    for (const Request& request : requests) {
        if (const auto it = operations_.find(request.id); it != operations_.end()) {
            const platform::OperationHandle& live = it->second;
            // A finished or cancelled operation may still be in the map until its posted step
            // runs; it is not reused, and new work takes over its entry below.
            if (!live->isFinished() && !live->isCancelled()) {
                live->setPriority(livePriority(request.priority));
                continue;
            }
        }
        if (request.priority == Priority::retained) continue;  // existing work only, none new

        ImageCache* cache = &cache_;
        platform::MainQueue* mainQueue = &mainQueue_;
        const std::weak_ptr<ImagePrefetchScheduler*> weak = alive_;
        const platform::Uuid id = request.id;
        // The operation is told its own handle once it exists, for its completion step.
        auto self = std::make_shared<std::weak_ptr<platform::Operation>>();
        platform::OperationHandle operation = cache_.decodeQueue().add(
            [cache, mainQueue, weak, id, epoch, self, url = request.url, access](const platform::Operation& op) {
                if (!op.isCancelled())
                    cache->preview(url, ImageCache::kDisplayPreviewSize, [&op] { return op.isCancelled(); });
                mainQueue->post([weak, id, epoch, self] {
                    const auto alive = weak.lock();
                    if (!alive) return;
                    ImagePrefetchScheduler& scheduler = **alive;
                    // An operation from before a cancel() carries an older epoch and must leave
                    // the new entries alone.
                    if (scheduler.epoch_ != epoch) return;
                    const auto it = scheduler.operations_.find(id);
                    // The id alone is not enough: a newer operation may have taken the entry, and
                    // the older one must not erase it.
                    if (it != scheduler.operations_.end() && it->second == self->lock()) scheduler.operations_.erase(it);
                });
            },
            livePriority(request.priority));
        *self = operation;
        operations_[id] = std::move(operation);
    }
}

void ImagePrefetchScheduler::cancel() {
    mainQueue_.assertMainThread("ImagePrefetchScheduler::cancel");
    ++epoch_;
    for (const auto& entry : operations_) entry.second->cancel();
    operations_.clear();
    // Cleared so that the same list handed in again starts its work afresh.
    signature_.clear();
}

}  // namespace selvarin::imaging
