// The decoded previews the image cache has made, kept least recently used
// first out within a byte budget, so that a photo shown again, or by another
// view at the same size, is not decoded twice. Besides lookups and insertions
// it can keep only the previews of a set of files (to empty it, or to keep
// just the photos on screen under memory pressure). Safe for concurrent use:
// one lock, held for each whole operation; nothing is called out under it.
#pragma once

#include "imaging/Image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace selvarin::imaging {

using SharedImage = std::shared_ptr<const Image>;

class DecodedPreviewCache {
public:
    explicit DecodedPreviewCache(std::int64_t budget) : budget_(budget) {}
    DecodedPreviewCache(const DecodedPreviewCache&) = delete;
    DecodedPreviewCache& operator=(const DecodedPreviewCache&) = delete;

    // The preview under `key`, which becomes the most recently used; null on a miss.
    SharedImage image(const std::string& key);
    // Stores `image` under `key` (replacing what was there) for the file at the
    // standardized `path`, then evicts the least recently used until the total
    // fits the budget. An image larger than the whole budget is not stored, and
    // the entry it would have replaced is gone.
    void insert(SharedImage image, const std::string& key, const std::string& path);
    // The same for a preview made in the background for later (a prepared
    // comparison preview): stored as if used before every other entry, so
    // that it goes first and never pushes out what was shown or fetched ahead.
    // A later hit makes it the most recently used, as any other.
    void insertAsLeastRecentlyUsed(SharedImage image, const std::string& key, const std::string& path);
    // Keeps only the previews made from one of `paths` (exact text match).
    void retain(const std::unordered_set<std::string>& paths);
    // Of the previews made from the file at the standardized `path` whose key
    // `accept` takes, the largest (by its longer side); null when none. It
    // becomes the most recently used. A scan of every entry.
    SharedImage largestOf(const std::string& path, const std::function<bool(const std::string& key)>& accept);

    // Whether `image` is one of the previews kept (a scan of every entry):
    // for benchmarks telling the pictures kept here from those held elsewhere.
    bool holds(const Image* image) const;

    std::int64_t budget() const noexcept { return budget_; }
    // The bytes held now, and the number of previews.
    std::int64_t cost() const;
    std::size_t count() const;
    // Of cost(), the bytes of previews on pages of their own (Image.h:
    // pixelpages), the ones pixelpages::mappedBytes() counts.
    std::int64_t ownPagesCost() const;

private:
    struct Entry {
        SharedImage image;
        std::int64_t cost = 0;
        std::uint64_t used = 0;
        std::string path;
    };
    void trim();  // with lock_ held
    void store(SharedImage image, const std::string& key, const std::string& path, std::uint64_t used);

    const std::int64_t budget_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, Entry> entries_;
    // Use times: entries stored for later count up from 1, every other
    // insertion and every hit from 2^62, so that the first are always older.
    std::uint64_t clock_ = std::uint64_t{1} << 62;
    std::uint64_t laterClock_ = 0;
    std::int64_t cost_ = 0;
    std::int64_t ownPagesCost_ = 0;
};

}  // namespace selvarin::imaging
