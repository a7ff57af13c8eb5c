// The board's memory of the tile pictures it has shown, so that a tile that
// comes back into view during a scroll draws its picture in that very frame
// instead of a placeholder until its load delivers again. Keyed by the tile's
// request (the photo's path and the decode size), bounded by bytes, the least
// recently used going first. A remembered picture is only shown while the
// tile's own load runs: the load's result replaces it. Main thread only; a
// lookup is one hash probe, no file is looked at.
#pragma once

#include "imaging/Image.h"
#include "workspace/board/OverviewImageLoader.h"

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace selvarin {

class OverviewThumbnailMemory {
public:
    // 48 MB: about 270 tiles of 320 pixels, several screens of the board.
    static constexpr std::size_t kDefaultBytes = std::size_t{48} << 20;
    explicit OverviewThumbnailMemory(std::size_t maxBytes = kDefaultBytes) : maxBytes_(maxBytes) {}

    // The picture last shown for `request`; null when none is remembered.
    imaging::SharedImage find(const OverviewImageRequest& request);
    // Remembers `image` as `request`'s picture (a detail request is not kept).
    void remember(const OverviewImageRequest& request, imaging::SharedImage image);
    std::size_t bytes() const noexcept { return bytes_; }
    std::size_t count() const noexcept { return entries_.size(); }

private:
    static std::string keyOf(const OverviewImageRequest& request);
    using Entry = std::pair<std::string, imaging::SharedImage>;

    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> entries_;  // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace selvarin
