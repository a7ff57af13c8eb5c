#include "workspace/board/OverviewThumbnailMemory.h"

namespace selvarin {

std::string OverviewThumbnailMemory::keyOf(const OverviewImageRequest& request) {
    return std::to_string(request.thumbnailPixels) + '|' + request.url.native();
}

imaging::SharedImage OverviewThumbnailMemory::find(const OverviewImageRequest& request) {
    if (request.detail) return nullptr;
    const auto found = index_.find(keyOf(request));
    if (found == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->second;
}

void OverviewThumbnailMemory::remember(const OverviewImageRequest& request, imaging::SharedImage image) {
    if (request.detail || !image) return;
    const std::size_t size = image->byteCount();
    if (size > maxBytes_) return;
    std::string key = keyOf(request);
    if (const auto found = index_.find(key); found != index_.end()) {
        if (found->second->second == image) {
            entries_.splice(entries_.begin(), entries_, found->second);
            return;
        }
        bytes_ -= found->second->second->byteCount();
        entries_.erase(found->second);
        index_.erase(found);
    }
    entries_.emplace_front(key, std::move(image));
    index_.emplace(std::move(key), entries_.begin());
    bytes_ += size;
    while (bytes_ > maxBytes_ && !entries_.empty()) {
        bytes_ -= entries_.back().second->byteCount();
        index_.erase(entries_.back().first);
        entries_.pop_back();
    }
}

}  // namespace selvarin
