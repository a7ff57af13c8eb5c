/*
 * Sorts photo files into JPEG, PNG, TIFF or RAW and hands them to the matching codec, for their
 * properties, a bounded thumbnail or the full picture. These three entries share one path: open a
 * reader, take the first 16 bytes, let detectFormat choose, then branch. JPEG, PNG and TIFF
 * pictures go through decodeUpright, while RAW files go to RawCodec along with their path. No
 * state is kept between calls, and a file of no known format ends in an ImageError.
 */
#include "imaging/ImageDecoder.h"

#include "imaging/DecodeLimits.h"
#include "imaging/EmbeddedPictures.h"
#include "imaging/ImageError.h"
#include "imaging/ImageFileReader.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "imaging/RawCodec.h"
#include "imaging/TiffCodec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace selvarin::imaging {
namespace {

constexpr std::size_t kHeaderProbe = 256 * 1024;

// Values outside 1 to 8 become 1, so that a stored 9 does not make orientedSize() swap the sides,
// as it does for anything from 5 up.
int normalOrientation(int o) { return o >= 1 && o <= 8 ? o : 1; }

bool startsWith(const std::uint8_t* head, std::size_t size, std::string_view magic, std::size_t at = 0) {
    // The size test comes first so that memcmp stays within the probe: "ftypcrx" at 4 needs 11
    // bytes.
    return size >= at + magic.size() && std::memcmp(head + at, magic.data(), magic.size()) == 0;
}

// RAW containers that are not TIFF-shaped, known by their first bytes.
bool looksLikeOtherRaw(const std::uint8_t* head, std::size_t size) {
    // Signatures holding a zero byte are given their length of 4, since a string_view made from
    // the bare literal would end at that zero.
    return startsWith(head, size, "FUJIFILM") || startsWith(head, size, "ftypcrx", 4) ||
           startsWith(head, size, std::string_view("\0MRM", 4)) || startsWith(head, size, "FOVb") ||
           startsWith(head, size, "IIRO") || startsWith(head, size, "IIRS") || startsWith(head, size, "MMOR") ||
           startsWith(head, size, std::string_view("IIU\0", 4));
}

// Header of a file read whole into memory, first from its start only.
template <typename Reader>
auto headerFromPrefix(const ImageFileReader& file, Reader read) {
    const auto prefix = file.head(kHeaderProbe);
    try {
        return read(prefix);
    } catch (const ImageError&) {
        // A failure on the prefix may only mean that the header runs on past 256 KiB, so the whole
        // file is tried next. When the prefix already was the whole file, the same bytes would
        // fail again, and the error goes to the caller.
        if (prefix.size() == file.size()) throw;
    }
    return read(file.readAll(kMaxEncodedBytes));
}

// The upright picture of a JPEG, PNG or TIFF file, fitted within `maxPixel`
// (0 keeps the stored size).
Image decodeUpright(const ImageFileReader& file, ImageFormat format, int maxPixel) {
    switch (format) {
    case ImageFormat::jpeg: {
        JpegHeader header;
        return decodeJpegPreview(file, maxPixel, header, nullptr);
    }
    case ImageFormat::png: {
        const auto bytes = file.readAll(kMaxEncodedBytes);
        int orientation = 0;
        Image image = PngCodec::decode(bytes.data(), bytes.size(), &orientation, maxPixel);
        return applyOrientation(std::move(image), orientation);
    }
    case ImageFormat::tiff: {
        int orientation = 0;
        Image image = TiffCodec::decode(file, &orientation, maxPixel);
        return applyOrientation(std::move(image), orientation);
    }
    // RAW has no path here and ends in the throw below; callers branch to RawCodec first.
    case ImageFormat::raw:
        break;
    }
    throw ImageError(ImageError::Kind::unsupported, "not a JPEG, PNG or TIFF file");
}

}  // namespace

