// The one entry to photo decoding for the engine: image properties, size-bounded
// upright thumbnails and full-resolution upright images of JPEG, PNG, TIFF and
// RAW files. The format is taken from the file's bytes, not its name (a RAW
// file is recognised by its name only when its bytes are TIFF-like or unknown).
// Every failure is an ImageError. Stateless and safe from any thread; calls
// block on file reads and must not run on the UI thread.
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageTransform.h"

#include <filesystem>

namespace selvarin::imaging {

enum class ImageFormat { jpeg, png, tiff, raw };

struct ImageProperties {
    ImageFormat format = ImageFormat::jpeg;
    int width = 0;         // stored pixel size
    int height = 0;
    int orientation = 1;   // EXIF orientation 1-8 (1 when the file has none)

    // The size with the orientation applied: sides swapped for 5-8.
    PixelSize orientedSize() const {
        return orientation >= 5 ? PixelSize{height, width} : PixelSize{width, height};
    }
};

struct FullImage {
    Image image;   // upright
    ImageFormat format = ImageFormat::jpeg;
};

class ImageDecoder {
public:
    // `formatName`, where given, is the name the format is told by in place
    // of `path`'s own: for a file read through a descriptor path
    // ("/proc/self/fd/N") that keeps the file it was opened on.
    static ImageProperties properties(const std::filesystem::path& path, const std::filesystem::path& formatName = {});

    // Upright, longer side at most maxPixel (never enlarged). JPEG and RAW
    // files give an embedded picture (EXIF thumbnail, MPF or RAW preview)
    // when one shows the picture and covers maxPixel (EmbeddedPictures.h).
    static Image thumbnail(const std::filesystem::path& path, int maxPixel,
                           const std::filesystem::path& formatName = {});

    // The whole picture, upright, at its own pixel size; RAW files are
    // developed from the sensor data on every core, never taken from a preview.
    static FullImage full(const std::filesystem::path& path);

    // The format of a file from its first bytes and its name.
    static ImageFormat detectFormat(const std::filesystem::path& path, const std::uint8_t* head, std::size_t size);

    static bool isRawName(const std::filesystem::path& path);
};

}  // namespace selvarin::imaging
