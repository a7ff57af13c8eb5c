/*
 * Tests each pan or zoom step against the context taken when the gesture began, then routes a pan
 * to one of two places: the inspection coordinator's entry for the shot while singletonReview is
 * set, the shared display controls otherwise. Zoom is shared in both modes and runs as
 * previewDockZoom, repeated during the gesture, then finishDockZoom or cancelDockZoom with the
 * same owner id. Reset works on the slot activeDockLoupeSlot picks, while a pan works on the slot
 * in its context.
 */
#include "workspace/loupe/DockLoupe.h"

#include "store/core/InspectionCoordinator.h"
#include "store/core/StoreCore.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"
#include "workspace/loupe/LoupeRegion.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

namespace {

// A photo without an entry reads as 0, so adding an explicit 0 for it does not make a running
// gesture's context stale.
std::int64_t rotationOf(const StoreCore& core, const platform::Uuid& assetID) {
    if (!core.project()) return 0;
    const auto& steps = core.project()->settings.displayRotationSteps;
    const auto it = steps.find(assetID);
    return it == steps.end() ? 0 : it->second;
}

}  // namespace

std::optional<double> DockLoupeMath::zoomed(double magnification, double factor) {
    // Infinity would pass the > 0 test below and be clamped to the maximum, so it is refused here.
    // For finite input the product is clamped: 3.0 × 1.5 = 4.5 gives 4.0.
    if (!std::isfinite(magnification)) return std::nullopt;
    if (magnification > 0 && std::isfinite(factor) && factor > 0)
        return std::clamp(magnification * factor, LoupeMagnification::minimum, LoupeMagnification::maximum);
    return std::nullopt;
}

DockLoupeContext DockLoupeContext::make(const StoreCore& core, const PresentationSlot& slot) {
    return DockLoupeContext{slot, core.presentation().presentation.generation, rotationOf(core, slot.assetID)};
}

bool DockLoupeContext::matches(const StoreCore& core, const ProjectOpening& opening,
                               const ReviewNavigation& navigation) const {
    const PresentationSnapshot& presentation = core.presentation().presentation;
    if (presentation.generation != generation) return false;
    // The whole slot is compared, not just its shot ID, so a slot that differs in any compared
    // field counts as gone.
    if (std::find(presentation.slots.begin(), presentation.slots.end(), slot) == presentation.slots.end())
        return false;
    if (rotationOf(core, slot.assetID) != rotation) return false;
    // The face review sheet raises the review screen's flag; the docked loupe yields to it.
    return !core.isFileOperationRunning() && !navigation.state().showingFinishCheck &&
           !navigation.state().showingOverviewBoard && !navigation.state().showingFaceReview &&
           !opening.state().showingStartBoard;
}

std::optional<PresentationSlot> DockLoupeOperations::activeDockLoupeSlot() const {
    const auto& slots = core_.presentation().presentation.slots;
    const FocusWorkflowRecord& flow = core_.workflowInForce();
    // Yields a pointer into the presented slots, or null when the shot is unset or no longer
    // presented; callers copy the slot at once.
    const auto withShot = [&slots](const std::optional<platform::Uuid>& shot) -> const PresentationSlot* {
        if (!shot) return nullptr;
        const auto it = std::find_if(slots.begin(), slots.end(),
                                     [&shot](const PresentationSlot& s) { return s.shotID == *shot; });
        return it == slots.end() ? nullptr : &*it;
    };
    // The loupe's own shot wins over the session's selected one. An ID that is not presented falls
    // through to the next choice, and finally to the first slot.
    if (flow.singletonReview) {
        if (const PresentationSlot* slot = withShot(inspection_.state().inspectionLoupeShotID)) return *slot;
        if (flow.inspectionSession)
            if (const PresentationSlot* slot = withShot(flow.inspectionSession->selectedShotID)) return *slot;
    }
    if (slots.empty()) return std::nullopt;
    return slots.front();
}

