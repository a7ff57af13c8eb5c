// The state behind a small list thumbnail of one photo file (group sidebars,
// filmstrip, finishing check): it asks the image cache for a preview on the
// cache's decode queue, never decoding on the main thread, and shows a
// placeholder until the image arrives. A result for a file that is no longer
// the one shown is dropped. It keeps no cache of its own. Main thread only;
// a result arriving after the object is gone is dropped.
#pragma once

#include "imaging/ImageCache.h"
#include "platform/MainQueue.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace selvarin::imaging {

class AsyncThumbnail {
public:
    // Told on the main thread whenever the image shown changes.
    using Changed = std::function<void()>;

    // `cache` and `mainQueue` must outlive every request this object starts.
    AsyncThumbnail(ImageCache& cache, platform::MainQueue& mainQueue, std::filesystem::path url, int maxPixel,
                   Changed changed = {});
    AsyncThumbnail(const AsyncThumbnail&) = delete;
    AsyncThumbnail& operator=(const AsyncThumbnail&) = delete;

    // The view came on screen.
    void appear() { load(); }
    // The view now shows another file: the placeholder at once, then a request.
    void setURL(std::filesystem::path url);
    // Requests the current file unless its image is already shown.
    void load();

    const std::filesystem::path& url() const noexcept { return state_->url; }
    int maxPixel() const noexcept { return state_->maxPixel; }
    // The preview shown; null while the placeholder and its indicator are.
    const SharedImage& image() const noexcept { return state_->image; }
    const std::optional<std::filesystem::path>& requestedURL() const noexcept { return state_->requestedURL; }

private:
    struct State {
        std::filesystem::path url;
        int maxPixel = 0;
        SharedImage image;
        std::optional<std::filesystem::path> requestedURL;
        Changed changed;
    };

    ImageCache& cache_;
    platform::MainQueue& mainQueue_;
    std::shared_ptr<State> state_;
};

}  // namespace selvarin::imaging
