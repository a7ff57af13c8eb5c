// Where the scan gets the pixels and sizes of photos: the 96-pixel previews of
// the readability check and the visual split, and the upright pixel sizes of
// the orientation split. The application backs it with DecoderScanImageSource,
// which decodes directly on the scan's own workers (one photo per core),
// apart from the image cache and its decode slots (those bound the screen's
// decodes only). Implementations are safe for concurrent use from the scan's
// workers and block on file reads (never call them on the main thread).
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageTransform.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace selvarin {

class ResourceAccess;

class ScanImageSource {
public:
    virtual ~ScanImageSource() = default;

    // The upright picture at most `maxPixel` long, or none when the file
    // cannot be reached (no open folder covers it) or decoded, or when
    // `cancelled` answered true while it waited. Touches the disk.
    virtual std::optional<imaging::Image> preview(const std::filesystem::path& file, int maxPixel,
                                                  const std::function<bool()>& cancelled) = 0;

    // The pixel size with the orientation applied; (1, 1) when it cannot be
    // learned. Reads image properties only. Touches the disk.
    virtual imaging::PixelSize pixelSize(const std::filesystem::path& file) = 0;
};

// Decodes every request with the image decoder, after asking `access` for the
// open folder that covers the file and holding it while it reads. Keeps
// nothing. `access` must outlive the source.
class DecoderScanImageSource final : public ScanImageSource {
public:
    explicit DecoderScanImageSource(ResourceAccess& access) : access_(access) {}

    std::optional<imaging::Image> preview(const std::filesystem::path& file, int maxPixel,
                                          const std::function<bool()>& cancelled) override;
    imaging::PixelSize pixelSize(const std::filesystem::path& file) override;

private:
    ResourceAccess& access_;
};

}  // namespace selvarin
