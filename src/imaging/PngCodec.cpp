#include "imaging/PngCodec.h"

#include "imaging/DecodeLimits.h"
#include "imaging/ImageError.h"
#include "imaging/ImageTransform.h"
#include "imaging/TiffDirectory.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace selvarin::imaging {
namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

void readBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (count > r->size - r->at) png_error(png, "PNG data cut short");
    std::memcpy(out, r->data + r->at, count);
    r->at += count;
}

void onError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text != nullptr) *text = message ? message : "PNG error";
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// libpng structures and results, on the heap so nothing on the stack changes
// between setjmp and libpng's longjmp.
struct DecodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Reader reader{nullptr, 0};
    std::string error;
    std::optional<Image> image;
    std::vector<png_bytep> rows;
    std::optional<RowResizer> fitted;  // a thumbnail's rows, as they are read
    std::vector<std::uint8_t> row;
    PngHeader header;
    ~DecodeState() { png_destroy_read_struct(&png, &info, nullptr); }
};

bool create(DecodeState& s, const std::uint8_t* data, std::size_t size) {
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.error, onError, onWarning);
    if (s.png == nullptr) return false;
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr) return false;
    s.reader = Reader{data, size};
    png_set_read_fn(s.png, &s.reader, readBytes);
    png_set_user_limits(s.png, static_cast<png_uint_32>(kMaxDecodeSide), static_cast<png_uint_32>(kMaxDecodeSide));
    png_set_chunk_malloc_max(s.png, 16u << 20);
    png_set_crc_action(s.png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
    return true;
}

int exifOrientation(DecodeState& s) {
    png_uint_32 length = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(s.png, s.info, &length, &exif) == 0 || exif == nullptr) return 0;
    std::size_t skip = (length >= 6 && std::memcmp(exif, "Exif\0\0", 6) == 0) ? 6 : 0;
    MemorySource source(exif + skip, length - skip);
    const auto dir = TiffDirectory::parse(source);
    return dir ? dir->orientation().value_or(0) : 0;
}

bool runHeader(DecodeState* s) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_info(s->png, s->info);
    s->header.width = static_cast<int>(png_get_image_width(s->png, s->info));
    s->header.height = static_cast<int>(png_get_image_height(s->png, s->info));
    s->header.orientation = exifOrientation(*s);
    return true;
}

// Decodes the pixels; with maxPixel > 0 the result is fitted within it, and a
// picture stored without interlacing is fitted row by row as it is read, so
// that its full size is never held.
bool runDecode(DecodeState* s, int maxPixel) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_info(s->png, s->info);
    s->header.orientation = exifOrientation(*s);
    checkDecodeSize(png_get_image_width(s->png, s->info), png_get_image_height(s->png, s->info));
    const int colour = png_get_color_type(s->png, s->info);
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
    const bool interlaced = png_get_interlace_type(s->png, s->info) != PNG_INTERLACE_NONE;
    png_set_expand(s->png);
    png_set_strip_16(s->png);
    png_set_gray_to_rgb(s->png);
    png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    const int channels = png_get_channels(s->png, s->info);
    if (channels != (alpha ? 4 : 3)) png_error(s->png, "unexpected PNG channel count");
    const int width = static_cast<int>(png_get_image_width(s->png, s->info));
    const int height = static_cast<int>(png_get_image_height(s->png, s->info));
    const PixelFormat format = alpha ? PixelFormat::rgba8 : PixelFormat::rgb8;
    if (maxPixel > 0 && !interlaced) {
        s->fitted.emplace(RowResizer::fitting(width, height, format, maxPixel));
        s->row.resize(png_get_rowbytes(s->png, s->info));
        for (int y = 0; y < height; ++y) {
            png_read_row(s->png, s->row.data(), nullptr);
            s->fitted->addRow(s->row.data());
        }
        png_read_end(s->png, nullptr);
        s->image = s->fitted->take();
        return true;
    }
    // Every row is written by png_read_image (after all passes when interlaced).
    s->image = Image::uninitialized(width, height, format);
    s->rows.resize(static_cast<std::size_t>(s->image->height()));
    for (int y = 0; y < s->image->height(); ++y) s->rows[static_cast<std::size_t>(y)] = s->image->row(y);
    png_read_image(s->png, s->rows.data());
    png_read_end(s->png, nullptr);
    s->rows = {};
    if (maxPixel > 0) s->image = fitImage(std::move(*s->image), maxPixel);
    return true;
}

void writeBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

struct EncodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error;
    std::vector<std::uint8_t> out;
    ~EncodeState() { png_destroy_write_struct(&png, &info); }
};

bool runEncode(EncodeState* s, const Image* image, int level) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_write_fn(s->png, &s->out, writeBytes, nullptr);
    png_set_compression_level(s->png, level);
    png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(image->width()), static_cast<png_uint_32>(image->height()), 8,
                 image->format() == PixelFormat::rgba8 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s->png, s->info);
    for (int y = 0; y < image->height(); ++y) png_write_row(s->png, image->row(y));
    png_write_end(s->png, nullptr);
    return true;
}

