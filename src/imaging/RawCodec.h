// RAW camera files: the embedded JPEG previews of TIFF-based RAW files (read
// with our own bounded TIFF reader) and LibRaw for the sensor pixels. A
// LibRaw instance lives for one call; any number of threads may decode at once.
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageFileReader.h"
#include "platform/Json.h"

#include <filesystem>
#include <optional>

namespace selvarin::imaging {

struct RawHeader {
    int width = 0;         // the developed image's stored size, as LibRaw makes it
    int height = 0;
    int orientation = 0;   // EXIF orientation 1-8, 0 when unknown
    bool developable = false;   // LibRaw recognises the sensor data
};

struct RawPreview {
    RawHeader header;
    Image image;
    // Whether the file's TIFF directories gave the property dictionary asked
    // for (not for a RAW container that is not TIFF-shaped).
    bool hasProperties = false;
};

// Where a development runs: on the calling thread alone (the previews, side
// by side on the decode queue), or in teams on every core (the
// full-resolution image a photo shown at 100 % waits for).
enum class RawThreads { callerOnly, everyCore };

class RawCodec {
public:
    // Throws ImageError: unsupported for a file LibRaw does not take and
    // that holds no preview, damaged (with LibRaw's reason) for one whose
    // declared sensor data its bytes could not hold.
    static RawHeader readHeader(const std::filesystem::path& path, const ImageFileReader& file);

    // Upright picture of at most maxPixel on the longer side: the smallest
    // embedded preview that covers maxPixel and shows the picture (its
    // proportions, or the picture between the black bands most bodies draw
    // around their 160 × 120 thumbnails), else a LibRaw development, else the
    // largest preview there is.
    static Image thumbnail(const std::filesystem::path& path, const ImageFileReader& file, int maxPixel);
    // The picture the file carries ready-made, upright, at most maxPixel on
    // the longer side: the smallest embedded preview that shows the picture
    // and covers maxPixel, else the largest one that shows it; never a
    // development of the sensor data. Nothing when it holds no such preview.
    static std::optional<Image> embeddedPreview(const std::filesystem::path& path, const ImageFileReader& file,
                                                int maxPixel);
    // The thumbnail's first choice alone: the smallest embedded preview that
    // covers maxPixel and shows the picture, upright; nothing when there is
    // none (nothing is developed).
    static std::optional<Image> embeddedThumbnail(const std::filesystem::path& path, const ImageFileReader& file,
                                                  int maxPixel);
    // The smallest embedded preview that shows the picture (a body's 160 ×
    // 120 thumbnail, its bands left out), upright, fitted within maxPixel
    // when larger, whatever it covers; nothing when there is none.
    static std::optional<Image> smallestPreview(const std::filesystem::path& path, const ImageFileReader& file,
                                                int maxPixel);
    // The header and the thumbnail at once, the file's header read once;
    // `properties`, when given, receives the property dictionary
    // (model/ImageProperties.h) from the same reading of its TIFF
    // directories (see hasProperties).
    static RawPreview preview(const std::filesystem::path& path, const ImageFileReader& file, int maxPixel,
                              platform::Json* properties = nullptr);
    // The header and the properties alone (the image stays empty). Throws as readHeader does.
    static RawPreview metadata(const std::filesystem::path& path, const ImageFileReader& file,
                               platform::Json* properties);

    // The preview LibRaw itself finds (RAW containers that are not TIFF-shaped,
    // such as CR3 and RAF), stored pixels, longer side at most maxPixel; nothing
    // when it has no JPEG preview at least maxPixel long.
    static std::optional<Image> librawPreview(const std::filesystem::path& path, int maxPixel);

    // The upright sensor image developed by LibRaw at full size (or half
    // size): camera white balance, AHD demosaic, 8 bits. A file whose bytes
    // could not hold the sensor data it declares is refused (damaged) before
    // LibRaw allocates for it.
    static Image develop(const std::filesystem::path& path, bool halfSize = false,
                         RawThreads threads = RawThreads::callerOnly);
};

}  // namespace selvarin::imaging
