// The docked loupe area without drawing: in comparison one loupe per
// presented slot under a header with its number; in single-shot review the
// one shot the docked loupe follows, with its number, file name and
// decision, or none (the placeholder). Also the magnification every header
// shows, each loupe's number overlay, and where the cells stand in the area.
// Reads the store each time and keeps nothing. Main thread only.
#pragma once

#include "model/PresentationSnapshot.h"
#include "model/ReviewState.h"
#include "workspace/canvas/Geometry.h"
#include "workspace/comparison/PhotoInfoOverlay.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class DisplaySettings;
class DockLoupeOperations;
class LoupeDisplay;
class StoreCore;

// The single-shot review's loupe.
struct LoupeGridSingle {
    PresentationSlot slot;
    std::string title;                    // "虫眼鏡：" + the slot number
    std::optional<std::string> fileName;  // none when the photo is not in the project
    ReviewState decision = ReviewState::unreviewed;  // the shot's effective decision
};

struct LoupeGridContent {
    bool singleMode = false;
    std::vector<PresentationSlot> cells;   // comparison: the presented slots in order; empty in single-shot review
    std::optional<LoupeGridSingle> single;  // single-shot review with a shot followed
};

// The cells' frames in the area, left to right and top to bottom, the grid centred horizontally.
struct LoupeGridPlacement {
    std::int64_t columns = 1;
    std::vector<Rect> cells;
};

class LoupeGridModel {
public:
    static constexpr double kSpacing = 4;
    static constexpr double kMinimumCellWidth = 10;
    static constexpr double kMinimumCellHeight = 24;

    // The slices and `dock` must outlive the model.
    LoupeGridModel(const StoreCore& core, const LoupeDisplay& loupe, const DisplaySettings& display,
                   const DockLoupeOperations& dock)
        : core_(core), loupe_(loupe), display_(display), dock_(dock) {}

    LoupeGridContent content() const;
    // The live magnification, else the settings', as a whole percentage: "250%".
    std::string zoomText() const;
    // The number overlay of the loupe of `slot`: only in the number mode and
    // for a photo in the project.
    std::optional<PhotoInfoOverlay> overlay(const PresentationSlot& slot) const;
    // The frames of `count` cells (at least one column) in an area of `size`,
    // in the columns the loupe grid layout chooses.
    static LoupeGridPlacement place(std::size_t count, const Size& size);

private:
    const StoreCore& core_;
    const LoupeDisplay& loupe_;
    const DisplaySettings& display_;
    const DockLoupeOperations& dock_;
};

}  // namespace selvarin
