#include "imaging/EmbeddedPictures.h"

#include "imaging/DecodeLimits.h"
#include "imaging/ImageError.h"
#include "imaging/ImageTransform.h"
#include "imaging/JpegLayout.h"

#include <algorithm>
#include <cmath>

namespace selvarin::imaging {
namespace {

constexpr double kSameProportions = 0.02;
constexpr double kLeastFill = 0.7;

// The embedded picture `p` of a main picture of `main` stored pixels, made
// into exactly `target` and turned upright by `orientation`; nothing when it
// does not show the main picture, is no smaller than it, does not cover
// `target` or does not decode. Its bytes are read from `source` at
// `p.offset - sourceOffset` (a source that holds a part of the file from
// `sourceOffset` on).
std::optional<Image> fromEmbedded(const ByteSource& source, std::uint64_t sourceOffset, const EmbeddedJpeg& p,
                                  PixelSize main, PixelSize target, int orientation) {
    if (p.width >= main.width && p.height >= main.height) return std::nullopt;  // the main picture is as good
    const auto area = embeddedPictureArea(p.width, p.height, main.width, main.height);
    if (!area || area->width < target.width || area->height < target.height || p.offset < sourceOffset)
        return std::nullopt;
    return JpegCodec::decodeArea(WindowSource(source, p.offset - sourceOffset, p.length), *area, target, orientation);
}

}  // namespace

std::optional<PictureArea> embeddedPictureArea(int width, int height, int mainWidth, int mainHeight) {
    if (width <= 0 || height <= 0 || mainWidth <= 0 || mainHeight <= 0) return std::nullopt;
    const double own = static_cast<double>(width) / height;
    const double main = static_cast<double>(mainWidth) / mainHeight;
    if (std::abs(own - main) <= kSameProportions * main) return PictureArea{0, 0, width, height, false};
    PictureArea area{0, 0, width, height, true};
    if (main > own) {  // bands above and below
        area.height = static_cast<int>(std::lround(width / main));
        area.y = (height - area.height) / 2;
        if (area.height < kLeastFill * height) return std::nullopt;
    } else {  // bands left and right
        area.width = static_cast<int>(std::lround(height * main));
        area.x = (width - area.width) / 2;
        if (area.width < kLeastFill * width) return std::nullopt;
    }
    return area;
}

Image decodeJpegPreview(const ByteSource& source, int maxPixel, JpegHeader& header,
                        std::vector<std::uint8_t>* exifSegment) {
    if (maxPixel > 0) {
        auto layout = JpegLayoutReader::read(source);
        bool sound = layout && layout->complete;
        if (sound) {
            try {
                checkDecodeSize(layout->header.width, layout->header.height);
                checkJpegCodedSize(layout->frame, layout->header.width, layout->header.height, source.size());
            } catch (const ImageError&) {
                sound = false;  // refused by the main picture's own decode below
            }
        }
        if (sound) {
            const PixelSize main{layout->header.width, layout->header.height};
            const PixelSize target = fitWithin(main.width, main.height, maxPixel);
            // The thumbnail first, from the EXIF segment already read; the
            // preview's frame is read only when the thumbnail will not do.
            const MemorySource exif(layout->exif.data(), layout->exif.size());
            const int orientation = layout->header.orientation;
            std::optional<Image> image =
                layout->thumbnail ? fromEmbedded(exif, layout->exifOffset, *layout->thumbnail, main, target, orientation)
                                  : std::nullopt;
            if (!image && !layout->previewEntries.empty())
                if (const auto preview = JpegLayoutReader::preview(source, *layout))
                    image = fromEmbedded(source, 0, *preview, main, target, orientation);
            if (image) {
                header = layout->header;
                if (exifSegment != nullptr) *exifSegment = std::move(layout->exif);
                return std::move(*image);
            }
        }
    }
    return JpegCodec::decodeStream(source, maxPixel, header, exifSegment, true);
}

std::optional<Image> decodeJpegThumbnail(const ByteSource& source, int maxPixel, JpegHeader& header) {
    const auto layout = JpegLayoutReader::read(source);
    if (!layout || !layout->complete || !layout->thumbnail) return std::nullopt;
    const EmbeddedJpeg& thumbnail = *layout->thumbnail;
    const PixelSize main{layout->header.width, layout->header.height};
    if (thumbnail.width >= main.width && thumbnail.height >= main.height) return std::nullopt;
    const auto area = embeddedPictureArea(thumbnail.width, thumbnail.height, main.width, main.height);
    if (!area || thumbnail.offset < layout->exifOffset) return std::nullopt;
    PictureArea shown = *area;
    if (shown.banded) {
        // The row or column next to a band carries the band's colour in its
        // chroma (sampled over two pixels): at the thumbnail's own size it
        // would show as a dark line along the picture's edge.
        constexpr int kEdge = 1, kLeast = 8;
        if (shown.height < thumbnail.height && shown.height > kLeast) {
            shown.y += kEdge;
            shown.height -= 2 * kEdge;
        }
        if (shown.width < thumbnail.width && shown.width > kLeast) {
            shown.x += kEdge;
            shown.width -= 2 * kEdge;
        }
    }
    // The main picture's proportions at the largest size within what is shown, and within `maxPixel`.
    int longest = std::min(maxPixel, std::max(shown.width, shown.height));
    PixelSize target = fitWithin(main.width, main.height, longest);
    while ((target.width > shown.width || target.height > shown.height) && longest > 1)
        target = fitWithin(main.width, main.height, --longest);
    const MemorySource exif(layout->exif.data(), layout->exif.size());
    auto image =
        JpegCodec::decodeArea(WindowSource(exif, thumbnail.offset - layout->exifOffset, thumbnail.length), shown, target);
    if (image) header = layout->header;
    return image;
}

}  // namespace selvarin::imaging
