#include "project/ScanImageSource.h"

#include "imaging/ImageDecoder.h"
#include "platform/Error.h"
#include "storage/access/ResourceAccess.h"

#include <memory>

namespace selvarin {

std::optional<imaging::Image> DecoderScanImageSource::preview(const std::filesystem::path& file, int maxPixel,
                                                              const std::function<bool()>& cancelled) {
    if (cancelled && cancelled()) return std::nullopt;
    try {
        const auto context = access_.context(file, false);
        imaging::Image image = imaging::ImageDecoder::thumbnail(file, maxPixel);
        if (cancelled && cancelled()) return std::nullopt;
        return image;
    } catch (const Error&) {
        // A file outside every open folder, or one that does not decode, has no
        // preview; the caller records it as unreadable.
        return std::nullopt;
    }
}

imaging::PixelSize DecoderScanImageSource::pixelSize(const std::filesystem::path& file) {
    try {
        const auto context = access_.context(file, false);
        const imaging::PixelSize size = imaging::ImageDecoder::properties(file).orientedSize();
        if (size.width > 0 && size.height > 0) return size;
    } catch (const Error&) {
        // Unknown size: reported as (1, 1), which never splits by orientation.
    }
    return {1, 1};
}

}  // namespace selvarin
