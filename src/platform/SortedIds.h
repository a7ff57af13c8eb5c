// A set of a few IDs kept as a sorted list. The passes over every file of a
// project test each file against a handful of IDs (the photos on a page, the
// shots they belong to); a search by halves in a short list is cheaper there
// than hashing each file's ID or walking a tree.
#pragma once

#include "platform/Uuid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
        for (const Uuid& id : ids_) filter_ |= bit(id);
    }

    // Adds `id` unless it is held already; says whether it was added.
    bool insert(const Uuid& id) {
        const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (at != ids_.end() && *at == id) return false;
        ids_.insert(at, id);
        filter_ |= bit(id);
        return true;
    }
    // A few IDs are compared one by one (an equality test is two word
    // compares; an ordering test calls memcmp); more are searched by halves.
    // Most IDs tested are not held: one bit of a filter turns away all but
    // about one in 64 of those before any compare.
    bool contains(const Uuid& id) const {
        if ((filter_ & bit(id)) == 0) return false;
        if (ids_.size() <= kLinear) return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
        return std::binary_search(ids_.begin(), ids_.end(), id);
    }

    std::size_t size() const noexcept { return ids_.size(); }
    bool empty() const noexcept { return ids_.empty(); }
    const std::vector<Uuid>& list() const noexcept { return ids_; }

private:
    // The filter's bit for `id`: from its last byte, random in a random ID.
    static std::uint64_t bit(const Uuid& id) noexcept { return std::uint64_t{1} << (id.bytes()[15] & 63U); }

    static constexpr std::size_t kLinear = 16;
    std::vector<Uuid> ids_;
    std::uint64_t filter_ = 0;  // the bits of the IDs held
};

}  // namespace selvarin::platform
