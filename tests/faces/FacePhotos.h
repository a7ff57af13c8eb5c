// The shared portrait with one frontal face, and photos derived from it
// for the face analysis tests: cropped, turned, mirrored, shrunk and put side
// by side, written as PNG or JPEG files.
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageTransform.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "support/PhotoFixtures.h"


#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace selvarin::testing {

// The shared photo data lies in "shared/data" beside the checkout: found from
// the test program's folder upwards, or named by SELVARIN_SHARED_DATA.
inline std::filesystem::path sharedPhotoData(const std::string& relative) {
    if (const char* named = std::getenv("SELVARIN_SHARED_DATA")) return std::filesystem::path(named) / relative;
    std::error_code ignored;
    for (auto folder = std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        const auto candidate = folder / "shared" / "data" / relative;
        if (std::filesystem::exists(candidate, ignored)) return candidate;
        if (folder == folder.root_path()) break;
    }
    throw std::runtime_error("shared photo data not found: " + relative);
}

// The portrait, 512 × 512 with one frontal face, eyes open; read once.
inline const imaging::Image& astronaut() {
    static const imaging::Image image = [] {
        const auto bytes = fixtures::readFileBytes(sharedPhotoData("faces/astronaut.png"));
        return imaging::toRgba(imaging::PngCodec::decode(bytes.data(), bytes.size()));
    }();
    return image;
}

// `left` and `right` side by side on one canvas as high as the taller.
inline imaging::Image sideBySide(const imaging::Image& left, const imaging::Image& right) {
    const imaging::Image a = imaging::toRgba(left);
    const imaging::Image b = imaging::toRgba(right);
    imaging::Image out(a.width() + b.width(), std::max(a.height(), b.height()), imaging::PixelFormat::rgba8);
    for (int y = 0; y < a.height(); ++y) std::memcpy(out.row(y), a.row(y), a.stride());
    for (int y = 0; y < b.height(); ++y) std::memcpy(out.row(y) + a.stride(), b.row(y), b.stride());
    return out;
}

inline imaging::Image mirrored(const imaging::Image& image) { return imaging::applyOrientation(image, 2); }

// Writes `image` to `file` as PNG, or as JPEG when the name ends in ".jpg".
inline void writePhoto(const std::filesystem::path& file, const imaging::Image& image) {
    std::filesystem::create_directories(file.parent_path());
    fixtures::writeFileBytes(file, file.extension() == ".jpg" ? imaging::JpegCodec::encode(image, 0.92)
                                                              : imaging::PngCodec::encode(image));
}

}  // namespace selvarin::testing
