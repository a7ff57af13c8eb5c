#include "imaging/TiffProperties.h"

#include "model/ImageProperties.h"
#include "platform/JsonTree.h"

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::imaging {
namespace {

// More than any of the dictionary's entries holds (a lens name, a few ISO values).
constexpr std::size_t kMaxValueBytes = 4096;

class Values {
public:
    Values(const std::vector<std::uint8_t>& bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(unsigned32(at, 2)); }
    std::uint32_t u32(std::size_t at) const { return unsigned32(at, 4); }
    std::uint64_t u64(std::size_t at) const {
        const std::uint64_t first = u32(at), second = u32(at + 4);
        return bigEndian_ ? first << 32 | second : second << 32 | first;
    }

private:
    std::uint32_t unsigned32(std::size_t at, int size) const {
        std::uint32_t v = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint32_t byte = bytes_[at + static_cast<std::size_t>(i)];
            v |= bigEndian_ ? byte << (8 * (size - 1 - i)) : byte << (8 * i);
        }
        return v;
    }

    const std::vector<std::uint8_t>& bytes_;
    bool bigEndian_;
};

// The numbers of an entry of a numeric type; none for another type or a
// rational with a zero denominator.
std::optional<std::vector<double>> numbersOf(const TiffEntry& e, const std::vector<std::uint8_t>& bytes,
                                             bool bigEndian) {
    const Values v(bytes, bigEndian);
    std::vector<double> out;
    out.reserve(e.count);
    for (std::size_t i = 0; i < e.count; ++i) {
        switch (e.type) {
        case 1:                                                                      // BYTE
        case 6: out.push_back(bytes[i]); break;  // SBYTE: Exiv2 keeps both as bytes, read unsigned
        case 3: out.push_back(v.u16(2 * i)); break;                                  // SHORT
        case 8: out.push_back(static_cast<std::int16_t>(v.u16(2 * i))); break;       // SSHORT
        case 4:                                                                      // LONG
        case 13: out.push_back(v.u32(4 * i)); break;                                 // IFD
        case 9: out.push_back(static_cast<std::int32_t>(v.u32(4 * i))); break;       // SLONG
        case 5: {                                                                    // RATIONAL
            const std::uint32_t n = v.u32(8 * i), d = v.u32(8 * i + 4);
            if (d == 0) return std::nullopt;
            out.push_back(static_cast<double>(n) / static_cast<double>(d));
            break;
        }
        case 10: {  // SRATIONAL
            const auto n = static_cast<std::int32_t>(v.u32(8 * i)), d = static_cast<std::int32_t>(v.u32(8 * i + 4));
            if (d == 0) return std::nullopt;
            out.push_back(static_cast<double>(n) / static_cast<double>(d));
            break;
        }
        case 11: out.push_back(static_cast<double>(std::bit_cast<float>(v.u32(4 * i)))); break;  // FLOAT
        case 12:  // DOUBLE, read at single precision
            out.push_back(static_cast<double>(static_cast<float>(std::bit_cast<double>(v.u64(8 * i)))));
            break;
        default: return std::nullopt;
        }
    }
    return out;
}

std::optional<platform::Json> valueOf(const TiffDirectory& dir, const TiffIfd& ifd, std::uint16_t tag,
                                      bool alwaysArray) {
    const TiffEntry* e = ifd.find(tag);
    if (e == nullptr) return std::nullopt;
    const auto bytes = dir.valueBytes(*e, kMaxValueBytes);
    if (!bytes) return std::nullopt;
    if (e->type == 2) return exifTextValue(std::string(bytes->begin(), bytes->end()));  // ASCII
    const auto numbers = numbersOf(*e, *bytes, dir.bigEndian());
    if (!numbers) return std::nullopt;
    return exifNumbersValue(*numbers, alwaysArray);
}

}  // namespace

platform::Json imagePropertiesOf(const TiffDirectory& dir) {
    platform::Json properties = platform::Json::object();
    if (dir.ifds().empty()) return properties;
    const TiffIfd& ifd0 = dir.ifds().front();
    const TiffIfd* exif = dir.exifIfdOf(0);
    for (const ImagePropertyEntry& entry : imagePropertyEntries()) {
        const TiffIfd* ifd = entry.inExifIfd ? exif : &ifd0;
        if (ifd == nullptr) continue;
        if (auto v = valueOf(dir, *ifd, entry.tag, entry.alwaysArray))
            properties[entry.dictionary][entry.name] = std::move(*v);
    }
    return properties;
}

}  // namespace selvarin::imaging
