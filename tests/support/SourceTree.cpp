#include "support/SourceTree.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#ifndef SELVARIN_SOURCE_TREE
#error "SELVARIN_SOURCE_TREE names the checkout (set by the build)"
#endif

namespace selvarin::testing {

std::filesystem::path sourceTree() { return std::filesystem::path(SELVARIN_SOURCE_TREE); }

std::filesystem::path sharedPhotoData(const std::string& relative) {
    const char* named = std::getenv("SELVARIN_SHARED_DATA");
    const std::filesystem::path folder = named != nullptr && *named != '\0'
        ? std::filesystem::path(named)
        : (sourceTree().parent_path() / "shared" / "data").lexically_normal();
    const std::filesystem::path file = folder / relative;
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored)) {
        throw std::runtime_error("shared photo data not found: " + file.string()
                                 + " (set SELVARIN_SHARED_DATA to the shared data folder)");
    }
    return file;
}

}  // namespace selvarin::testing
