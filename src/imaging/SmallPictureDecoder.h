// A small picture of a photo (a board tile's few hundred pixels) read
// straight from its file, without the shared preview decode slots and
// without a development: a JPEG as decodePreview reads it (its embedded
// picture that covers the size, else the main picture decoded scaled in the
// DCT), with its size and metadata from the same reading; a RAW file from its
// smallest embedded preview that covers the size and shows the picture, with
// no size or metadata (the result's `orientedSize` is 0 × 0). Nothing for
// any other format, a RAW file without such a preview, or a file that cannot
// be read or decoded: the caller has other sources for those. Stateless; any
// thread but the main one. Touches the disk.
#pragma once

#include "imaging/Image.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace selvarin::imaging {

struct DecodedPreview;  // PreviewDecoder.h

// None (null) when nothing is read here. `willRead`, when given, is called once the file is known to be one read
// here, just before its picture is decoded.
std::unique_ptr<DecodedPreview> decodeSmallPicture(const std::filesystem::path& file, int maxPixel,
                                                 const std::function<void()>& willRead = {});

// A first look at a JPEG or a RAW file while its tile's picture is read:
// a JPEG's EXIF thumbnail, read from the file's head alone
// (decodeJpegThumbnail), or a RAW file's smallest embedded preview that
// shows the picture (RawCodec::smallestPreview: a body's thumbnail), upright,
// at its own size (fitted within `maxPixel` when larger; often smaller than
// the tile), without the file's size or metadata. Nothing for any other
// format, a file without such a picture or one that cannot be read.
std::unique_ptr<DecodedPreview> decodeFirstLook(const std::filesystem::path& file, int maxPixel);

}  // namespace selvarin::imaging
