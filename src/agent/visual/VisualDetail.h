// Detail crops: a rectangle of at most 1024 × 1024 source pixels around a
// point the agent names, cut from the true full-resolution upright decode of
// one photo (never an embedded preview), never scaled, and sent as a JPEG
// with a description of where it lies and what it does not prove. The photo
// file's identity stamp is read before and after, and a crop of a file that
// changed in between is refused. The rectangle rule is pure (any thread);
// rendering decodes and must run on a background thread.
#pragma once

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace selvarin {

struct ProjectRecord;

namespace imaging {
class ImageCache;
}

// The rectangle a crop covers, in pixels of the upright source, origin top left.
struct VisualPixelRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const VisualPixelRect&, const VisualPixelRect&) = default;
};

// The agent's request for one crop (the "detail" argument). JSON: the five
// keys, all required; types are checked on reading, ranges by rect().
struct VisualDetailRequest {
    static constexpr std::int64_t kMinimumSide = 64;
    static constexpr std::int64_t kMaximumSide = 1024;

    platform::Uuid assetID;
    double centerX = 0.5;  // fraction of the upright width, 0 left to 1 right
    double centerY = 0.5;  // fraction of the upright height, 0 top to 1 bottom
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;

    // The rectangle selected in an upright image of `width` × `height`: the
    // wanted size (no larger than the image) centred on the point and shifted
    // inwards at the edges. Throws SelvarinAgentFailure::invalid for a centre
    // outside 0...1 or not finite, a side outside 64...1024, or an image not
    // more than 1 pixel wide and high.
    VisualPixelRect rect(double width, double height) const;

    platform::Json toJson() const;
    static VisualDetailRequest fromJson(const platform::JsonReader& reader);
    friend bool operator==(const VisualDetailRequest&, const VisualDetailRequest&) = default;
};

namespace VisualDetail {

inline constexpr const char* kCoordinateSystem = "upright source, top-left origin";
inline constexpr const char* kLimitation =
    "Original-pixel crop encoded as JPEG; not the source file. This crop does not prove that every face or the "
    "entire image was inspected.";

// Which photo and shot a crop shows and where it lies in the source.
struct CropInfo {
    platform::Uuid assetID;
    platform::Uuid shotID;
    std::int64_t sourceWidth = 0;  // of the full-resolution upright image
    std::int64_t sourceHeight = 0;
    VisualPixelRect rect;          // the delivered crop
    std::string quality;           // the decode's quality text

    // The twelve-key description the agent receives as "detailInfo".
    platform::Json toJson() const;
    friend bool operator==(const CropInfo&, const CropInfo&) = default;
};

struct Crop {
    std::vector<std::uint8_t> jpeg;  // at most 1,200,000 bytes
    CropInfo info;
};

struct RenderServices {
    imaging::ImageCache* images = nullptr;
    std::function<bool()> cancelled;  // empty: never
};

// Cuts `request` out of the full-resolution decode of its photo under
// `root`. Throws SelvarinAgentFailure::invalid (no such photo, no
// full-resolution decode, another quality than the three full ones, the
// rectangle refused, encoding failed or over the cap),
// FaceReviewFailure::sourceChanged (the file changed while the crop was
// made), the refusals of the path and stamp reads, and
// platform::CancellationError. Blocking; never on the main thread.
Crop render(const ProjectRecord& project, const std::filesystem::path& root, const VisualDetailRequest& request,
            const RenderServices& services);

}  // namespace VisualDetail
}  // namespace selvarin
