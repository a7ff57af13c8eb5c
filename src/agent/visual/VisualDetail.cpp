/*
 * Turns a requested centre and size into a pixel rectangle and cuts it unscaled from a decoded
 * photo as a JPEG. The request first becomes a rectangle that lies inside the image; rendering
 * then finds the photo, stamps its file, decodes it, copies the rectangle and encodes it. The
 * stamp is read again only after encoding, so the two reads enclose all use of the file.
 * Cancellation is tested before decoding and after encoding, and is also handed to the decoder.
 */
#include "agent/visual/VisualDetail.h"

#include "agent/visual/VisualSelection.h"
#include "faces/FaceReviewFailure.h"
#include "faces/FaceReviewRecords.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageError.h"
#include "imaging/JpegCodec.h"
#include "model/ProjectRecord.h"
#include "model/RecordJson.h"
#include "platform/CancellationError.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/SafeProjectPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace selvarin {
namespace {

using platform::Json;

constexpr double kQuality = 0.92;

bool withinUnit(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

bool fullQuality(imaging::ImageQuality quality) {
    return quality == imaging::ImageQuality::jpegFull || quality == imaging::ImageQuality::generalFull ||
           quality == imaging::ImageQuality::rawFull;
}

// The window is centred, then pushed back inside. For size 1000 and side 200, centre 0.95 gives
// 850, which is lowered to 800; centre 0.05 gives -50, which is raised to 0. The side must not
// exceed the whole-pixel size, or the last step would return a negative origin; rect() ensures
// this by shrinking the side first.
std::int64_t placed(double size, double center, std::int64_t side) {
    auto origin = static_cast<std::int64_t>(std::floor(size * center - static_cast<double>(side) * 0.5));
    origin = std::max<std::int64_t>(origin, 0);
    return std::min(origin, static_cast<std::int64_t>(size) - side);
}

}  // namespace

VisualPixelRect VisualDetailRequest::rect(double width, double height) const {
    // Written as `!(width > 1)` so that NaN is refused too, as every comparison with NaN is false.
    // Infinity passes that test and is caught by the finite check, before the casts below.
    if (!withinUnit(centerX) || !withinUnit(centerY) || pixelWidth < kMinimumSide || pixelWidth > kMaximumSide ||
        pixelHeight < kMinimumSide || pixelHeight > kMaximumSide || !(width > 1) || !(height > 1) ||
        !std::isfinite(width) || !std::isfinite(height)) {
        throw SelvarinAgentFailure::invalid();
    }
    // The limits apply to the requested side, not to the result: a request for 1024 in an image
    // 500 wide gives 500, and in an image 40 wide it gives 40, below the minimum.
    const std::int64_t w = std::min(static_cast<std::int64_t>(width), pixelWidth);
    const std::int64_t h = std::min(static_cast<std::int64_t>(height), pixelHeight);
    return {placed(width, centerX, w), placed(height, centerY, h), w, h};
}

namespace {

// One list of keys and members serves any number of records at once: for each key the visitor
// receives that member from every record passed in.
constexpr auto requestFields = [](auto&& visit, auto&... records) {
    visit("assetID", records.assetID...);
    visit("centerX", records.centerX...);
    visit("centerY", records.centerY...);
    visit("pixelWidth", records.pixelWidth...);
    visit("pixelHeight", records.pixelHeight...);
};

}  // namespace

SELVARIN_PLAIN_RECORD_JSON_FROM_FIELDS(VisualDetailRequest, requestFields)

Json VisualDetail::CropInfo::toJson() const {
    return Json{{"assetID", assetID.text()},
                {"shotID", shotID.text()},
                {"sourceWidth", sourceWidth},
                {"sourceHeight", sourceHeight},
                {"pixelX", rect.x},
                {"pixelY", rect.y},
                {"pixelWidth", rect.width},
                {"pixelHeight", rect.height},
                {"sourcePixelsPerOutputPixel", 1},
                {"coordinateSystem", kCoordinateSystem},
                {"quality", quality},
                {"limitation", kLimitation}};
}

VisualDetail::Crop VisualDetail::render(const ProjectRecord& project, const std::filesystem::path& root,
                                        const VisualDetailRequest& request, const RenderServices& services) {
    const auto found = std::find_if(project.assets.begin(), project.assets.end(),
                                    [&](const AssetRecord& asset) { return asset.id == request.assetID; });
    if (found == project.assets.end() || services.images == nullptr) throw SelvarinAgentFailure::invalid();
    const AssetRecord& photo = *found;
    const std::filesystem::path file = SafeProjectPath::resolve(photo.currentRelativePath, root);
    // Must come before the decode. A stamp first taken afterwards could already describe a
    // replaced file, and the comparison at the end would match.
    const FaceSourceStamp before = FaceSourceStamp::read(photo, root);
    // The callback is tested first because calling an empty std::function throws.
    const auto cancelled = [&] { return services.cancelled && services.cancelled(); };
    if (cancelled()) throw platform::CancellationError();

    const std::optional<imaging::DecodedImage> decoded = services.images->fullResolution(file, cancelled);
    if (!decoded || !decoded->image || decoded->image->empty()) throw SelvarinAgentFailure::invalid();
    if (!fullQuality(decoded->quality)) throw SelvarinAgentFailure::invalid();
    const imaging::Image& source = *decoded->image;
    const VisualPixelRect rect = request.rect(source.width(), source.height());

    // The cut, copied row by row into a buffer of exactly its size; only
    // pixels travel on, none of the file's metadata.
    const int channels = source.channels();
    imaging::Image crop =
        imaging::Image::uninitialized(static_cast<int>(rect.width), static_cast<int>(rect.height), source.format());
    // Counts one byte per channel. For three channels and x = 10, each copy starts 30 bytes into
    // the source row. Rows are copied singly because the crop is usually narrower than the source.
    const auto rowBytes = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(channels);
    for (std::int64_t y = 0; y < rect.height; ++y) {
        const std::uint8_t* from = source.row(static_cast<int>(rect.y + y)) + rect.x * channels;
        std::memcpy(crop.row(static_cast<int>(y)), from, rowBytes);
    }
    Crop out;
    try {
        out.jpeg = imaging::JpegCodec::encode(crop, kQuality);
    } catch (const imaging::ImageError&) {
        throw SelvarinAgentFailure::invalid();  // the encoder failed: no crop
    }
    if (out.jpeg.empty() || out.jpeg.size() > VisualSelection::kMaximumJpegBytes) throw SelvarinAgentFailure::invalid();
    if (cancelled()) throw platform::CancellationError();
    if (FaceSourceStamp::read(photo, root) != before) throw FaceReviewFailure::sourceChanged();

    // Uses the size of the finished crop, which may be smaller than the one requested.
    out.info = {photo.id, photo.shotID, source.width(), source.height(),
                {rect.x, rect.y, crop.width(), crop.height()},
                std::string(imaging::imageQualityLabel(decoded->quality))};
    return out;
}

}  // namespace selvarin
