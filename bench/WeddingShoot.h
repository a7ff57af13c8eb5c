// The 2,000-shot wedding the screen benchmarks open, as the environment
// gives it: SELVARIN_CULLING_SHOTS (2,000), SELVARIN_CULLING_FRAME
// ("6000x4000", the 24-megapixel frames a camera writes; "1200x800" for the
// small frames' case, or on a small disk), SELVARIN_CULLING_GROUPS (200) for
// the groups a pass culls, and SELVARIN_CULLING_SHOOT, a folder kept between
// runs: the shoot is made there when it holds none, else opened as it is (a
// 24-megapixel wedding takes twenty minutes to make).
#pragma once

#include "SampleShoot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

namespace selvarin::bench {

// The positive number the environment gives `name`, else `fallback`.
inline int weddingNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}
inline int weddingShots() { return weddingNumber("SELVARIN_CULLING_SHOTS", 2000); }
inline std::pair<int, int> weddingFrame() {
    int width = 0, height = 0;
    const char* text = std::getenv("SELVARIN_CULLING_FRAME");
    if (text && std::sscanf(text, "%dx%d", &width, &height) == 2 && width > 0 && height > 0) return {width, height};
    return {6000, 4000};
}

// The wedding's folder: the kept one, or "wedding" in `scratch`; made when
// it holds no shoot. Throws what making it throws.
inline std::filesystem::path weddingShoot(const std::filesystem::path& scratch) {
    const char* kept = std::getenv("SELVARIN_CULLING_SHOOT");
    const std::filesystem::path shoot = kept && *kept ? std::filesystem::path(kept) : scratch / "wedding";
    std::error_code error;
    if (!kept || !*kept || std::filesystem::is_empty(shoot, error) || error) {
        SampleShootOptions options;
        options.shots = weddingShots();
        std::tie(options.width, options.height) = weddingFrame();
        options.rawPixels = false;
        options.threads = 6;
        makeSampleShoot(shoot, options);
    }
    return shoot;
}

}  // namespace selvarin::bench
