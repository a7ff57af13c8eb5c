// Whether this process still holds a file that has lost its last name: one
// of its descriptors names `path` with the kernel's " (deleted)" mark.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace selvarin::testing {

inline bool holdsUnnamedFile(const std::filesystem::path& path) {
    const std::string marked = path.string() + " (deleted)";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        char target[4096];
        const ssize_t size = ::readlink(entry.path().c_str(), target, sizeof target);
        if (size > 0 && std::string(target, static_cast<std::size_t>(size)) == marked) return true;
    }
    return false;
}

}  // namespace selvarin::testing
