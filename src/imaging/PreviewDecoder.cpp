/*
 * Tells a photo's format from its name and first 16 bytes, then fills one DecodedPreview along the
 * path for that format. The two full entry points share the small helpers here: the codecs give
 * stored dimensions and an orientation, which become the oriented size, and absent metadata
 * becomes an empty JSON object. For RAW files the codec writes the properties straight into the
 * result and flags whether it did, so the file-based metadata reading runs only when needed. The
 * ready-made variant takes the same format decision but returns a picture alone, and nothing for
 * PNG and TIFF.
 */
#include "imaging/PreviewDecoder.h"

#include "imaging/DecodeLimits.h"
#include "imaging/EmbeddedPictures.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageError.h"
#include "imaging/ImageFileReader.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "imaging/RawCodec.h"
#include "imaging/TiffDirectory.h"
#include "imaging/TiffProperties.h"
#include "model/ImageProperties.h"
#include "platform/JsonTree.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace selvarin::imaging {
namespace {

PixelSize upright(int width, int height, int orientation) {
    // An unknown size stays 0 × 0 whatever the orientation.
    if (width <= 0 || height <= 0) return {};
    // EXIF orientations 5 to 8 include a quarter turn, so the sides swap: 6000 × 4000 with
    // orientation 6 gives 4000 × 6000. Any other value, including 0 for unknown, keeps the stored
    // order.
    return orientation >= 5 && orientation <= 8 ? PixelSize{height, width} : PixelSize{width, height};
}

platform::Json propertiesOrEmpty(std::optional<platform::Json> properties) {
    return properties ? std::move(*properties) : platform::Json::object();
}

// The metadata of a JPEG's EXIF segment (from its "Exif" signature on): from
// its TIFF directories, else (directories this reader does not take) read
// by Exiv2 as the only segment of a JPEG stream of its own (start marker,
// the segment, end marker).
std::optional<platform::Json> propertiesOfExifSegment(const std::vector<std::uint8_t>& segment) {
    // A JPEG segment's 16-bit length counts its own two bytes, so 65533 bytes of payload give
    // 65535, the largest value that fits.
    if (segment.empty() || segment.size() > 65533) return std::nullopt;
    constexpr std::size_t kSignature = 6;  // "Exif\0\0"
    if (segment.size() > kSignature) {
        // TIFF offsets count from the TIFF header, so the source has to start just past the
        // signature.
        const MemorySource tiff(segment.data() + kSignature, segment.size() - kSignature);
        if (const auto dir = TiffDirectory::parse(tiff)) return imagePropertiesOf(*dir);
    }
    std::vector<std::uint8_t> stream{0xFF, 0xD8, 0xFF, 0xE1};
    // The length goes high byte first: a segment of 1000 bytes gives 1002, stored as 0x03 0xEA.
    const std::size_t length = segment.size() + 2;
    stream.push_back(static_cast<std::uint8_t>(length >> 8));
    stream.push_back(static_cast<std::uint8_t>(length & 0xFF));
    stream.insert(stream.end(), segment.begin(), segment.end());
    stream.push_back(0xFF);
    stream.push_back(0xD9);
    return imagePropertiesOfBytes(stream.data(), stream.size());
}

// A RAW file's oriented size into `out`, and its properties when its header
// reading gave none in out.properties: read by Exiv2.
void takeRawMetadata(const RawPreview& raw, const std::filesystem::path& file, DecodedPreview& out) {
    // When LibRaw does not take the sensor data, the header holds the size of the largest embedded
    // preview instead, and that is what gets recorded.
    checkDecodeSize(raw.header.width, raw.header.height);
    out.orientedSize = upright(raw.header.width, raw.header.height, raw.header.orientation);
    // The flag stays false when the file's TIFF directories could not be parsed; the codec has
    // then left out.properties untouched.
    if (!raw.hasProperties) out.properties = propertiesOrEmpty(readImageProperties(file));
}

}  // namespace

