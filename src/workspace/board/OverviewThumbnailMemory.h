// The board's memory of the tile pictures it has shown, so that a tile that
// comes back into view takes its picture again without reading the photo or
// scaling it: its load checks, on the worker, that the file is still in the
// state the picture was made from and then hands the picture back as its
// result (OverviewTilePicture). Until that load lands the tile shows the
// placeholder, never the remembered picture: the file may have changed.
// Keyed by the tile's request (the photo's path and the decode size), bounded
// by bytes, the least recently used going first. Main thread only; a lookup
// is one hash probe, no file is looked at.
#pragma once

#include "imaging/Image.h"
#include "workspace/board/OverviewImageLoader.h"
#include "workspace/board/OverviewTilePicture.h"

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace selvarin {

class OverviewThumbnailMemory {
public:
    // 48 MB: about 270 tiles of 320 pixels, several screens of the board.
    static constexpr std::size_t kDefaultBytes = std::size_t{48} << 20;
    explicit OverviewThumbnailMemory(std::size_t maxBytes = kDefaultBytes) : maxBytes_(maxBytes) {}

    // The picture last shown for `request` with the file's state it shows; none when none is remembered.
    std::optional<OverviewTileShot> find(const OverviewImageRequest& request);
    // Remembers `shot` as `request`'s picture. A detail request is not kept;
    // nor is a shot whose file state is unknown, which also forgets the
    // older one of the request.
    void remember(const OverviewImageRequest& request, OverviewTileShot shot);
    std::size_t bytes() const noexcept { return bytes_; }
    std::size_t count() const noexcept { return entries_.size(); }

private:
    static std::string keyOf(const OverviewImageRequest& request);
    using Entry = std::pair<std::string, OverviewTileShot>;

    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> entries_;  // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace selvarin
