#include "workspace/DockLoupeLayout.h"

#include "store/AppStore.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

DockLoupeLayoutPreference DockLoupeLayout::inForce(const AppStore& store) {
    if (const auto& resume = store.open().localResume; resume && resume->loupeLayout) return *resume->loupeLayout;
    const FocusWorkflowRecord flow = store.workflow();
    DockLoupeLayoutPreference layout{flow.dockSide, flow.dockFraction, flow.shape, std::nullopt};
    if (flow.dockSide == DockSide::automatic && std::abs(flow.dockFraction - kWorkflowDefaultFraction) < 0.0001)
        layout.fraction.reset();
    return layout;
}

bool DockLoupeLayout::update(AppStore& store, const std::function<void(DockLoupeLayoutPreference&)>& change) {
    if (!store.project()) return false;
    DockLoupeLayoutPreference layout = inForce(store);
    change(layout);
    if (layout.fraction &&
        (!std::isfinite(*layout.fraction) || *layout.fraction < kMinimumFraction || *layout.fraction > kMaximumFraction))
        return false;
    const std::optional<LocalViewResume> previousResume = store.open().localResume;
    const std::optional<FocusWorkflowRecord> previousWorkflow = store.open().localWorkflow;

    LocalViewResume resume = previousResume ? *previousResume : LocalViewResume::forProject(*store.project());
    resume.loupeLayout = layout;
    FocusWorkflowRecord flow = store.workflow();
    flow.dockSide = layout.side;
    flow.dockFraction = layout.fraction.value_or(kWorkflowDefaultFraction);
    flow.shape = layout.shape;
    store.setLocalResume(std::move(resume));
    store.setLocalWorkflow(std::move(flow));
    if (store.persistLocalViewResume()) return true;
    store.setLocalResume(previousResume);
    store.setLocalWorkflow(previousWorkflow);
    return false;
}

std::function<void(DockLoupeLayoutPreference&)> DockLoupeLayout::automaticFraction(bool on) {
    return [on](DockLoupeLayoutPreference& l) {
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
    return [fraction, side](DockLoupeLayoutPreference& l) {
        l.fraction = std::min(std::max(fraction, kMinimumFraction), kMaximumFraction);
        if (side) l.side = *side;
    };
}

bool DockLoupeLayout::commitDockFraction(AppStore& store, double fraction, std::optional<DockSide> side) {
    const bool saved = std::isfinite(fraction) && update(store, DockLoupeLayout::fraction(fraction, side));
    store.setDockFractionPreview(std::nullopt);
    return saved;
}

std::optional<double> DockLoupeLayout::fractionPreview(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return std::min(std::max(value, kMinimumFraction), kMaximumFraction);
}

}  // namespace selvarin
