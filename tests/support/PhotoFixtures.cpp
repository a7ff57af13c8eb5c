/*
 * Draws synthetic pictures as RGB rows and wraps them as JPEG, PNG, TIFF or ARW files with chosen
 * metadata, thumbnails and previews. The pixels follow from the options alone, through integer
 * hashes and arithmetic, so equal options give equal pictures. A writer checks the options, draws
 * the pixels, lays out the metadata with TiffStream and adds the image data. TIFF structures are
 * written children first, because a parent stores the offsets of what it points to. JPEG, TIFF and
 * ARW files are assembled in memory and then saved, while PNG rows go straight to an open file.
 */
#include "support/PhotoFixtures.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace selvarin::fixtures {
namespace {

// ---- pixels ---------------------------------------------------------------

std::uint32_t hash32(std::uint32_t x) {
    // Shifts with xor and odd multipliers can each be undone, so different inputs never collide; 0
    // maps to 0, which is why callers mix in a seed or constant.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

std::uint8_t clampByte(double v) {
    // Rounds before clamping: 254.6 gives 255, -3 gives 0 and 300 gives 255. A plain cast would
    // wrap or be undefined outside the byte range.
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Smooth noise in [0, 1) over a grid of `cell` pixels.
double valueNoise(std::uint32_t seed, int x, int y, int cell) {
    // Finds the grid cell and the place inside it: x = 11 with a cell of 8 is cell 1, at 0.375 of
    // its width. The cell must be positive and the coordinates not negative.
    const int gx = x / cell;
    const int gy = y / cell;
    const double fx = static_cast<double>(x % cell) / cell;
    const double fy = static_cast<double>(y % cell) / cell;
    // The value of a grid corner depends on the seed and the corner alone, so neighbouring cells
    // agree along their shared edge and no seam shows. The low 16 bits over 65536 stay below 1.
    auto at = [&](int ix, int iy) {
        return (hash32(seed ^ hash32(static_cast<std::uint32_t>(ix) * 73856093U ^
                                     static_cast<std::uint32_t>(iy) * 19349663U)) &
                0xffff) / 65536.0;
    };
    const double a = at(gx, gy), b = at(gx + 1, gy), c = at(gx, gy + 1), d = at(gx + 1, gy + 1);
    // Eases the blend so that its slope is zero at both cell edges, which hides the grid lines:
    // 0.25 becomes 0.15625, 0.5 stays 0.5.
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    return (a * (1 - sx) + b * sx) * (1 - sy) + (c * (1 - sx) + d * sx) * sy;
}

// Draws one row of the scene into `out`, which must have room for 3 × width bytes. A row depends
// on no other, so rows can be made in any order. Sky or ground is chosen per pixel, the disc is
// painted over either, and grain is added last.
void photographicRow(const PhotoFixtureOptions& photo, int y, std::uint8_t* out) {
    const int w = photo.width;
    const int h = photo.height;
    // Mixed so that neighbouring seeds give unlike scenes. The frame number stays out of it:
    // frames of one seed share sky, ground and grain, and differ in the disc's place.
    const std::uint32_t seed = hash32(photo.seed + 0x9e3779b9U);
    const double phase = (seed & 0xff) / 40.0;
    // A twelfth of the shorter side, at least 4: 1200 × 900 gives 75. The clouds then use cells of
    // 150 and the ground's octaves cells of 38, 16 and 7.
    const int cell = std::max(4, std::min(w, h) / 12);
    const double v = static_cast<double>(y) / h;
    // The seed places the disc's centre between 0.3 and 0.7 of the width, and each frame moves it
    // by one hundredth: 12 pixels in a picture 1200 wide.
    const double cx = 0.3 + 0.4 * ((seed >> 8) & 0xff) / 255.0 + 0.01 * photo.frame;
    const double cy = 0.5;
    const double radius = std::min(w, h) * 0.12;
    for (int x = 0; x < w; ++x) {
        const double u = static_cast<double>(x) / w;
        // The two waves add at most 0.12 either way, so the horizon stays between 0.43 and 0.67
        // and neither division by it, or by what lies below it, can meet zero.
        const double horizon = 0.55 + 0.08 * std::sin(u * 6.0 + phase) + 0.04 * std::sin(u * 17.0 + phase * 2);
        // One grain value per pixel shifts all three channels alike, by at most 6 levels, so the
        // noise changes brightness and not hue.
        const std::uint32_t grain = hash32(static_cast<std::uint32_t>(y) * 0x10001U + static_cast<std::uint32_t>(x) + seed);
        const double noise = static_cast<double>(grain & 0xff) / 255.0 - 0.5;
        double r, g, b;
        if (v < horizon) {
            const double t = v / horizon;
            const double cloud = valueNoise(seed, x, y, cell * 2);
            r = 90 + 110 * t + 60 * cloud;
            g = 140 + 80 * t + 55 * cloud;
            b = 210 + 30 * t + 25 * cloud;
        } else {
            const double t = (v - horizon) / (1 - horizon);
            // Octaves on differently sized grids hide the grid of any one of them.
            const double tex = 0.5 * valueNoise(seed + 7, x, y, cell / 2 + 1) +
                               0.3 * valueNoise(seed + 11, x + 17, y + 5, cell / 5 + 1) +
                               0.2 * valueNoise(seed + 19, x + 3, y + 29, cell / 11 + 1);
            const double fine = valueNoise(seed + 13, x, y, 3);
            r = 60 + 80 * tex + 40 * t + 30 * fine;
            g = 90 + 70 * tex - 20 * t + 30 * fine;
            b = 40 + 30 * tex + 20 * fine;
        }
        // A subject: a warm disc placed by the seed and moved by the frame.
        const double dx = (u - cx) * w;
        const double dy = (v - cy) * h;
        if (dx * dx + dy * dy < radius * radius) {
            // Falls from 1 at the centre to 0.5 at the rim, so the disc looks rounded.
            const double shade = 1.0 - std::sqrt(dx * dx + dy * dy) / radius * 0.5;
            r = 220 * shade;
            g = 150 * shade;
            b = 110 * shade;
        }
        out[3 * x + 0] = clampByte(r + noise * 12);
        out[3 * x + 1] = clampByte(g + noise * 12);
        out[3 * x + 2] = clampByte(b + noise * 12);
    }
}

// Source pixel in stored coordinates for pixel (x, y) of the upright view.
void storedOf(int orientation, int w, int h, int x, int y, int& sx, int& sy) {
    // `w` and `h` are the stored size; for 5 to 8 the upright view is `h` wide and `w` high. With
    // 4 × 3 pixels stored and orientation 6, the view's top left pixel (0, 0) comes from (0, 2),
    // the stored bottom left. Values 0 and 1 take the default, which leaves the pixel in place.
    switch (orientation) {
    case 2: sx = w - 1 - x; sy = y; break;
    case 3: sx = w - 1 - x; sy = h - 1 - y; break;
    case 4: sx = x; sy = h - 1 - y; break;
    case 5: sx = y; sy = x; break;
    case 6: sx = y; sy = h - 1 - x; break;
    case 7: sx = w - 1 - y; sy = h - 1 - x; break;
    case 8: sx = w - 1 - y; sy = x; break;
    default: sx = x; sy = y; break;
    }
}

bool drawnUpright(const PhotoFixtureOptions& photo) {
    // Orientations 0 and 1 need no turning. Where this holds, callers must take the whole picture
    // from fixturePixels, because makeRow does not turn anything.
    return photo.pattern == FixturePattern::photographic && photo.uprightScene && photo.orientation >= 2;
}

std::vector<std::uint8_t> makeRow(const PhotoFixtureOptions& photo, int y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(photo.width) * 3);
    // Draws the row in one go; asking fixtureColour for each pixel would redraw the entire row
    // every time.
    if (photo.pattern == FixturePattern::photographic) {
        photographicRow(photo, y, row.data());
        return row;
    }
    for (int x = 0; x < photo.width; ++x) {
        const auto c = fixtureColour(photo, x, y);
        std::memcpy(&row[3 * static_cast<std::size_t>(x)], c.data(), 3);
    }
    return row;
}

// Nearest-neighbour reduction, enough for previews of flat test patterns.
std::vector<std::uint8_t> reduce(const std::vector<std::uint8_t>& rgb, int w, int h, int tw, int th) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(tw) * th * 3);
    for (int y = 0; y < th; ++y) {
        // Samples near the middle of each target pixel's share: going from 1200 to 160, target 0
        // reads column 3 and target 1 column 11. The wide type is needed because two sides near
        // 65535 overflow an int when multiplied.
        const int sy = static_cast<int>((static_cast<long long>(y) * h + h / 2) / th);
        for (int x = 0; x < tw; ++x) {
            const int sx = static_cast<int>((static_cast<long long>(x) * w + w / 2) / tw);
            std::memcpy(&out[(static_cast<std::size_t>(y) * tw + x) * 3],
                        &rgb[(static_cast<std::size_t>(std::min(sy, h - 1)) * w + std::min(sx, w - 1)) * 3], 3);
        }
    }
    return out;
}

