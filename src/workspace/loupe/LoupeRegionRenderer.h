// Prepares, in the background, the region of the full image around what one
// loupe shows, and hands it to its photo canvas, which draws from the region
// when one is ready and straight from the full image otherwise. One renderer
// per canvas; all renderers share one queue that runs one preparation at a
// time. A pan that stays inside the prepared rectangle keeps the region; a new
// image, access generation or area starts again. Main thread only; only the
// copy runs on the queue, with immutable inputs and weak references.
#pragma once

#include "imaging/ImageWorkQueue.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "storage/access/ResourceAccess.h"
#include "workspace/loupe/LoupeRegion.h"
#include "workspace/loupe/LoupeRegionPurge.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace selvarin {

class LoupeRegionRenderer {
public:
    struct Key {
        const imaging::Image* source = nullptr;  // identity only, never dereferenced
        Rect rect;
        std::optional<platform::Uuid> access;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // What to draw now.
    struct Pending {};
    struct Direct {};  // no region will be made for this request: draw from the image
    using Result = std::variant<LoupeRegion, Pending, Direct>;

    // `queue`, `mainQueue` and `purge` must outlive the renderer.
    LoupeRegionRenderer(imaging::ImageWorkQueue& queue, platform::MainQueue& mainQueue, LoupeRegionPurge& purge);
    ~LoupeRegionRenderer();
    LoupeRegionRenderer(const LoupeRegionRenderer&) = delete;
    LoupeRegionRenderer& operator=(const LoupeRegionRenderer&) = delete;

    // `image` the full image, `visible` the part the loupe shows, `scale` view
    // points per source pixel, `samplingMagnification` the loupe's, `access`
    // the photo's folder access (none: unscoped), `current` asked at the end
    // whether the caller still wants this picture, `changed` called when a
    // region becomes ready.
    Result request(const std::shared_ptr<const imaging::Image>& image, const Rect& visible, double scale,
                   double samplingMagnification, const std::shared_ptr<const ResourceContext>& access,
                   std::function<bool()> current, std::function<void()> changed);
    // Cancels and forgets everything.
    void cancel();

    const std::optional<Key>& key() const noexcept { return key_; }
    const std::optional<LoupeRegion>& region() const noexcept { return region_; }
    bool failed() const noexcept { return failed_; }

private:
    void finish(const platform::Uuid& token, const Key& key, const std::weak_ptr<imaging::ImageJob>& job,
                const std::shared_ptr<const ResourceContext>& access, std::optional<LoupeRegion> result);

    imaging::ImageWorkQueue& queue_;
    platform::MainQueue& mainQueue_;
    LoupeRegionPurge& purge_;
    std::optional<Key> key_;
    std::weak_ptr<const imaging::Image> original_;
    std::optional<LoupeRegion> region_;
    bool failed_ = false;
    platform::Uuid token_ = platform::Uuid::random();
    imaging::ImageJobHandle work_;
    std::function<bool()> latestCurrent_;
    std::function<void()> latestChanged_;
    LoupeRegionPurge::ListenerID observer_ = 0;
    std::shared_ptr<LoupeRegionRenderer*> alive_;
};

}  // namespace selvarin
