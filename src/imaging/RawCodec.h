// RAW camera files: the embedded JPEG previews of TIFF-based RAW files (read
// with our own bounded TIFF reader) and LibRaw for the sensor pixels. A
// LibRaw instance lives for one call; any number of threads may decode at once.
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageFileReader.h"

#include <filesystem>
#include <optional>

namespace selvarin::imaging {

struct RawHeader {
    int width = 0;         // the developed image's stored size, as LibRaw makes it
    int height = 0;
    int orientation = 0;   // EXIF orientation 1-8, 0 when unknown
    bool developable = false;   // LibRaw recognises the sensor data
};

class RawCodec {
public:
    static RawHeader readHeader(const std::filesystem::path& path, const ImageFileReader& file);

    // Upright picture of at most maxPixel on the longer side: the smallest
    // embedded preview that covers maxPixel and has the picture's proportions,
    // else a LibRaw development, else the largest preview there is.
    static Image thumbnail(const std::filesystem::path& path, const ImageFileReader& file, int maxPixel);

    // The preview LibRaw itself finds (RAW containers that are not TIFF-shaped,
    // such as CR3 and RAF), stored pixels, longer side at most maxPixel; nothing
    // when it has no JPEG preview at least maxPixel long.
    static std::optional<Image> librawPreview(const std::filesystem::path& path, int maxPixel);

    // The upright sensor image developed by LibRaw at full size (or half size).
    static Image develop(const std::filesystem::path& path, bool halfSize = false);
};

}  // namespace selvarin::imaging
