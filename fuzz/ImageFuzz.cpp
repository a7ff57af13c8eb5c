// The image decoders on one photo file: the first byte picks a JPEG-like or
// a RAW name (TIFF-shaped bytes are read as RAW only under a RAW name), the
// rest is the file. Every call gives a picture or an ImageError.
#include "FuzzSupport.h"

#include "imaging/ImageDecoder.h"
#include "imaging/ImageError.h"

using namespace selvarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto path = fuzz::writeScratch(data[0] % 2 == 0 ? "photo.jpg" : "photo.arw", data + 1, size - 1);
    try {
        imaging::ImageDecoder::properties(path);
    } catch (const imaging::ImageError&) {
    }
    try {
        const auto thumb = imaging::ImageDecoder::thumbnail(path, 96);
        if (thumb.width() > 96 || thumb.height() > 96) fuzz::finding("a thumbnail is larger than asked");
    } catch (const imaging::ImageError&) {
    }
    try {
        imaging::ImageDecoder::full(path);
    } catch (const imaging::ImageError&) {
    }
    return 0;
}
