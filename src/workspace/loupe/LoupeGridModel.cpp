/*
 * Builds the docked loupe area's content from the store and computes its cell frames. content
 * branches on the review mode: comparison copies the presented slots, single-shot review gathers
 * one shot's details from the project and the review catalog. place is static and needs only a
 * count and a size, so frames can be computed without the store; its cells match content's slots
 * by index.
 */
#include "workspace/loupe/LoupeGridModel.h"

#include "store/core/ProjectReviewCatalog.h"
#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"
#include "store/display/LoupeDisplay.h"
#include "workspace/comparison/LayoutEngine.h"
#include "workspace/loupe/DockLoupe.h"

#include <algorithm>
#include <cmath>

namespace selvarin {

namespace {

// The pointer refers into the project's own asset list, so use it at once and do not keep it
// across a project change.
const AssetRecord* assetOf(const StoreCore& core, const platform::Uuid& id) {
    if (!core.project()) return nullptr;
    const auto& assets = core.project()->assets;
    const auto it = std::find_if(assets.begin(), assets.end(), [&id](const AssetRecord& a) { return a.id == id; });
    return it == assets.end() ? nullptr : &*it;
}

}  // namespace

LoupeGridContent LoupeGridModel::content() const {
    LoupeGridContent content;
    content.singleMode = core_.workflowInForce().singletonReview;
    if (!content.singleMode) {
        content.cells = core_.presentation().presentation.slots;
        return content;
    }
    const std::optional<PresentationSlot> slot = dock_.activeDockLoupeSlot();
    // Leaves singleMode true with no single, which is how the placeholder case is told apart from
    // comparison.
    if (!slot) return content;
    LoupeGridSingle single;
    single.slot = *slot;
    single.title = "虫眼鏡：" + std::to_string(slot->number);
    if (const AssetRecord* asset = assetOf(core_, slot->assetID)) single.fileName = asset->originalName;
    if (const ProjectReviewCatalog* catalog = core_.reviewCatalog())
        if (const auto it = catalog->effectiveStates.find(slot->shotID); it != catalog->effectiveStates.end())
            single.decision = it->second;
    content.single = std::move(single);
    return content;
}

std::string LoupeGridModel::zoomText() const {
    const double m = loupe_.liveLoupe().magnification().value_or(core_.displaySettings().magnification);
    // Rounded to the nearest whole percent: 1.333 becomes 133%.
    return std::to_string(static_cast<long long>(std::llround(m * 100))) + "%";
}

std::optional<PhotoInfoOverlay> LoupeGridModel::overlay(const PresentationSlot& slot) const {
    if (display_.state().photoInfoOverlayMode != PhotoInfoOverlayMode::number) return std::nullopt;
    const AssetRecord* asset = assetOf(core_, slot.assetID);
    if (!asset) return std::nullopt;
    return PhotoInfoOverlay::of(core_, display_, *asset, slot.number);
}

LoupeGridPlacement LoupeGridModel::place(std::size_t count, const Size& size) {
    LoupeGridPlacement placement;
    // A count of zero is treated as one to keep the divisions valid; the loop below still adds no
    // cells.
    const std::int64_t cells = std::max<std::int64_t>(static_cast<std::int64_t>(count), 1);
    const std::int64_t columns = LoupeGridLayout::columns(cells, size);
    placement.columns = columns;
    const std::int64_t rows = (cells + columns - 1) / columns;
    const double cellWidth =
        std::max((size.width - kSpacing * static_cast<double>(columns - 1)) / static_cast<double>(columns),
                 kMinimumCellWidth);
    // A gap is taken from every row, the last included. Five cells in 3 columns over 308 by 208
    // are (308 - 8) / 3 = 100 wide and 208 / 2 - 4 = 100 high, and the cell at index 4 stands at x
    // 104, y 104. The minimum sizes can make the grid larger than the area.
    const double cellHeight = std::max(size.height / static_cast<double>(rows) - kSpacing, kMinimumCellHeight);
    const double used = cellWidth * static_cast<double>(columns) + kSpacing * static_cast<double>(columns - 1);
    const double left = std::max((size.width - used) / 2, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto row = static_cast<std::int64_t>(i) / columns, column = static_cast<std::int64_t>(i) % columns;
        placement.cells.push_back(Rect{left + static_cast<double>(column) * (cellWidth + kSpacing),
                                       static_cast<double>(row) * (cellHeight + kSpacing), cellWidth, cellHeight});
    }
    return placement;
}

}  // namespace selvarin
