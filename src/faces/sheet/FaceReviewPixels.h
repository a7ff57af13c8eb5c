// The pixels behind the face review's findings: a photo of the open project,
// or one region of it such as a face, from the shared image cache's upright
// preview of at most 3200 pixels, shown only while the file is still the one
// analysed (its identity read before and after the decode); the load key of
// one view; and where the face boxes sit over a photo fitted into a space.
// `load` blocks on the disk and the decode and never runs on the main
// thread; the rest is pure, any thread.
#pragma once

#include "faces/FaceReviewAnalysis.h"
#include "faces/FaceReviewRecords.h"
#include "imaging/Image.h"
#include "storage/access/ResourceAccess.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct AssetRecord;

struct FaceReviewPixelServices {
    std::shared_ptr<ResourceAccess> access;       // required: the open-folder lookup
    FaceReviewAnalysis::PreviewSource previews;  // required: the shared image cache's previews
};

// One face box in view coordinates (origin top left).
struct FaceReviewBox {
    std::int64_t face = 0;  // the face's id
    double centerX = 0;
    double centerY = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const FaceReviewBox&, const FaceReviewBox&) = default;
};

namespace FaceReviewPixels {

inline constexpr int kPreviewSize = FaceReviewAnalysis::kPreviewSize;
inline constexpr const char* kUndecodable = "画像を表示できません";

// The upright preview of `asset`'s file under `root`, or its `crop` (fractions,
// origin bottom left, widened by 12 % on each side and cut out in whole pixels).
// Throws, in this order: the path's refusal (SafeProjectPath), the folder
// lookup's (AccessFailure), the identity read's (FaceSourceStamp::read);
// FaceReviewFailure::sourceChanged when `stamp` is given and differs from the
// file; platform::CancellationError when `cancelled` answers true, asked once
// before the decode; OLError::unsafe("画像を表示できません") without a preview;
// sourceChanged when the file changed during the decode; invalidReport when
// the crop leaves no pixels. Touches the disk; never on the main thread.
std::shared_ptr<const imaging::Image> load(const AssetRecord& asset, const std::filesystem::path& root,
                                           const std::optional<FaceSourceStamp>& stamp,
                                           const std::optional<NormalizedRect>& crop,
                                           const FaceReviewPixelServices& services,
                                           const std::function<bool()>& cancelled = {});

// The asset's id, "|", the stamp's key (empty without one), "|", the crop's
// four numbers exactly, or "whole" without one.
std::string loadKey(const platform::Uuid& asset, const std::optional<FaceSourceStamp>& stamp,
                    const std::optional<NormalizedRect>& crop);

// The boxes of `result`'s faces over its photo fitted, centred, into a space
// `width` × `height`; none when the analysis has no pixel size.
std::vector<FaceReviewBox> boxes(const FaceAssetReview& result, double width, double height);

}  // namespace FaceReviewPixels

}  // namespace selvarin
