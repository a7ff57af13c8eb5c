// The popover a tile's inspection badge opens on the overview board, thin
// over its content (agent/screens/VisualCullPanels.h): every recorded look
// (its kind, generation, region and note) and the footnote. Texts are plain
// text. Main thread only.
#pragma once

#include "agent/screens/VisualCullPanels.h"

#include <QFrame>

namespace selvarin::ui {

// The list a tile's badge opens: a popup that closes when clicked outside.
class VisualInspectionBadgePopover final : public QFrame {
public:
    VisualInspectionBadgePopover(const VisualInspectionBadgeContent& content, QWidget* parent);
};

}  // namespace selvarin::ui
