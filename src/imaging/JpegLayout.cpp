#include "imaging/JpegLayout.h"

#include "imaging/DecodeLimits.h"
#include "imaging/ImageError.h"
#include "imaging/TiffDirectory.h"

#include <algorithm>
#include <cstring>

namespace selvarin::imaging {
namespace {

constexpr int kMaxSegments = 64;
constexpr std::uint64_t kMaxExamined = 4u << 20;
// MP type codes of the large thumbnails (VGA and full-HD classes): a smaller
// rendering of the main picture, unlike the other images an index may hold
// (panorama frames, the views of a stereo pair).
constexpr std::uint32_t kLargeThumbnailVga = 0x010001;
constexpr std::uint32_t kLargeThumbnailFullHd = 0x010002;

bool isFrameMarker(std::uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool readBytes(const ByteSource& source, std::uint64_t at, std::size_t count, std::vector<std::uint8_t>& out) {
    out.resize(count);
    return count == 0 || source.readAt(at, count, out.data());
}

struct Frame {
    int width = 0;
    int height = 0;
    JpegFrame frame;
};

// Walks the segments of the JPEG that starts at `start` and ends by `end` in
// `source` up to its frame header, whose size and coding it gives; the data
// of each APP1 and APP2 segment on the way is read and handed to `app`
// (marker, the data's offset, the data). Nothing when the JPEG does not start
// with its start marker, a segment is malformed or passes `end`, a scan or
// the end comes first, or the walk passes its bounds.
template <class App>
std::optional<Frame> walkToFrame(const ByteSource& source, std::uint64_t start, std::uint64_t end, App&& app) {
    std::uint8_t soi[2];
    if (end < start + 4 || !source.readAt(start, 2, soi) || soi[0] != 0xFF || soi[1] != 0xD8) return std::nullopt;
    std::uint64_t at = start + 2;
    std::uint64_t examined = 0;
    std::vector<std::uint8_t> data;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        // The marker and, for a segment, its length, in one read.
        std::uint8_t m[4];
        const bool four = at + 4 <= end && source.readAt(at, 4, m);
        if (!four && (at + 2 > end || !source.readAt(at, 2, m))) return std::nullopt;
        if (m[0] != 0xFF) return std::nullopt;
        const std::uint8_t marker = m[1];
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a segment
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // a scan or the end before any frame
        if (!four) return std::nullopt;
        const std::size_t length = static_cast<std::size_t>(m[2] << 8 | m[3]);
        examined += length;
        if (length < 2 || examined > kMaxExamined || at + 2 + length > end) return std::nullopt;
        const std::uint64_t dataAt = at + 4;
        const std::size_t dataSize = length - 2;
        if (isFrameMarker(marker)) {
            if (!readBytes(source, dataAt, dataSize, data)) return std::nullopt;
            Frame frame;
            const auto coding = JpegLayoutReader::frameOf(marker, data.data(), data.size(), frame.width, frame.height);
            if (!coding) return std::nullopt;
            frame.frame = *coding;
            return frame;
        }
        if (marker == 0xE1 || marker == 0xE2) {
            if (!readBytes(source, dataAt, dataSize, data)) return std::nullopt;
            app(marker, dataAt, data);
        }
        at = dataAt + dataSize;
    }
    return std::nullopt;
}

// The frame size of a JPEG `length` bytes long at `offset`; nothing when its
// segments up to the frame are not sound.
std::optional<EmbeddedJpeg> embeddedAt(const ByteSource& source, std::uint64_t offset, std::uint64_t length) {
    if (length < 4 || length > 0xFFFFFFFFu || offset > source.size() || length > source.size() - offset)
        return std::nullopt;
    const auto frame = walkToFrame(source, offset, offset + length, [](std::uint8_t, std::uint64_t, std::vector<std::uint8_t>&) {});
    if (!frame) return std::nullopt;
    return EmbeddedJpeg{offset, static_cast<std::uint32_t>(length), frame->width, frame->height};
}

// Orientation and IFD1 thumbnail from the EXIF data (`exifAt`: its file offset).
void readExif(std::uint64_t exifAt, JpegLayout& out) {
    if (out.exif.size() < 14) return;
    MemorySource tiff(out.exif.data() + 6, out.exif.size() - 6);
    const auto dir = TiffDirectory::parse(tiff);
    if (!dir) return;
    out.header.orientation = dir->orientation().value_or(0);
    const auto ifd1 = std::find_if(dir->ifds().begin(), dir->ifds().end(),
                                   [](const TiffIfd& ifd) { return ifd.role == TiffIfd::Role::next; });
    if (ifd1 == dir->ifds().end()) return;
    const auto compression = dir->number(*ifd1, 0x0103);
    const auto at = dir->number(*ifd1, 0x0201);
    const auto length = dir->number(*ifd1, 0x0202);
    if ((compression && *compression != 6) || !at || !length) return;
    // The thumbnail lies inside the EXIF segment.
    if (*at > tiff.size() || *length > tiff.size() - *at) return;
    // Read where it lies, in the segment already in memory.
    const MemorySource segment(out.exif.data(), out.exif.size());
    out.thumbnail = embeddedAt(segment, 6 + std::uint64_t{*at}, *length);
    if (out.thumbnail) out.thumbnail->offset += exifAt;
}

std::uint32_t word(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                     : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

struct MpfIndex {
    std::optional<std::uint32_t> mainSize;
    std::vector<EmbeddedJpeg> previews;  // where they lie; their sizes not read yet
};

// The MP index of an APP2 "MPF" segment whose TIFF header lies at `base` in the file.
// The large thumbnails it lists are only placed (their frames are read when
// one is wanted: JpegLayoutReader::preview).
MpfIndex readMpf(const ByteSource& source, const std::vector<std::uint8_t>& segment, std::uint64_t base) {
    MpfIndex out;
    MemorySource tiff(segment.data() + 4, segment.size() - 4);
    const auto dir = TiffDirectory::parse(tiff);
    if (!dir) return out;
    const TiffIfd& index = dir->ifds().front();
    const auto images = dir->number(index, 0xB001);
    const auto entries = dir->bytes(index, 0xB002);
    if (!images || !entries || *images < 1 || entries->size() < std::size_t{16} * std::min<std::uint32_t>(*images, 64))
        return out;
    const std::size_t count = std::min<std::size_t>(*images, 64);
    out.mainSize = word(entries->data() + 4, dir->bigEndian());
    for (std::size_t i = 1; i < count; ++i) {
        const std::uint8_t* e = entries->data() + 16 * i;
        const std::uint32_t attribute = word(e, dir->bigEndian());
        const std::uint32_t size = word(e + 4, dir->bigEndian());
        const std::uint32_t offset = word(e + 8, dir->bigEndian());
        const std::uint32_t type = attribute & 0xFFFFFF;
        const bool jpeg = (attribute >> 24 & 0x7) == 0;
        if (!jpeg || (type != kLargeThumbnailVga && type != kLargeThumbnailFullHd) || offset == 0) continue;
        if (base + offset > source.size() || size > source.size() - (base + offset)) continue;
        out.previews.push_back(EmbeddedJpeg{base + offset, size, 0, 0});
    }
    return out;
}

bool endsWithEndMarker(const ByteSource& source, std::uint64_t end) {
    std::uint8_t last[2];
    return end >= 4 && end <= source.size() && source.readAt(end - 2, 2, last) && last[0] == 0xFF && last[1] == 0xD9;
}

}  // namespace

std::optional<JpegFrame> JpegLayoutReader::frameOf(std::uint8_t marker, const std::uint8_t* data, std::size_t size,
                                                   int& width, int& height) {
    if (!isFrameMarker(marker) || size < 6) return std::nullopt;
    height = data[1] << 8 | data[2];
    width = data[3] << 8 | data[4];
    const int components = data[5];
    if (width <= 0 || height <= 0 || components < 1 || components > 4 ||
        size < 6 + 3 * static_cast<std::size_t>(components))
        return std::nullopt;
    int maxH = 1, maxV = 1;
    for (int c = 0; c < components; ++c) {
        const int h = data[7 + 3 * c] >> 4, v = data[7 + 3 * c] & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4) return std::nullopt;
        maxH = std::max(maxH, h);
        maxV = std::max(maxV, v);
    }
    JpegFrame frame;
    for (int c = 0; c < components; ++c) {
        const std::uint64_t h = data[7 + 3 * c] >> 4, v = data[7 + 3 * c] & 15;
        const std::uint64_t across = (std::uint64_t(width) * h + maxH * 8 - 1) / (maxH * 8);
        const std::uint64_t down = (std::uint64_t(height) * v + maxV * 8 - 1) / (maxV * 8);
        frame.blocks += across * down;
    }
    frame.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    frame.arithmetic = marker >= 0xC9;
    return frame;
}

std::optional<JpegLayout> JpegLayoutReader::read(const ByteSource& source) {
    JpegLayout out;
    std::uint64_t exifAt = 0;
    bool indexed = false;
    MpfIndex mpf;
    const auto frame = walkToFrame(source, 0, source.size(), [&](std::uint8_t marker, std::uint64_t at, std::vector<std::uint8_t>& data) {
        if (marker == 0xE1 && out.exif.empty() && data.size() >= 6 && std::memcmp(data.data(), "Exif\0\0", 6) == 0) {
            out.exif = std::move(data);
            exifAt = at;
        } else if (marker == 0xE2 && !indexed && data.size() >= 12 && std::memcmp(data.data(), "MPF\0", 4) == 0) {
            indexed = true;
            mpf = readMpf(source, data, at + 4);
        }
    });
    if (!frame) return std::nullopt;
    out.header.width = frame->width;
    out.header.height = frame->height;
    out.frame = frame->frame;
    out.exifOffset = exifAt;
    readExif(exifAt, out);
    out.previewEntries = std::move(mpf.previews);
    out.complete = mpf.mainSize ? endsWithEndMarker(source, *mpf.mainSize) : endsWithEndMarker(source, source.size());
    return out;
}

std::optional<EmbeddedJpeg> JpegLayoutReader::embedded(const ByteSource& source, std::uint64_t offset,
                                                       std::uint64_t length) {
    return embeddedAt(source, offset, length);
}

std::optional<EmbeddedJpeg> JpegLayoutReader::preview(const ByteSource& source, const JpegLayout& layout) {
    std::optional<EmbeddedJpeg> best;
    for (const EmbeddedJpeg& entry : layout.previewEntries) {
        const auto picture = embeddedAt(source, entry.offset, entry.length);
        if (picture && (!best || std::int64_t{picture->width} * picture->height > std::int64_t{best->width} * best->height))
            best = picture;
    }
    return best;
}

void checkJpegCodedSize(const JpegFrame& frame, int width, int height, std::uint64_t length) {
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    if (frame.arithmetic) {
        checkStoredPixels("JPEG", w, h, length);
    } else if (frame.blocks * (frame.progressive ? 1 : 2) / 8 > length) {
        refuseStoredSize("JPEG", w, h, length);
    }
}

}  // namespace selvarin::imaging
