/*
 * Bounds a picture by its declared size and by what its stored bytes could expand to, throwing
 * ImageError on refusal.
 */
#include "imaging/DecodeLimits.h"

#include "imaging/ImageError.h"

#include <string>

namespace selvarin::imaging {

void checkDecodeSize(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) throw ImageError(ImageError::Kind::damaged, "image without pixels");
    // The sides are tested first, so the product is at most 65535 × 65535, which fits in 64 bits.
    if (width > kMaxDecodeSide || height > kMaxDecodeSide || width * height > kMaxDecodePixels)
        throw ImageError(ImageError::Kind::tooLarge, std::to_string(width) + "x" + std::to_string(height));
}

void refuseStoredSize(const char* format, std::uint64_t width, std::uint64_t height, std::uint64_t storedBytes) {
    throw ImageError(ImageError::Kind::damaged, std::string(format) + ": " + std::to_string(storedBytes) +
                                                    " bytes cannot hold " + std::to_string(width) + "x" +
                                                    std::to_string(height) + " pixels");
}

void checkStoredPixels(const char* format, std::uint64_t width, std::uint64_t height, std::uint64_t storedBytes) {
    // The division rounds down: 1000x1000 needs 3,000,000 / 1032 = 2906 bytes, so 2905 are
    // refused.
    if (width * height * 3 / kMaxExpansion > storedBytes) refuseStoredSize(format, width, height, storedBytes);
}

}  // namespace selvarin::imaging
