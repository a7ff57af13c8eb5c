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
    if (value.typeId() == Exiv2::asciiString) {
        std::string text = value.toString();
        if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
        return platform::isValidUtf8(text) ? platform::Json(text) : platform::Json(latin1ToUtf8(text));
    }
    const long count = value.count();
    if (count <= 0) return std::nullopt;
    if (count == 1 && !alwaysArray) {
        auto n = numberAt(value, 0);
        if (!n) return std::nullopt;
        return platform::Json(*n);
    }
    platform::Json array = platform::Json::array();
    for (long i = 0; i < count; ++i) {
        auto n = numberAt(value, i);
        if (!n) return std::nullopt;
        array.push_back(*n);
    }
    return array;
}

void copyEntry(const Exiv2::ExifData& exif, const char* exivKey, platform::Json& into, const char* name,
               bool alwaysArray = false) {
    const auto it = exif.findKey(Exiv2::ExifKey(exivKey));
    if (it == exif.end()) return;
    if (auto v = entryValue(it->value(), alwaysArray)) into[name] = std::move(*v);
}

// The dictionary of an image Exiv2 has opened; none when its metadata cannot be read.
std::optional<platform::Json> propertiesOf(Exiv2::Image::AutoPtr image) {
    try {
        if (!image.get()) return std::nullopt;
        image->readMetadata();
        const Exiv2::ExifData& exifData = image->exifData();
        platform::Json properties = platform::Json::object();
        platform::Json exif = platform::Json::object();
        platform::Json tiff = platform::Json::object();
        copyEntry(exifData, "Exif.Photo.DateTimeOriginal", exif, "DateTimeOriginal");
        copyEntry(exifData, "Exif.Photo.SubSecTimeOriginal", exif, "SubsecTimeOriginal");
        copyEntry(exifData, "Exif.Photo.OffsetTimeOriginal", exif, "OffsetTimeOriginal");
        copyEntry(exifData, "Exif.Photo.BodySerialNumber", exif, "BodySerialNumber");
        copyEntry(exifData, "Exif.Photo.LensModel", exif, "LensModel");
        copyEntry(exifData, "Exif.Photo.ExposureTime", exif, "ExposureTime");
        copyEntry(exifData, "Exif.Photo.FNumber", exif, "FNumber");
        copyEntry(exifData, "Exif.Photo.ISOSpeedRatings", exif, "ISOSpeedRatings", true);
        copyEntry(exifData, "Exif.Photo.FocalLength", exif, "FocalLength");
        copyEntry(exifData, "Exif.Image.Make", tiff, "Make");
        copyEntry(exifData, "Exif.Image.Model", tiff, "Model");
        copyEntry(exifData, "Exif.Image.Orientation", tiff, "Orientation");
        if (!exif.empty()) properties[kExifDictionaryKey] = std::move(exif);
        if (!tiff.empty()) properties[kTiffDictionaryKey] = std::move(tiff);
        return properties;
    } catch (const std::exception&) {
        // Exiv2 reports a damaged or unknown file by throwing; to the reader it
        // is a file without properties.
        return std::nullopt;
    }
}

}  // namespace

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
