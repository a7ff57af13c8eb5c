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
#include <span>
#include <string>
#include <vector>

namespace selvarin {

inline constexpr const char* kExifDictionaryKey = "{Exif}";
inline constexpr const char* kTiffDictionaryKey = "{TIFF}";

// One entry of the dictionary: where EXIF keeps it (its tag, in the Exif IFD
// or in IFD0, as Exiv2 names it) and its name in {Exif} or {TIFF}.
struct ImagePropertyEntry {
    const char* dictionary;  // kExifDictionaryKey or kTiffDictionaryKey
    const char* name;
    const char* exiv2Key;
    std::uint16_t tag;
    bool inExifIfd;    // else IFD0
    bool alwaysArray;  // numbers as an array even when there is one
};
std::span<const ImagePropertyEntry> imagePropertyEntries();

// An EXIF text as the dictionary holds it: up to its first NUL, read as
// UTF-8, or as Latin-1 when it is not UTF-8.
platform::Json exifTextValue(std::string text);
// EXIF numbers as the dictionary holds them: one number, or an array when
// there are several or the entry is always one; none when there are none.
std::optional<platform::Json> exifNumbersValue(const std::vector<double>& numbers, bool alwaysArray);

// Reads the properties of the regular file at `file`, without following a
// symbolic link in its last component. None when the file cannot be opened,
// is not a regular file, or is not an image Exiv2 can read. Touches the disk.
std::optional<platform::Json> readImageProperties(const std::filesystem::path& file);

// The same from a whole file already in memory (`data` is read in place and
// must stay valid during the call). None when it is not an image Exiv2 can read.
std::optional<platform::Json> imagePropertiesOfBytes(const std::uint8_t* data, std::size_t size);

}  // namespace selvarin
