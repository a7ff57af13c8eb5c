// Decodes one preview of a photo file together with what the image cache
// records beside it: the oriented pixel size and the property dictionary the
// display texts are made from. A JPEG or PNG file is read whole exactly once
// into an uncleared buffer, and the pixels, the header and the metadata all
// come from those bytes; JPEG decodes scale in the DCT to the smallest size
// that still covers the request. Stateless; any thread but the main one.
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageTransform.h"
#include "platform/Json.h"

#include <filesystem>

namespace selvarin::imaging {

struct DecodedPreview {
    Image image;                // upright, longer side at most the requested size
    PixelSize orientedSize;     // the file's own size, upright; 0 × 0 when unknown
    platform::Json properties;  // the metadata dictionary (ImageProperties.h); empty when none
};

// Throws ImageError when the file cannot be read or decoded. Touches the disk.
DecodedPreview decodePreview(const std::filesystem::path& file, int maxPixel);

}  // namespace selvarin::imaging
