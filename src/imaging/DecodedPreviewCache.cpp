#include "imaging/DecodedPreviewCache.h"

namespace selvarin::imaging {

SharedImage DecodedPreviewCache::image(const std::string& key) {
    std::lock_guard lock(lock_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    it->second.used = ++clock_;
    return it->second.image;
}

void DecodedPreviewCache::insert(SharedImage image, const std::string& key, const std::string& path) {
    if (!image) return;
    const auto cost = static_cast<std::int64_t>(image->byteCount());
    std::lock_guard lock(lock_);
    if (const auto it = entries_.find(key); it != entries_.end()) {
        cost_ -= it->second.cost;
        entries_.erase(it);
    }
    if (cost > budget_) return;
    entries_.insert_or_assign(key, Entry{std::move(image), cost, ++clock_, path});
    cost_ += cost;
    trim();
}

void DecodedPreviewCache::trim() {
    while (cost_ > budget_ && !entries_.empty()) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.used < oldest->second.used) oldest = it;
        cost_ -= oldest->second.cost;
        entries_.erase(oldest);
    }
}

void DecodedPreviewCache::retain(const std::unordered_set<std::string>& paths) {
    std::lock_guard lock(lock_);
    std::erase_if(entries_, [&paths](const auto& entry) { return !paths.contains(entry.second.path); });
    cost_ = 0;
    for (const auto& entry : entries_) cost_ += entry.second.cost;
}

std::int64_t DecodedPreviewCache::cost() const {
    std::lock_guard lock(lock_);
    return cost_;
}

std::size_t DecodedPreviewCache::count() const {
    std::lock_guard lock(lock_);
    return entries_.size();
}

}  // namespace selvarin::imaging