// Never enlarges, and keeps the shorter side at 1 or more for very long pictures. 1200 × 900
// fitted to 160 gives 160 × 120.
std::pair<int, int> fitted(int w, int h, int longSide) {
    if (std::max(w, h) <= longSide) return {w, h};
    if (w >= h) return {longSide, std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * longSide / w)))};
    return {std::max(1, static_cast<int>(std::lround(static_cast<double>(w) * longSide / h))), longSide};
}

// ---- JPEG -----------------------------------------------------------------

struct JpegFailure {
    // Must stay the first member: jpegFail receives a pointer to this part and casts it back to
    // the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
    // libjpeg's own error_exit ends the process and a replacement may not return, so this one
    // jumps back into encodeJpeg, which turns the failure into an exception.
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// Encodes rows produced by `rowAt`, with an optional APP1 EXIF payload and an
// optional APP2 payload after it.
template <typename RowAt>
std::vector<std::uint8_t> encodeJpeg(int width, int height, int quality, const std::vector<std::uint8_t>& exif,
                                     RowAt rowAt, const std::vector<std::uint8_t>& app2 = {}) {
    jpeg_compress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.pub);
    failure.pub.error_exit = jpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Set before the compressor is created, so that an error in creation lands here as well.
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw std::runtime_error("fixture JPEG encoding failed");
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Markers belong after jpeg_start_compress and before the first row; libjpeg refuses them at
    // other times. APP1 goes first, as EXIF readers expect it near the front.
    if (!exif.empty()) {
        std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), exif.begin(), exif.end());
        // A segment's 16-bit length counts its own two bytes, leaving 65533 for data. Six go to
        // the "Exif" prefix, so the TIFF block may take up to 65527.
        if (app1.size() > 65533) throw std::runtime_error("fixture EXIF too large");
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    if (!app2.empty()) jpeg_write_marker(&info, JPEG_APP0 + 2, app2.data(), static_cast<unsigned>(app2.size()));
    std::vector<std::uint8_t> row;
    while (info.next_scanline < info.image_height) {
        // Kept in a variable because libjpeg gets a bare pointer, and the returned vector must
        // live through the write call.
        row = rowAt(static_cast<int>(info.next_scanline));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Copied after jpeg_finish_compress, when pointer and size are final, and before the malloc'd
    // buffer is freed.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// ---- TIFF structure ---------------------------------------------------------

enum TiffType : std::uint16_t { tByte = 1, tAscii = 2, tShort = 3, tLong = 4, tRational = 5, tUndefined = 7 };

// One directory entry. `count` is the number of values, not bytes: three shorts have count 3 and 6
// bytes. `value` holds them already in little-endian order, and TiffStream writes both without
// comparing them.
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<std::uint8_t> value;
};

