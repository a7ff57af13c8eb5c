/*
 * Turns a byte limit and a number of shots into one preview size, then hands out room file by
 * file. The constructor fixes usable_, shots_ and longSide_ for good. Every later call works under
 * mutex_ on running totals: claim() and claimStored() add bytes and settle a shot, and settle()
 * settles one without bytes. nextFileBytes() divides what is left, and sideFor() turns such a
 * share into pixels.
 */
#include "imaging/PreparedPreviewBudget.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace selvarin::imaging {
namespace {

constexpr std::array<int, 18> kSteps{1400, 1280, 1152, 1024, 960, 896, 832, 768, 704,
                                     640,  576,  512,  448,  400, 352, 320, 288, 256};
constexpr std::int64_t kHeaderBytes = 68;
// A photograph is taken as 3:2 when its proportions are not known yet.
constexpr double kUsualAspect = 1.5;

// With side 1400 and 1.5 bytes per pixel: 1400 × 1400 / 1.5 × 1.5 + 68 = 1,960,068 bytes.
double expectedFileBytes(int side, double bytesPerPixel) {
    return static_cast<double>(kHeaderBytes) + static_cast<double>(side) * side / kUsualAspect * bytesPerPixel;
}

int stepFor(std::int64_t usable, std::int64_t shots) {
    if (shots <= 0) return kSteps.front();
    const double perShot = static_cast<double>(usable) / static_cast<double>(shots);
    for (const int side : kSteps)
        if (expectedFileBytes(side, PreparedPreviewBudget::kExpectedBytesPerPixel) <= perShot) return side;
    return kSteps.back();
}

}  // namespace

// A limit of 320,000,000 leaves 310,000,000 usable; over 200 shots that is 1,550,000 each, so 1280
// (1,638,468) is too large and 1152 (1,327,172) is taken. longSide_ is computed from the two
// members before it, so it must stay declared after them.
PreparedPreviewBudget::PreparedPreviewBudget(std::int64_t byteLimit, std::int64_t shots)
    : usable_(std::max<std::int64_t>(0, byteLimit - byteLimit / 32)),
      shots_(std::max<std::int64_t>(0, shots)),
      longSide_(stepFor(usable_, shots_)) {}

std::int64_t PreparedPreviewBudget::nextFileBytes() const {
    std::lock_guard lock(mutex_);
    const std::int64_t left = std::max<std::int64_t>(0, usable_ - claimed_);
    // At least one, so that claims beyond the expected number of shots never divide by zero.
    const std::int64_t unsettled = std::max<std::int64_t>(1, shots_ - settled_);
    return left / unsettled;
}

int PreparedPreviewBudget::sideFor(std::int64_t fileBytes, int width, int height) const {
    double bytesPerPixel = kExpectedBytesPerPixel;
    {
        std::lock_guard lock(mutex_);
        if (writtenPixels_ > 0) bytesPerPixel = static_cast<double>(writtenBytes_) / static_cast<double>(writtenPixels_);
    }
    const double longer = std::max(1, std::max(width, height));
    const double shorter = std::max(1, std::min(width, height));
    // For 1,500,068 bytes at 1.5 bytes per pixel and a 3:2 picture: 1,000,000 pixels, so the side
    // is the root of 1,500,000, rounded down to 1224.
    const double pixels = std::max(0.0, static_cast<double>(fileBytes - kHeaderBytes)) / std::max(bytesPerPixel, 0.05);
    // pixels = side × side × shorter / longer
    const double side = std::sqrt(pixels * longer / shorter);
    return static_cast<int>(std::min<double>(longSide_, std::floor(side)));
}

bool PreparedPreviewBudget::claimStored(int longerSide, std::int64_t fileBytes) {
    if (longerSide < 1) return false;
    std::lock_guard lock(mutex_);
    if (longerSide > longSide_) {
        // The shot being claimed is not settled yet, so it is taken off here; its own bytes are
        // already counted in `left`.
        const std::int64_t others = std::max<std::int64_t>(0, shots_ - settled_ - 1);
        const double left = static_cast<double>(usable_ - claimed_ - fileBytes);
        if (left < static_cast<double>(others) * expectedFileBytes(longSide_, kExpectedBytesPerPixel)) return false;
    }
    claimed_ += std::max<std::int64_t>(0, fileBytes);
    ++settled_;
    return true;
}

void PreparedPreviewBudget::claim(std::int64_t fileBytes, std::int64_t pixels) {
    std::lock_guard lock(mutex_);
    claimed_ += std::max<std::int64_t>(0, fileBytes);
    ++settled_;
    if (pixels > 0) {
        writtenBytes_ += std::max<std::int64_t>(0, fileBytes - kHeaderBytes);
        writtenPixels_ += pixels;
    }
}

void PreparedPreviewBudget::settle() {
    std::lock_guard lock(mutex_);
    ++settled_;
}

std::int64_t PreparedPreviewBudget::claimedBytes() const {
    std::lock_guard lock(mutex_);
    return claimed_;
}

}  // namespace selvarin::imaging
