/*
 * Builds the label over a photo from the store's text and works out where it lands in a tile. of()
 * gathers text, mode and corner into one value, and placed() later needs only that value's corner
 * and the two sizes it is given.
 */
#include "workspace/comparison/PhotoInfoOverlay.h"

#include "store/core/StoreCore.h"
#include "store/display/DisplaySettings.h"


namespace selvarin {

const char* PhotoInfoOverlay::modeName(PhotoInfoOverlayMode mode) {
    switch (mode) {
        case PhotoInfoOverlayMode::off: return "非表示";
        case PhotoInfoOverlayMode::number: return "番号";
        case PhotoInfoOverlayMode::exif: return "EXIF";
        case PhotoInfoOverlayMode::cameraAndLens: return "機材";
    }
    return "";
}

std::string PhotoInfoOverlay::accessibilityLabel(PhotoInfoOverlayMode mode, std::int64_t number) {
    return "写真" + std::to_string(number) + "の" + modeName(mode) + "情報";
}

// The result is never empty: empty text gives one empty line, and "a\nb\n" gives "a", "b" and an
// empty third line. Whatever follows the fourth line is dropped without a mark.
std::vector<std::string> PhotoInfoOverlay::linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (lines.size() < kMaxLines) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::optional<PhotoInfoOverlay> PhotoInfoOverlay::of(const StoreCore& core, const DisplaySettings& display,
                                                     const AssetRecord& asset,
                                                     std::int64_t number) {
    const std::optional<std::string> text = display.photoInfoOverlayText(asset, number);
    // Missing and empty text both mean no overlay, so linesOf() below always has something to
    // split.
    if (!text || text->empty()) return std::nullopt;
    PhotoInfoOverlay overlay;
    overlay.mode = display.state().photoInfoOverlayMode;
    overlay.lines = linesOf(*text);
    // Set before the margin, which is chosen from it.
    overlay.numberStyle = overlay.mode == PhotoInfoOverlayMode::number;
    overlay.innerMargin = overlay.numberStyle ? kNumberMargin : kTextMargin;
    overlay.corner = core.displaySettings().photoInfoOverlayCorner;
    overlay.accessibility = accessibilityLabel(overlay.mode, number);
    return overlay;
}

// In a 200 by 100 tile at the origin, a 60 by 20 label at the bottom right lands at x = 200 - 9 -
// 60 = 131, y = 100 - 9 - 20 = 71.
Rect PhotoInfoOverlay::placed(const Rect& bounds, const Size& label) const {
    const bool right = corner == PhotoInfoOverlayCorner::topRight || corner == PhotoInfoOverlayCorner::bottomRight;
    const bool bottom = corner == PhotoInfoOverlayCorner::bottomLeft || corner == PhotoInfoOverlayCorner::bottomRight;
    const double x = right ? bounds.maxX() - kOuterMargin - label.width : bounds.minX() + kOuterMargin;
    const double y = bottom ? bounds.maxY() - kOuterMargin - label.height : bounds.minY() + kOuterMargin;
    return Rect{x, y, label.width, label.height};
}

}  // namespace selvarin