void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that must already be there, low byte first; used for offsets and sizes
// that become known after their field is written.
void patch32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The closing zero belongs to the count, so "SONY" has count 5 and no longer fits in the entry's
// four value bytes.
TiffEntry ascii(std::uint16_t tag, const std::string& text) {
    std::vector<std::uint8_t> v(text.begin(), text.end());
    v.push_back(0);
    return {tag, tAscii, static_cast<std::uint32_t>(v.size()), v};
}
TiffEntry shorts(std::uint16_t tag, std::initializer_list<std::uint16_t> values) {
    TiffEntry e{tag, tShort, static_cast<std::uint32_t>(values.size()), {}};
    for (auto v : values) put16(e.value, v);
    return e;
}
TiffEntry longs(std::uint16_t tag, std::initializer_list<std::uint32_t> values) {
    TiffEntry e{tag, tLong, static_cast<std::uint32_t>(values.size()), {}};
    for (auto v : values) put32(e.value, v);
    return e;
}
TiffEntry bytes(std::uint16_t tag, std::uint16_t type, std::initializer_list<std::uint8_t> values) {
    return {tag, type, static_cast<std::uint32_t>(values.size()), std::vector<std::uint8_t>(values)};
}
// Two longs, 8 bytes with a count of 1, so a rational is always stored outside its entry.
TiffEntry rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) {
    TiffEntry e{tag, tRational, 1, {}};
    put32(e.value, num);
    put32(e.value, den);
    return e;
}

// A little-endian TIFF byte stream built front to back: blobs and IFDs are
// appended and return their offsets, so children are written before parents.
class TiffStream {
public:
    TiffStream() {
        // Little-endian mark, 42, and a first-directory offset that stays zero until setFirst
        // fills it in.
        out_ = {'I', 'I', 42, 0, 0, 0, 0, 0};
    }
    // Appends raw data at an even offset and returns that offset for the entry that will point to
    // it.
    std::uint32_t blob(const std::vector<std::uint8_t>& data) {
        align();
        const auto at = offset();
        out_.insert(out_.end(), data.begin(), data.end());
        return at;
    }
    // Writes the entry count, 12 bytes per entry, the offset of the next directory (0 for the
    // last), and then the values too long to sit in an entry. TIFF wants ascending tags, so the
    // sort lets callers add entries in any order.
    std::uint32_t ifd(std::vector<TiffEntry> entries, std::uint32_t next = 0) {
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
        align();
        const auto at = offset();
        put16(out_, static_cast<std::uint16_t>(entries.size()));
        std::vector<std::size_t> slots;
        for (const auto& e : entries) {
            put16(out_, e.tag);
            put16(out_, e.type);
            put32(out_, e.count);
            slots.push_back(out_.size());
            // A value of up to 4 bytes is stored in the entry itself, padded with zeros. A longer
            // one leaves its first bytes here as a filler, which the loop below replaces with an
            // offset.
            std::vector<std::uint8_t> inline4 = e.value;
            inline4.resize(4, 0);
            out_.insert(out_.end(), inline4.begin(), inline4.begin() + 4);
        }
        put32(out_, next);
        // Runs after the whole table is out, since the long values follow it. A directory of 2
        // entries at offset 8 ends at 8 + 2 + 24 + 4 = 38, where the first long value goes.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].value.size() <= 4) continue;
            align();
            patch32(out_, slots[i], offset());
            out_.insert(out_.end(), entries[i].value.begin(), entries[i].value.end());
        }
        return at;
    }
    // Call once the main directory is written; until then no reader could find any directory.
    void setFirst(std::uint32_t ifdOffset) { patch32(out_, 4, ifdOffset); }
    // Moves the bytes out, so the stream is finished after this call.
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::uint32_t offset() const {
        if (out_.size() > 0xffffffffULL) throw std::runtime_error("fixture TIFF too large");
        return static_cast<std::uint32_t>(out_.size());
    }
    // TIFF asks for directories and values to start on even offsets, so an odd length gets one
    // zero byte.
    void align() {
        if (out_.size() % 2) out_.push_back(0);
    }
    std::vector<std::uint8_t> out_;
};

// The Exif IFD, or 0 when no capture field is set.
std::uint32_t writeExifIfd(TiffStream& tiff, const PhotoFixtureOptions& photo) {
    std::vector<TiffEntry> e;
    if (photo.dateTimeOriginal) e.push_back(ascii(0x9003, *photo.dateTimeOriginal));
    if (photo.dateTimeDigitized) e.push_back(ascii(0x9004, *photo.dateTimeDigitized));
    if (photo.offsetTimeOriginal) e.push_back(ascii(0x9011, *photo.offsetTimeOriginal));
    if (photo.subSecTimeOriginal) e.push_back(ascii(0x9291, *photo.subSecTimeOriginal));
    if (photo.bodySerialNumber) e.push_back(ascii(0xA431, *photo.bodySerialNumber));
    // Extra entries go in as given, so their type, count and little-endian bytes must already
    // agree.
    for (const auto& extra : photo.exifEntries) e.push_back({extra.tag, extra.type, extra.count, extra.value});
    if (e.empty()) return 0;
    // The version is added after the check for an empty list; earlier, it would make every fixture
    // carry an Exif directory.
    e.push_back(bytes(0x9000, tUndefined, {'0', '2', '3', '2'}));
    return tiff.ifd(e);
}

// `make` comes separately from `photo` so that the ARW writer can supply a default. Orientation 0
// and an Exif offset of 0 mean that the tag is left out.
void addIdentity(std::vector<TiffEntry>& e, const PhotoFixtureOptions& photo, std::uint32_t exifIfd,
                 const std::optional<std::string>& make) {
    if (make) e.push_back(ascii(0x010F, *make));
    if (photo.model) e.push_back(ascii(0x0110, *photo.model));
    if (photo.orientation != 0) e.push_back(shorts(0x0112, {static_cast<std::uint16_t>(photo.orientation)}));
    if (photo.dateTime) e.push_back(ascii(0x0132, *photo.dateTime));
    if (exifIfd != 0) e.push_back(longs(0x8769, {exifIfd}));
}