DecodedPreview decodePreview(const std::filesystem::path& file, int maxPixel, const std::filesystem::path& formatName) {
    // A zero or negative request is treated as one pixel.
    maxPixel = std::max(1, maxPixel);
    ImageFileReader reader(file);
    reader.keepHead(kKeptFileHead);
    const auto head = reader.head(16);
    // The substitute name only decides the format; the bytes still come from `file`.
    const std::filesystem::path& name = formatName.empty() ? file : formatName;
    const ImageFormat format = ImageDecoder::detectFormat(name, head.data(), head.size());
    DecodedPreview out;
    switch (format) {
    case ImageFormat::jpeg: {
        JpegHeader header;
        std::vector<std::uint8_t> exif;
        // Fills `header` and `exif` as it decodes, so the size and properties below can only be
        // taken afterwards.
        out.image = decodeJpegPreview(reader, maxPixel, header, &exif);
        out.orientedSize = upright(header.width, header.height, header.orientation);
        out.properties = propertiesOrEmpty(propertiesOfExifSegment(exif));
        return out;
    }
    case ImageFormat::png: {
        const FileBytes bytes = reader.readAll(kMaxEncodedBytes);
        const PngHeader header = PngCodec::readHeader(bytes.data(), bytes.size());
        int orientation = 0;
        // The orientation comes out of the decode, so the oriented size has to wait for it; its
        // dimensions come from the header because the decode is given maxPixel and may return a
        // smaller picture.
        Image stored = PngCodec::decode(bytes.data(), bytes.size(), &orientation, maxPixel);
        out.image = applyOrientation(std::move(stored), orientation);
        out.orientedSize = upright(header.width, header.height, orientation);
        out.properties = propertiesOrEmpty(imagePropertiesOfBytes(bytes.data(), bytes.size()));
        return out;
    }
    case ImageFormat::raw: {
        // Header and preview from one reading of the file's directories.
        RawPreview raw = RawCodec::preview(file, reader, maxPixel, &out.properties);
        // Must follow the preview call, which sets both the header and the flag that decides
        // whether Exiv2 is needed.
        takeRawMetadata(raw, file, out);
        out.image = std::move(raw.image);
        return out;
    }
    case ImageFormat::tiff:
        break;
    }
    // TIFF files are read by position, a directory and a strip at a time;
    // nothing of them is read whole.
    const ImageProperties properties = ImageDecoder::properties(file, name);
    out.orientedSize = upright(properties.width, properties.height, properties.orientation);
    out.image = ImageDecoder::thumbnail(file, maxPixel, name);
    out.properties = propertiesOrEmpty(readImageProperties(file));
    return out;
}

std::optional<Image> decodeReadyMadePreview(const std::filesystem::path& file, int maxPixel, bool* isRaw) {
    maxPixel = std::max(1, maxPixel);
    ImageFileReader reader(file);
    reader.keepHead(kKeptFileHead);
    const auto head = reader.head(16);
    const ImageFormat format = ImageDecoder::detectFormat(file, head.data(), head.size());
    // Set before any decoding, so the caller learns the format even when no picture is returned.
    if (isRaw) *isRaw = format == ImageFormat::raw;
    switch (format) {
    case ImageFormat::jpeg: {
        JpegHeader header;
        // No EXIF buffer is passed, since only the picture is wanted here; the header is dropped.
        return decodeJpegPreview(reader, maxPixel, header, nullptr);
    }
    case ImageFormat::raw: return RawCodec::embeddedPreview(file, reader, maxPixel);
    case ImageFormat::png:
    case ImageFormat::tiff: break;
    }
    return std::nullopt;
}

DecodedPreview readPreviewMetadata(const std::filesystem::path& file) {
    DecodedPreview out;
    {
        // A RAW file's header and properties from one reading of its directories.
        ImageFileReader reader(file);
        reader.keepHead(kKeptFileHead);
        const auto head = reader.head(16);
        if (ImageDecoder::detectFormat(file, head.data(), head.size()) == ImageFormat::raw) {
            // Embedded previews are not decoded on this path, so `raw.image` stays empty and only
            // the header and properties are used.
            const RawPreview raw = RawCodec::metadata(file, reader, &out.properties);
            takeRawMetadata(raw, file, out);
            return out;
        }
    }
    // Reached by every format but RAW, after the block above has closed its reader; a JPEG's
    // properties are therefore read from the file here, not from a segment taken during decoding.
    const ImageProperties properties = ImageDecoder::properties(file);
    out.orientedSize = upright(properties.width, properties.height, properties.orientation);
    out.properties = propertiesOrEmpty(readImageProperties(file));
    return out;
}

}  // namespace selvarin::imaging
