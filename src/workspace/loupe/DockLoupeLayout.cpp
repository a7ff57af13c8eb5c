/*
 * Reads the layout from the view state or the focus workflow and writes every accepted change to
 * both, so the two agree. The factories return closures that edit a layout in place; update runs
 * one on a copy, checks the outcome and hands both records to the store in a single call.
 */
#include "workspace/loupe/DockLoupeLayout.h"

#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

DockLoupeLayoutPreference DockLoupeLayout::inForce(const StoreCore& core) {
    if (const auto& resume = core.open().localResume; resume && resume->loupeLayout) return *resume->loupeLayout;
    const FocusWorkflowRecord& flow = core.workflowInForce();
    DockLoupeLayoutPreference layout{flow.dockSide, flow.dockFraction, flow.shape, std::nullopt};
    // The workflow's fraction cannot be empty, so automatic side with 0.33 stands for "no
    // fraction". The tolerance absorbs rounding: 0.33005 still counts, 0.3302 is kept as a chosen
    // value.
    if (flow.dockSide == DockSide::automatic && std::abs(flow.dockFraction - kWorkflowDefaultFraction) < 0.0001)
        layout.fraction.reset();
    return layout;
}

bool DockLoupeLayout::update(StoreCore& core, const std::function<void(DockLoupeLayoutPreference&)>& change) {
    if (!core.project()) return false;
    DockLoupeLayoutPreference layout = inForce(core);
    change(layout);
    // Out-of-range values are refused here, not clamped: a change that sets 0.65 fails, whereas
    // one built by fraction() arrives as 0.6.
    if (layout.fraction &&
        (!std::isfinite(*layout.fraction) || *layout.fraction < kMinimumFraction || *layout.fraction > kMaximumFraction))
        return false;
    const std::optional<LocalViewResume>& previousResume = core.open().localResume;
    // Starting from the existing view state keeps its other fields; a fresh one is made only when
    // there is none.
    LocalViewResume resume = previousResume ? *previousResume : LocalViewResume::forProject(*core.project());
    resume.loupeLayout = layout;
    FocusWorkflowRecord flow = core.workflow();
    flow.dockSide = layout.side;
    // Writes the default that inForce reads back as no fraction when the side is automatic.
    flow.dockFraction = layout.fraction.value_or(kWorkflowDefaultFraction);
    flow.shape = layout.shape;
    return core.replaceLocalViewAndSave(std::move(resume), std::move(flow));
}

std::function<void(DockLoupeLayoutPreference&)> DockLoupeLayout::automaticFraction(bool on) {
    return [on](DockLoupeLayoutPreference& l) {
        // Turning automatic off sets 0.5, whatever fraction was there before.
        if (on) l.fraction.reset();
        else l.fraction = 0.5;
    };
}

std::function<void(DockLoupeLayoutPreference&)> DockLoupeLayout::side(DockSide side) {
    return [side](DockLoupeLayoutPreference& l) { l.side = side; };
}

std::function<void(DockLoupeLayoutPreference&)> DockLoupeLayout::shape(ViewportShape shape) {
    return [shape](DockLoupeLayoutPreference& l) {
        l.shape = shape;
        l.shapeWasExplicitlyChosen = true;
    };
}

std::function<void(DockLoupeLayoutPreference&)> DockLoupeLayout::fraction(double fraction,
                                                                            std::optional<DockSide> side) {
    // Captured by value, so the closure can run after this call has returned.
    return [fraction, side](DockLoupeLayoutPreference& l) {
        l.fraction = std::min(std::max(fraction, kMinimumFraction), kMaximumFraction);
        if (side) l.side = *side;
    };
}

bool DockLoupeLayout::commitDockFraction(StoreCore& core, DisplaySettings& display, double fraction,
                                         std::optional<DockSide> side) {
    // Infinity would be clamped to 0.6 and saved, so finiteness is tested before the change is
    // built.
    const bool saved = std::isfinite(fraction) && update(core, DockLoupeLayout::fraction(fraction, side));
    display.setDockFractionPreview(std::nullopt);
    return saved;
}

std::optional<double> DockLoupeLayout::fractionPreview(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // Same clamp as fraction(), so the value shown while dragging is the one a commit would store:
    // 0.7 shows as 0.6.
    return std::min(std::max(value, kMinimumFraction), kMaximumFraction);
}

}  // namespace selvarin
