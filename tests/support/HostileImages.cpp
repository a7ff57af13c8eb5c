/*
 * Builds small image files in memory whose declared pixel counts dwarf their byte counts. Uniform
 * samples let the compressors shrink a huge picture to almost nothing: the TIFF, PNG and JPEG
 * builders set a few options and pass them to one shared writer per format. Two builders then edit
 * a finished ordinary file so that its header promises more than follows, and the raw look-alike
 * is laid out by hand. The closing table pairs each shape with a function that makes it on
 * request.
 */
#include "support/HostileImages.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace selvarin::fixtures {
namespace {

// libtiff writing into memory.
struct MemoryFile {
    Bytes bytes;
    // Next read or write position. It may lie past the end after a seek; the next write then grows
    // the vector, which fills the gap with zeros.
    std::uint64_t at = 0;
};

// Clamps the request to what is left: with 10 bytes held and the position at 8, asking for 4 gives
// 2, and at or past the end it gives 0, as at the end of a file.
tmsize_t readMemory(thandle_t h, void* out, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), f->bytes.size() - std::min<std::uint64_t>(f->at, f->bytes.size()));
    std::memcpy(out, f->bytes.data() + f->at, static_cast<std::size_t>(n));
    f->at += n;
    return static_cast<tmsize_t>(n);
}

// Grows the vector just when the write crosses its end, so libtiff can go back and fill in the
// header. With 100 bytes held, 4 bytes at position 4 overwrite in place, while 4 at position 98
// make it 102.
tmsize_t writeMemory(thandle_t h, void* data, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    const auto n = static_cast<std::size_t>(size);
    if (f->bytes.size() < f->at + n) f->bytes.resize(static_cast<std::size_t>(f->at) + n);
    std::memcpy(f->bytes.data() + f->at, data, n);
    f->at += n;
    return size;
}

// The offset is unsigned, so a step backwards arrives as a huge number and the sum wraps to the
// right place: from 100, an offset of 2^64 - 4 lands on 96.
toff_t seekMemory(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    const std::uint64_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->bytes.size() : 0;
    f->at = base + offset;
    return f->at;
}

// Nothing to release: the MemoryFile belongs to zeroTiff, which still reads its bytes after
// TIFFClose.
int closeMemory(thandle_t) { return 0; }
toff_t sizeMemory(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes.size(); }
// Zero tells libtiff that the file cannot be mapped, so it uses the read callback.
int mapMemory(thandle_t, void**, toff_t*) { return 0; }
void unmapMemory(thandle_t, void*, toff_t) {}

// A picture of `side` square whose every stored sample is zero, each strip
// or tile written whole: a blank bilevel page, or a black RGB picture.
struct TiffPicture {
    // The defaults describe the bilevel page. With min-is-white a zero sample is white, so the
    // same zero buffer gives a blank page here and black in RGB.
    std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
    bool tiled = false;
};

// One strip or tile spans the whole side, so a contiguous picture is a single piece and a planar
// RGB one has three, one per channel. A tiled picture needs a side divisible by 16, as TIFF
// demands of tiles: 4400 is 275 × 16.
Bytes zeroTiff(std::uint32_t side, const TiffPicture& picture) {
    MemoryFile file;
    TIFF* tif = TIFFClientOpen("page", "w", &file, readMemory, writeMemory, seekMemory, closeMemory, sizeMemory,
                               mapMemory, unmapMemory);
    if (tif == nullptr) throw std::runtime_error("cannot start a TIFF");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, picture.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, picture.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, picture.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, picture.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, picture.compression);
    // The quality is a setting of the Deflate codec, which libtiff knows only once the compression
    // tag is set, so this must come after it.
    if (picture.compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 9);
    if (picture.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
    }
    // Unpacked bytes of one piece, so one zero buffer serves them all. A bilevel side of 14142
    // takes 1768 bytes a row, about 25 MB in all; RGB at 4400 takes 58,080,000 bytes, or
    // 19,360,000 per plane.
    const tmsize_t size = picture.tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    const std::uint32_t count = picture.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>(size), 0);
    bool written = size > 0;
    for (std::uint32_t i = 0; i < count && written; ++i)
        written = (picture.tiled ? TIFFWriteEncodedTile(tif, i, zeros.data(), size)
                                 : TIFFWriteEncodedStrip(tif, i, zeros.data(), size)) == size;
    // Closing writes the directory and frees the handle, so it comes before the bytes are returned
    // and also before a failure is thrown.
    TIFFClose(tif);
    if (!written) throw std::runtime_error("cannot write a TIFF picture");
    return file.bytes;
}