std::vector<std::uint8_t> thumbnailJpeg(const std::vector<std::uint8_t>& rgb, int w, int h, int longSide, int quality) {
    const auto [tw, th] = fitted(w, h, longSide);
    return encodePlainJpeg(reduce(rgb, w, h, tw, th), tw, th, quality);
}

// An embedded JPEG of the picture `rgb` with `longSide` pixels on its longer
// side, in `shape`: fitted, or in a 4:3 box (3:4 for a taller picture) either
// between black bands or squeezed to fill it.
std::vector<std::uint8_t> embeddedJpeg(const std::vector<std::uint8_t>& rgb, int w, int h, int longSide, EmbeddedShape shape,
                                       int quality) {
    if (shape == EmbeddedShape::fitted) return thumbnailJpeg(rgb, w, h, longSide, quality);
    // The box is 4:3 whatever the picture's shape: a long side of 160 gives 160 × 120, or 120 ×
    // 160 for a taller picture.
    const int shortSide = longSide * 3 / 4;
    const int bw = w >= h ? longSide : shortSide;
    const int bh = w >= h ? shortSide : longSide;
    if (shape == EmbeddedShape::stretched) return encodePlainJpeg(reduce(rgb, w, h, bw, bh), bw, bh, quality);
    // The smaller ratio makes the picture fit both ways. 1200 × 800 in a 160 × 120 box becomes 160
    // × 107, with 6 black rows above and 7 below. Unlike the fitted shape, this may enlarge a
    // small picture.
    const double scale = std::min(static_cast<double>(bw) / w, static_cast<double>(bh) / h);
    const int pw = std::max(1, static_cast<int>(std::lround(w * scale)));
    const int ph = std::max(1, static_cast<int>(std::lround(h * scale)));
    const auto picture = reduce(rgb, w, h, pw, ph);
    std::vector<std::uint8_t> box(static_cast<std::size_t>(bw) * bh * 3, 0);
    const int left = (bw - pw) / 2;
    const int top = (bh - ph) / 2;
    for (int y = 0; y < ph; ++y)
        std::memcpy(&box[(static_cast<std::size_t>(top + y) * bw + left) * 3], &picture[static_cast<std::size_t>(y) * pw * 3],
                    static_cast<std::size_t>(pw) * 3);
    return encodePlainJpeg(box, bw, bh, quality);
}

// The pixels the embedded pictures are made from.
std::vector<std::uint8_t> embeddedPixels(const PhotoFixtureOptions& photo, const std::vector<std::uint8_t>& rgb) {
    if (!photo.embeddedPattern) return rgb;
    // The copy keeps size, orientation and colour and changes the pattern alone, so a test can
    // tell an embedded picture from the main one by its content.
    PhotoFixtureOptions drawn = photo;
    drawn.pattern = *photo.embeddedPattern;
    drawn.embeddedPattern.reset();
    return fixturePixels(drawn);
}

std::vector<std::uint8_t> ifd1Thumbnail(const PhotoFixtureOptions& photo, const std::vector<std::uint8_t>& rgb) {
    return embeddedJpeg(embeddedPixels(photo, rgb), photo.width, photo.height, 160, photo.thumbnailShape, 75);
}

// ---- MPF ----------------------------------------------------------------------

// The APP2 data of an MPF index of two images, the main picture and a preview
// of type `previewType`; the sizes and the preview's offset are zero until
// patchMpf writes them.
std::vector<std::uint8_t> mpfSegment(std::uint32_t previewType) {
    // The "MPF" signature is followed by a small TIFF header of its own, and offsets inside the
    // index count from that header, not from the segment or the file.
    std::vector<std::uint8_t> b = {'M', 'P', 'F', 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    put16(b, 3);
    put16(b, 0xB000); put16(b, tUndefined); put32(b, 4); b.insert(b.end(), {'0', '1', '0', '0'});
    put16(b, 0xB001); put16(b, tLong); put32(b, 1); put32(b, 2);
    // The two 16-byte image entries do not fit in the directory entry, so it stores their offset:
    // 8 for the header, 2 for the count, 36 for three entries and 4 for the next-directory field,
    // 50 in all.
    put16(b, 0xB002); put16(b, tUndefined); put32(b, 32); put32(b, 8 + 2 + 3 * 12 + 4);
    put32(b, 0);
    // The entries: attribute (flags and type), size, offset from the index's
    // TIFF header (0 for the main picture), two dependent-image numbers.
    put32(b, 0x20030000); put32(b, 0); put32(b, 0); put16(b, 0); put16(b, 0);
    put32(b, previewType); put32(b, 0); put32(b, 0); put16(b, 0); put16(b, 0);
    return b;
}

// Writes the two images' sizes and the preview's offset into the MPF index of
// `main`, which the preview of `previewSize` bytes will follow.
void patchMpf(std::vector<std::uint8_t>& main, std::size_t previewSize) {
    static const std::uint8_t signature[] = {'M', 'P', 'F', 0};
    // Takes the first match, so nothing ahead of the index, such as text in the EXIF block, may
    // contain these four bytes.
    auto it = std::search(main.begin(), main.end(), std::begin(signature), std::end(signature));
    if (it == main.end()) throw std::runtime_error("fixture MPF index missing");
    const std::size_t tiff = static_cast<std::size_t>(it - main.begin()) + 4;
    // Must match the layout mpfSegment writes: the image entries lie 50 bytes past the index's
    // TIFF header.
    const std::size_t entries = tiff + 8 + 2 + 3 * 12 + 4;
    // The main picture's size is known only once it is encoded, so this runs after encodeJpeg and
    // before the preview is appended, which would make size() too large.
    patch32(main, entries + 4, static_cast<std::uint32_t>(main.size()));
    patch32(main, entries + 16 + 4, static_cast<std::uint32_t>(previewSize));
    // Counted from the index's TIFF header: with 50,000 bytes in the main picture and that header
    // at 1,000, the preview lies at 49,000. It must therefore follow directly.
    patch32(main, entries + 16 + 8, static_cast<std::uint32_t>(main.size() - tiff));
}

// The TIFF block of a JPEG's APP1 segment, with an IFD1 thumbnail when asked.
std::vector<std::uint8_t> jpegExifBlock(const PhotoFixtureOptions& photo, const std::vector<std::uint8_t>* rgb) {
    TiffStream tiff;
    const std::uint32_t exifIfd = writeExifIfd(tiff, photo);
    std::uint32_t ifd1 = 0;
    // Both are needed for a thumbnail: the option and the pixels. Callers that pass null get none,
    // whatever the option says.
    if (photo.embeddedPreview && rgb != nullptr) {
        const auto thumb = ifd1Thumbnail(photo, *rgb);
        const std::uint32_t at = tiff.blob(thumb);
        // The thumbnail's directory names the JPEG by offset and length, and the main directory
        // links to it through its next field, so it has to be written first.
        ifd1 = tiff.ifd({shorts(0x0103, {6}), longs(0x0201, {at}), longs(0x0202, {static_cast<std::uint32_t>(thumb.size())}),
                         rational(0x011A, 72, 1), rational(0x011B, 72, 1), shorts(0x0128, {2})});
    }
    std::vector<TiffEntry> ifd0;
    addIdentity(ifd0, photo, exifIfd, photo.make);
    ifd0.push_back(rational(0x011A, 72, 1));
    ifd0.push_back(rational(0x011B, 72, 1));
    ifd0.push_back(shorts(0x0128, {2}));
    tiff.setFirst(tiff.ifd(ifd0, ifd1));
    return tiff.take();
}

void checkOptions(const PhotoFixtureOptions& photo) {
    // 65535 is the largest side that a JPEG's 16-bit size fields can express.
    if (photo.width <= 0 || photo.height <= 0 || photo.width > 65535 || photo.height > 65535)
        throw std::invalid_argument("fixture size out of range");
    if (photo.orientation < 0 || photo.orientation > 8) throw std::invalid_argument("fixture orientation out of range");
    // compressSonyRow works on spans of 32 columns and would run past the row otherwise. The rule
    // applies to each format that checks its options, not just to ARW.
    if (photo.sonyCompressedRaw && photo.width % 32 != 0)
        throw std::invalid_argument("Sony-compressed raw data needs a width that is a multiple of 32");
}

}  // namespace

