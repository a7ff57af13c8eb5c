// Reads what the application needs from a photo file without decoding its
// pixels: the capture time, the camera model and the body serial, plus the three
// display texts of the photo information overlay and their process-wide cache.
// Every function may run on any thread.
#pragma once

#include "model/CaptureTime.h"
#include "model/PhotoAccessCheck.h"
#include "platform/Date.h"
#include "platform/Json.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin {

struct PhotoMetadata {
    CaptureTime captureTime;
    std::optional<std::string> cameraModel;
    std::optional<std::string> cameraSerial;

    friend bool operator==(const PhotoMetadata&, const PhotoMetadata&) = default;
};

// The overlay texts of one photo.
struct DisplayExifInfo {
    std::optional<std::string> capture;   // EXIF original date-time text as stored
    std::optional<std::string> lens;      // EXIF lens model
    std::optional<std::string> exposure;  // "1/250s  f/2.8  ISO 100  50mm", present parts only

    friend bool operator==(const DisplayExifInfo&, const DisplayExifInfo&) = default;
};

// An immutable holder of one DisplayExifInfo, as the display cache keeps it.
class DisplayExifBox {
public:
    explicit DisplayExifBox(DisplayExifInfo value) : value_(std::move(value)) {}
    const DisplayExifInfo& value() const noexcept { return value_; }

private:
    const DisplayExifInfo value_;
};

namespace MetadataReader {

// Reads the photo at `file`. Never fails: a refused access check gives the
// precision "アクセス未許可" without opening the file; a file that is not a
// readable image, or has no original date-time, gives "不明". Touches the disk.
PhotoMetadata read(const std::filesystem::path& file, const PhotoAccessCheck& access);

// Parses a camera date-time text ("yyyy:MM:dd HH:mm:ss"), with an optional
// sub-second text (a decimal fraction of the second) and an optional UTC
// offset text ("Z", "+09", "+09:00"). Without an offset the text is the
// camera's wall clock read at zero offset; with an empty offset text it is read
// in the computer's local time zone. Returns none for a date text over 64 bytes,
// a sub-second text over 12 bytes, an offset text over 6 bytes, or any text
// that does not match the pattern exactly.
std::optional<platform::Date> parse(std::string_view date, std::optional<std::string_view> subsec,
                                    std::optional<std::string_view> offset);

// The overlay texts of an image property dictionary (ImageProperties.h).
DisplayExifInfo displayInfo(const platform::Json& properties);

// The process-wide display cache, keyed by the photo file's path text. A
// missing entry means the photo has no texts yet.
void storeDisplayInfo(const std::string& path, DisplayExifInfo info);
std::shared_ptr<const DisplayExifBox> cachedDisplayInfo(const std::string& path);
void removeDisplayInfo(const std::string& path);
void clearDisplayCache();

}  // namespace MetadataReader
}  // namespace selvarin
