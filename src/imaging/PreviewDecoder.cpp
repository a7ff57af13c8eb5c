#include "imaging/PreviewDecoder.h"

#include "imaging/DecodeLimits.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageError.h"
#include "imaging/ImageFileReader.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "model/ImageProperties.h"

#include <algorithm>

namespace selvarin::imaging {
namespace {

PixelSize upright(int width, int height, int orientation) {
    if (width <= 0 || height <= 0) return {};
    return orientation >= 5 && orientation <= 8 ? PixelSize{height, width} : PixelSize{width, height};
}

platform::Json propertiesOrEmpty(std::optional<platform::Json> properties) {
    return properties ? std::move(*properties) : platform::Json::object();
}

}  // namespace

DecodedPreview decodePreview(const std::filesystem::path& file, int maxPixel) {
    maxPixel = std::max(1, maxPixel);
    ImageFileReader reader(file);
    const auto head = reader.head(16);
    const ImageFormat format = ImageDecoder::detectFormat(file, head.data(), head.size());
    DecodedPreview out;
    switch (format) {
    case ImageFormat::jpeg: {
        const FileBytes bytes = reader.readAll(kMaxEncodedBytes);
        JpegHeader header;
        Image stored = JpegCodec::decodeWithHeader(bytes.data(), bytes.size(), maxPixel, header);
        out.image = applyOrientation(std::move(stored), header.orientation);
        out.orientedSize = upright(header.width, header.height, header.orientation);
        out.properties = propertiesOrEmpty(imagePropertiesOfBytes(bytes.data(), bytes.size()));
        return out;
    }
    case ImageFormat::png: {
        const FileBytes bytes = reader.readAll(kMaxEncodedBytes);
        const PngHeader header = PngCodec::readHeader(bytes.data(), bytes.size());
        int orientation = 0;
        Image stored = PngCodec::decode(bytes.data(), bytes.size(), &orientation);
        out.image = applyOrientation(fitImage(std::move(stored), maxPixel), orientation);
        out.orientedSize = upright(header.width, header.height, orientation);
        out.properties = propertiesOrEmpty(imagePropertiesOfBytes(bytes.data(), bytes.size()));
        return out;
    }
    case ImageFormat::tiff:
    case ImageFormat::raw:
        break;
    }
    // TIFF and RAW files are read by position, a directory and a strip or a
    // preview at a time; nothing of them is read whole.
    const ImageProperties properties = ImageDecoder::properties(file);
    out.orientedSize = upright(properties.width, properties.height, properties.orientation);
    out.image = ImageDecoder::thumbnail(file, maxPixel);
    out.properties = propertiesOrEmpty(readImageProperties(file));
    return out;
}

}  // namespace selvarin::imaging