// ---- public ---------------------------------------------------------------

std::array<std::uint8_t, 3> fixtureColour(const PhotoFixtureOptions& photo, int x, int y) {
    // Takes stored coordinates, as the file holds them, and does not check that they lie inside
    // the picture.
    switch (photo.pattern) {
    case FixturePattern::quadrants: {
        // An odd side gives its middle line to the right or bottom half: at a width of 5 the right
        // half starts at column 2.
        const bool right = x >= photo.width / 2;
        const bool bottom = y >= photo.height / 2;
        if (!right && !bottom) return {255, 0, 0};
        if (right && !bottom) return {0, 255, 0};
        if (!right && bottom) return {0, 0, 255};
        return {255, 255, 255};
    }
    case FixturePattern::gradient:
        // The divisor is one less than the side, so the last pixel reaches 255; the lower bound of
        // 1 avoids dividing by zero in a picture one pixel wide or high. Blue is constant.
        return {clampByte(255.0 * x / std::max(1, photo.width - 1)), clampByte(255.0 * y / std::max(1, photo.height - 1)),
                photo.colour[2]};
    case FixturePattern::solid:
        return photo.colour;
    case FixturePattern::photographic: {
        // A turned scene has to be drawn whole to read one pixel. For many pixels call
        // fixturePixels once instead.
        if (drawnUpright(photo)) {
            const auto all = fixturePixels(photo);
            const std::size_t at = (static_cast<std::size_t>(y) * photo.width + x) * 3;
            return {all[at], all[at + 1], all[at + 2]};
        }
        std::vector<std::uint8_t> row(static_cast<std::size_t>(photo.width) * 3);
        photographicRow(photo, y, row.data());
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    }
    }
    return photo.colour;
}

