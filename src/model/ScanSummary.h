// The unsaved result of walking a project folder, from which the scan builds
// the project's assets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace selvarin {

struct ScanSummary {
    std::vector<std::filesystem::path> files;       // every regular file found
    std::vector<std::filesystem::path> imageFiles;  // the files with a supported photo extension
    std::vector<std::filesystem::path> symlinks;    // links met during the walk, not followed
    std::vector<std::filesystem::path> unreadable;  // unreadable files, unlistable folders, or the root alone
    std::int64_t totalBytes = 0;                    // sizes of all regular files; unreadable sizes count 0

    friend bool operator==(const ScanSummary&, const ScanSummary&) = default;
};

}  // namespace selvarin
