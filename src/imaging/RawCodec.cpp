#include "imaging/RawCodec.h"

#include "imaging/DecodeLimits.h"
#include "imaging/EmbeddedPictures.h"
#include "imaging/ImageError.h"
#include "imaging/ImageTransform.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegLayout.h"
#include "imaging/LibRawTeam.h"
#include "imaging/TiffDirectory.h"
#include "imaging/TiffProperties.h"
#include "platform/JsonTree.h"

#include <libraw/libraw.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <string>
#include <vector>

namespace selvarin::imaging {
namespace {

constexpr std::uint32_t kMaxPreviewBytes = 64u << 20;
constexpr double kAspectTolerance = 0.02;

// An embedded JPEG of at most this many bytes (a thumbnail) is read whole
// once, its frame header and its decode both from memory.
constexpr std::uint32_t kWholePreviewBytes = 64u << 10;

struct Preview {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    int width = 0;
    int height = 0;
    FileBytes bytes;  // all its bytes when it is small, else empty
};

// LibRaw's dcraw-style flip code as an EXIF orientation.
int orientationFromFlip(int flip) {
    static constexpr int map[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? map[flip] : 0;
}

std::vector<Preview> findPreviews(const ImageFileReader& file, const TiffDirectory& dir) {
    std::vector<Preview> out;
    for (const auto& ifd : dir.ifds()) {
        if (ifd.role == TiffIfd::Role::exif) continue;
        std::optional<std::uint32_t> at, length;
        if (ifd.find(0x0201) && ifd.find(0x0202)) {
            at = dir.number(ifd, 0x0201);
            length = dir.number(ifd, 0x0202);
        } else {
            const auto compression = dir.number(ifd, 0x0103);
            const auto photometric = dir.number(ifd, 0x0106);
            const auto* strips = ifd.find(0x0111);
            if (compression && (*compression == 6 || *compression == 7) && strips && strips->count == 1 &&
                (!photometric || (*photometric != 32803 && *photometric != 34892))) {
                at = dir.number(ifd, 0x0111);
                length = dir.number(ifd, 0x0117);
            }
        }
        if (!at || !length || *length < 4 || *length > kMaxPreviewBytes) continue;
        const std::uint64_t offset = dir.absolute(*at);
        if (offset > file.size() || *length > file.size() - offset) continue;
        // Its size from its frame header, near its start.
        if (*length <= kWholePreviewBytes) {
            FileBytes bytes(*length);
            if (!file.readAt(offset, bytes.size(), bytes.data())) continue;
            if (const auto jpeg = JpegLayoutReader::embedded(MemorySource(bytes.data(), bytes.size()), 0, *length))
                out.push_back({offset, *length, jpeg->width, jpeg->height, std::move(bytes)});
        } else if (const auto jpeg = JpegLayoutReader::embedded(file, offset, *length)) {
            out.push_back({offset, *length, jpeg->width, jpeg->height, {}});
        }
    }
    return out;
}

bool sameProportions(int w, int h, int rw, int rh) {
    if (rw <= 0 || rh <= 0) return true;
    const double a = static_cast<double>(std::max(w, h)) / std::min(w, h);
    const double b = static_cast<double>(std::max(rw, rh)) / std::min(rw, rh);
    return std::abs(a - b) <= kAspectTolerance * b;
}

// The part of preview `p` that shows the sensor's picture of `rw` × `rh`
// (unknown: 0): all of it when the proportions agree, turned or not, else the
// picture between the black bands a body draws around it.
std::optional<PictureArea> pictureArea(const Preview& p, int rw, int rh) {
    if (sameProportions(p.width, p.height, rw, rh)) return PictureArea{0, 0, p.width, p.height, false};
    return embeddedPictureArea(p.width, p.height, rw, rh);
}

// `area` of preview `p` fitted within `maxPixel` and turned upright by
// `orientation`; nothing when it cannot be read or decoded, or the bands are
// not black.
std::optional<Image> decodePreview(const ImageFileReader& file, const Preview& p, const PictureArea& area,
                                   int maxPixel, int orientation) {
    const PixelSize target = fitWithin(area.width, area.height, maxPixel);
    if (!p.bytes.empty())
        return JpegCodec::decodeArea(MemorySource(p.bytes.data(), p.bytes.size()), area, target, orientation);
    return JpegCodec::decodeArea(WindowSource(file, p.offset, p.length), area, target, orientation);
}

// Debian's LibRaw runs parts of unpacking and developing (the copy of the
// sensor data, the AHD demosaic) as OpenMP teams. Previews and headers run
// side by side on the decode queue, each on its caller's thread alone; the
// full-resolution development, which a photo shown at 100 % waits for, runs
// its teams, and the loops LibRaw runs alone (LibRawTeam), on every core.
// The setting is the calling thread's own and is put back when the call ends.
class LibRawThreads {
public:
    explicit LibRawThreads(int threads) : previous_(omp_get_max_threads()) { omp_set_num_threads(threads); }
    ~LibRawThreads() { omp_set_num_threads(previous_); }
    LibRawThreads(const LibRawThreads&) = delete;
    LibRawThreads& operator=(const LibRawThreads&) = delete;

private:
    int previous_;
};

class SingleThreadedLibRaw : public LibRawThreads {
public:
    SingleThreadedLibRaw() : LibRawThreads(1) {}
};

std::string librawMessage(int code) { return std::string("LibRaw: ") + libraw_strerror(code); }

// LibRaw reports bad sensor data here instead of on stderr; offset -1 is the
// end of the file. Corrupt data elsewhere is developed as LibRaw can.
struct DataErrors {
    bool endOfFile = false;
};

void onDataError(void* context, const char*, const int offset) {
    if (offset < 0) static_cast<DataErrors*>(context)->endOfFile = true;
}

// `errors` must outlive the returned instance, whose own loops run on
// `threads` threads side by side.
std::unique_ptr<LibRawTeam> openRaw(const std::filesystem::path& path, DataErrors& errors, int threads = 1) {
    const SingleThreadedLibRaw oneThread;
    auto raw = std::make_unique<LibRawTeam>(threads);
    raw->set_dataerror_handler(onDataError, &errors);
    const int code = raw->open_file(path.c_str());
    if (code != LIBRAW_SUCCESS) {
        if (code == LIBRAW_FILE_UNSUPPORTED) throw ImageError(ImageError::Kind::unsupported, librawMessage(code));
        throw ImageError(ImageError::Kind::damaged, librawMessage(code));
    }
    const auto& s = raw->imgdata.sizes;
    checkDecodeSize(s.raw_width, s.raw_height);
    checkDecodeSize(s.width, s.height);
    // LibRaw takes the sensor size from the header and allocates it before
    // it reads a byte of the data: a few bytes could ask for hundreds of
    // megabytes. Refused unless the file could hold that many pixels.
    std::error_code unknown;
    const std::uintmax_t length = std::filesystem::file_size(path, unknown);
    if (unknown) throw ImageError(ImageError::Kind::unreadable, path.filename().string());
    checkStoredPixels("RAW", s.raw_width, s.raw_height, length);
    return raw;
}

// The LibRaw header of a file, or nothing when LibRaw does not take it;
// `refusal`, when given, receives why when LibRaw found the file damaged.
std::optional<RawHeader> librawHeader(const std::filesystem::path& path, std::optional<ImageError>* refusal = nullptr) {
    try {
        DataErrors errors;
        auto raw = openRaw(path, errors);
        RawHeader h;
        h.width = raw->imgdata.sizes.width;
        h.height = raw->imgdata.sizes.height;
        h.orientation = orientationFromFlip(raw->imgdata.sizes.flip);
        h.developable = true;
        return h;
    } catch (const ImageError& e) {
        if (refusal != nullptr && e.kind() != ImageError::Kind::unsupported) *refusal = e;
        return std::nullopt;
    }
}

// The stored size of the largest sensor data (colour filter array or
// linear raw) the TIFF directories describe; 0 × 0 when they describe none.
PixelSize sensorSize(const TiffDirectory& dir) {
    PixelSize best;
    for (const auto& ifd : dir.ifds()) {
        const auto photometric = dir.number(ifd, 0x0106);
        const auto width = dir.number(ifd, 0x0100), height = dir.number(ifd, 0x0101);
        if (!photometric || (*photometric != 32803 && *photometric != 34892) || !width || !height) continue;
        if (*width > 0xFFFF || *height > 0xFFFF) continue;
        if (std::int64_t{*width} * *height > std::int64_t{best.width} * best.height)
            best = PixelSize{static_cast<int>(*width), static_cast<int>(*height)};
    }
    return best;
}

// What a RAW file's header says, each part read once and only when asked:
// its TIFF directories, its embedded previews (smallest first) and LibRaw's
// view of the sensor data (which costs a LibRaw reading of the whole header).
class RawFile {
public:
    RawFile(const std::filesystem::path& path, const ImageFileReader& file, bool withPreviews)
        : dir(TiffDirectory::parse(file)), path_(path) {
        if (!dir) return;
        sensor = sensorSize(*dir);
        if (!withPreviews) return;
        previews = findPreviews(file, *dir);
        std::sort(previews.begin(), previews.end(), [](const Preview& a, const Preview& b) {
            return std::max(a.width, a.height) < std::max(b.width, b.height);
        });
    }

    const std::optional<RawHeader>& libraw() const {
        if (!librawRead_) {
            libraw_ = librawHeader(path_, &refusal_);
            librawRead_ = true;
        }
        return libraw_;
    }
    // Why LibRaw refused a file it found damaged.
    const std::optional<ImageError>& refusal() const {
        libraw();
        return refusal_;
    }
    int orientation() const {
        if (dir && dir->orientation()) return *dir->orientation();
        return libraw() ? libraw()->orientation : 0;
    }

    std::optional<TiffDirectory> dir;
    std::vector<Preview> previews;
    PixelSize sensor;  // the sensor data's stored size the directories give; 0 × 0 when none

private:
    const std::filesystem::path& path_;
    mutable bool librawRead_ = false;
    mutable std::optional<ImageError> refusal_;
    mutable std::optional<RawHeader> libraw_;
};

RawHeader headerOf(const RawFile& raw, const ImageFileReader& file) {
    RawHeader header = raw.libraw().value_or(RawHeader{});
    if (raw.dir && raw.dir->orientation()) header.orientation = *raw.dir->orientation();
    if (header.developable) return header;
    if (!raw.dir) {
        if (raw.refusal()) throw *raw.refusal();
        throw ImageError(ImageError::Kind::unsupported, "not a RAW file LibRaw reads");
    }
    // Sensor data LibRaw does not take: report the largest picture we can show.
    for (const auto& p : raw.previews.empty() ? findPreviews(file, *raw.dir) : raw.previews)
        if (static_cast<long long>(p.width) * p.height > static_cast<long long>(header.width) * header.height) {
            header.width = p.width;
            header.height = p.height;
        }
    if (header.width <= 0) throw ImageError(ImageError::Kind::damaged, "RAW file without a picture");
    return header;
}

// The part of preview `p` that shows the picture: judged by the sensor size
// the TIFF directories give, and only when that does not settle it by the
// size LibRaw develops (a sensor stored with masked borders).
std::optional<PictureArea> previewArea(const RawFile& raw, const Preview& p) {
    if (raw.sensor.width > 0)
        if (auto area = pictureArea(p, raw.sensor.width, raw.sensor.height)) return area;
    const auto& header = raw.libraw();
    return pictureArea(p, header ? header->width : 0, header ? header->height : 0);
}

// The smallest embedded preview that covers maxPixel and shows the picture, upright.
std::optional<Image> coveringPreviewOf(const ImageFileReader& file, const RawFile& raw, int maxPixel) {
    for (const auto& p : raw.previews) {
        const auto area = previewArea(raw, p);
        if (!area || std::max(area->width, area->height) < maxPixel) continue;
        if (auto image = decodePreview(file, p, *area, maxPixel, raw.orientation())) return image;
    }
    return std::nullopt;
}

Image thumbnailOf(const std::filesystem::path& path, const ImageFileReader& file, const RawFile& raw, int maxPixel) {
    if (auto image = coveringPreviewOf(file, raw, maxPixel)) return std::move(*image);
    const auto& header = raw.libraw();
    const int rw = header ? header->width : 0;
    const int rh = header ? header->height : 0;
    if (header && raw.previews.empty()) {
        if (auto preview = RawCodec::librawPreview(path, maxPixel);
            preview && sameProportions(preview->width(), preview->height(), rw, rh))
            return applyOrientation(std::move(*preview), raw.orientation());
    }
    if (header) {
        const bool half = std::max(rw, rh) / 2 >= maxPixel;
        return fitImage(RawCodec::develop(path, half), maxPixel);
    }
    for (auto it = raw.previews.rbegin(); it != raw.previews.rend(); ++it)
        if (auto image = decodePreview(file, *it, PictureArea{0, 0, it->width, it->height, false}, maxPixel,
                                       raw.orientation()))
            return std::move(*image);
    if (raw.refusal()) throw *raw.refusal();
    throw ImageError(ImageError::Kind::damaged, "RAW file without a decodable picture");
}

}  // namespace

RawHeader RawCodec::readHeader(const std::filesystem::path& path, const ImageFileReader& file) {
    return headerOf(RawFile(path, file, false), file);
}

Image RawCodec::thumbnail(const std::filesystem::path& path, const ImageFileReader& file, int maxPixel) {
    return thumbnailOf(path, file, RawFile(path, file, true), maxPixel);
}

std::optional<Image> RawCodec::embeddedPreview(const std::filesystem::path& path, const ImageFileReader& file,
                                               int maxPixel) {
    const RawFile raw(path, file, true);
    if (auto image = coveringPreviewOf(file, raw, maxPixel)) return image;
    // None covers maxPixel: the largest that shows the picture (previews are listed smallest first).
    for (auto it = raw.previews.rbegin(); it != raw.previews.rend(); ++it) {
        const auto area = previewArea(raw, *it);
        if (!area) continue;
        if (auto image = decodePreview(file, *it, *area, maxPixel, raw.orientation())) return image;
    }
    return std::nullopt;
}

std::optional<Image> RawCodec::embeddedThumbnail(const std::filesystem::path& path, const ImageFileReader& file,
                                                 int maxPixel) {
    const RawFile raw(path, file, true);
    return coveringPreviewOf(file, raw, maxPixel);
}

std::optional<Image> RawCodec::smallestPreview(const std::filesystem::path& path, const ImageFileReader& file,
                                              int maxPixel) {
    const RawFile raw(path, file, true);
    for (const auto& p : raw.previews) {  // smallest first
        const auto area = previewArea(raw, p);
        if (!area) continue;
        if (auto image = decodePreview(file, p, *area, maxPixel, raw.orientation())) return image;
    }
    return std::nullopt;
}

RawPreview RawCodec::preview(const std::filesystem::path& path, const ImageFileReader& file, int maxPixel,
                             platform::Json* properties) {
    const RawFile raw(path, file, true);
    RawPreview out;
    out.header = headerOf(raw, file);
    out.image = thumbnailOf(path, file, raw, maxPixel);
    if (properties != nullptr && raw.dir) {
        *properties = imagePropertiesOf(*raw.dir);
        out.hasProperties = true;
    }
    return out;
}

RawPreview RawCodec::metadata(const std::filesystem::path& path, const ImageFileReader& file,
                              platform::Json* properties) {
    const RawFile raw(path, file, false);
    RawPreview out;
    out.header = headerOf(raw, file);
    if (properties != nullptr && raw.dir) {
        *properties = imagePropertiesOf(*raw.dir);
        out.hasProperties = true;
    }
    return out;
}

std::optional<Image> RawCodec::librawPreview(const std::filesystem::path& path, int maxPixel) {
    try {
        DataErrors errors;
        const SingleThreadedLibRaw oneThread;
        auto raw = openRaw(path, errors);
        if (raw->unpack_thumb() != LIBRAW_SUCCESS || errors.endOfFile) return std::nullopt;
        const auto& thumb = raw->imgdata.thumbnail;
        if (thumb.tformat != LIBRAW_THUMBNAIL_JPEG || thumb.thumb == nullptr || thumb.tlength < 4) return std::nullopt;
        const auto* data = reinterpret_cast<const std::uint8_t*>(thumb.thumb);
        const JpegHeader h = JpegCodec::readHeader(data, thumb.tlength);
        if (std::max(h.width, h.height) < maxPixel) return std::nullopt;
        return JpegCodec::decode(data, thumb.tlength, maxPixel);
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

Image RawCodec::develop(const std::filesystem::path& path, bool halfSize, RawThreads threads) {
    const int cores = threads == RawThreads::everyCore ? std::max(1, omp_get_num_procs()) : 1;
    const LibRawThreads team(cores);
    DataErrors errors;
    auto raw = openRaw(path, errors, cores);
    auto& params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.output_bps = 8;
    params.half_size = halfSize ? 1 : 0;
    int code = raw->unpack();
    if (code != LIBRAW_SUCCESS) throw ImageError(ImageError::Kind::damaged, librawMessage(code));
    if (errors.endOfFile) throw ImageError(ImageError::Kind::damaged, "RAW sensor data cut short");
    code = raw->dcraw_process();
    if (code != LIBRAW_SUCCESS) throw ImageError(ImageError::Kind::damaged, librawMessage(code));
    // The developed picture, turned upright, straight into the image handed out.
    int width = 0, height = 0, colors = 0, bits = 0;
    raw->get_mem_image_format(&width, &height, &colors, &bits);
    if (colors != 3 || bits != 8) throw ImageError(ImageError::Kind::unsupported, "LibRaw output is not 8-bit RGB");
    checkDecodeSize(width, height);
    Image out = Image::uninitialized(width, height, PixelFormat::rgb8);
    code = raw->copyImage(out.data(), static_cast<int>(out.stride()));
    if (code != LIBRAW_SUCCESS) throw ImageError(ImageError::Kind::damaged, librawMessage(code));
    return out;
}

}  // namespace selvarin::imaging
