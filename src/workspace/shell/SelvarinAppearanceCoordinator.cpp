/*
 * Turns the chosen brightness into at most one appearance call and one icon call per refresh, with
 * lastMode and lastIcon remembering what was last sent.
 */
#include "workspace/shell/SelvarinAppearanceCoordinator.h"

namespace selvarin {

void SelvarinAppearanceCoordinator::refresh(SelvarinAppearance mode) {
    if (!active) return;
    if (lastMode != mode) {
        lastMode = mode;
        if (applyAppearance_)
            applyAppearance_(mode == SelvarinAppearance::system ? std::nullopt : std::optional<SelvarinAppearance>(mode));
    }
    // Read even when the mode is unchanged: under system, a desktop that turned dark since the
    // last refresh moves the icon from light to dark.
    const bool systemDark = readSystemDark_ ? readSystemDark_() : false;
    SelvarinIconStyle wanted = SelvarinIconStyle::light;
    switch (mode) {
        case SelvarinAppearance::system: wanted = systemDark ? SelvarinIconStyle::dark : SelvarinIconStyle::light; break;
        case SelvarinAppearance::light: wanted = SelvarinIconStyle::light; break;
        case SelvarinAppearance::dark: wanted = SelvarinIconStyle::dark; break;
    }
    if (lastIcon != wanted && applyIcon_ && applyIcon_(wanted)) lastIcon = wanted;
}

}  // namespace selvarin
