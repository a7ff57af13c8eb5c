// Decodes one preview of a photo file together with what the image cache
// records beside it: the oriented pixel size and the property dictionary the
// display texts are made from. Every file is read once: a camera JPEG or RAW
// file gives the smallest embedded picture that shows it and covers the
// request (EmbeddedPictures.h); else a JPEG streams through the decoder a
// chunk at a time (no buffer for the whole file), its header and EXIF
// segment taken on the way, and decodes scaled in the DCT to the smallest
// size that still covers the request; a PNG is read whole into an uncleared
// buffer. A JPEG's and a TIFF-based RAW file's properties come from the EXIF
// directories that reading took (TiffProperties.h), the same entries Exiv2
// reads there; Exiv2 reads them for the other formats. Stateless; any thread
// but the main one.
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageTransform.h"
#include "platform/JsonTree.h"

#include <filesystem>
#include <optional>

namespace selvarin::imaging {

struct DecodedPreview {
    Image image;                // upright, longer side at most the requested size
    PixelSize orientedSize;     // the file's own size, upright; 0 × 0 when unknown
    platform::Json properties;  // the metadata dictionary (ImageProperties.h); empty when none
};

// Throws ImageError when the file cannot be read or decoded. `formatName`,
// where given, is the name the format is told by in place of `file`'s own
// (see ImageDecoder). Touches the disk.
DecodedPreview decodePreview(const std::filesystem::path& file, int maxPixel,
                             const std::filesystem::path& formatName = {});

// The picture a file carries ready-made, upright, at most maxPixel on the
// longer side, for showing at once while its preview is decoded: a RAW
// file's embedded preview (never a development of its sensor data), a JPEG's
// embedded preview or its own picture scaled in the DCT. Nothing for other
// formats or a RAW file without a usable preview. `isRaw`, where given, is
// told whether the file is a RAW file. Throws ImageError when the file cannot
// be read. Touches the disk.
std::optional<Image> decodeReadyMadePreview(const std::filesystem::path& file, int maxPixel, bool* isRaw = nullptr);

// What decodePreview records beside the picture, without decoding pixels
// (a RAW file's from one reading of its directories): the result's `image`
// stays empty. Throws ImageError when the file's header cannot be read.
// Touches the disk.
DecodedPreview readPreviewMetadata(const std::filesystem::path& file);

}  // namespace selvarin::imaging
