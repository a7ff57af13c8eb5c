/*
 * Keeps at most one prepared region and one running job. request() either answers from what it
 * holds or calls cancel() and queues a new job; the job copies the region on the queue and posts
 * it to the main thread, where finish() takes it in. Each cancel() draws a new token, and finish()
 * drops a result whose token or key no longer matches.
 */
#include "workspace/loupe/LoupeRegionRenderer.h"

#include <cmath>

namespace selvarin {

LoupeRegionRenderer::LoupeRegionRenderer(imaging::ImageWorkQueue& queue, platform::MainQueue& mainQueue,
                                         LoupeRegionPurge& purge)
    : queue_(queue), mainQueue_(mainQueue), purge_(purge), alive_(std::make_shared<LoupeRegionRenderer*>(this)) {
    observer_ = purge_.subscribe([this] { cancel(); });
}

// Cancelling does not stop a result that is already posted. That step locks a weak reference to
// alive_, which dies with the renderer, so it then does nothing. The purge listener captures
// `this` and must be removed here.
LoupeRegionRenderer::~LoupeRegionRenderer() {
    if (work_) work_->cancel();
    purge_.unsubscribe(observer_);
}

void LoupeRegionRenderer::cancel() {
    if (work_) work_->cancel();
    work_.reset();
    // A new token turns away results still on their way, even when the next request has an equal
    // key.
    token_ = platform::Uuid::random();
    key_.reset();
    original_.reset();
    region_.reset();
    latestCurrent_ = nullptr;
    latestChanged_ = nullptr;
    failed_ = false;
}

LoupeRegionRenderer::Result LoupeRegionRenderer::request(const std::shared_ptr<const imaging::Image>& image,
                                                         const Rect& visible, double scale,
                                                         double samplingMagnification,
                                                         const std::shared_ptr<const ResourceContext>& access,
                                                         std::function<bool()> current,
                                                         std::function<void()> changed) {
    mainQueue_.assertMainThread("LoupeRegionRenderer::request");
    if (!image || (access && !access->acceptsWork())) {
        cancel();
        return Direct{};
    }
    const std::optional<Rect> rect = LoupeRegion::cropRect(*image, visible, scale, samplingMagnification);
    if (!rect) {
        cancel();
        return Direct{};
    }
    const std::optional<platform::Uuid> generation = access ? access->accessGeneration() : std::nullopt;
    const Key key{image.get(), *rect, generation};

    const Rect bounds{0, 0, static_cast<double>(image->width()), static_cast<double>(image->height())};
    // The negative inset grows the visible part by 8 view points, rounded up to whole source
    // pixels: 16 at scale 0.5, 3 at scale 3. Clipping to the image keeps a view at the edge from
    // asking for pixels that do not exist.
    const Rect wanted = visible.insetBy(-std::ceil(8 / scale)).intersection(bounds);
    // The key holds a bare address, which a new image could reuse after the old one is freed;
    // locking original_ proves it is the same image.
    if (key_ && key_->source == image.get() && key_->access == generation && key_->rect.contains(wanted) &&
        original_.lock() == image) {
        latestCurrent_ = std::move(current);
        latestChanged_ = std::move(changed);
        if (region_) return *region_;
        // A failed preparation is not tried again while the key still covers the view.
        if (failed_) return Direct{};
        return Pending{};
    }

    // Must come before the assignments below, since it clears them, and before the token is
    // copied, since it renews it.
    cancel();
    key_ = key;
    original_ = image;
    latestCurrent_ = std::move(current);
    latestChanged_ = std::move(changed);
    const platform::Uuid token = token_;
    const std::weak_ptr<const imaging::Image> source = image;
    const std::weak_ptr<LoupeRegionRenderer*> weak = alive_;
    // The job's handle exists only once add() has returned, so the closure carries this holder,
    // filled afterwards and read on the main thread.
    auto holder = std::make_shared<std::weak_ptr<imaging::ImageJob>>();
    platform::MainQueue* main = &mainQueue_;
    const Rect r = *rect;
    work_ = queue_.add(
        [weak, holder, main, source, r, token, key, access](const imaging::ImageJob& job) {
            const auto stopped = [&job, &access] { return job.isCancelled() || (access && !access->acceptsWork()); };
            std::optional<LoupeRegion> result;
            if (!stopped())
                if (const auto held = source.lock()) result = LoupeRegion::prepare(*held, r, stopped);
            main->post([weak, holder, token, key, access, result = std::move(result)]() mutable {
                if (const auto alive = weak.lock()) (**alive).finish(token, key, *holder, access, std::move(result));
            });
        },
        platform::OperationPriority::normal);
    *holder = work_;
    return Pending{};
}

void LoupeRegionRenderer::finish(const platform::Uuid& token, const Key& key,
                                 const std::weak_ptr<imaging::ImageJob>& job,
                                 const std::shared_ptr<const ResourceContext>& access,
                                 std::optional<LoupeRegion> result) {
    if (token != token_ || !key_ || *key_ != key) return;
    const auto held = job.lock();
    // The result belongs to the present request but is no longer wanted. Forgetting everything,
    // rather than setting failed_, lets the next request start afresh.
    if (!held || held->isCancelled() || (access && !access->acceptsWork()) || !latestCurrent_ || !latestCurrent_()) {
        cancel();
        return;
    }
    work_.reset();
    region_ = std::move(result);
    failed_ = !region_;
    // Also called after a failure, so that the canvas can ask again and get Direct instead of
    // Pending. The outcome is stored before the call.
    if (latestChanged_) latestChanged_();
}

}  // namespace selvarin
