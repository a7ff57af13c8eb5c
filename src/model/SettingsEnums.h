// The enumerations of the project settings, each stored by its raw text
// (PhotoInfoOverlayMode by an integer and never stored in a record).
#pragma once

#include "model/RawTextEnum.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace selvarin {

enum class LoupeShape { circle, square };
template <>
struct RawTextEnum<LoupeShape> {
    static constexpr std::array<std::pair<LoupeShape, std::string_view>, 2> cases{{
        {LoupeShape::circle, "circle"},
        {LoupeShape::square, "square"},
    }};
};

enum class EyeTarget { face, both, imageLeft, imageRight };
template <>
struct RawTextEnum<EyeTarget> {
    static constexpr std::array<std::pair<EyeTarget, std::string_view>, 4> cases{{
        {EyeTarget::face, "face"},
        {EyeTarget::both, "both"},
        {EyeTarget::imageLeft, "imageLeft"},
        {EyeTarget::imageRight, "imageRight"},
    }};
};

enum class ZoomLevel { fit, one, two };
template <>
struct RawTextEnum<ZoomLevel> {
    static constexpr std::array<std::pair<ZoomLevel, std::string_view>, 3> cases{{
        {ZoomLevel::fit, "fit"},
        {ZoomLevel::one, "100"},
        {ZoomLevel::two, "200"},
    }};
};

enum class PhotoInfoOverlayCorner { topLeft, topRight, bottomRight, bottomLeft };
template <>
struct RawTextEnum<PhotoInfoOverlayCorner> {
    static constexpr std::array<std::pair<PhotoInfoOverlayCorner, std::string_view>, 4> cases{{
        {PhotoInfoOverlayCorner::topLeft, "topLeft"},
        {PhotoInfoOverlayCorner::topRight, "topRight"},
        {PhotoInfoOverlayCorner::bottomRight, "bottomRight"},
        {PhotoInfoOverlayCorner::bottomLeft, "bottomLeft"},
    }};
};

enum class SyncMode { coordinate, anchor };
template <>
struct RawTextEnum<SyncMode> {
    static constexpr std::array<std::pair<SyncMode, std::string_view>, 2> cases{{
        {SyncMode::coordinate, "coordinate"},
        {SyncMode::anchor, "anchor"},
    }};
};

// Held in the settings as its raw text; never decoded on its own.
enum class OutputMode { rawFirst, both, jpegFirst };
template <>
struct RawTextEnum<OutputMode> {
    static constexpr std::array<std::pair<OutputMode, std::string_view>, 3> cases{{
        {OutputMode::rawFirst, "RAW優先"},
        {OutputMode::both, "RAW＋JPEG"},  // full-width plus, U+FF0B
        {OutputMode::jpegFirst, "JPEG優先"},
    }};
};

// How output preparation reads the settings' text: anything unknown is rawFirst.
inline OutputMode outputModeForText(std::string_view text) {
    return fromRawValue<OutputMode>(text).value_or(OutputMode::rawFirst);
}

// Screen state of the photo information overlay, cycled off → number → exif →
// camera and lens → off.
enum class PhotoInfoOverlayMode : std::int64_t { off = 0, number = 1, exif = 2, cameraAndLens = 3 };

inline std::optional<PhotoInfoOverlayMode> photoInfoOverlayMode(std::int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<PhotoInfoOverlayMode>(raw);
}

}  // namespace selvarin
