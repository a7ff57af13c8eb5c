// The docked loupe's layout in force (side, share of the workspace, shape of
// the magnified views) and the one path by which it changes: into this
// computer's view state of the open project, mirrored into the local focus
// workflow and saved at once (the store puts the earlier view state back
// when saving fails). Main thread only.
#pragma once

#include "model/DockLoupeLayoutPreference.h"

#include <functional>
#include <optional>

namespace selvarin {

class DisplaySettings;
class StoreCore;

struct DockLoupeLayout {
    static constexpr double kMinimumFraction = 0.2;
    static constexpr double kMaximumFraction = 0.6;
    static constexpr double kWorkflowDefaultFraction = 0.33;

    // The view state's layout when it has one, else the one the focus
    // workflow gives (no fraction for side auto at the default 0.33).
    static DockLoupeLayoutPreference inForce(const StoreCore& core);
    // Applies `change` to the layout in force, stores and saves it; false with
    // nothing changed without a project, for a fraction outside 0.2 … 0.6 or
    // not finite, or when saving fails (the earlier state is put back).
    // Touches the disk.
    static bool update(StoreCore& core, const std::function<void(DockLoupeLayoutPreference&)>& change);

    // The changes of the controls.
    static std::function<void(DockLoupeLayoutPreference&)> automaticFraction(bool on);
    static std::function<void(DockLoupeLayoutPreference&)> side(DockSide side);
    static std::function<void(DockLoupeLayoutPreference&)> shape(ViewportShape shape);
    // The fraction commit of a finite `fraction` (clamped to 0.2 … 0.6), with the side when one is given.
    static std::function<void(DockLoupeLayoutPreference&)> fraction(double fraction, std::optional<DockSide> side);
    // A fraction slider value while it is dragged; none for a non-finite value.
    static std::optional<double> fractionPreview(double value);
    // The end of a divider drag: a finite `fraction` is stored (clamped, with
    // `side` or the side in force); the divider's preview ends in every case.
    // True when a layout was saved. Touches the disk.
    static bool commitDockFraction(StoreCore& core, DisplaySettings& display, double fraction,
                                   std::optional<DockSide> side);
};

}  // namespace selvarin
