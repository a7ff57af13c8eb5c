// What benchmarks that write files share: a fresh folder of their own under
// the system's temporary folder, and the number of cores to run on.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace selvarin::bench {

// A new, empty folder named "selvarin-<what>-XXXXXX"; aborts when none can be made.
inline std::filesystem::path makeBenchFolder(const char* what) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("selvarin-") + what + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

inline int benchCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace selvarin::bench
