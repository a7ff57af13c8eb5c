// Small image files that declare far more pixels than their bytes honestly
// hold, as many as they can hold in the layouts that are hardest to read in
// parts, or parts longer than the file: the shapes a hostile or broken card
// brings, for the decoder tests, the fuzz seeds and the decode benchmarks.
// Each is under 64 KB and well formed as far as it goes. Every function
// is self-contained and thread-safe; failures throw std::runtime_error.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin::fixtures {

using Bytes = std::vector<std::uint8_t>;

// A white bilevel page of `side` × `side` pixels in one CCITT Group 4 strip
// (14142 pixels square: about 2 KB).
Bytes ccittG4Tiff(std::uint32_t side);
// The same page, 1 bit per pixel, in one LZW strip (14142 square: about 20 KB).
Bytes lzwBilevelTiff(std::uint32_t side);
// A black 1-bit grey PNG of `side` × `side` pixels (14142 square: about 24 KB).
Bytes bilevelPng(std::uint32_t side);
// A 16 × 16 RGB PNG whose eXIf chunk, before the pixels, declares
// `declaredLength` bytes the file does not hold.
Bytes pngWithOversizedExif(std::uint32_t declaredLength);
// How a TIFF holds its pixels.
enum class TiffLayout { oneStrip, onePlanePerStrip, oneTile };
// A black 8-bit RGB picture of `side` × `side` pixels, Deflate at its best:
// near the most pixels its bytes can honestly hold (4400 square: about 57 KB).
Bytes deflateRgbTiff(std::uint32_t side, TiffLayout layout);
// The same picture as a PNG, interlaced or not (4400 square: about 57 KB).
Bytes blackRgbPng(std::uint32_t side, bool interlaced);
// A black grey JPEG of `width` × `height` pixels, its Huffman tables
// optimised: two bits a block of 64 pixels when sequential (3900 square:
// about 60 KB), one when progressive, its one scan coding only the blocks'
// DC (5500 square: about 60 KB).
Bytes blackJpeg(std::uint16_t width, std::uint16_t height, bool progressive);
// A baseline JPEG of `width` × `height` cut right after its headers: the
// scan begins and no coded data follows (under a kilobyte).
Bytes jpegCutAfterHeaders(std::uint16_t width, std::uint16_t height);

// 676 bytes laid out as an Apple QuickTake 100 file ("qktk", its sensor's
// sides at byte 544) that declare `width` × `height` sensor pixels and hold
// none: LibRaw takes the sides from the header and, unless told otherwise,
// allocates for them before it reads the data (11700 square: 274 MB).
Bytes quickTakeLikeRaw(std::uint16_t width, std::uint16_t height);

struct HostileImage {
    std::string name;      // readable, for case names: "ccitt_g4_tiff"
    std::string fileName;  // with the extension the decoder is told: "page.tif"
    std::function<Bytes()> bytes;  // made when asked: a few of them take a moment
};

// Its name, for a test's parameter.
inline void PrintTo(const HostileImage& image, std::ostream* out) { *out << image.name; }

// Every shape above at its hostile size (the pages and the cut JPEG 14142
// pixels square, an eXIf of 1 GB, the black pictures about 60 KB, the
// QuickTake-like file 11700 square).
std::vector<HostileImage> hostileImages();

}  // namespace selvarin::fixtures