// Returns the rows in stored order, top to bottom, 3 bytes a pixel without padding. For an upright
// scene it draws the view as a person should see it and then puts each pixel where the orientation
// tag requires, so a reader that applies the tag gets the scene back.
std::vector<std::uint8_t> fixturePixels(const PhotoFixtureOptions& photo) {
    checkOptions(photo);
    if (drawnUpright(photo)) {
        PhotoFixtureOptions view = photo;
        view.uprightScene = false;
        // Orientations 5 to 8 exchange the sides: 1200 × 900 stored with orientation 6 is drawn as
        // a view of 900 × 1200.
        if (photo.orientation >= 5) std::swap(view.width, view.height);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(photo.width) * photo.height * 3);
        for (int y = 0; y < view.height; ++y) {
            const auto row = makeRow(view, y);
            for (int x = 0; x < view.width; ++x) {
                int sx, sy;
                // Each view pixel has a stored place of its own, so the loops fill the output
                // completely.
                storedOf(photo.orientation, photo.width, photo.height, x, y, sx, sy);
                std::memcpy(&out[(static_cast<std::size_t>(sy) * photo.width + sx) * 3], &row[3 * static_cast<std::size_t>(x)], 3);
            }
        }
        return out;
    }
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(photo.width) * photo.height * 3);
    for (int y = 0; y < photo.height; ++y) {
        const auto row = makeRow(photo, y);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<std::uint8_t> encodePlainJpeg(const std::vector<std::uint8_t>& rgb, int width, int height, int quality) {
    if (rgb.size() != static_cast<std::size_t>(width) * height * 3) throw std::invalid_argument("pixel buffer size");
    return encodeJpeg(width, height, quality, {}, [&](int y) {
        const auto* start = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        return std::vector<std::uint8_t>(start, start + static_cast<std::size_t>(width) * 3);
    });
}

std::vector<std::uint8_t> encodeJpegWithMetadata(const std::vector<std::uint8_t>& rgb, int width, int height,
                                                 int quality, PhotoFixtureOptions metadata) {
    if (rgb.size() != static_cast<std::size_t>(width) * height * 3) throw std::invalid_argument("pixel buffer size");
    // The size arguments win over the one in `metadata`, so they always match the pixel buffer.
    metadata.width = width;
    metadata.height = height;
    return encodeJpeg(width, height, quality, jpegExifBlock(metadata, nullptr), [&](int y) {
        const auto* start = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        return std::vector<std::uint8_t>(start, start + static_cast<std::size_t>(width) * 3);
    });
}

std::vector<std::uint8_t> jpegFixtureBytes(const PhotoFixtureOptions& photo) {
    checkOptions(photo);
    // Previews and turned scenes need all the pixels at once. Other pictures skip this branch and
    // are drawn row by row while encoding, without holding the whole picture.
    if (photo.embeddedPreview || photo.mpfPreviewLongSide > 0 || drawnUpright(photo)) {
        const auto rgb = fixturePixels(photo);
        const auto exif = jpegExifBlock(photo, &rgb);
        const auto rowAt = [&](int y) {
            const auto* start = rgb.data() + static_cast<std::size_t>(y) * photo.width * 3;
            return std::vector<std::uint8_t>(start, start + static_cast<std::size_t>(photo.width) * 3);
        };
        if (photo.mpfPreviewLongSide <= 0) return encodeJpeg(photo.width, photo.height, photo.jpegQuality, exif, rowAt);
        const auto preview = embeddedJpeg(embeddedPixels(photo, rgb), photo.width, photo.height, photo.mpfPreviewLongSide,
                                          photo.mpfPreviewShape, photo.jpegQuality);
        // The order matters: the index goes in with zeros, is patched from the finished main
        // picture's size, and then the preview is appended where the index says it is.
        auto out = encodeJpeg(photo.width, photo.height, photo.jpegQuality, exif, rowAt, mpfSegment(photo.mpfPreviewType));
        patchMpf(out, preview.size());
        out.insert(out.end(), preview.begin(), preview.end());
        return out;
    }
    const auto exif = jpegExifBlock(photo, nullptr);
    return encodeJpeg(photo.width, photo.height, photo.jpegQuality, exif, [&](int y) { return makeRow(photo, y); });
}

void writeJpegFixture(const std::filesystem::path& path, const PhotoFixtureOptions& photo) {
    writeFileBytes(path, jpegFixtureBytes(photo));
}

void writePngFixture(const std::filesystem::path& path, const PhotoFixtureOptions& photo) {
    checkOptions(photo);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot create " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng jumps back here on a failure, including one from the file writes, so the file is
    // closed and the structures are freed before the exception leaves.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("fixture PNG encoding failed");
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(photo.width), static_cast<png_uint_32>(photo.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    PhotoFixtureOptions exifPhoto = photo;
    exifPhoto.embeddedPreview = false;
    std::vector<std::uint8_t> exif = jpegExifBlock(exifPhoto, nullptr);
    // The eXIf chunk takes the bare TIFF block, without the "Exif" prefix a JPEG segment has. It
    // must be set before png_write_info to come ahead of the pixels.
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    png_write_info(png, info);
    // Filled only for a turned scene; left empty, it tells the loop to draw each row as it goes.
    const auto whole = drawnUpright(photo) ? fixturePixels(photo) : std::vector<std::uint8_t>{};
    for (int y = 0; y < photo.height; ++y) {
        auto row = whole.empty() ? makeRow(photo, y)
                                 : std::vector<std::uint8_t>(whole.begin() + static_cast<std::ptrdiff_t>(y) * photo.width * 3,
                                                             whole.begin() + static_cast<std::ptrdiff_t>(y + 1) * photo.width * 3);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only on closing, so a full disk can first show here.
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path.string());
}

void writeTiffFixture(const std::filesystem::path& path, const PhotoFixtureOptions& photo) {
    checkOptions(photo);
    TiffStream tiff;
    const auto pixels = fixturePixels(photo);
    // The pixels go in first, as one uncompressed strip, because the directory needs their offset.
    const std::uint32_t strip = tiff.blob(pixels);
    const std::uint32_t exifIfd = writeExifIfd(tiff, photo);
    std::vector<TiffEntry> ifd0 = {
        longs(0x00FE, {0}),
        longs(0x0100, {static_cast<std::uint32_t>(photo.width)}),
        longs(0x0101, {static_cast<std::uint32_t>(photo.height)}),
        shorts(0x0102, {8, 8, 8}),
        shorts(0x0103, {1}),
        shorts(0x0106, {2}),
        longs(0x0111, {strip}),
        shorts(0x0115, {3}),
        longs(0x0116, {static_cast<std::uint32_t>(photo.height)}),
        longs(0x0117, {static_cast<std::uint32_t>(pixels.size())}),
        rational(0x011A, 72, 1),
        rational(0x011B, 72, 1),
        shorts(0x011C, {1}),
        shorts(0x0128, {2}),
    };
    addIdentity(ifd0, photo, exifIfd, photo.make);
    tiff.setFirst(tiff.ifd(ifd0));
    writeFileBytes(path, tiff.take());
}

// ---- Sony's raw compression ----------------------------------------------------

// The tone curve a Sony body writes (tag 0x7010, four knees) and the curve
// LibRaw builds from it: 11-bit codes, doubled, index it; each knee doubles
// the slope.
constexpr std::uint16_t kSonyCurveKnees[4] = {8000, 10800, 12800, 14480};

std::vector<std::uint16_t> sonyToneCurve() {
    // Starts as the identity; the loops below replace indexes 1 to 4095, which cover the codes'
    // whole range, since the highest code 2047 doubled is 4094.
    std::vector<std::uint16_t> curve(0x10000);
    for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = static_cast<std::uint16_t>(i);
    int knees[6] = {0, 0, 0, 0, 0, 4095};
    // Brings the tag's knees to the scale of the curve's index: 8000, 10800, 12800 and 14480
    // become 2000, 2700, 3200 and 3620.
    for (int c = 0; c < 4; ++c) knees[c + 1] = kSonyCurveKnees[c] >> 2 & 0xfff;
    // Each value builds on the one before, so the order is fixed. The segments climb by 1, 2, 4, 8
    // and 16 a step and reach 2000, 3400, 5400, 8760 and finally 16360 at index 4095.
    for (int i = 0; i < 5; ++i)
        for (int j = knees[i] + 1; j <= knees[i + 1]; ++j) curve[j] = static_cast<std::uint16_t>(curve[j - 1] + (1 << i));
    return curve;
}

// Sony's raw compression of one row of 14-bit values (`width` a multiple of
// 32): every 32 columns hold two blocks of 16 bytes, the even columns' then
// the odd ones', each a little-endian bit stream of the largest and smallest
// code (11 bits each), their places (4 bits each) and the other 14 codes as
// 7-bit steps above the smallest, shifted so that the range fits.
void compressSonyRow(const std::uint16_t* values, int width, const std::vector<int>& codeOf, std::uint8_t* out) {
    // Values must be below 16384 to index `codeOf`. Each span of 32 columns becomes 32 bytes, one
    // byte a pixel, so a row fills exactly `width` bytes of `out`.
    for (int span = 0; span < width; span += 32)
        for (int parity = 0; parity < 2; ++parity) {
            int code[16];
            for (int i = 0; i < 16; ++i) code[i] = codeOf[values[span + parity + 2 * i]];
            int imax = 0, imin = 0;
            for (int i = 1; i < 16; ++i) {
                if (code[i] > code[imax]) imax = i;
                if (code[i] < code[imin]) imin = i;
            }
            // The two places must differ: 30 bits of header and 14 steps of 7 bits make exactly
            // 128. With one place for both, 15 steps would overrun the 16 bytes.
            if (imax == imin) imin = imax == 0 ? 1 : 0;  // a flat block: any two places
            const int max = code[imax], min = code[imin];
            // The smallest shift that brings the range under 128 steps: a range of 300 needs 2,
            // since 128 and 256 are too small and 512 is enough. A shift of 4 covers 2047, the
            // widest range of 11-bit codes.
            int sh = 0;
            while (sh < 4 && (0x80 << sh) <= max - min) ++sh;
            std::uint8_t* block = out + span + parity * 16;
            std::memset(block, 0, 16);
            // Writes the lowest bit first and may cross byte borders. It only sets bits, so the
            // block has to be zeroed beforehand.
            auto put = [block](int bit, std::uint32_t value, int bits) {
                for (int k = 0; k < bits; ++k)
                    if (value >> k & 1u) block[(bit + k) >> 3] |= static_cast<std::uint8_t>(1u << ((bit + k) & 7));
            };
            put(0, static_cast<std::uint32_t>(max), 11);
            put(11, static_cast<std::uint32_t>(min), 11);
            put(22, static_cast<std::uint32_t>(imax), 4);
            put(26, static_cast<std::uint32_t>(imin), 4);
            int bit = 30;
            for (int i = 0; i < 16; ++i) {
                if (i == imax || i == imin) continue;
                // Rounds to the nearest step: 299 above the smallest at shift 2 gives 75, which
                // stands for 300. Rounding can reach 128, as for 255 at shift 1, so the cap keeps
                // the step within 7 bits.
                const int step = std::min(127, ((code[i] - min) + ((1 << sh) >> 1)) >> sh);
                put(bit, static_cast<std::uint32_t>(step), 7);
                bit += 7;
            }
        }
}

// The 11-bit code whose curve value lies nearest each 14-bit value.
std::vector<int> sonyCodes(const std::vector<std::uint16_t>& curve) {
    std::vector<int> codeOf(1 << 14);
    // Carried from one value to the next: the curve only rises, so the nearest code never moves
    // back and one walk serves the table. A tie goes to the higher code: value 1 lies between 0
    // and 2 and gets code 1.
    int code = 0;
    for (int v = 0; v < static_cast<int>(codeOf.size()); ++v) {
        while (code < 0x7ff && std::abs(curve[(code + 1) << 1] - v) <= std::abs(curve[code << 1] - v)) ++code;
        codeOf[v] = code;
    }
    return codeOf;
}

// Lays the file out as raw data and its directory, preview, thumbnail and its directory, Exif
// directory, and last the main directory that points to them all. Without raw pixels or an
// embedded preview, the matching parts and their tags are left out.
void writeArwFixture(const std::filesystem::path& path, const PhotoFixtureOptions& photo) {
    checkOptions(photo);
    const auto pixels = fixturePixels(photo);
    TiffStream tiff;

    std::uint32_t rawIfd = 0;
    if (photo.rawPixels) {
        // RGGB mosaic, 14-bit linear samples above a black level of 512.
        constexpr double black = 512;
        constexpr double white = 16383;
        std::array<std::uint16_t, 256> linear{};
        // Undoes a display gamma of 2.2, since a sensor's samples are linear: 0 maps to the black
        // level 512 and 255 to 16383, the 14-bit maximum.
        for (int i = 0; i < 256; ++i)
            linear[i] = static_cast<std::uint16_t>(std::lround(black + std::pow(i / 255.0, 2.2) * (white - black)));
        const int bytesPerPixel = photo.sonyCompressedRaw ? 1 : 2;
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(photo.width) * photo.height * bytesPerPixel);
        const auto curve = photo.sonyCompressedRaw ? sonyToneCurve() : std::vector<std::uint16_t>{};
        const auto codeOf = photo.sonyCompressedRaw ? sonyCodes(curve) : std::vector<int>{};
        std::vector<std::uint16_t> row(static_cast<std::size_t>(photo.width));
        for (int y = 0; y < photo.height; ++y) {
            for (int x = 0; x < photo.width; ++x) {
                const std::size_t p = static_cast<std::size_t>(y) * photo.width + x;
                // Keeps one channel per pixel: red and green alternate on even rows, green and
                // blue on odd ones. This must agree with the 0, 1, 1, 2 pattern tag below.
                const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
                row[static_cast<std::size_t>(x)] = linear[pixels[p * 3 + channel]];
            }
            if (photo.sonyCompressedRaw) {
                compressSonyRow(row.data(), photo.width, codeOf, &raw[static_cast<std::size_t>(y) * photo.width]);
                continue;
            }
            for (int x = 0; x < photo.width; ++x) {
                const std::size_t p = static_cast<std::size_t>(y) * photo.width + x;
                // Uncompressed samples take two bytes each, low byte first like the rest of the
                // file, with the top two bits zero.
                raw[p * 2] = static_cast<std::uint8_t>(row[static_cast<std::size_t>(x)]);
                raw[p * 2 + 1] = static_cast<std::uint8_t>(row[static_cast<std::size_t>(x)] >> 8);
            }
        }
        const std::uint32_t strip = tiff.blob(raw);
        std::vector<TiffEntry> entries = {
            longs(0x00FE, {0}),
            longs(0x0100, {static_cast<std::uint32_t>(photo.width)}),
            longs(0x0101, {static_cast<std::uint32_t>(photo.height)}),
            shorts(0x0102, {static_cast<std::uint16_t>(photo.sonyCompressedRaw ? 8 : 14)}),
            shorts(0x0103, {32767}),
            shorts(0x0106, {32803}),
            longs(0x0111, {strip}),
            shorts(0x0115, {1}),
            longs(0x0116, {static_cast<std::uint32_t>(photo.height)}),
            longs(0x0117, {static_cast<std::uint32_t>(raw.size())}),
            shorts(0x011C, {1}),
            shorts(0x828D, {2, 2}),
            bytes(0x828E, tByte, {0, 1, 1, 2}),
        };
        // A decoder rebuilds the tone curve from these knees, so they must be the ones the codes
        // were made with.
        if (photo.sonyCompressedRaw)
            entries.push_back(shorts(0x7010, {kSonyCurveKnees[0], kSonyCurveKnees[1], kSonyCurveKnees[2], kSonyCurveKnees[3]}));
        rawIfd = tiff.ifd(entries);
    }

    std::uint32_t ifd1 = 0;
    std::vector<TiffEntry> ifd0 = {longs(0x00FE, {1}), rational(0x011A, 72, 1), rational(0x011B, 72, 1),
                                   shorts(0x0128, {2}), ascii(0x0131, "fixture")};
    if (photo.embeddedPreview) {
        // Without an explicit size the preview is as large as the picture, up to 1616 on the
        // longer side: 1200 for a picture of 1200 × 900.
        const int longSide = photo.previewLongSide > 0 ? photo.previewLongSide : std::min(1616, std::max(photo.width, photo.height));
        const auto preview = thumbnailJpeg(embeddedPixels(photo, pixels), photo.width, photo.height, longSide, photo.jpegQuality);
        const std::uint32_t previewAt = tiff.blob(preview);
        ifd0.push_back(shorts(0x0103, {6}));
        ifd0.push_back(longs(0x0201, {previewAt}));
        ifd0.push_back(longs(0x0202, {static_cast<std::uint32_t>(preview.size())}));
        const auto thumb = ifd1Thumbnail(photo, pixels);
        // Repeats the size that embeddedJpeg chose, so the directory agrees with the JPEG inside:
        // the 4:3 box for the padded and squeezed shapes, the fitted size otherwise.
        const auto [tw, th] = photo.thumbnailShape != EmbeddedShape::fitted
                                  ? std::pair<int, int>{photo.width >= photo.height ? 160 : 120, photo.width >= photo.height ? 120 : 160}
                                  : fitted(photo.width, photo.height, 160);
        const std::uint32_t thumbAt = tiff.blob(thumb);
        ifd1 = tiff.ifd({longs(0x00FE, {1}), longs(0x0100, {static_cast<std::uint32_t>(tw)}),
                         longs(0x0101, {static_cast<std::uint32_t>(th)}), shorts(0x0103, {6}),
                         longs(0x0201, {thumbAt}), longs(0x0202, {static_cast<std::uint32_t>(thumb.size())})});
    }
    const std::uint32_t exifIfd = writeExifIfd(tiff, photo);
    // A fixture without a make is marked "SONY" here only; the options themselves stay as they
    // were.
    addIdentity(ifd0, photo, exifIfd, photo.make ? photo.make : std::optional<std::string>("SONY"));
    // The raw data is reached through the sub-directory tag and not the chain of directories,
    // which leads from the main one to the thumbnail.
    if (rawIfd != 0) ifd0.push_back(longs(0x014A, {rawIfd}));
    tiff.setFirst(tiff.ifd(ifd0, ifd1));
    writeFileBytes(path, tiff.take());
}

void writeArwWithBluePreview(const std::filesystem::path& path, int previewLongSide) {
    PhotoFixtureOptions options;
    options.width = 1200;
    options.height = 900;
    // A size of 0 or less leaves out both the preview and the thumbnail. Otherwise both are plain
    // blue, while the raw pixels keep the default pattern, so the colour shows which one a reader
    // used.
    options.embeddedPreview = previewLongSide > 0;
    options.previewLongSide = previewLongSide;
    options.embeddedPattern = FixturePattern::solid;
    options.colour = {0, 0, 255};
    writeArwFixture(path, options);
}

// Replaces an existing file. The state is tested after closing, because buffered bytes may fail to
// be written only then.
void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Reads the whole file as raw bytes; an empty file gives an empty vector, and one that cannot be
// opened throws.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace selvarin::fixtures
