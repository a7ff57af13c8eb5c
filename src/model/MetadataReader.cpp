/*
 * Turns an image property dictionary into two results: the capture and camera facts of read, and
 * the overlay texts of displayInfo. Both pick a sub-dictionary with dictionaryEntry and take typed
 * values from it; a missing or mistyped entry becomes an absent value, not an error. The display
 * cache is separate: displayInfo neither consults nor fills it, so callers store its result
 * themselves. The cache functions share one map and hold one mutex while they use it.
 */
#include "model/MetadataReader.h"

#include "model/ImageProperties.h"
#include "platform/JsonTree.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace selvarin::MetadataReader {
namespace {

std::optional<std::string> textEntry(const platform::Json* dictionary, const char* key) {
    // Null is accepted so that the result of dictionaryEntry can be passed on unchecked.
    if (!dictionary || !dictionary->is_object()) return std::nullopt;
    const auto it = dictionary->find(key);
    if (it == dictionary->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

const platform::Json* dictionaryEntry(const platform::Json& properties, const char* key) {
    if (!properties.is_object()) return nullptr;
    const auto it = properties.find(key);
    // Points into `properties`, which must therefore outlive the result and stay unmodified while
    // it is used.
    return it != properties.end() && it->is_object() ? &*it : nullptr;
}

// A number, or the first element of an array when that is a number; a value
// that is not finite counts as none.
std::optional<double> numberEntry(const platform::Json* dictionary, const char* key) {
    if (!dictionary) return std::nullopt;
    const auto it = dictionary->find(key);
    if (it == dictionary->end()) return std::nullopt;
    const platform::Json* value = &*it;
    if (value->is_array()) {
        if (value->empty()) return std::nullopt;
        // Lets a list-valued entry such as ISOSpeedRatings [400] read as 400; later elements are
        // ignored.
        value = &(*value)[0];
    }
    if (!value->is_number()) return std::nullopt;
    const double d = value->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// Values outside the 64-bit range have no integer text.
std::optional<std::int64_t> toInteger(double d) {
    // The upper bound is exclusive because 2^63 itself does not fit, and casting an out-of-range
    // double is undefined. The negated test also rejects NaN. Fractions are cut off, so 100.9
    // becomes 100.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal separator is a point everywhere: 2.8 with one
    // decimal gives "2.8".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::optional<std::string> shutterText(const platform::Json* exif) {
    const auto t = numberEntry(exif, "ExposureTime");
    if (!t) return std::nullopt;
    if (*t > 0 && *t < 1) {
        // An exposure of 0.004 gives 250 and so "1/250s"; from one second up the decimal form is
        // used, as in "2.0s".
        const double reciprocal = std::round(1 / *t);  // halves away from zero
        const auto whole = toInteger(reciprocal);
        // A tiny exposure such as 1e-20 has a reciprocal beyond 64 bits, so the shutter part is
        // dropped.
        if (!whole) return std::nullopt;
        return "1/" + std::to_string(*whole) + "s";
    }
    return fixed(*t, 1) + "s";
}

// A function-local static is initialised once, on first use, even when several threads arrive
// together. Hold this lock for every use of cache().
std::mutex& cacheLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<std::string, std::shared_ptr<const DisplayExifBox>>& cache() {
    static std::unordered_map<std::string, std::shared_ptr<const DisplayExifBox>> entries;
    return entries;
}

}  // namespace

PhotoMetadata read(const std::filesystem::path& file, const PhotoAccessCheck& access) {
    PhotoMetadata out;
    // Must come before readImageProperties, so that a refused file is never opened.
    if (!access.permitsReading(file)) {
        out.captureTime.precision = CaptureTime::kAccessDeniedPrecision;
        return out;
    }
    const auto properties = readImageProperties(file);
    if (!properties) {
        out.captureTime.precision = CaptureTime::kUnknownPrecision;
        return out;
    }
    const platform::Json* exif = dictionaryEntry(*properties, kExifDictionaryKey);
    const platform::Json* tiff = dictionaryEntry(*properties, kTiffDictionaryKey);
    const auto dateTime = textEntry(exif, "DateTimeOriginal");
    const auto subsec = textEntry(exif, "SubsecTimeOriginal");
    const auto offset = textEntry(exif, "OffsetTimeOriginal");

    CaptureTime& time = out.captureTime;
    if (dateTime) {
        time.parsed = parse(*dateTime, subsec ? std::optional<std::string_view>(*subsec) : std::nullopt,
                            offset ? std::optional<std::string_view>(*offset) : std::nullopt);
        // Depends only on which texts are present: when parse rejects them, precision and raw are
        // still filled in. A subsec of "12" makes raw end in ".12".
        time.precision = subsec ? CaptureTime::kSubsecondPrecision : CaptureTime::kSecondPrecision;
        time.raw = subsec ? *dateTime + "." + *subsec : *dateTime;
    } else {
        time.precision = CaptureTime::kUnknownPrecision;
    }
    // Kept even when there is no date text.
    time.offset = offset;
    out.cameraModel = textEntry(tiff, "Model");
    out.cameraSerial = textEntry(exif, "BodySerialNumber");
    return out;
}

DisplayExifInfo displayInfo(const platform::Json& properties) {
    DisplayExifInfo info;
    const platform::Json* exif = dictionaryEntry(properties, kExifDictionaryKey);
    if (!exif) return info;
    info.capture = textEntry(exif, "DateTimeOriginal");
    info.lens = textEntry(exif, "LensModel");

    std::vector<std::string> parts;
    if (auto shutter = shutterText(exif)) parts.push_back(*shutter);
    if (auto f = numberEntry(exif, "FNumber")) parts.push_back("f/" + fixed(*f, 1));
    if (auto iso = numberEntry(exif, "ISOSpeedRatings"))
        if (auto whole = toInteger(*iso)) parts.push_back("ISO " + std::to_string(*whole));
    if (auto focal = numberEntry(exif, "FocalLength")) parts.push_back(fixed(*focal, 0) + "mm");
    // With no usable part, exposure stays absent instead of becoming an empty string.
    if (!parts.empty()) {
        std::string line = parts[0];
        for (std::size_t i = 1; i < parts.size(); ++i) line += "  " + parts[i];
        info.exposure = line;
    }
    return info;
}

void storeDisplayInfo(const std::string& path, DisplayExifInfo info) {
    // Built before the lock is taken, which keeps the allocation of the box out of the locked
    // section.
    auto box = std::make_shared<const DisplayExifBox>(std::move(info));
    std::lock_guard lock(cacheLock());
    // Replaces an earlier entry for the path; readers still holding the old box keep it alive
    // unchanged.
    cache().insert_or_assign(path, std::move(box));
}

std::shared_ptr<const DisplayExifBox> cachedDisplayInfo(const std::string& path) {
    std::lock_guard lock(cacheLock());
    const auto it = cache().find(path);
    // The shared pointer is copied under the lock, so the box stays valid after a later removal or
    // clear.
    return it == cache().end() ? nullptr : it->second;
}

void removeDisplayInfo(const std::string& path) {
    std::lock_guard lock(cacheLock());
    cache().erase(path);
}

void clearDisplayCache() {
    std::lock_guard lock(cacheLock());
    cache().clear();
}

}  // namespace selvarin::MetadataReader
