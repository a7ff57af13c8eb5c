// The kept shoot of the keep-copy benchmarks: a photo folder on a real disk
// (SELVARIN_BENCH_DIR, else the temp folder, never tmpfs) whose all-data
// folder holds a generated shoot of RAW+JPEG pairs, written once and reused,
// and a project record with every pair kept; and the shell command a user
// would otherwise run over the same files.
#pragma once

#include "model/ProjectRecord.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace selvarin::bench {

// SELVARIN_BENCH_DIR, else the temp folder; the current folder when that is tmpfs.
std::filesystem::path benchBase();

struct KeptShoot {
    std::filesystem::path root;  // the photo folder
    ProjectRecord project;       // revision 1, every pair kept
    std::vector<std::filesystem::path> files;  // the sources, absolute, RAW then JPEG of each shot
    std::int64_t bytes = 0;      // their sizes together
};

// `shots` kept RAW+JPEG shots in benchBase()/selvarin-keepcopy-bench/撮影.
// Throws when the generated shoot cannot give that many pairs.
KeptShoot keptRawJpegShoot(int shots);

// cp of `files` into `destination` and sha256sum of the copies; with `sync`,
// every copy and the folder are synced (coreutils sync syncs each file it is
// given) before they are hashed.
std::string copyCommand(const std::vector<std::filesystem::path>& files, const std::filesystem::path& destination,
                        bool sync);

}  // namespace selvarin::bench
