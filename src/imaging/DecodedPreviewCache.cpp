/*
 * Keeps decoded images in a hash map by key, each with its byte cost, a use stamp and the path of
 * its file. Both insertions end in store, which replaces, adds and then has trim drop the lowest
 * stamps until the total fits, while hits in image and largestOf take a fresh stamp from clock_.
 * The public methods here take the lock; store and trim rely on their caller holding it, as the
 * mutex is not recursive.
 */
#include "imaging/DecodedPreviewCache.h"

#include <algorithm>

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
    std::lock_guard lock(lock_);
    store(std::move(image), key, path, ++clock_);
}

void DecodedPreviewCache::insertAsLeastRecentlyUsed(SharedImage image, const std::string& key,
                                                    const std::string& path) {
    if (!image) return;
    std::lock_guard lock(lock_);
    // With budget 100, 80 held from ordinary insertions and 30 added here, trim drops the entry
    // just added, as its stamp is the lowest.
    store(std::move(image), key, path, ++laterClock_);
}

void DecodedPreviewCache::store(SharedImage image, const std::string& key, const std::string& path,
                                std::uint64_t used) {
    const auto cost = static_cast<std::int64_t>(image->byteCount());
    if (const auto it = entries_.find(key); it != entries_.end()) {
        // Both totals give up the old entry's bytes first, so that a key stored again is not
        // counted twice.
        cost_ -= it->second.cost;
        ownPagesCost_ -= pixelpages::countedBytes(it->second.cost);
        entries_.erase(it);
    }
    if (cost > budget_) return;
    entries_.insert_or_assign(key, Entry{std::move(image), cost, used, path});
    cost_ += cost;
    // An image of 300000 bytes counts in both totals, one of 200000 in cost_ alone.
    ownPagesCost_ += pixelpages::countedBytes(cost);
    trim();
}

void DecodedPreviewCache::trim() {
    while (cost_ > budget_ && !entries_.empty()) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.used < oldest->second.used) oldest = it;
        cost_ -= oldest->second.cost;
        ownPagesCost_ -= pixelpages::countedBytes(oldest->second.cost);
        entries_.erase(oldest);
    }
}

void DecodedPreviewCache::retain(const std::unordered_set<std::string>& paths) {
    std::lock_guard lock(lock_);
    std::erase_if(entries_, [&paths](const auto& entry) { return !paths.contains(entry.second.path); });
    // The totals are summed afresh from what is left, since erase_if does not report the costs it
    // removed.
    cost_ = 0;
    ownPagesCost_ = 0;
    for (const auto& entry : entries_) {
        cost_ += entry.second.cost;
        ownPagesCost_ += pixelpages::countedBytes(entry.second.cost);
    }
}

SharedImage DecodedPreviewCache::largestOf(const std::string& path,
                                           const std::function<bool(const std::string& key)>& accept) {
    std::lock_guard lock(lock_);
    Entry* best = nullptr;
    const auto side = [](const Entry& e) { return std::max(e.image->width(), e.image->height()); };
    // accept runs under the lock, so it must not call back into this cache. Of equal sides the
    // first one met stays, in the map's unspecified order.
    for (auto& [key, entry] : entries_)
        if (entry.path == path && accept(key) && (!best || side(entry) > side(*best))) best = &entry;
    if (!best) return nullptr;
    best->used = ++clock_;
    return best->image;
}

bool DecodedPreviewCache::holds(const Image* image) const {
    std::lock_guard lock(lock_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [image](const auto& entry) { return entry.second.image.get() == image; });
}

std::int64_t DecodedPreviewCache::cost() const {
    std::lock_guard lock(lock_);
    return cost_;
}

std::int64_t DecodedPreviewCache::ownPagesCost() const {
    std::lock_guard lock(lock_);
    return ownPagesCost_;
}

std::size_t DecodedPreviewCache::count() const {
    std::lock_guard lock(lock_);
    return entries_.size();
}

}  // namespace selvarin::imaging
