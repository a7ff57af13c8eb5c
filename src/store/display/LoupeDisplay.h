// The loupe on screen: the live loupe state every photo view and loupe
// redraws from, the hover points delivered to it at most once per frame, and
// the shared loupe point aligned across the shown photos. Built over the image
// work alone: the display settings (the lock, the turns), face mode and the
// navigation's anchors are above it or read from the core. Pointer rate:
// reads pixel sizes only from the image cache, never decodes. Main thread only.
#pragma once

#include "imaging/ImageCache.h"
#include "model/AssetRecord.h"
#include "model/NormalizedPoint.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "platform/WorkItem.h"
#include "store/display/LiveLoupeState.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace selvarin {

class ImageWork;
class StoreCore;

// The newest hover point not yet delivered to the live loupe and the delivery scheduled for it.
struct LoupeHoverState {
    std::optional<NormalizedPoint> pendingHoverPoint;
    platform::WorkItemHandle hoverDeliveryWork;
};

class LoupeDisplay {
public:
    // Hover points reach the live loupe point at most once per this interval.
    static constexpr platform::Clock::Duration kHoverDeliveryInterval =
        std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(1.0 / 60.0));

    LoupeDisplay(StoreCore& core, ImageWork& images);
    ~LoupeDisplay();
    LoupeDisplay(const LoupeDisplay&) = delete;
    LoupeDisplay& operator=(const LoupeDisplay&) = delete;

    // The live loupe state every photo view and loupe redraws from.
    LiveLoupeState& liveLoupe() noexcept { return live_; }
    const LiveLoupeState& liveLoupe() const noexcept { return live_; }
    const LoupeHoverState& loupeHover() const noexcept { return hover_; }
    // Keeps `point` as the newest hover point and, unless a delivery is
    // already scheduled, delivers the newest point one interval from now.
    void deliverHover(const NormalizedPoint& point);
    // Drops the scheduled delivery and sets the live point now.
    void setDirectLoupeHover(const NormalizedPoint& point);
    // Drops the scheduled delivery and the pending and live points.
    void resetLiveHover();
    // resetLiveHover, then redraws every photo and the loupe.
    void refreshLoupe();
    // Clears the live loupe point, telling its listeners when one was set.
    void clearLiveLoupePoint();

    // The shared loupe point for `point` on the photo `assetID`: aligned on the
    // eye in face mode (none when a feature is missing), on the anchors under
    // anchor sync (the point itself when one is missing), else the point itself.
    std::optional<NormalizedPoint> loupeReferencePoint(const NormalizedPoint& point, const platform::Uuid& assetID);
    // Between the photo's own coordinates and those it is drawn in, under its display rotation.
    NormalizedPoint displayPoint(const NormalizedPoint& point, const platform::Uuid& assetID) const;
    NormalizedPoint sourcePoint(const NormalizedPoint& point, const platform::Uuid& assetID) const;

private:
    const AssetRecord* projectAsset(const platform::Uuid& id) const;
    imaging::PixelSize cachedPixelSize(const std::filesystem::path& root, const AssetRecord& asset) const;

    StoreCore& core_;
    ImageWork& images_;
    LoupeHoverState hover_;
    LiveLoupeState live_;
    // Scheduled deliveries hold this weakly and do nothing once the loupe is gone.
    std::shared_ptr<LoupeDisplay*> alive_;
};

}  // namespace selvarin