Bytes bilevelTiff(std::uint32_t side, std::uint16_t compression) {
    TiffPicture page;
    page.compression = compression;
    return zeroTiff(side, page);
}

void appendBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

void flushNothing(png_structp) {}

// A PNG of `side` square written row by row from `row` (already packed).
Bytes pngOf(std::uint32_t side, int depth, int colour, const Bytes& row, bool interlaced = false) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handler given, libpng reports a failure by jumping back here, so failed
    // creation and later write errors share one cleanup.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write a PNG");
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, side, side, depth, colour, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Gives 7 for Adam7 and 1 otherwise. Each pass must be fed all the rows, from which libpng
    // picks its own pixels; since the rows are alike, one buffer serves throughout.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < side; ++y) png_write_row(png, const_cast<std::uint8_t*>(row.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Overwrites four bytes that must already exist, high byte first: 1 << 30 becomes 40 00 00 00.
void putBig32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

Bytes ccittG4Tiff(std::uint32_t side) { return bilevelTiff(side, COMPRESSION_CCITTFAX4); }

Bytes lzwBilevelTiff(std::uint32_t side) { return bilevelTiff(side, COMPRESSION_LZW); }

Bytes deflateRgbTiff(std::uint32_t side, TiffLayout layout) {
    TiffPicture picture;
    picture.bits = 8;
    picture.samples = 3;
    picture.photometric = PHOTOMETRIC_RGB;
    picture.compression = COMPRESSION_ADOBE_DEFLATE;
    picture.planar = layout == TiffLayout::onePlanePerStrip ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG;
    picture.tiled = layout == TiffLayout::oneTile;
    return zeroTiff(side, picture);
}

Bytes blackRgbPng(std::uint32_t side, bool interlaced) {
    return pngOf(side, 8, PNG_COLOR_TYPE_RGB, Bytes(std::size_t{side} * 3, 0), interlaced);
}

// Eight pixels share a byte, rounded up: 14142 pixels need 1768 bytes.
Bytes bilevelPng(std::uint32_t side) { return pngOf(side, 1, PNG_COLOR_TYPE_GRAY, Bytes((side + 7) / 8, 0)); }

Bytes pngWithOversizedExif(std::uint32_t declaredLength) {
    const Bytes plain = pngOf(16, 8, PNG_COLOR_TYPE_RGB, Bytes(16 * 3, 0x80));
    // The signature and IHDR (8 + 25 bytes), then the eXIf chunk's length and
    // type and a TIFF header, where the file then simply goes on.
    Bytes out(plain.begin(), plain.begin() + 33);
    const std::size_t at = out.size();
    out.resize(at + 8);
    putBig32(out, at, declaredLength);
    std::memcpy(out.data() + at + 4, "eXIf", 4);
    // A big-endian TIFF header whose first directory is said to start at offset 8, right behind
    // these bytes, where the rest of the plain PNG follows.
    const std::uint8_t tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8};
    out.insert(out.end(), std::begin(tiff), std::end(tiff));
    out.insert(out.end(), plain.begin() + 33, plain.end());
    return out;
}

namespace {

// A JPEG of `width` × `height` pixels whose every sample is `value`, set up
// by `configure` after libjpeg's defaults.
template <class Configure>
Bytes uniformJpeg(std::uint32_t width, std::uint32_t height, int components, std::uint8_t value, Configure&& configure) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer with malloc and replaces it as it grows; pointer and size are
    // final after jpeg_finish_compress, and the caller frees it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // Must run after jpeg_set_defaults, which would reset the scan script and the Huffman choice,
    // and before compression starts.
    configure(info);
    jpeg_start_compress(&info, TRUE);
    const Bytes row(std::size_t{width} * static_cast<std::size_t>(components), value);
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = const_cast<std::uint8_t*>(row.data());
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

}  // namespace

