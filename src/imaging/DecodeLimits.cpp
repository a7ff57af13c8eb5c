#include "imaging/DecodeLimits.h"

#include "imaging/ImageError.h"

#include <string>

namespace selvarin::imaging {

void checkDecodeSize(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) throw ImageError(ImageError::Kind::damaged, "image without pixels");
    if (width > kMaxDecodeSide || height > kMaxDecodeSide || width * height > kMaxDecodePixels)
        throw ImageError(ImageError::Kind::tooLarge, std::to_string(width) + "x" + std::to_string(height));
}

}  // namespace selvarin::imaging
