#include "model/ImageProperties.h"

#include "platform/JsonTree.h"
#include "platform/UnicodeText.h"
#include "platform/UniqueFd.h"

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>
#include <mutex>
#include <string>

namespace selvarin {
namespace {

void initializeExiv2Once() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Exiv2's XMP parser must be set up before threads use it; its warnings
        // about odd files are not for the user's terminal.
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

std::string latin1ToUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<double> numberAt(const Exiv2::Value& value, long n) {
    switch (value.typeId()) {
        case Exiv2::unsignedRational:
            if (const auto* u = dynamic_cast<const Exiv2::URationalValue*>(&value)) {
                const Exiv2::URational r = u->value_.at(static_cast<std::size_t>(n));
                if (r.second == 0) return std::nullopt;
                return static_cast<double>(r.first) / static_cast<double>(r.second);
            }
            return std::nullopt;
        case Exiv2::signedRational: {
            const Exiv2::Rational r = value.toRational(n);
            if (r.second == 0) return std::nullopt;
            return static_cast<double>(r.first) / static_cast<double>(r.second);
        }
        case Exiv2::unsignedByte:
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedByte:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
        case Exiv2::tiffIfd:
            return static_cast<double>(value.toLong(n));
        case Exiv2::tiffFloat:
        case Exiv2::tiffDouble:
            return static_cast<double>(value.toFloat(n));
        default:
            return std::nullopt;
    }
}

// One entry as the dictionary holds it: a string for text, a number, or an
// array of numbers; none for any other kind.
std::optional<platform::Json> entryValue(const Exiv2::Value& value, bool alwaysArray) {
    if (value.typeId() == Exiv2::asciiString) return exifTextValue(value.toString());
    const long count = value.count();
    if (count <= 0) return std::nullopt;
    std::vector<double> numbers;
    numbers.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        auto n = numberAt(value, i);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    return exifNumbersValue(numbers, alwaysArray);
}

constexpr ImagePropertyEntry kEntries[] = {
    {kExifDictionaryKey, "DateTimeOriginal", "Exif.Photo.DateTimeOriginal", 0x9003, true, false},
    {kExifDictionaryKey, "SubsecTimeOriginal", "Exif.Photo.SubSecTimeOriginal", 0x9291, true, false},
    {kExifDictionaryKey, "OffsetTimeOriginal", "Exif.Photo.OffsetTimeOriginal", 0x9011, true, false},
    {kExifDictionaryKey, "BodySerialNumber", "Exif.Photo.BodySerialNumber", 0xA431, true, false},
    {kExifDictionaryKey, "LensModel", "Exif.Photo.LensModel", 0xA434, true, false},
    {kExifDictionaryKey, "ExposureTime", "Exif.Photo.ExposureTime", 0x829A, true, false},
    {kExifDictionaryKey, "FNumber", "Exif.Photo.FNumber", 0x829D, true, false},
    {kExifDictionaryKey, "ISOSpeedRatings", "Exif.Photo.ISOSpeedRatings", 0x8827, true, true},
    {kExifDictionaryKey, "FocalLength", "Exif.Photo.FocalLength", 0x920A, true, false},
    {kTiffDictionaryKey, "Make", "Exif.Image.Make", 0x010F, false, false},
    {kTiffDictionaryKey, "Model", "Exif.Image.Model", 0x0110, false, false},
    {kTiffDictionaryKey, "Orientation", "Exif.Image.Orientation", 0x0112, false, false},
};

// The dictionary of an image Exiv2 has opened; none when its metadata cannot be read.
std::optional<platform::Json> propertiesOf(Exiv2::Image::AutoPtr image) {
    try {
        if (!image.get()) return std::nullopt;
        image->readMetadata();
        const Exiv2::ExifData& exifData = image->exifData();
        platform::Json properties = platform::Json::object();
        for (const ImagePropertyEntry& entry : kEntries) {
            const auto it = exifData.findKey(Exiv2::ExifKey(entry.exiv2Key));
            if (it == exifData.end()) continue;
            if (auto v = entryValue(it->value(), entry.alwaysArray))
                properties[entry.dictionary][entry.name] = std::move(*v);
        }
        return properties;
    } catch (const std::exception&) {
        // Exiv2 reports a damaged or unknown file by throwing; to the reader it
        // is a file without properties.
        return std::nullopt;
    }
}

}  // namespace

std::span<const ImagePropertyEntry> imagePropertyEntries() { return kEntries; }

platform::Json exifTextValue(std::string text) {
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return platform::isValidUtf8(text) ? platform::Json(std::move(text)) : platform::Json(latin1ToUtf8(text));
}

std::optional<platform::Json> exifNumbersValue(const std::vector<double>& numbers, bool alwaysArray) {
    if (numbers.empty()) return std::nullopt;
    if (numbers.size() == 1 && !alwaysArray) return platform::Json(numbers.front());
    platform::Json array = platform::Json::array();
    for (const double n : numbers) array.push_back(n);
    return array;
}

std::optional<platform::Json> readImageProperties(const std::filesystem::path& file) {
    initializeExiv2Once();
    // Locate the file ourselves (O_PATH opens nothing) so that a link in its
    // place is refused and a FIFO or device is never opened; Exiv2 then reads
    // that very file, once it is known to be a regular one.
    const UniqueFd fd(::open(file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    try {
        return propertiesOf(Exiv2::ImageFactory::open("/proc/self/fd/" + std::to_string(fd.get())));
    } catch (const std::exception&) {
        return std::nullopt;  // not an image Exiv2 knows
    }
}

std::optional<platform::Json> imagePropertiesOfBytes(const std::uint8_t* data, std::size_t size) {
    initializeExiv2Once();
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(std::numeric_limits<long>::max()))
        return std::nullopt;
    try {
        // Exiv2 reads the bytes in place; nothing is copied.
        return propertiesOf(Exiv2::ImageFactory::open(data, static_cast<long>(size)));
    } catch (const std::exception&) {
        return std::nullopt;  // not an image Exiv2 knows
    }
}

}  // namespace selvarin
