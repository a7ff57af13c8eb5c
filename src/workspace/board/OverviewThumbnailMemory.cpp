/*
 * Keeps tile pictures in a list ordered by last use, with an index from key to list position. The
 * two hold the same keys, so an entry enters and leaves both together, and the byte total follows
 * the list. A lookup or a repeated remember moves its entry to the front; eviction drops entries
 * from the back.
 */
#include "workspace/board/OverviewThumbnailMemory.h"

namespace selvarin {

std::string OverviewThumbnailMemory::keyOf(const OverviewImageRequest& request) {
    return std::to_string(request.thumbnailPixels) + '|' + request.url.native();
}

std::optional<OverviewTileShot> OverviewThumbnailMemory::find(const OverviewImageRequest& request) {
    if (request.detail) return std::nullopt;
    const auto found = index_.find(keyOf(request));
    if (found == index_.end()) return std::nullopt;
    // Splicing relinks the node without moving it, so the iterator in the index stays valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->second;
}

void OverviewThumbnailMemory::remember(const OverviewImageRequest& request, OverviewTileShot shot) {
    if (request.detail || !shot.image) return;
    std::string key = keyOf(request);
    const auto found = index_.find(key);
    if (found != index_.end()) {
        const OverviewTileShot& held = found->second->second;
        if (held.image == shot.image && held.state == shot.state) {
            entries_.splice(entries_.begin(), entries_, found->second);
            return;
        }
        // The count is lowered first because `held` refers into the node that the erase destroys.
        bytes_ -= held.image->byteCount();
        entries_.erase(found->second);
        index_.erase(found);
    }
    // A picture whose file state is unknown can never be taken again.
    if (shot.state.empty()) return;
    const std::size_t size = shot.image->byteCount();
    if (size > maxBytes_) return;
    // The key is copied here because the index takes it by move on the next line.
    entries_.emplace_front(key, std::move(shot));
    index_.emplace(std::move(key), entries_.begin());
    bytes_ += size;
    while (bytes_ > maxBytes_ && !entries_.empty()) {
        bytes_ -= entries_.back().second.image->byteCount();
        index_.erase(entries_.back().first);
        entries_.pop_back();
    }
}

}  // namespace selvarin