std::uint32_t big32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The declared size is refused before libpng sees it, so an oversize image is
// told apart from a damaged one.
void checkDeclaredSize(const std::uint8_t* data, std::size_t size) {
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) checkDecodeSize(big32(data + 16), big32(data + 20));
}

// What the chunk list says before libpng reads it.
struct Chunks {
    std::uint64_t imageBytes = 0;  // the data of the IDAT chunks
};

// Walks the chunk list from the signature on. libpng allocates a chunk's
// whole declared length before it reads it, so a chunk longer than what is
// left of the data is refused here: with `toTheEnd`, any chunk before IEND,
// else only those before the pixels (what a header read looks at).
Chunks checkChunks(const std::uint8_t* data, std::size_t size, bool toTheEnd) {
    Chunks out;
    for (std::size_t at = 8; at + 8 <= size;) {
        const std::uint64_t length = big32(data + at);
        const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
        if (length + 12 > size - at)
            throw ImageError(ImageError::Kind::damaged, "PNG: the " + type + " chunk of " + std::to_string(length) +
                                                            " bytes runs past the end of the data");
        if (type == "IDAT") {
            if (!toTheEnd) return out;
            out.imageBytes += length;
        }
        if (type == "IEND") return out;
        at += static_cast<std::size_t>(length) + 12;
    }
    return out;
}

// A file too small to hold the declared rows, even deflated as far as deflate
// goes, is refused before any pixel buffer exists: the filtered rows as
// stored, and the pixels as decoded.
void checkPlausibleSize(const std::uint8_t* data, std::size_t size, const Chunks& chunks) {
    if (size < 29 || std::memcmp(data + 12, "IHDR", 4) != 0) return;  // libpng reports these
    const std::uint64_t width = big32(data + 16);
    const std::uint64_t height = big32(data + 20);
    const unsigned depth = data[24];
    unsigned samples = 0;
    switch (data[25]) {
    case 0: samples = 1; break;
    case 2: samples = 3; break;
    case 3: samples = 1; break;
    case 4: samples = 2; break;
    case 6: samples = 4; break;
    default: return;  // libpng reports an unknown colour type
    }
    // The filtered rows of a non-interlaced image, the fewest any layout needs.
    const std::uint64_t rowBytes = (width * depth * samples + 7) / 8 + 1;
    if (rowBytes * height / kMaxExpansion > chunks.imageBytes) refuseStoredSize("PNG", width, height, chunks.imageBytes);
    checkStoredPixels("PNG", width, height, chunks.imageBytes);
}

}  // namespace

bool PngCodec::looksLikePng(const std::uint8_t* data, std::size_t size) {
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

PngHeader PngCodec::readHeader(const std::uint8_t* data, std::size_t size) {
    if (!looksLikePng(data, size)) throw ImageError(ImageError::Kind::unsupported, "not a PNG stream");
    checkDeclaredSize(data, size);
    checkChunks(data, size, false);
    auto s = std::make_unique<DecodeState>();
    if (!create(*s, data, size)) throw ImageError(ImageError::Kind::damaged, "libpng unavailable");
    if (!runHeader(s.get())) throw ImageError(ImageError::Kind::damaged, "PNG: " + s->error);
    return s->header;
}

Image PngCodec::decode(const std::uint8_t* data, std::size_t size, int* orientation, int maxPixel) {
    if (!looksLikePng(data, size)) throw ImageError(ImageError::Kind::unsupported, "not a PNG stream");
    checkDeclaredSize(data, size);
    checkPlausibleSize(data, size, checkChunks(data, size, true));
    auto s = std::make_unique<DecodeState>();
    if (!create(*s, data, size)) throw ImageError(ImageError::Kind::damaged, "libpng unavailable");
    if (!runDecode(s.get(), maxPixel)) throw ImageError(ImageError::Kind::damaged, "PNG: " + s->error);
    if (orientation != nullptr) *orientation = s->header.orientation;
    return std::move(*s->image);
}

std::vector<std::uint8_t> PngCodec::encode(const Image& image, int compressionLevel) {
    if (image.empty()) throw ImageError(ImageError::Kind::encodeFailed, "empty image");
    auto s = std::make_unique<EncodeState>();
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s->error, onError, onWarning);
    if (s->png != nullptr) s->info = png_create_info_struct(s->png);
    if (s->png == nullptr || s->info == nullptr) throw ImageError(ImageError::Kind::encodeFailed, "libpng unavailable");
    if (!runEncode(s.get(), &image, std::clamp(compressionLevel, 0, 9)))
        throw ImageError(ImageError::Kind::encodeFailed, "PNG: " + s->error);
    return std::move(s->out);
}

}  // namespace selvarin::imaging
