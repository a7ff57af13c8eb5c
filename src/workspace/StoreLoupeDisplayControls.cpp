#include "store/AppStore.h"
#include "workspace/LoupeRegion.h"
#include "workspace/LoupeSeams.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

namespace {

double clampMagnification(double value) {
    return std::clamp(value, LoupeMagnification::minimum, LoupeMagnification::maximum);
}

// Stores a display field as this computer's display preference and saves the
// view position; nothing without a project or when the field is unchanged.
template <class Edit>
void updateDisplayPreferences(AppStore& store, Edit&& edit) {
    if (!store.project()) return;
    const ProjectSettings before = store.displaySettings();
    LocalDisplayPreferences preferences = store.open().localDisplayPreferences
                                              ? *store.open().localDisplayPreferences
                                              : LocalDisplayPreferences::from(before);
    edit(preferences);
    if (preferences.laidOver(store.project()->settings) == before) return;
    store.setLocalDisplayPreferences(preferences);
    store.persistLocalViewResume();
}

}  // namespace

void StoreLoupeDisplayControls::previewMagnification(double value) {
    if (!std::isfinite(value)) return;
    live_.setZoomOwner(std::nullopt);
    const double clamped = clampMagnification(value);
    const double effective = live_.magnification().value_or(store_.displaySettings().magnification);
    if (clamped == effective) return;
    store_.inspectionCoordinator().clearDrawn();
    live_.setMagnification(clamped);
}

void StoreLoupeDisplayControls::commitMagnification(double value) {
    if (!std::isfinite(value)) return;
    live_.setZoomOwner(std::nullopt);
    const double clamped = clampMagnification(value);
    updateDisplayPreferences(store_, [clamped](LocalDisplayPreferences& p) { p.magnification = clamped; });
    live_.setMagnification(std::nullopt);
}

void StoreLoupeDisplayControls::setDirectLoupeHover(const NormalizedPoint& point) {
    live_.setPoint(point);
    store_.inspectionCoordinator().clearDrawn();
}

void StoreLoupeDisplayControls::resetLiveHover() { live_.setPoint(std::nullopt); }

void StoreLoupeDisplayControls::clearLoupePoint() {
    updateDisplayPreferences(store_, [](LocalDisplayPreferences& p) { p.loupePoint.reset(); });
}

std::optional<NormalizedPoint> StoreLoupeDisplayControls::loupeReferencePoint(const NormalizedPoint& point,
                                                                              const platform::Uuid&) {
    return point;
}

}  // namespace selvarin
