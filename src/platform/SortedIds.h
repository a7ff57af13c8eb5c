// A set of a few IDs kept as a sorted list. The passes over every file of a
// project test each file against a handful of IDs (the photos on a page, the
// shots they belong to); a search by halves in a short list is cheaper there
// than hashing each file's ID or walking a tree.
#pragma once

#include "platform/Uuid.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace selvarin::platform {

class SortedIds {
public:
    SortedIds() = default;
    template <class Range>
    explicit SortedIds(const Range& ids) : ids_(std::begin(ids), std::end(ids)) {
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    }

    // Adds `id` unless it is held already; says whether it was added.
    bool insert(const Uuid& id) {
        const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (at != ids_.end() && *at == id) return false;
        ids_.insert(at, id);
        return true;
    }
    // A few IDs are compared one by one (an equality test is two word
    // compares; an ordering test calls memcmp); more are searched by halves.
    bool contains(const Uuid& id) const {
        if (ids_.size() <= kLinear) return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
        return std::binary_search(ids_.begin(), ids_.end(), id);
    }

    std::size_t size() const noexcept { return ids_.size(); }
    bool empty() const noexcept { return ids_.empty(); }
    const std::vector<Uuid>& list() const noexcept { return ids_; }

private:
    static constexpr std::size_t kLinear = 16;
    std::vector<Uuid> ids_;
};

}  // namespace selvarin::platform
