/*
 * Wraps a tile's picture and first-look sources so that their results come out scaled to the
 * tile's box. Both paths read the file's state, try the remembered shot against it, and otherwise
 * read from the source, scale the result and record it as landed. The box, the remembered shot and
 * the landed shot are shared between threads under one lock, which is not held while a file is
 * read or a picture scaled.
 */
#include "workspace/board/OverviewTilePicture.h"

#include "imaging/ImageTransform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace selvarin {

namespace {

// `width` × `height` scaled, keeping its proportions, to fill a `boxWidth` × `boxHeight` box on one side.
imaging::PixelSize fitted(int width, int height, int boxWidth, int boxHeight) {
    // The smaller ratio wins: 320 × 213 in a 160 × 160 box gives 0.5, so 160 × 107. The clamp
    // keeps a very thin picture at least one pixel wide and high; it needs a box of at least 1 ×
    // 1, which fit() ensures before calling.
    const double scale = std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
    return {std::clamp(static_cast<int>(std::lround(width * scale)), 1, boxWidth),
            std::clamp(static_cast<int>(std::lround(height * scale)), 1, boxHeight)};
}

}  // namespace

void OverviewTilePicture::setFit(int width, int height) {
    std::lock_guard guard(lock_);
    // A negative size becomes 0, which fit() takes as a request to leave the picture unscaled.
    fitWidth_ = std::max(0, width);
    fitHeight_ = std::max(0, height);
}

void OverviewTilePicture::setRemembered(std::optional<OverviewTileShot> shot) {
    std::lock_guard guard(lock_);
    remembered_ = std::move(shot);
}

std::optional<OverviewTileShot> OverviewTilePicture::landed() const {
    std::lock_guard guard(lock_);
    return landed_;
}

OverviewImageLoader::Preview OverviewTilePicture::preview(std::shared_ptr<OverviewTilePicture> picture,
                                                          OverviewImageLoader::Preview source, FileState state) {
    return [picture = std::move(picture), source = std::move(source), state = std::move(state)](
               const std::filesystem::path& url, int maxPixel, const OverviewImageLoader::Cancelled& cancelled) {
        // The captured shared pointer keeps the picture alive for as long as a loader or job holds
        // this function, even if the tile is gone.
        return picture->make(url, maxPixel, cancelled, source, state);
    };
}

OverviewImageLoader::First OverviewTilePicture::first(std::shared_ptr<OverviewTilePicture> picture,
                                                      OverviewImageLoader::First source, FileState state) {
    return [picture = std::move(picture), source = std::move(source), state = std::move(state)](
               const std::filesystem::path& url, int maxPixel,
               const OverviewImageLoader::Cancelled& cancelled) -> OverviewImageLoader::FirstLook {
        const std::optional<std::string> before = state ? state(url, maxPixel) : std::nullopt;
        if (imaging::SharedImage image = picture->takeRemembered(before)) return {image, true};
        OverviewImageLoader::FirstLook look = source ? source(url, maxPixel, cancelled) : OverviewImageLoader::FirstLook{};
        // Returning an empty look leaves landed() as it was; a cancelled fit below does the same.
        if (!look.image || look.image->empty()) return {};
        imaging::SharedImage image = picture->fit(look.image, cancelled);
        if (!image) return {};
        if (look.own) picture->keep(image, url, maxPixel, before, state);
        return {image, look.own};
    };
}

imaging::SharedImage OverviewTilePicture::takeRemembered(const std::optional<std::string>& before) {
    std::lock_guard guard(lock_);
    // An unknown state on either side counts as no match, and so does a changed box, since the
    // shot was scaled for the old one.
    if (remembered_ && remembered_->image && before && !remembered_->state.empty() && remembered_->state == *before &&
        remembered_->fitWidth == fitWidth_ && remembered_->fitHeight == fitHeight_) {
        // Recorded as landed as well, so landed() reports a retaken picture just like a freshly
        // made one.
        landed_ = remembered_;
        return remembered_->image;
    }
    return nullptr;
}

imaging::SharedImage OverviewTilePicture::fit(const imaging::SharedImage& read,
                                              const OverviewImageLoader::Cancelled& cancelled) const {
    int boxWidth = 0, boxHeight = 0;
    {
        // The box is copied out so that setFit() on the main thread never waits for a resize.
        std::lock_guard guard(lock_);
        boxWidth = fitWidth_;
        boxHeight = fitHeight_;
    }
    if (boxWidth <= 0 || boxHeight <= 0) return read;
    const imaging::PixelSize size = fitted(read->width(), read->height(), boxWidth, boxHeight);
    if (size.width == read->width() && size.height == read->height()) return read;
    // The last chance to stop, since the resize is not given the cancel check.
    if (cancelled && cancelled()) return nullptr;
    return std::make_shared<const imaging::Image>(imaging::resizeImage(*read, size.width, size.height));
}

void OverviewTilePicture::keep(const imaging::SharedImage& image, const std::filesystem::path& url, int maxPixel,
                               const std::optional<std::string>& before, const FileState& state) {
    // The second look at the file, taken after the picture was read. If it differs from the first
    // or either failed, the shot gets an empty state and takeRemembered() will refuse it later.
    const std::optional<std::string> after = state ? state(url, maxPixel) : std::nullopt;
    std::lock_guard guard(lock_);
    landed_ = OverviewTileShot{image, before && after && *before == *after ? *after : std::string(), fitWidth_, fitHeight_};
}

imaging::SharedImage OverviewTilePicture::make(const std::filesystem::path& url, int maxPixel,
                                               const OverviewImageLoader::Cancelled& cancelled,
                                               const OverviewImageLoader::Preview& source, const FileState& state) {
    // Must come before the source reads the file, or a change during the reading would go
    // unnoticed by keep().
    const std::optional<std::string> before = state ? state(url, maxPixel) : std::nullopt;
    // The picture shown before, while the file is as it was and the box the same.
    if (imaging::SharedImage image = takeRemembered(before)) return image;
    imaging::SharedImage read = source ? source(url, maxPixel, cancelled) : nullptr;
    // A failed or empty read is passed on as it came and is not recorded as landed.
    if (!read || read->empty()) return read;
    imaging::SharedImage image = fit(read, cancelled);
    if (!image) return nullptr;
    keep(image, url, maxPixel, before, state);
    return image;
}

}  // namespace selvarin
