/*
 * Each display adjustment follows two routes that share liveLoupe_. A preview passes its value
 * through display_limits and leaves it in liveLoupe_ as a temporary override. A commit limits the
 * value the same way, writes it to the project settings through updateSettings, and then empties
 * the override so the stored value shows again. Exposure adds a layer between the two: a
 * view-scoped value per group, which displayedExposure ranks above the group's stored one.
 */
#include "store/AppStore.h"

#include "store/DisplayAdjustmentLimits.h"

#include <cmath>

namespace selvarin {

void AppStore::previewLoupeSize(double size) { liveLoupe_.setSize(display_limits::loupeSize(size)); }

void AppStore::previewLoupePlacement(const NormalizedPoint& placement) {
    liveLoupe_.setPlacement(display_limits::placement(placement));
}

void AppStore::previewPhotoScale(double scale) { liveLoupe_.setPhotoScale(display_limits::photoScale(scale)); }

void AppStore::previewMagnification(double magnification) {
    // NaN and infinity are dropped before the zoom owner is cleared, so a bad value changes
    // nothing at all.
    if (!std::isfinite(magnification)) return;
    liveLoupe_.setZoomOwner(std::nullopt);
    const double clamped = display_limits::magnification(magnification);
    // A repeat of the value shown returns before the drawn marks are dropped.
    if (clamped == liveLoupe_.magnification().value_or(displaySettings().magnification)) return;
    forgetDrawnMarks();
    liveLoupe_.setMagnification(clamped);
}

void AppStore::setExposurePreview(std::optional<double> exposure) { liveLoupe_.setExposure(exposure); }

void AppStore::commitLoupeSize(double size) {
    const double value = display_limits::loupeSize(size);
    updateSettings([value](ProjectSettings& settings) { settings.loupeSize = value; });
    // Emptied after the settings write: in the other order the old stored size would be the
    // current one for a moment. It is emptied even if the update is refused, so the display falls
    // back to what is stored.
    liveLoupe_.setSize(std::nullopt);
}

void AppStore::commitLoupePlacement(const NormalizedPoint& placement) {
    const NormalizedPoint value = display_limits::placement(placement);
    updateSettings([value](ProjectSettings& settings) { settings.loupePlacement = value; });
    liveLoupe_.setPlacement(std::nullopt);
}

void AppStore::commitPhotoScale(double scale) {
    const double value = display_limits::photoScale(scale);
    updateSettings([value](ProjectSettings& settings) { settings.photoScale = value; });
    liveLoupe_.setPhotoScale(std::nullopt);
}

void AppStore::commitMagnification(double magnification) {
    if (!std::isfinite(magnification)) return;
    liveLoupe_.setZoomOwner(std::nullopt);
    const double value = display_limits::magnification(magnification);
    updateSettings([value](ProjectSettings& settings) { settings.magnification = value; });
    liveLoupe_.setMagnification(std::nullopt);
}

void AppStore::setDockFractionPreview(std::optional<double> fraction) {
    if (dockFractionPreview_ == fraction) return;
    dockFractionPreview_ = fraction;
    markChanged(StoreChange::workspace);
}

double AppStore::displayedExposure() const {
    // The first value found wins: live, view-scoped, stored for the group. With no live value, a
    // scoped 0.5 beats a stored 1.0.
    if (const auto& live = liveLoupe_.exposure()) return *live;
    if (!project_) return 0;
    const ProjectSettings settings = displaySettings();
    if (!settings.applyExposureToAllGroups && view_.selectedGroupID) {
        const platform::Uuid& group = *view_.selectedGroupID;
        if (const auto scoped = view_.viewScopedExposurePreview.find(group);
            scoped != view_.viewScopedExposurePreview.end())
            return scoped->second;
        if (const auto stored = settings.groupDisplayExposures.find(group);
            stored != settings.groupDisplayExposures.end())
            return stored->second;
        // A group without its own value shows 0, not the exposure shared by all groups.
        return 0;
    }
    return settings.displayExposure;
}

void AppStore::commitExposure(double exposure) {
    if (!std::isfinite(exposure)) return;
    const std::optional<platform::Uuid> group = view_.selectedGroupID;
    const bool allGroups = displaySettings().applyExposureToAllGroups;
    const double value = display_limits::exposure(exposure);
    updateSettings([&](ProjectSettings& settings) {
        if (allGroups) {
            settings.displayExposure = value;
        } else if (group) {
            // In per-group mode with no group selected, neither branch runs and the settings stay
            // as they were.
            settings.groupDisplayExposures[*group] = value;
        }
    });
    // A scoped value would hide the committed one, so it is erased, but only once the project
    // really holds an exposure for this group.
    if (!allGroups && group && project_ && project_->settings.groupDisplayExposures.count(*group)) {
        std::map<platform::Uuid, double> scoped = view_.viewScopedExposurePreview;
        scoped.erase(*group);
        setViewScopedExposurePreview(std::move(scoped));
        persistLocalViewResume();
    }
    liveLoupe_.setExposure(std::nullopt);
    prefetchWorkflowPage();
}

void AppStore::setExposureAppliesToAllGroups(bool on) {
    const std::optional<platform::Uuid> group = view_.selectedGroupID;
    // Read before the switch is stored, because this is the shared exposure the group has been
    // showing. A group with its own stored exposure goes back to that instead.
    const double shown = displaySettings().displayExposure;
    updateSettings([on](ProjectSettings& settings) { settings.applyExposureToAllGroups = on; });
    if (!on && group && (!project_ || !project_->settings.groupDisplayExposures.count(*group))) {
        // The group keeps showing the brightness it had, without a project change.
        std::map<platform::Uuid, double> scoped = view_.viewScopedExposurePreview;
        scoped[*group] = shown;
        setViewScopedExposurePreview(std::move(scoped));
        persistLocalViewResume();
    }
    liveLoupe_.setExposure(std::nullopt);
    prefetchWorkflowPage();
}

}  // namespace selvarin
