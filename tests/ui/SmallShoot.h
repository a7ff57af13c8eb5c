// A small shoot for the window tests: `count` JPEG photos written into
// `folder` (created), in groups of three a few minutes apart, each photo a
// second after the one before within its group. Touches the disk.
#pragma once

#include "support/PhotoFixtures.h"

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

}  // namespace selvarin::testing
