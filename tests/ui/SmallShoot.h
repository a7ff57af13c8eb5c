// The window tests' shoots: a small one of `count` JPEG photos written into
// `folder` (created), in groups of three a few minutes apart, each photo a
// second after the one before within its group; and a burst of one group.
// Touches the disk.
#pragma once

#include "support/PhotoFixtures.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace selvarin::testing {

inline void writeSmallShoot(const std::filesystem::path& folder, int count) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        fixtures::PhotoFixtureOptions options;
        options.width = 240;
        options.height = 160;
        options.seed = 3 + i / 3;
        options.frame = i;
        options.dateTimeOriginal = "2024:06:01 09:" + std::to_string(10 + (i / 3) * 10) + ":0" + std::to_string(i % 10);
        fixtures::writeJpegFixture(folder / ("DSC_" + std::to_string(200 + i) + ".JPG"), options);
    }
}

// One comparison group of `count` photographic 1200 × 800 exposures a tenth
// of a second apart, in the folder "群_<count>" under `parent`; the first
// `rawPairs` of them also as RAW ("arw") files of the same name and instant,
// RAW+JPEG pairs. Returns the folder. Touches the disk.
inline std::filesystem::path writeBurst(const std::filesystem::path& parent, int count, int rawPairs = 0) {
    const std::filesystem::path folder = parent / ("群_" + std::to_string(count));
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        fixtures::PhotoFixtureOptions options;
        options.width = 1200;
        options.height = 800;
        options.pattern = fixtures::FixturePattern::photographic;
        options.seed = 11;
        options.frame = i;
        options.dateTimeOriginal = "2024:07:01 09:00:0" + std::to_string(i / 10);
        options.subSecTimeOriginal = std::to_string(100 + (i % 10) * 10);
        char name[32];
        std::snprintf(name, sizeof name, "IMG%04d", 100 + i);
        fixtures::writeJpegFixture(folder / (std::string(name) + ".JPG"), options);
        if (i < rawPairs) fixtures::writeArwFixture(folder / (std::string(name) + ".ARW"), options);
    }
    return folder;
}

}  // namespace selvarin::testing
