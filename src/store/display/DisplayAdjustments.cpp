/*
 * Handles the continuous display controls in two phases. The preview methods put a value into the
 * live loupe state while a control is being moved, and the commit methods write it to the project
 * settings and then clear the live value, so that the stored one shows again. Sizes, placement,
 * scale and magnification are clamped in both phases, so a preview and its commit agree. Exposure
 * has more layers, as it can apply to all groups or to one, and displayedExposure settles which
 * value counts.
 */
#include "store/display/DisplaySettings.h"

#include "store/display/DisplayAdjustmentLimits.h"
#include "store/core/StoreCore.h"
#include "store/display/LoupeDisplay.h"
#include "store/images/ImageWork.h"

#include <cmath>

namespace selvarin {

void DisplaySettings::previewLoupeSize(double size) {
    loupeDisplay_.liveLoupe().setSize(display_limits::loupeSize(size));
}

void DisplaySettings::previewLoupePlacement(const NormalizedPoint& placement) {
    loupeDisplay_.liveLoupe().setPlacement(display_limits::placement(placement));
}

void DisplaySettings::previewPhotoScale(double scale) {
    loupeDisplay_.liveLoupe().setPhotoScale(display_limits::photoScale(scale));
}

void DisplaySettings::previewMagnification(double magnification) {
    // Clamping alone would turn a NaN into 0.1 and an infinity into a bound, so such input is
    // dropped before it changes anything.
    if (!std::isfinite(magnification)) return;
    loupeDisplay_.liveLoupe().setZoomOwner(std::nullopt);
    // The comparison below uses the clamped value: a request for 5 becomes 4, and with 4 already
    // shown nothing more happens. The zoom owner has been cleared by then in either case.
    const double clamped = display_limits::magnification(magnification);
    // A repeat of the value shown returns before the drawn marks are dropped.
    if (clamped == loupeDisplay_.liveLoupe().magnification().value_or(core_.displaySettings().magnification)) return;
    forgetDrawnMarks();
    loupeDisplay_.liveLoupe().setMagnification(clamped);
}

void DisplaySettings::setExposurePreview(std::optional<double> exposure) {
    loupeDisplay_.liveLoupe().setExposure(exposure);
}

void DisplaySettings::commitLoupeSize(double size) {
    const double value = display_limits::loupeSize(size);
    // The setting is written before the live size is cleared, so the display does not fall back to
    // the old size in between. The other commits keep this order.
    updateSettings([value](ProjectSettings& settings) { settings.loupeSize = value; });
    loupeDisplay_.liveLoupe().setSize(std::nullopt);
}

void DisplaySettings::commitLoupePlacement(const NormalizedPoint& placement) {
    const NormalizedPoint value = display_limits::placement(placement);
    updateSettings([value](ProjectSettings& settings) { settings.loupePlacement = value; });
    loupeDisplay_.liveLoupe().setPlacement(std::nullopt);
}

void DisplaySettings::commitPhotoScale(double scale) {
    const double value = display_limits::photoScale(scale);
    updateSettings([value](ProjectSettings& settings) { settings.photoScale = value; });
    loupeDisplay_.liveLoupe().setPhotoScale(std::nullopt);
}

void DisplaySettings::commitMagnification(double magnification) {
    if (!std::isfinite(magnification)) return;
    loupeDisplay_.liveLoupe().setZoomOwner(std::nullopt);
    const double value = display_limits::magnification(magnification);
    updateSettings([value](ProjectSettings& settings) { settings.magnification = value; });
    loupeDisplay_.liveLoupe().setMagnification(std::nullopt);
}

void DisplaySettings::setDockFractionPreview(std::optional<double> fraction) {
    // An unchanged fraction returns here, so a repeated value does not announce a workspace
    // change.
    if (state_.dockFractionPreview == fraction) return;
    state_.dockFractionPreview = fraction;
    core_.markChanged(StoreChange::workspace);
}

// The first layer with a value wins: the live preview, then in per-group mode the group's scoped
// preview, its stored exposure and finally 0. With 1.0 scoped and 0.5 stored, 1.0 is shown. The
// common exposure is used when it applies to all groups or when no group is selected.
double DisplaySettings::displayedExposure() const {
    if (const auto& live = loupeDisplay_.liveLoupe().exposure()) return *live;
    if (!core_.project()) return 0;
    const ProjectSettings settings = core_.displaySettings();
    if (!settings.applyExposureToAllGroups && core_.view().selectedGroupID) {
        const platform::Uuid& group = *core_.view().selectedGroupID;
        if (const auto scoped = core_.view().viewScopedExposurePreview.find(group);
            scoped != core_.view().viewScopedExposurePreview.end())
            return scoped->second;
        if (const auto stored = settings.groupDisplayExposures.find(group);
            stored != settings.groupDisplayExposures.end())
            return stored->second;
        return 0;
    }
    return settings.displayExposure;
}

void DisplaySettings::commitExposure(double exposure) {
    if (!std::isfinite(exposure)) return;
    const std::optional<platform::Uuid> group = core_.view().selectedGroupID;
    const bool allGroups = core_.displaySettings().applyExposureToAllGroups;
    const double value = display_limits::exposure(exposure);
    updateSettings([&](ProjectSettings& settings) {
        if (allGroups) {
            settings.displayExposure = value;
        } else if (group) {
            // In per-group mode with no group selected, neither branch runs and the settings keep
            // their exposures.
            settings.groupDisplayExposures[*group] = value;
        }
    });
    // The scoped preview outranks the stored exposure in displayedExposure, so it has to go or it
    // would hide the value just committed. It is dropped only when the project really holds an
    // entry for the group.
    if (!allGroups && group && core_.project() && core_.project()->settings.groupDisplayExposures.count(*group)) {
        std::map<platform::Uuid, double> scoped = core_.view().viewScopedExposurePreview;
        scoped.erase(*group);
        core_.setViewScopedExposurePreview(std::move(scoped));
        core_.persistLocalViewResume();
    }
    loupeDisplay_.liveLoupe().setExposure(std::nullopt);
    images_.prefetchWorkflowPage();
}

void DisplaySettings::setExposureAppliesToAllGroups(bool on) {
    const std::optional<platform::Uuid> group = core_.view().selectedGroupID;
    // Read before the switch is changed: this is the common exposure the group falls back on
    // below.
    const double shown = core_.displaySettings().displayExposure;
    updateSettings([on](ProjectSettings& settings) { settings.applyExposureToAllGroups = on; });
    // A group without a stored exposure would drop to 0 once the common one stops applying. With a
    // common exposure of 1.5, the scoped entry keeps 1.5 on screen until an exposure is committed
    // for the group.
    if (!on && group && (!core_.project() || !core_.project()->settings.groupDisplayExposures.count(*group))) {
        // The group keeps showing the brightness it had, without a project change.
        std::map<platform::Uuid, double> scoped = core_.view().viewScopedExposurePreview;
        scoped[*group] = shown;
        core_.setViewScopedExposurePreview(std::move(scoped));
        core_.persistLocalViewResume();
    }
    loupeDisplay_.liveLoupe().setExposure(std::nullopt);
    images_.prefetchWorkflowPage();
}

}  // namespace selvarin