bool ImageDecoder::isRawName(const std::filesystem::path& path) {
    static constexpr std::array<std::string_view, 22> kRaw = {
        "arw", "srf", "sr2", "cr2", "cr3", "crw", "nef", "nrw", "orf", "rw2", "raf",
        "dng", "pef", "srw", "3fr", "iiq", "erf", "kdc", "dcr", "mrw", "x3f", "raw"};
    std::string ext = path.extension().string();
    // Without an extension, or with a lone dot, there is nothing to look up.
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    // tolower is undefined for negative char values, hence the unsigned char; "IMG.CR2" is looked
    // up as "cr2".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kRaw.begin(), kRaw.end(), ext) != kRaw.end();
}

ImageFormat ImageDecoder::detectFormat(const std::filesystem::path& path, const std::uint8_t* head, std::size_t size) {
    // The order matters. JPEG and PNG bytes win over a RAW name, so a JPEG named "a.nef" is still
    // a JPEG. TIFF-shaped bytes fit both kinds, and there the name decides. Unknown bytes count as
    // RAW only on a RAW name.
    if (JpegCodec::looksLikeJpeg(head, size)) return ImageFormat::jpeg;
    if (PngCodec::looksLikePng(head, size)) return ImageFormat::png;
    if (TiffCodec::looksLikeTiff(head, size)) return isRawName(path) ? ImageFormat::raw : ImageFormat::tiff;
    if (looksLikeOtherRaw(head, size) || isRawName(path)) return ImageFormat::raw;
    throw ImageError(ImageError::Kind::unsupported, path.filename().string());
}

ImageProperties ImageDecoder::properties(const std::filesystem::path& path, const std::filesystem::path& formatName) {
    ImageFileReader file(path);
    const auto head = file.head(16);
    ImageProperties p;
    // `formatName` only guides the choice of format; the bytes still come from `path`.
    p.format = detectFormat(formatName.empty() ? path : formatName, head.data(), head.size());
    switch (p.format) {
    case ImageFormat::jpeg: {
        const auto h = headerFromPrefix(file, [](const auto& b) { return JpegCodec::readHeader(b.data(), b.size()); });
        p.width = h.width;
        p.height = h.height;
        p.orientation = normalOrientation(h.orientation);
        break;
    }
    case ImageFormat::png: {
        const auto h = headerFromPrefix(file, [](const auto& b) { return PngCodec::readHeader(b.data(), b.size()); });
        p.width = h.width;
        p.height = h.height;
        p.orientation = normalOrientation(h.orientation);
        break;
    }
    case ImageFormat::tiff: {
        const auto h = TiffCodec::readHeader(file);
        p.width = h.width;
        p.height = h.height;
        p.orientation = normalOrientation(h.orientation);
        break;
    }
    case ImageFormat::raw: {
        const auto h = RawCodec::readHeader(path, file);
        p.width = h.width;
        p.height = h.height;
        p.orientation = normalOrientation(h.orientation);
        break;
    }
    }
    // Placed after the switch so that the sizes of all four formats pass the limits before a
    // caller sees them.
    checkDecodeSize(p.width, p.height);
    return p;
}

Image ImageDecoder::thumbnail(const std::filesystem::path& path, int maxPixel, const std::filesystem::path& formatName) {
    // decodeUpright takes 0 as "keep the stored size", so a bound of 0 or less is raised to 1.
    maxPixel = std::max(1, maxPixel);
    ImageFileReader file(path);
    // Done before the first read, so that the 16-byte probe below is already served from memory.
    file.keepHead(kKeptFileHead);
    const auto head = file.head(16);
    const ImageFormat format = detectFormat(formatName.empty() ? path : formatName, head.data(), head.size());
    if (format == ImageFormat::raw) return RawCodec::thumbnail(path, file, maxPixel);
    return decodeUpright(file, format, maxPixel);
}

FullImage ImageDecoder::full(const std::filesystem::path& path) {
    ImageFileReader file(path);
    const auto head = file.head(16);
    FullImage out;
    out.format = detectFormat(path, head.data(), head.size());
    // RAW is developed from `path`, not from the open reader; the 0 for the others sets no size
    // bound.
    out.image = out.format == ImageFormat::raw ? RawCodec::develop(path, false, RawThreads::everyCore)
                                               : decodeUpright(file, out.format, 0);
    return out;
}

}  // namespace selvarin::imaging
