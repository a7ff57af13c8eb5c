// JPEG decoding and encoding with libjpeg-turbo. Decodes scale in the DCT
// (1/8 to 8/8) so a preview never decodes more pixels than it needs, and a
// fitted picture is made row by row as it is decoded. Every libjpeg failure,
// a stream that ends early (the decode stops at the first row the data no
// longer covers) and a frame larger than its coded bytes can hold (refused
// before any pixel buffer exists) become an ImageError. Stateless; any
// number of threads may decode at once.
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageTransform.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace selvarin::imaging {

class ByteSource;

struct JpegHeader {
    int width = 0;
    int height = 0;
    int orientation = 0;   // EXIF orientation 1-8, 0 when the file has none
};

// The part of a JPEG's stored pixels that shows a picture (EmbeddedPictures.h).
struct PictureArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The rest of the image is bands drawn around the picture, black when it
    // is what it seems.
    bool banded = false;
};

class JpegCodec {
public:
    static bool looksLikeJpeg(const std::uint8_t* data, std::size_t size);

    // Reads the frame header and the EXIF orientation.
    static JpegHeader readHeader(const std::uint8_t* data, std::size_t size);

    // Decodes the stored (unrotated) pixels. With maxPixel > 0 the longer side
    // of the result is at most maxPixel (decoded at the smallest DCT scale that
    // still covers the target, then averaged down); 0 decodes the full size.
    // `orientation`, when given, receives the EXIF orientation (0 when none).
    static Image decode(const std::uint8_t* data, std::size_t size, int maxPixel = 0, int* orientation = nullptr);
    // The same, also giving the stored size and orientation read on the way.
    static Image decodeWithHeader(const std::uint8_t* data, std::size_t size, int maxPixel, JpegHeader& header);
    // The same, reading `source` once, a chunk at a time, with no buffer for
    // the whole file; `exifSegment`, when given, receives the data of the
    // APP1 EXIF segment (from its "Exif" signature on; empty when none).
    // With `upright` the picture is turned upright by its EXIF orientation
    // (a fitted one as its rows are made).
    static Image decodeStream(const ByteSource& source, int maxPixel, JpegHeader& header,
                              std::vector<std::uint8_t>* exifSegment, bool upright = false);

    // The part `area` of the stored pixels (which must cover `target`) scaled
    // to exactly `target`: decoded at the smallest DCT scale at which the area
    // still covers it, then averaged down row by row as it is decoded. With
    // area.banded nothing unless the pixels outside the area, but the two next
    // to it, are near black. Nothing as well when the data does not decode
    // whole: this reads a picture a file carries beside its main one, which a
    // caller can do without.
    // `source` is read once, a chunk at a time, as decodeStream reads it.
    // With an EXIF `orientation` 2-8 the result is that scale's upright view
    // (`target` is the stored size), turned as its rows are made.
    static std::optional<Image> decodeArea(const ByteSource& source, const PictureArea& area, PixelSize target,
                                           int orientation = 1);

    // Encodes RGB or RGBA (alpha dropped) with quality 0.0-1.0; no metadata.
    static std::vector<std::uint8_t> encode(const Image& image, double quality);
};

}  // namespace selvarin::imaging
