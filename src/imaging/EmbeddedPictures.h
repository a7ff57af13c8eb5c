// The smaller pictures a camera file carries beside its main one (the EXIF
// thumbnail, the preview of an MPF index, a RAW file's previews), and the
// previews made from them in place of decoding the main picture. A picture is
// taken only when it shows the main one: of the same proportions, or with
// the main picture fitted between black bands as most bodies write their
// 160 × 120 thumbnails, and at least as large as the preview asked for.
// Stateless; any thread.
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageFileReader.h"
#include "imaging/JpegCodec.h"

#include <optional>
#include <vector>

namespace selvarin::imaging {

// The part of a `width` × `height` embedded image that shows a main picture
// of `mainWidth` × `mainHeight` stored pixels: all of it when the proportions
// agree within 2 %; the box between two bands, centred (`banded`), when the
// main picture is wider or taller and still fills at least 70 % of the
// image; nothing otherwise (a turned or unrelated image).
std::optional<PictureArea> embeddedPictureArea(int width, int height, int mainWidth, int mainHeight);

// The upright picture of a JPEG (turned by its EXIF orientation) fitted
// within `maxPixel` on the longer side (the size the main picture fitted
// there has, turned), made from the smallest embedded picture that shows it
// and covers that size: its EXIF thumbnail, else its MPF preview. Only when the main picture's bytes are all there (its
// end marker where the file says it ends), so that a file cut short fails as
// its decode would. Otherwise, and when the embedded pictures do not decode,
// or their bands are not black, the main picture itself
// (JpegCodec::decodeStream). `header` and `exifSegment` are the main
// picture's as decodeStream gives them. Throws ImageError as decodeStream does.
Image decodeJpegPreview(const ByteSource& source, int maxPixel, JpegHeader& header,
                        std::vector<std::uint8_t>* exifSegment);

// The JPEG's EXIF thumbnail at its own size, however small (the part that
// shows the main picture, without its bands), stored pixels, fitted within
// `maxPixel` when it is larger: a first look at the photo read from the
// file's head. Only when the main picture's bytes are all there; nothing
// when the file has no such thumbnail or it does not decode. `header` is
// the main picture's. Throws ImageError only when the file's head cannot be read.
std::optional<Image> decodeJpegThumbnail(const ByteSource& source, int maxPixel, JpegHeader& header);

}  // namespace selvarin::imaging
