// PNG decoding and encoding with libpng. Any bit depth, palette and alpha
// decode to 8-bit RGB or RGBA; libpng failures become ImageError. Stateless;
// any number of threads may decode at once.
#pragma once

#include "imaging/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace selvarin::imaging {

struct PngHeader {
    int width = 0;
    int height = 0;
    int orientation = 0;   // EXIF orientation from an eXIf chunk before the pixels, 0 when none
};

class PngCodec {
public:
    static bool looksLikePng(const std::uint8_t* data, std::size_t size);
    // Refuses a chunk before the pixels that runs past the end of the data.
    static PngHeader readHeader(const std::uint8_t* data, std::size_t size);
    // The stored pixels, RGBA when the file has transparency, else RGB;
    // with maxPixel > 0 fitted within it on the longer side (a picture stored
    // without interlacing is fitted row by row, never held whole).
    // `orientation`, when given, receives the header's orientation. A chunk
    // running past the end of the data, or a picture larger than its bytes
    // can hold, is refused before libpng allocates anything for it.
    static Image decode(const std::uint8_t* data, std::size_t size, int* orientation = nullptr, int maxPixel = 0);
    // compressionLevel 0 (fastest) to 9 (smallest).
    static std::vector<std::uint8_t> encode(const Image& image, int compressionLevel = 6);
};

}  // namespace selvarin::imaging
