/*
 * A request travels from the main thread to the cache's decode queue and back through the main
 * queue. The state is read and written only at the main-thread ends, so it needs no lock, and
 * requests hold it weakly so that they don't keep it alive.
 */
#include "imaging/AsyncThumbnail.h"

namespace selvarin::imaging {

AsyncThumbnail::AsyncThumbnail(ImageCache& cache, platform::MainQueue& mainQueue, std::filesystem::path url,
                               int maxPixel, Changed changed)
    : cache_(cache), mainQueue_(mainQueue), state_(std::make_shared<State>()) {
    state_->url = std::move(url);
    state_->maxPixel = maxPixel;
    state_->changed = std::move(changed);
}

void AsyncThumbnail::setURL(std::filesystem::path url) {
    mainQueue_.assertMainThread("AsyncThumbnail::setURL");
    if (url == state_->url) return;
    state_->url = std::move(url);
    const bool hadImage = state_->image != nullptr;
    state_->image.reset();
    if (hadImage && state_->changed) state_->changed();
    load();
}

void AsyncThumbnail::load() {
    mainQueue_.assertMainThread("AsyncThumbnail::load");
    // Both tests matter: a file still being decoded, or whose preview came back null, has no
    // image, so calling again queues it again.
    if (state_->requestedURL == state_->url && state_->image) return;
    state_->requestedURL = state_->url;
    ImageCache* cache = &cache_;
    platform::MainQueue* mainQueue = &mainQueue_;
    const std::weak_ptr<State> weak = state_;
    const std::filesystem::path url = state_->url;
    const int maxPixel = state_->maxPixel;
    // Never cancelled: a repeated request for the same file waits for the first decode and shares it.
    cache_.decodeQueue().add([cache, mainQueue, weak, url, maxPixel](const platform::Operation&) {
        SharedImage image = cache->preview(url, maxPixel);
        mainQueue->post([weak, url, image = std::move(image)] {
            const auto state = weak.lock();
            // If A is requested and then B, requestedURL is B when A's preview arrives, so A is
            // dropped.
            if (!state || state->requestedURL != url) return;
            state->image = image;
            if (state->changed) state->changed();
        });
    });
}

}  // namespace selvarin::imaging
