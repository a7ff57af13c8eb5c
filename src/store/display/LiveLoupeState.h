// The live loupe state that every photo view and loupe redraws from while a
// loupe moves or zooms: each field, when set, stands in for the stored setting.
// Listeners are told synchronously, in subscription order, whenever a field's
// value or presence really changes (the "Selvarin.liveLoupeChanged"
// notification), so the live loupe never waits for the store's coalesced
// change notification. Main thread only.
#pragma once

#include "model/NormalizedPoint.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace selvarin {

class LiveLoupeState {
public:
    static constexpr const char* kChanged = "Selvarin.liveLoupeChanged";

    using Listener = std::function<void(const LiveLoupeState&)>;
    using ListenerID = std::uint64_t;

    LiveLoupeState() = default;
    LiveLoupeState(const LiveLoupeState&) = delete;
    LiveLoupeState& operator=(const LiveLoupeState&) = delete;

    const std::optional<NormalizedPoint>& point() const noexcept { return point_; }
    const std::optional<double>& size() const noexcept { return size_; }
    const std::optional<double>& magnification() const noexcept { return magnification_; }
    const std::optional<NormalizedPoint>& placement() const noexcept { return placement_; }
    const std::optional<double>& photoScale() const noexcept { return photoScale_; }
    const std::optional<double>& exposure() const noexcept { return exposure_; }
    const std::optional<platform::Uuid>& zoomOwner() const noexcept { return zoomOwner_; }

    // Each setter stores the value and tells the listeners when the value or
    // its presence changed; returns whether it did. The zoom owner goes with
    // the magnification and is set without telling anyone.
    bool setPoint(std::optional<NormalizedPoint> value) { return update(point_, std::move(value)); }
    bool setSize(std::optional<double> value) { return update(size_, std::move(value)); }
    bool setMagnification(std::optional<double> value) { return update(magnification_, std::move(value)); }
    bool setPlacement(std::optional<NormalizedPoint> value) { return update(placement_, std::move(value)); }
    bool setPhotoScale(std::optional<double> value) { return update(photoScale_, std::move(value)); }
    bool setExposure(std::optional<double> value) { return update(exposure_, std::move(value)); }
    void setZoomOwner(std::optional<platform::Uuid> owner) { zoomOwner_ = std::move(owner); }

    // A listener may unsubscribe (itself or another) while it is told.
    ListenerID subscribe(Listener listener);
    void unsubscribe(ListenerID id);

private:
    template <class T>
    bool update(std::optional<T>& field, std::optional<T> value) {
        if (field == value) return false;
        field = std::move(value);
        notify();
        return true;
    }
    void notify();

    std::optional<NormalizedPoint> point_;
    std::optional<double> size_;
    std::optional<double> magnification_;
    std::optional<NormalizedPoint> placement_;
    std::optional<double> photoScale_;
    std::optional<double> exposure_;
    std::optional<platform::Uuid> zoomOwner_;

    std::vector<std::pair<ListenerID, Listener>> listeners_;
    ListenerID nextID_ = 1;
};

}  // namespace selvarin