Bytes blackJpeg(std::uint16_t width, std::uint16_t height, bool progressive) {
    // The one scan of the progressive file codes only each block's DC, all
    // zero: the least a progressive file may hold.
    jpeg_scan_info dcOnly{};
    dcOnly.comps_in_scan = 1;
    return uniformJpeg(width, height, 1, 0, [&](jpeg_compress_struct& info) {
        info.optimize_coding = TRUE;
        if (!progressive) return;
        // A scan that stops at coefficient 0 instead of 63 is what makes libjpeg write a
        // progressive file. At 5500 square, 688 × 688 blocks of one bit each come to 59,168 bytes.
        // The script is held by pointer, so it must live until the encoding ends.
        info.scan_info = &dcOnly;
        info.num_scans = 1;
    });
}

Bytes jpegCutAfterHeaders(std::uint16_t width, std::uint16_t height) {
    Bytes out = uniformJpeg(16, 16, 3, 0x80, [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 90, TRUE); });
    // Walk the segments: the frame header takes the new size, and the file
    // ends where the scan's coded data would begin.
    for (std::size_t i = 2; i + 4 <= out.size();) {
        if (out[i] != 0xFF) throw std::runtime_error("unexpected JPEG layout");
        const std::uint8_t marker = out[i + 1];
        // The length counts its own two bytes but not the marker's two, hence the step of 2 +
        // length to the next segment.
        const std::size_t length = static_cast<std::size_t>(out[i + 2] << 8 | out[i + 3]);
        if (marker == 0xC0) {
            // The frame header holds marker, length and one precision byte, then height before
            // width, high byte first: 14142 is written as 37 3E.
            out[i + 5] = static_cast<std::uint8_t>(height >> 8);
            out[i + 6] = static_cast<std::uint8_t>(height);
            out[i + 7] = static_cast<std::uint8_t>(width >> 8);
            out[i + 8] = static_cast<std::uint8_t>(width);
        }
        if (marker == 0xDA) {
            // Keeps the whole scan header and drops the coded data together with the end marker.
            out.resize(i + 2 + length);
            return out;
        }
        i += 2 + length;
    }
    throw std::runtime_error("no scan in the JPEG");
}

Bytes quickTakeLikeRaw(std::uint16_t width, std::uint16_t height) {
    Bytes out(676, 0);
    const char magic[] = "qktk";
    std::copy(magic, magic + 4, out.begin());
    // Big-endian sides at 544, as the camera wrote them; the sensor data
    // would start at 736, past the end of the file.
    out[544] = static_cast<std::uint8_t>(height >> 8);
    // Height comes first, then width: 11700 is stored as 2D B4.
    out[545] = static_cast<std::uint8_t>(height);
    out[546] = static_cast<std::uint8_t>(width >> 8);
    out[547] = static_cast<std::uint8_t>(width);
    return out;
}

std::vector<HostileImage> hostileImages() {
    return {
        {"ccitt_g4_tiff", "page.tif", [] { return ccittG4Tiff(14142); }},
        {"lzw_bilevel_tiff", "page-lzw.tif", [] { return lzwBilevelTiff(14142); }},
        {"bilevel_png", "page.png", [] { return bilevelPng(14142); }},
        {"png_exif_past_the_end", "exif.png", [] { return pngWithOversizedExif(1u << 30); }},
        {"jpeg_cut_after_headers", "cut.jpg", [] { return jpegCutAfterHeaders(14142, 14142); }},
        {"deflate_tiff_one_strip", "strip.tif", [] { return deflateRgbTiff(4400, TiffLayout::oneStrip); }},
        {"deflate_tiff_one_strip_per_plane", "planes.tif",
         [] { return deflateRgbTiff(4400, TiffLayout::onePlanePerStrip); }},
        {"deflate_tiff_one_tile", "tile.tif", [] { return deflateRgbTiff(4400, TiffLayout::oneTile); }},
        {"black_png", "black.png", [] { return blackRgbPng(4400, false); }},
        {"black_interlaced_png", "black-interlaced.png", [] { return blackRgbPng(4400, true); }},
        {"black_jpeg", "black.jpg", [] { return blackJpeg(3900, 3900, false); }},
        {"progressive_black_jpeg", "black-progressive.jpg", [] { return blackJpeg(5500, 5500, true); }},
        {"quicktake_like_raw", "take.raw", [] { return quickTakeLikeRaw(11700, 11700); }},
    };
}

}  // namespace selvarin::fixtures
