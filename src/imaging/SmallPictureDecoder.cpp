#include "imaging/SmallPictureDecoder.h"

#include "imaging/EmbeddedPictures.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageTransform.h"
#include "imaging/ImageFileReader.h"
#include "imaging/PreviewDecoder.h"
#include "imaging/RawCodec.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace selvarin::imaging {

std::unique_ptr<DecodedPreview> decodeSmallPicture(const std::filesystem::path& file, int maxPixel,
                                                 const std::function<void()>& willRead) {
    maxPixel = std::max(1, maxPixel);
    try {
        ImageFileReader reader(file);
        reader.keepHead(kKeptFileHead);
        const auto head = reader.head(16);
        const ImageFormat format = ImageDecoder::detectFormat(file, head.data(), head.size());
        if (format != ImageFormat::jpeg && format != ImageFormat::raw) return nullptr;
        if (willRead) willRead();
        switch (format) {
        case ImageFormat::jpeg: return std::make_unique<DecodedPreview>(decodePreview(file, maxPixel));
        case ImageFormat::raw: {
            auto image = RawCodec::embeddedThumbnail(file, reader, maxPixel);
            if (!image) return nullptr;
            auto out = std::make_unique<DecodedPreview>();
            out->image = std::move(*image);
            return out;
        }
        case ImageFormat::png:
        case ImageFormat::tiff: return nullptr;
        }
    } catch (const std::exception&) {
        // Unreadable or undecodable here: left to the caller's other sources.
    }
    return nullptr;
}

std::unique_ptr<DecodedPreview> decodeFirstLook(const std::filesystem::path& file, int maxPixel) {
    try {
        ImageFileReader reader(file);
        reader.keepHead(kKeptFileHead);
        const auto head = reader.head(16);
        const ImageFormat format = ImageDecoder::detectFormat(file, head.data(), head.size());
        if (format == ImageFormat::raw) {
            auto image = RawCodec::smallestPreview(file, reader, std::max(1, maxPixel));
            if (!image) return nullptr;
            auto out = std::make_unique<DecodedPreview>();
            out->image = std::move(*image);
            return out;
        }
        if (format != ImageFormat::jpeg) return nullptr;
        JpegHeader header;
        auto stored = decodeJpegThumbnail(reader, std::max(1, maxPixel), header);
        if (!stored) return nullptr;
        auto out = std::make_unique<DecodedPreview>();
        out->image = applyOrientation(std::move(*stored), header.orientation);
        return out;
    } catch (const std::exception&) {
        // Unreadable here: the tile reads its picture as it would without a first look.
    }
    return nullptr;
}

}  // namespace selvarin::imaging
