// Brings the brightness mode to the whole application and shows the window
// icon that matches the brightness in effect. The drawing side is given as
// three functions: apply a forced appearance (none: follow the desktop), say
// whether the desktop draws dark now, and show an icon (true on success).
// Inactive until the main window first appears; refreshes do nothing before.
// Main thread only.
#pragma once

#include "model/SelvarinTheme.h"

#include <functional>
#include <optional>

namespace selvarin {

enum class SelvarinIconStyle { light, dark };

class SelvarinAppearanceCoordinator {
public:
    using ApplyAppearance = std::function<void(std::optional<SelvarinAppearance>)>;
    using ReadSystemDark = std::function<bool()>;
    using ApplyIcon = std::function<bool(SelvarinIconStyle)>;

    // Without functions: nothing is applied, the desktop reads light and no icon shows.
    SelvarinAppearanceCoordinator() = default;
    SelvarinAppearanceCoordinator(ApplyAppearance applyAppearance, ReadSystemDark readSystemDark, ApplyIcon applyIcon)
        : applyAppearance_(std::move(applyAppearance)),
          readSystemDark_(std::move(readSystemDark)),
          applyIcon_(std::move(applyIcon)) {}

    // The window gives the drawing side once it exists.
    void setDrawing(ApplyAppearance applyAppearance, ReadSystemDark readSystemDark, ApplyIcon applyIcon) {
        applyAppearance_ = std::move(applyAppearance);
        readSystemDark_ = std::move(readSystemDark);
        applyIcon_ = std::move(applyIcon);
    }

    // While inactive nothing happens. Applies `mode` when it differs from the
    // last one applied (light and dark force, system follows the desktop),
    // then shows the icon of the brightness in effect when it differs from
    // the last one shown; a failed icon is tried again at the next refresh.
    void refresh(SelvarinAppearance mode);

    bool active = false;
    std::optional<SelvarinAppearance> lastMode;
    std::optional<SelvarinIconStyle> lastIcon;

private:
    ApplyAppearance applyAppearance_;
    ReadSystemDark readSystemDark_;
    ApplyIcon applyIcon_;
};

}  // namespace selvarin
