// The transient loupe values of a gesture in progress: the hovered point, a
// resize, a zoom, a placement or scale drag and a live exposure, with the
// canvas whose zoom drives the magnification. Every loupe draws with a live
// value while it is present and with the committed setting otherwise. Each
// setter tells the listeners, synchronously, only when the value really
// changed; the zoom owner is set without telling anyone (it goes with the
// magnification). One instance lives beside the store. Main thread only.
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

    // Each returns whether the value changed (and the listeners were told).
    bool setPoint(std::optional<NormalizedPoint> value) { return change(point_, std::move(value)); }
    bool setSize(std::optional<double> value) { return change(size_, value); }
    bool setMagnification(std::optional<double> value) { return change(magnification_, value); }
    bool setPlacement(std::optional<NormalizedPoint> value) { return change(placement_, std::move(value)); }
    bool setPhotoScale(std::optional<double> value) { return change(photoScale_, value); }
    bool setExposure(std::optional<double> value) { return change(exposure_, value); }
    void setZoomOwner(std::optional<platform::Uuid> owner) { zoomOwner_ = owner; }

    ListenerID subscribe(Listener listener);
    void unsubscribe(ListenerID id);

private:
    template <class T>
    bool change(std::optional<T>& field, std::optional<T> value) {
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
    ListenerID next_ = 1;
};

}  // namespace selvarin