bool DockLoupeOperations::dockLoupeLocked() const {
    // A shot without a stored position counts as unlocked. With no slot to ask about, the shared
    // lock setting answers instead.
    if (core_.workflowInForce().singletonReview)
        if (const auto slot = activeDockLoupeSlot()) {
            const auto& positions = core_.inspectionCoordinator().positions;
            const auto it = positions.find(slot->shotID);
            return it != positions.end() && it->second.locked;
        }
    return core_.displaySettings().loupeLocked;
}

void DockLoupeOperations::resetDockLoupeCenter() {
    const auto slot = activeDockLoupeSlot();
    if (core_.workflowInForce().singletonReview && slot) {
        InspectionCoordinator& coordinator = core_.inspectionCoordinator();
        const auto it = coordinator.positions.find(slot->shotID);
        // The lock has to be read before the entry is overwritten below. It is carried over only
        // if it was stored for the same fingerprint; otherwise the centred position starts
        // unlocked.
        const bool locked =
            it != coordinator.positions.end() && it->second.fingerprint == slot->fingerprint && it->second.locked;
        coordinator.positions[slot->shotID] =
            IndependentLoupePosition{slot->fingerprint, {0.5, 0.5}, locked, IndependentLoupePosition::kCenterSource};
        coordinator.dirty = true;
        coordinator.forgetDrawn(slot->shotID);
        coordinator.notify(slot->shotID);
        core_.scheduleInspectionDraft();
        return;
    }
    // Also reached in singletonReview when nothing is presented, as there is then no shot whose
    // entry could be reset.
    controls_.resetLiveHover();
    controls_.clearLoupePoint();
    core_.inspectionCoordinator().clearDrawn();
}

bool DockLoupeOperations::panDockLoupe(const NormalizedPoint& point, const DockLoupeContext& context) {
    if (!matches(context) || !std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    if (core_.workflowInForce().singletonReview) {
        InspectionCoordinator& coordinator = core_.inspectionCoordinator();
        const auto it = coordinator.positions.find(context.slot.shotID);
        // The lock is looked up for the context's shot, not through dockLoupeLocked, which may be
        // following a different slot.
        if (it != coordinator.positions.end() && it->second.locked) return false;
        coordinator.move(point, context.slot.shotID, context.slot.fingerprint);
        return true;
    }
    if (core_.displaySettings().loupeLocked) return false;
    // The shared point is kept in reference coordinates, so the photo's own point is converted
    // first. The result is tested again because the conversion can give no point.
    const auto mapped = controls_.loupeReferencePoint(point, context.slot.assetID);
    if (!mapped || !std::isfinite(mapped->x) || !std::isfinite(mapped->y)) return false;
    controls_.setDirectLoupeHover(*mapped);
    return true;
}

bool DockLoupeOperations::previewDockZoom(double magnification, const platform::Uuid& owner,
                                          const DockLoupeContext& context) {
    if (!std::isfinite(magnification) || !matches(context)) return false;
    controls_.previewMagnification(magnification);
    live_.setZoomOwner(owner);  // after the preview, which clears it
    return true;
}

void DockLoupeOperations::finishDockZoom(const platform::Uuid& owner, const DockLoupeContext& context) {
    // A late end from a gesture that has lost ownership must not commit or drop the zoom of the
    // one that took over.
    if (live_.zoomOwner() != owner) return;
    if (!matches(context)) return cancelDockZoom(owner);
    // Without a live value the stored magnification is committed again, which leaves the zoom as
    // it was.
    controls_.commitMagnification(live_.magnification().value_or(core_.displaySettings().magnification));
}

void DockLoupeOperations::cancelDockZoom(const platform::Uuid& owner) {
    if (live_.zoomOwner() != owner) return;
    // The owner is cleared first, so listeners told by the next call no longer find this gesture
    // owning the zoom.
    live_.setZoomOwner(std::nullopt);
    live_.setMagnification(std::nullopt);  // tells the listeners only when a value was there
}

}  // namespace selvarin
