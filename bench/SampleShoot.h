// Writes a realistic shoot for benchmarks and for trying the application:
// 24-megapixel photograph-like pictures from two camera bodies, RAW+JPEG pairs
// from the first, bursts a fraction of a second apart, landscape and portrait
// frames and a few unreadable files, as a card dump in one folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace selvarin::bench {

struct SampleShootOptions {
    int shots = 24;
    int width = 6000;    // stored pixel size of every frame (24 megapixels)
    int height = 4000;
    int threads = 4;     // shots written at once
    // arw files carry their sensor data; without it they hold only their
    // previews (a shoot of thousands of frames then fits on a small disk).
    bool rawPixels = true;
    // Every n-th scene is one frame alone (a single shot, as a wedding has
    // between its bursts); 0: every scene is a burst of 3-6 frames.
    int singleSceneEvery = 0;
};

struct SampleShootResult {
    std::vector<std::filesystem::path> jpegs;        // readable camera JPEGs
    std::vector<std::filesystem::path> raws;         // readable arw files
    std::vector<std::filesystem::path> unreadable;   // damaged on purpose
};

// Creates `folder` when needed; existing files of the same names are replaced.
SampleShootResult makeSampleShoot(const std::filesystem::path& folder, const SampleShootOptions& options);

// Lists the .JPG and .ARW files of a shoot made earlier; `readable` sorts out the damaged ones.
SampleShootResult listSampleShoot(const std::filesystem::path& folder,
                                  const std::function<bool(const std::filesystem::path&)>& readable);

}  // namespace selvarin::bench
