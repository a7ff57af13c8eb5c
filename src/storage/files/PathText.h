// Path text helpers shared by the file layer: the standardized form of a path
// (absolute, "." and ".." removed lexically, no trailing separator) and the
// "/"-separated components of a relative path. Pure functions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace selvarin::pathtext {

// Absolute (against the working folder when relative), lexically normal, without
// a trailing "/" except for the root itself.
std::string standardized(const std::filesystem::path& path);

// The components of `relative` split at "/", empty ones dropped.
std::vector<std::string> components(std::string_view relative);

bool containsNul(std::string_view text) noexcept;
bool hasParentComponent(std::string_view relative);

// True when `path` equals `root` or lies below it ("/a" does not cover "/ab").
bool covers(std::string_view root, std::string_view path) noexcept;
// True when `path` lies strictly below `root`.
bool strictlyBelow(std::string_view root, std::string_view path) noexcept;

// Every symbolic link of the existing part of `path` resolved, the rest kept,
// then standardized. Touches the disk (reads links only). Where the links
// cannot be read, `path` standardized, and `*resolved` (when given) false.
std::string resolvingSymlinks(const std::filesystem::path& path, bool* resolved = nullptr);

}  // namespace selvarin::pathtext
