#include "imaging/TiffCodec.h"

#include "imaging/DecodeLimits.h"
#include "imaging/ImageError.h"
#include "imaging/ImageTransform.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::imaging {
namespace {

struct Handle {
    const ImageFileReader* file;
    std::uint64_t at = 0;
    std::string error;
};

tmsize_t readProc(thandle_t h, void* out, tmsize_t size) {
    auto* handle = static_cast<Handle*>(h);
    if (size <= 0) return 0;
    const std::uint64_t total = handle->file->size();
    if (handle->at >= total) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), total - handle->at);
    if (!handle->file->readAt(handle->at, static_cast<std::size_t>(n), static_cast<std::uint8_t*>(out))) return -1;
    handle->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    auto* handle = static_cast<Handle*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = handle->at;
    else if (whence == SEEK_END) base = handle->file->size();
    handle->at = base + offset;
    return handle->at;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Handle*>(h)->file->size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* handle = static_cast<Handle*>(user);
    if (handle->error.empty()) handle->error = std::string(module ? module : "TIFF") + ": " + text;
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Tiff {
    TIFF* tif = nullptr;
    Handle handle;
    explicit Tiff(const ImageFileReader& file) : handle{&file, 0, {}} {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &handle);
        TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &handle);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, 1LL << 30);
        tif = TIFFClientOpenExt("photo", "rm", &handle, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                unmapProc, options);
        TIFFOpenOptionsFree(options);
        if (tif == nullptr) throw ImageError(ImageError::Kind::damaged, "TIFF: " + handle.error);
    }
    ~Tiff() { TIFFClose(tif); }
};

TiffHeader headerOf(const Tiff& t) {
    std::uint32_t w = 0, h = 0;
    std::uint16_t orientation = 0;
    if (!TIFFGetField(t.tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t.tif, TIFFTAG_IMAGELENGTH, &h))
        throw ImageError(ImageError::Kind::damaged, "TIFF without size");
    TIFFGetField(t.tif, TIFFTAG_ORIENTATION, &orientation);
    return {static_cast<int>(std::min<std::uint32_t>(w, 0x7fffffff)), static_cast<int>(std::min<std::uint32_t>(h, 0x7fffffff)),
            orientation >= 1 && orientation <= 8 ? orientation : 0};
}

// How many times the stored bytes of a strip or tile may expand into its
// samples, by compression scheme, where the scheme itself sets a bound;
// every scheme (fax and JBIG too) is also bounded by checkStoredPixels.
std::optional<std::uint64_t> maxExpansion(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_JBIG: return std::nullopt;  // a blank page codes in a bit a row
    default: return 4096;  // LZW, Deflate, JPEG and the rest expand less than this
    }
}

// Refuses, before any pixel buffer exists, a directory whose strips or tiles
// lie outside the file or are too small for the pixels they declare.
void checkStoredData(const Tiff& t, std::uint32_t width, std::uint32_t height) {
    TIFF* tif = t.tif;
    const std::uint64_t fileSize = t.handle.file->size();
    const std::uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (count == 0) throw ImageError(ImageError::Kind::damaged, "TIFF without strips or tiles");
    std::uint64_t stored = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        int failed = 0;  // libtiff sets it to 1 when the entry cannot be read
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &failed);
        if (failed) throw ImageError(ImageError::Kind::damaged, "TIFF: unreadable strip offsets");
        const std::uint64_t length = TIFFGetStrileByteCountWithErr(tif, i, &failed);
        if (failed) throw ImageError(ImageError::Kind::damaged, "TIFF: unreadable strip byte counts");
        if (offset > fileSize || length > fileSize - offset)
            throw ImageError(ImageError::Kind::damaged,
                             "TIFF: strip " + std::to_string(i) + " lies past the end of the file");
        stored += length;
    }
    std::uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (const auto ratio = maxExpansion(compression)) {
        const std::uint64_t needed = (std::uint64_t{width} * bits * samples / 8) * height;
        if (needed / *ratio > stored) refuseStoredSize("TIFF", width, height, stored);
    }
    checkStoredPixels("TIFF", width, height, stored);
}

// One row of libtiff's 32-bit raster as 8-bit RGB, or RGBA with straight
// alpha: libtiff hands colour premultiplied by alpha, associated or not.
void convertRow(const std::uint32_t* s, std::uint32_t width, bool alpha, std::uint8_t* d) {
    const int c = alpha ? 4 : 3;
    for (std::uint32_t x = 0; x < width; ++x, d += c) {
        const std::uint32_t p = s[x];
        d[0] = static_cast<std::uint8_t>(TIFFGetR(p));
        d[1] = static_cast<std::uint8_t>(TIFFGetG(p));
        d[2] = static_cast<std::uint8_t>(TIFFGetB(p));
        if (!alpha) continue;
        const int a = static_cast<int>(TIFFGetA(p));
        d[3] = static_cast<std::uint8_t>(a);
        if (a == 0 || a == 255) continue;
        for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<std::uint8_t>(std::min(255, (d[ch] * 255 + a / 2) / a));
    }
}

// Whether the picture can be read a row at a time: strips of interleaved
// samples that libtiff decodes row by row, whatever the strip's height.
// Subsampled YCbCr (other than JPEG's, which libjpeg turns into RGB) comes in
// blocks of rows.
bool readsByRow(TIFF* tif, const TIFFRGBAImage& img) {
    if (TIFFIsTiled(tif) || !img.isContig) return false;
    if (img.photometric != PHOTOMETRIC_YCBCR) return true;
    std::uint16_t across = 1, down = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    return across == 1 && down == 1;
}

