// The label laid over a photo tile that shows, by the workspace's overlay
// mode, the photo's slot number in large type or a few lines of shooting or
// equipment information, as plain values: its lines (at most four), its
// type and margins, the corner it sits in and where it lands inside a
// tile's rectangle. Nothing in mode `off`. The texts are the store's
// (`AppStore::photoInfoOverlayText`). Main thread only.
#pragma once

#include "model/AssetRecord.h"
#include "model/SettingsEnums.h"
#include "workspace/canvas/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class DisplaySettings;
class StoreCore;

struct PhotoInfoOverlay {
    static constexpr std::size_t kMaxLines = 4;
    static constexpr double kOuterMargin = 9;        // the gap to the tile's edges
    static constexpr double kNumberMargin = 9;       // inner margin in mode `number`
    static constexpr double kTextMargin = 7;         // inner margin otherwise
    static constexpr double kCornerRadius = 7;
    static constexpr double kBackgroundOpacity = 0.7;  // black
    static constexpr double kNumberPointSize = 34;     // bold, rounded

    PhotoInfoOverlayMode mode = PhotoInfoOverlayMode::number;
    std::vector<std::string> lines;  // one to four
    bool numberStyle = false;        // large bold rounded type; else the small monospaced caption
    double innerMargin = kTextMargin;
    PhotoInfoOverlayCorner corner = PhotoInfoOverlayCorner::topLeft;
    std::string accessibility;       // "写真3の番号情報"

    // The overlay of the photo shown in slot `number`; none in mode `off`.
    static std::optional<PhotoInfoOverlay> of(const StoreCore& core, const DisplaySettings& display,
                                              const AssetRecord& asset, std::int64_t number);
    // "非表示", "番号", "EXIF", "機材".
    static const char* modeName(PhotoInfoOverlayMode mode);
    static std::string accessibilityLabel(PhotoInfoOverlayMode mode, std::int64_t number);
    // The text split into lines, cut to the first four.
    static std::vector<std::string> linesOf(const std::string& text);

    // Where a label of `label` size (its background included) sits inside
    // `bounds` (y growing downwards): in the corner, `kOuterMargin` from both
    // of its edges. A label wider or taller than the room keeps the corner's
    // edge and overflows the far side.
    Rect placed(const Rect& bounds, const Size& label) const;

    friend bool operator==(const PhotoInfoOverlay&, const PhotoInfoOverlay&) = default;
};

}  // namespace selvarin
