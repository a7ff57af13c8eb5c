// The property dictionary of a photo's first image, read through Exiv2 from
// the file's metadata only (no pixels are decoded). Its form is the one the
// metadata reader and the display texts read:
//   {"{Exif}": {"DateTimeOriginal": "2024:05:01 09:30:15", "ExposureTime": 0.004,
//               "ISOSpeedRatings": [100], ...},
//    "{TIFF}": {"Make": "SONY", "Model": "ILCE-7M3", "Orientation": 1}}
// EXIF text entries become strings (text that is not UTF-8 is read as
// Latin-1), numeric entries numbers, numeric entries with several values
// arrays (ISOSpeedRatings always an array). Entries: Exif DateTimeOriginal, SubsecTimeOriginal,
// OffsetTimeOriginal, BodySerialNumber, LensModel, ExposureTime, FNumber,
// ISOSpeedRatings, FocalLength; TIFF Make, Model, Orientation. Any thread.
#pragma once

#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace selvarin {

inline constexpr const char* kExifDictionaryKey = "{Exif}";
inline constexpr const char* kTiffDictionaryKey = "{TIFF}";

// Reads the properties of the regular file at `file`, without following a
// symbolic link in its last component. None when the file cannot be opened,
// is not a regular file, or is not an image Exiv2 can read. Touches the disk.
std::optional<platform::Json> readImageProperties(const std::filesystem::path& file);

// The same from a whole file already in memory (`data` is read in place and
// must stay valid during the call). None when it is not an image Exiv2 can read.
std::optional<platform::Json> imagePropertiesOfBytes(const std::uint8_t* data, std::size_t size);

}  // namespace selvarin
