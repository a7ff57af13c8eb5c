// Where the main window stood and how large it was when the application last
// quit, kept in "Selvarin/WindowGeometry.json" in the application's support
// folder so that the next launch opens the window the same way. Saving never
// reports an error (the file keeps its previous content); a missing or
// damaged file, or one whose size is out of range, reads as none, and the
// window takes its default size. No state: each write replaces the file whole
// and atomically. Any thread, one caller per file at a time.
#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace selvarin {

class ExternalStorage;

// The window's frame in desktop pixels: its normal (not maximized) geometry
// and whether it was maximized over it.
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

namespace WindowGeometryFile {

inline constexpr const char* kFile = "Selvarin/WindowGeometry.json";
inline constexpr std::size_t kMaxFileBytes = 4096;
// A size beyond this (or below 1) is no window's: the file is damaged.
inline constexpr int kMaxExtent = 100000;

// The file in `storage`'s support folder, or none when that folder cannot be had.
std::optional<std::filesystem::path> defaultURL(ExternalStorage& storage);

std::string encode(const WindowGeometry& geometry);
// Throws std::exception on a damaged file or an out-of-range size.
WindowGeometry decode(std::string_view bytes);

// Writes `geometry` to `to` (nothing without a URL), creating its folder.
// Every error is dropped. Touches the disk through `files`.
void save(const WindowGeometry& geometry, const std::optional<std::filesystem::path>& to, platform::FileSystem& files);
// The geometry in `from`; none for a missing, unreadable, oversized or
// damaged file (or no URL). Touches the disk through `files`.
std::optional<WindowGeometry> load(const std::optional<std::filesystem::path>& from, platform::FileSystem& files);

}  // namespace WindowGeometryFile
}  // namespace selvarin
