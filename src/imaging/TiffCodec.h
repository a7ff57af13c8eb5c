// TIFF decoding with libtiff, read through pread (never mapped). Any layout
// libtiff's RGBA interface reads (strips, tiles, compressions, bit depths)
// decodes to RGBA with straight alpha or RGB. Strips of interleaved samples
// are read a row at a time, however tall; tiles, separate colour planes and
// subsampled YCbCr a strip or a row of tiles at a time, and refused when one
// such band would need more than 48 MB. A fitted picture is made from the rows
// as they are read. A picture larger than its stored bytes can hold is
// refused before any pixel buffer exists. Stateless; any number of threads
// may decode at once.
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageFileReader.h"

namespace selvarin::imaging {

struct TiffHeader {
    int width = 0;
    int height = 0;
    int orientation = 0;   // TIFF/EXIF orientation 1-8, 0 when absent
};

class TiffCodec {
public:
    static bool looksLikeTiff(const std::uint8_t* data, std::size_t size);
    static TiffHeader readHeader(const ImageFileReader& file);
    // The stored pixels of the first image, unrotated; RGBA when it has alpha;
    // with maxPixel > 0 fitted within it on the longer side. `orientation`,
    // when given, receives the header's orientation.
    static Image decode(const ImageFileReader& file, int* orientation = nullptr, int maxPixel = 0);
};

}  // namespace selvarin::imaging
