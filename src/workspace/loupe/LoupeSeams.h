// What the loupe operations ask of the settings and display controls: the
// magnification preview and commit, the direct hover, the stored loupe point
// and the shared loupe point of a photo.
// `StoreLoupeDisplayControls` hands them to the store's display operations,
// which store every value through the settings path. Main thread only.
#pragma once

#include "model/NormalizedPoint.h"
#include "platform/Uuid.h"
#include "store/display/LiveLoupeState.h"

#include <optional>

namespace selvarin {

class DisplaySettings;
class LoupeDisplay;

class LoupeDisplayControls {
public:
    virtual ~LoupeDisplayControls() = default;
    // Clears the zoom owner, clamps to 0.1 … 4.0 and, when that differs from
    // the effective magnification, forgets the original-size draws and sets
    // the live magnification. A non-finite value is ignored.
    virtual void previewMagnification(double value) = 0;
    // Clears the zoom owner, stores the value clamped to 0.1 … 4.0 and clears
    // the live magnification. A non-finite value is ignored.
    virtual void commitMagnification(double value) = 0;
    // Sets the live point at once (dropping a pending hover delivery) and
    // forgets the original-size draws.
    virtual void setDirectLoupeHover(const NormalizedPoint& point) = 0;
    // Drops a pending hover delivery and clears the live point.
    virtual void resetLiveHover() = 0;
    // Stores no locked loupe point.
    virtual void clearLoupePoint() = 0;
    // The shared loupe point for `point` (photo form) on `assetID`'s photo; none when it cannot be mapped.
    virtual std::optional<NormalizedPoint> loupeReferencePoint(const NormalizedPoint& point,
                                                               const platform::Uuid& assetID) = 0;
};

// The display controls as the store's operations.
class StoreLoupeDisplayControls final : public LoupeDisplayControls {
public:
    // `live` must be the store's own live loupe state.
    StoreLoupeDisplayControls(DisplaySettings& display, LoupeDisplay& loupe, LiveLoupeState& live);
    void previewMagnification(double value) override;
    void commitMagnification(double value) override;
    void setDirectLoupeHover(const NormalizedPoint& point) override;
    void resetLiveHover() override;
    void clearLoupePoint() override;
    std::optional<NormalizedPoint> loupeReferencePoint(const NormalizedPoint& point,
                                                       const platform::Uuid& assetID) override;

private:
    DisplaySettings& display_;
    LoupeDisplay& loupe_;
};

}  // namespace selvarin
