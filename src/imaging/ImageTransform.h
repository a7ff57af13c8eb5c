// Pixel transforms on Image values: scaling, EXIF orientation, quarter turns
// and crops. Pure functions of their inputs, safe from any thread.
#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <vector>

namespace selvarin::imaging {

// The size that fits `width` × `height` into `maxPixel` on the longer side,
// keeping the proportions; the size itself when it already fits. Sides are at
// least 1.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};
PixelSize fitWithin(int width, int height, int maxPixel);

// Area-averaging scale to exactly `width` × `height` (each pixel the mean of
// the source area it covers); enlarging repeats pixels.
Image resizeImage(const Image& image, int width, int height);

// The source samples each output sample of one axis reads: output i reads
// count[i] samples from first[i] with the 12-bit weights at offset[i].
struct ResizeTaps {
    std::vector<int> first, count, offset;
    std::vector<std::uint16_t> weights;
};
// The same read two samples at a time: output i reads 2 × `pairs` samples
// from first[i], their weights pairwise in words[i × pairs ...] (followed by
// eight words of 0, so that eight may be read from any output's first).
struct PairTaps {
    std::vector<int> first;
    int pairs = 1;
    std::vector<std::uint32_t> words;
    // With two pairs, each output's two words again, each four times in a row.
    std::vector<std::uint32_t> spread;
};

// The same scale made from the source rows as a decoder produces them, top to
// bottom, one at a time: the whole source is never held, only two rows of
// sums of its width beside the result, whose pixels are resizeImage's. With
// an EXIF orientation the result is the upright view of that scale, each row
// put in its turned and mirrored place as it is made (a turn by a quarter a
// few rows at a time), the pixels those of applyOrientation of the scale.
// One resizer per picture, on one thread.
class RowResizer {
public:
    // A source of `sourceWidth` × `sourceHeight` pixels of `format`, scaled to
    // `width` × `height` (stored, before `orientation`: 1-8, any other value
    // is 1); every side must be positive.
    RowResizer(int sourceWidth, int sourceHeight, PixelFormat format, int width, int height, int orientation = 1);
    // Scaled to fit `maxPixel` on the longer side, as fitImage does.
    static RowResizer fitting(int sourceWidth, int sourceHeight, PixelFormat format, int maxPixel);
    // Source rows of four bytes a pixel whose fourth is padding (as a decoder
    // writes them to be aligned), scaled into rgb8.
    static RowResizer padded(int sourceWidth, int sourceHeight, int width, int height, int orientation = 1);

    // The next source row: sourceWidth × channels bytes (4 when padded). Rows past the last are ignored.
    void addRow(const std::uint8_t* row);
    // Whether every source row has come.
    bool complete() const { return next_ == sourceHeight_; }
    // The result once complete() (rows that never came stay unset).
    Image take();

private:
    RowResizer(int sourceWidth, int sourceHeight, int sourceChannels, PixelFormat format, int width, int height,
               int orientation);
    // Puts stored target row `t`, four bytes a pixel, in its place in the upright result.
    void place(int t, const std::uint32_t* pixels);
    // Writes the rows kept for a quarter turn into their columns.
    void flushBand();

    int sourceWidth_;
    int sourceHeight_;
    int sourceChannels_;
    int width_;   // the stored target size
    int height_;
    int orientation_;
    int next_ = 0;        // the next source row
    int nextTarget_ = 0;  // the first target row not yet made
    PairTaps xs_;
    ResizeTaps ys_;
    std::vector<std::uint16_t> sums_[2];  // the open target rows' vertical sums, by target row parity
    std::vector<std::uint16_t> column_;   // a three-sample source's sums, four samples a pixel
    std::vector<std::uint32_t> turned_;   // made target rows not yet in place: one, or a band for a quarter turn
    int bandFirst_ = 0;                   // the stored target row of the band's first
    int bandRows_ = 0;
    Image out_;                           // upright
};

// Whether the resizer and its turns may take the processor's AVX2 passes, as
// they do where it has them; the other passes give the same bytes. For
// holding one against the other; process-wide.
void allowAvx2Passes(bool allowed);

// Scales down so the longer side is at most `maxPixel`; unchanged when it fits.
Image fitImage(Image image, int maxPixel);

// Turns and mirrors stored pixels into their upright view for an EXIF
// orientation 1-8; other values leave the image as it is.
Image applyOrientation(Image image, int orientation);

// Turns the image by `steps` quarter turns clockwise (any integer, taken modulo 4).
Image rotateQuarterTurns(const Image& image, int steps);

// The part of the image inside the rectangle, clipped to the image; empty when
// nothing of it lies inside.
Image cropImage(const Image& image, int x, int y, int width, int height);

}  // namespace selvarin::imaging