// Reads the picture one row at a time: the compressed strip and a row are
// all that is held, however tall the strip.
template <class Sink>
void readByRow(Tiff& t, TIFFRGBAImage& img, bool alpha, Sink&& sink) {
    const tmsize_t scanline = TIFFScanlineSize(t.tif);
    if (scanline <= 0) throw ImageError(ImageError::Kind::damaged, "TIFF: rows without bytes");
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(scanline));
    std::vector<std::uint32_t> raster(img.width);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(img.width) * (alpha ? 4 : 3));
    for (std::uint32_t y = 0; y < img.height; ++y) {
        if (TIFFReadScanline(t.tif, samples.data(), y, 0) < 0)
            throw ImageError(ImageError::Kind::damaged, "TIFF: " + t.handle.error);
        img.put.contig(&img, raster.data(), 0, y, img.width, 1, 0, 0, samples.data());
        convertRow(raster.data(), img.width, alpha, row.data());
        sink(row.data());
    }
}

// What reading a band at a time holds at once, in bytes: above it a picture
// read so is refused. A strip or a row of tiles of an honest file stays far
// below; only the layouts libtiff decodes a whole strip or tile at a time
// come here.
constexpr std::uint64_t kMaxBandBytes = 48ull << 20;

// Reads the picture a band at a time (a strip, or a row of tiles) and hands
// each row, top to bottom as stored, to `sink`: one band of the 32-bit raster
// libtiff converts into, and the strip or tile it decodes, are held at once.
template <class Sink>
void readByBand(Tiff& t, TIFFRGBAImage& img, bool alpha, Sink&& sink) {
    TIFF* tif = t.tif;
    const std::uint32_t width = img.width;
    std::uint32_t band = 0;
    if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    band = band == 0 ? img.height : std::min(band, img.height);
    const std::uint64_t decoded = static_cast<std::uint64_t>(TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif)) *
                                  (img.isContig ? 1u : img.samplesperpixel);
    const std::uint64_t held = std::uint64_t{width} * band * 4 + decoded;
    if (held > kMaxBandBytes)
        throw ImageError(ImageError::Kind::tooLarge, "TIFF: a " + std::string(TIFFIsTiled(tif) ? "row of tiles" : "strip") +
                                                         " of " + std::to_string(width) + "x" + std::to_string(band) +
                                                         " pixels needs " + std::to_string(held >> 20) + " MB at once");
    const std::unique_ptr<std::uint32_t[]> raster(new std::uint32_t[static_cast<std::size_t>(width) * band]);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * (alpha ? 4 : 3));
    for (std::uint32_t top = 0; top < img.height; top += band) {
        const std::uint32_t rows = std::min(band, img.height - top);
        img.row_offset = static_cast<int>(top);
        // A successful TIFFRGBAImageGet writes every pixel of the band.
        if (!TIFFRGBAImageGet(&img, raster.get(), width, rows))
            throw ImageError(ImageError::Kind::damaged, "TIFF: " + t.handle.error);
        for (std::uint32_t y = 0; y < rows; ++y) {
            convertRow(raster.get() + static_cast<std::size_t>(y) * width, width, alpha, row.data());
            sink(row.data());
        }
    }
}

// Hands each row of the picture, top to bottom as stored, to `sink` as 8-bit
// RGB or RGBA with straight alpha.
template <class Sink>
void readRows(Tiff& t, TIFFRGBAImage& img, bool alpha, Sink&& sink) {
    if (readsByRow(t.tif, img)) {
        readByRow(t, img, alpha, sink);
    } else {
        readByBand(t, img, alpha, sink);
    }
}

}  // namespace

bool TiffCodec::looksLikeTiff(const std::uint8_t* data, std::size_t size) {
    return size >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42) ||
                         (data[0] == 'I' && data[1] == 'I' && data[2] == 43 && data[3] == 0) ||
                         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 43));
}

TiffHeader TiffCodec::readHeader(const ImageFileReader& file) {
    Tiff t(file);
    return headerOf(t);
}

Image TiffCodec::decode(const ImageFileReader& file, int* orientation, int maxPixel) {
    Tiff t(file);
    const TiffHeader header = headerOf(t);
    char message[1024] = {};
    if (!TIFFRGBAImageOK(t.tif, message)) throw ImageError(ImageError::Kind::unsupported, std::string("TIFF: ") + message);
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageBegin(&img, t.tif, 0, message)) throw ImageError(ImageError::Kind::damaged, std::string("TIFF: ") + message);
    std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> guard(&img, TIFFRGBAImageEnd);
    checkDecodeSize(img.width, img.height);
    checkStoredData(t, img.width, img.height);
    // Rows as stored: the orientation is applied by the caller, like every format.
    img.req_orientation = img.orientation;
    const bool alpha = img.alpha != 0;
    const PixelFormat format = alpha ? PixelFormat::rgba8 : PixelFormat::rgb8;
    const int width = static_cast<int>(img.width);
    const int height = static_cast<int>(img.height);
    Image out;
    if (maxPixel > 0) {
        RowResizer fitted = RowResizer::fitting(width, height, format, maxPixel);
        readRows(t, img, alpha, [&](const std::uint8_t* row) { fitted.addRow(row); });
        out = fitted.take();
    } else {
        // Every row is written below.
        out = Image::uninitialized(width, height, format);
        int y = 0;
        readRows(t, img, alpha, [&](const std::uint8_t* row) { std::memcpy(out.row(y++), row, out.stride()); });
    }
    if (orientation != nullptr) *orientation = header.orientation;
    return out;
}

}  // namespace selvarin::imaging
