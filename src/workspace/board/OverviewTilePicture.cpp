#include "workspace/board/OverviewTilePicture.h"

#include "imaging/ImageTransform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace selvarin {

namespace {

// `width` × `height` scaled, keeping its proportions, to fill a `boxWidth` × `boxHeight` box on one side.
imaging::PixelSize fitted(int width, int height, int boxWidth, int boxHeight) {
    const double scale = std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
    return {std::clamp(static_cast<int>(std::lround(width * scale)), 1, boxWidth),
            std::clamp(static_cast<int>(std::lround(height * scale)), 1, boxHeight)};
}

}  // namespace

void OverviewTilePicture::setFit(int width, int height) {
    std::lock_guard guard(lock_);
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
        return picture->make(url, maxPixel, cancelled, source, state);
    };
}

imaging::SharedImage OverviewTilePicture::make(const std::filesystem::path& url, int maxPixel,
                                               const OverviewImageLoader::Cancelled& cancelled,
                                               const OverviewImageLoader::Preview& source, const FileState& state) {
    int boxWidth = 0, boxHeight = 0;
    std::optional<OverviewTileShot> remembered;
    {
        std::lock_guard guard(lock_);
        boxWidth = fitWidth_;
        boxHeight = fitHeight_;
        remembered = remembered_;
    }
    const std::optional<std::string> before = state ? state(url, maxPixel) : std::nullopt;
    const auto keep = [&](OverviewTileShot shot) {
        std::lock_guard guard(lock_);
        landed_ = std::move(shot);
    };
    // The picture shown before, while the file is as it was and the box the same.
    if (remembered && remembered->image && before && !remembered->state.empty() && remembered->state == *before &&
        remembered->fitWidth == boxWidth && remembered->fitHeight == boxHeight) {
        keep(*remembered);
        return remembered->image;
    }
    imaging::SharedImage read = source ? source(url, maxPixel, cancelled) : nullptr;
    if (!read || read->empty()) return read;
    imaging::SharedImage image = read;
    if (boxWidth > 0 && boxHeight > 0) {
        const imaging::PixelSize size = fitted(read->width(), read->height(), boxWidth, boxHeight);
        if (size.width != read->width() || size.height != read->height()) {
            if (cancelled && cancelled()) return nullptr;
            image = std::make_shared<const imaging::Image>(imaging::resizeImage(*read, size.width, size.height));
        }
    }
    const std::optional<std::string> after = state ? state(url, maxPixel) : std::nullopt;
    OverviewTileShot shot{image, before && after && *before == *after ? *after : std::string(), boxWidth, boxHeight};
    keep(std::move(shot));
    return image;
}

}  // namespace selvarin
