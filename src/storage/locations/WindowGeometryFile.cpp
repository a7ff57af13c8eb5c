#include "storage/locations/WindowGeometryFile.h"

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/RecordFileRead.h"
#include "storage/locations/AppStorageLocations.h"

#include <cstdint>
#include <stdexcept>

namespace selvarin::WindowGeometryFile {

std::optional<std::filesystem::path> defaultURL(ExternalStorage& storage) {
    try {
        return AppStorageLocations::support(storage) / kFile;
    } catch (const std::exception&) {
        // Without a data root the window keeps its default size.
        return std::nullopt;
    }
}

std::string encode(const WindowGeometry& geometry) {
    platform::Json object = platform::Json::object();
    object["height"] = geometry.height;
    object["maximized"] = geometry.maximized;
    object["width"] = geometry.width;
    object["x"] = geometry.x;
    object["y"] = geometry.y;
    return platform::writeJson(object, platform::JsonWriteOptions::platformDefault());
}

WindowGeometry decode(std::string_view bytes) {
    const platform::Json value = platform::parseJson(bytes);
    const platform::JsonReader reader(value, platform::JsonCoding::platformDefault());
    reader.requireObject();
    // A value from `least` to kMaxExtent, else the file is damaged.
    const auto extent = [&](const char* key, std::int64_t least) {
        const std::int64_t number = reader.get<std::int64_t>(key);
        if (number < least || number > kMaxExtent) throw std::invalid_argument("the window geometry is out of range");
        return static_cast<int>(number);
    };
    WindowGeometry geometry;
    geometry.x = extent("x", -kMaxExtent);
    geometry.y = extent("y", -kMaxExtent);
    geometry.width = extent("width", 1);
    geometry.height = extent("height", 1);
    geometry.maximized = reader.get<bool>("maximized");
    return geometry;
}

void save(const WindowGeometry& geometry, const std::optional<std::filesystem::path>& to, platform::FileSystem& files) {
    if (!to) return;
    try {
        AtomicRecordWriter::write(files, encode(geometry), *to, to->parent_path(), false);
    } catch (const std::exception&) {
        // The window opens at its default size next time; nothing else depends on it.
    }
}

std::optional<WindowGeometry> load(const std::optional<std::filesystem::path>& from, platform::FileSystem& files) {
    if (!from) return std::nullopt;
    try {
        const auto bytes = RecordFileRead::readIfPresent(files, *from, kMaxFileBytes);
        if (!bytes) return std::nullopt;
        return decode(*bytes);
    } catch (const std::exception&) {
        // A damaged file is ignored; the next quit replaces it.
        return std::nullopt;
    }
}

}  // namespace selvarin::WindowGeometryFile
