#include "imaging/RawCodec.h"

#include "imaging/DecodeLimits.h"
#include "imaging/ImageError.h"
#include "imaging/ImageTransform.h"
#include "imaging/JpegCodec.h"
#include "imaging/TiffDirectory.h"

#include <libraw/libraw.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace selvarin::imaging {
namespace {

constexpr std::uint32_t kMaxPreviewBytes = 64u << 20;
constexpr double kAspectTolerance = 0.02;

struct Preview {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    int width = 0;
    int height = 0;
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
        // The frame header is near the start; read a little and ask libjpeg.
        std::vector<std::uint8_t> head(std::min<std::uint32_t>(*length, 64 * 1024));
        if (!file.readAt(offset, head.size(), head.data())) continue;
        try {
            const JpegHeader h = JpegCodec::readHeader(head.data(), head.size());
            out.push_back({offset, *length, h.width, h.height});
        } catch (const ImageError&) {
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

Image decodePreview(const ImageFileReader& file, const Preview& p, int maxPixel) {
    std::vector<std::uint8_t> bytes(p.length);
    if (!file.readAt(p.offset, bytes.size(), bytes.data())) throw ImageError(ImageError::Kind::damaged, "preview cut short");
    return JpegCodec::decode(bytes.data(), bytes.size(), maxPixel);
}

// Debian's LibRaw runs parts of unpacking and developing as OpenMP teams of
// one thread per core. Decodes already run side by side on the decode
// queues, so each LibRaw call runs on its own thread alone: the setting is
// the calling thread's own and is put back when the call ends.
class SingleThreadedLibRaw {
public:
    SingleThreadedLibRaw() : previous_(omp_get_max_threads()) { omp_set_num_threads(1); }
    ~SingleThreadedLibRaw() { omp_set_num_threads(previous_); }
    SingleThreadedLibRaw(const SingleThreadedLibRaw&) = delete;
    SingleThreadedLibRaw& operator=(const SingleThreadedLibRaw&) = delete;

private:
    int previous_;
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

// `errors` must outlive the returned instance.
std::unique_ptr<LibRaw> openRaw(const std::filesystem::path& path, DataErrors& errors) {
    const SingleThreadedLibRaw oneThread;
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->set_dataerror_handler(onDataError, &errors);
    const int code = raw->open_file(path.c_str());
    if (code != LIBRAW_SUCCESS) {
        if (code == LIBRAW_FILE_UNSUPPORTED) throw ImageError(ImageError::Kind::unsupported, librawMessage(code));
        throw ImageError(ImageError::Kind::damaged, librawMessage(code));
    }
    const auto& s = raw->imgdata.sizes;
    checkDecodeSize(s.raw_width, s.raw_height);
    checkDecodeSize(s.width, s.height);
    return raw;
}

// The LibRaw header of a file, or nothing when LibRaw does not take it.
std::optional<RawHeader> librawHeader(const std::filesystem::path& path) {
    try {
        DataErrors errors;
        auto raw = openRaw(path, errors);
        RawHeader h;
        h.width = raw->imgdata.sizes.width;
        h.height = raw->imgdata.sizes.height;
        h.orientation = orientationFromFlip(raw->imgdata.sizes.flip);
        h.developable = true;
        return h;
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

}  // namespace

RawHeader RawCodec::readHeader(const std::filesystem::path& path, const ImageFileReader& file) {
    const auto dir = TiffDirectory::parse(file);
    RawHeader header = librawHeader(path).value_or(RawHeader{});
    if (dir && dir->orientation()) header.orientation = *dir->orientation();
    if (header.developable) return header;
    if (!dir) throw ImageError(ImageError::Kind::unsupported, "not a RAW file LibRaw reads");
    // Sensor data LibRaw does not take: report the largest picture we can show.
    for (const auto& p : findPreviews(file, *dir))
        if (static_cast<long long>(p.width) * p.height > static_cast<long long>(header.width) * header.height) {
            header.width = p.width;
            header.height = p.height;
        }
    if (header.width <= 0) throw ImageError(ImageError::Kind::damaged, "RAW file without a picture");
    return header;
}

Image RawCodec::thumbnail(const std::filesystem::path& path, const ImageFileReader& file, int maxPixel) {
    const auto dir = TiffDirectory::parse(file);
    std::vector<Preview> previews;
    if (dir) previews = findPreviews(file, *dir);
    std::sort(previews.begin(), previews.end(),
              [](const Preview& a, const Preview& b) { return std::max(a.width, a.height) < std::max(b.width, b.height); });
    int orientation = dir ? dir->orientation().value_or(0) : 0;
    const auto header = librawHeader(path);
    if (header && orientation == 0) orientation = header->orientation;
    const int rw = header ? header->width : 0;
    const int rh = header ? header->height : 0;

    for (const auto& p : previews) {
        if (std::max(p.width, p.height) < maxPixel) continue;
        if (!sameProportions(p.width, p.height, rw, rh)) continue;
        try {
            return applyOrientation(decodePreview(file, p, maxPixel), orientation);
        } catch (const ImageError&) {
        }
    }
    if (header && previews.empty()) {
        if (auto preview = librawPreview(path, maxPixel);
            preview && sameProportions(preview->width(), preview->height(), rw, rh))
            return applyOrientation(std::move(*preview), orientation);
    }
    if (header) {
        const bool half = std::max(rw, rh) / 2 >= maxPixel;
        return fitImage(develop(path, half), maxPixel);
    }
    for (auto it = previews.rbegin(); it != previews.rend(); ++it) {
        try {
            return applyOrientation(decodePreview(file, *it, maxPixel), orientation);
        } catch (const ImageError&) {
        }
    }
    throw ImageError(ImageError::Kind::damaged, "RAW file without a decodable picture");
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

Image RawCodec::develop(const std::filesystem::path& path, bool halfSize) {
    const SingleThreadedLibRaw oneThread;
    DataErrors errors;
    auto raw = openRaw(path, errors);
    auto& params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.output_bps = 8;
    params.half_size = halfSize ? 1 : 0;
    int code = raw->unpack();
    if (code != LIBRAW_SUCCESS) throw ImageError(ImageError::Kind::damaged, librawMessage(code));
    if (errors.endOfFile) throw ImageError(ImageError::Kind::damaged, "RAW sensor data cut short");
    code = raw->dcraw_process();
    if (code != LIBRAW_SUCCESS) throw ImageError(ImageError::Kind::damaged, librawMessage(code));
    int error = 0;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> processed(
        raw->dcraw_make_mem_image(&error), LibRaw::dcraw_clear_mem);
    if (!processed || error != LIBRAW_SUCCESS) throw ImageError(ImageError::Kind::damaged, librawMessage(error));
    if (processed->type != LIBRAW_IMAGE_BITMAP || processed->colors != 3 || processed->bits != 8)
        throw ImageError(ImageError::Kind::unsupported, "LibRaw output is not 8-bit RGB");
    Image out = Image::uninitialized(processed->width, processed->height, PixelFormat::rgb8);
    const std::size_t stride = static_cast<std::size_t>(processed->width) * 3;
    if (processed->data_size < stride * processed->height) throw ImageError(ImageError::Kind::damaged, "LibRaw output cut short");
    for (int y = 0; y < out.height(); ++y) std::memcpy(out.row(y), processed->data + stride * y, stride);
    return out;
}

}  // namespace selvarin::imaging
