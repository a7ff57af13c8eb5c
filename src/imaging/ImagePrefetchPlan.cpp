/*
 * Builds the decode-ahead list in two stages. New work comes first: the current page, then later
 * pages up to the look-ahead limit, without duplicates and cut to the cap. Earlier pages of the
 * current and the previous group are then appended as retained items, outside the cap.
 */
#include "imaging/ImagePrefetchPlan.h"

#include <algorithm>
#include <unordered_set>

namespace selvarin::imaging {

std::optional<ImagePrefetchPlan::Priority> ImagePrefetchPlan::priorityFromRaw(int raw) {
    // The range is checked before the cast, so that no value without a named case gets through.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<Priority>(raw);
}

ImagePrefetchPlan ImagePrefetchPlan::make(const std::vector<Page>& pages, std::int64_t current,
                                          std::int64_t maxRequests, std::int64_t direction,
                                          std::int64_t lookaheadGroups) {
    const auto count = static_cast<std::int64_t>(pages.size());
    if (current < 0 || current >= count) return {};
    if (direction < 0) {
        // Planned towards higher indexes over the reversed list; the photos
        // inside each page keep their order.
        const std::vector<Page> reversed(pages.rbegin(), pages.rend());
        // The index is mirrored with the list: of 10 pages, page 3 becomes 6. The direction passed
        // on is 1, so this recurses only once; a direction of 0 also counts as forward.
        return make(reversed, count - 1 - current, maxRequests, 1, lookaheadGroups);
    }
    const auto at = [&pages](std::int64_t index) -> const Page& { return pages[static_cast<std::size_t>(index)]; };
    const platform::Uuid group = at(current).groupID;
    const auto lookahead = static_cast<std::size_t>(std::max<std::int64_t>(0, lookaheadGroups));

    std::vector<platform::Uuid> following;
    for (std::int64_t i = current + 1; i < count; ++i) {
        const platform::Uuid& id = at(i).groupID;
        if (id == group || std::find(following.begin(), following.end(), id) != following.end()) continue;
        // Stops at the first new group beyond the limit; the candidate loop below breaks at that
        // same page, even if pages of known groups come after it.
        if (following.size() >= lookahead) break;
        following.push_back(id);
    }
    std::optional<platform::Uuid> previous;
    for (std::int64_t i = current - 1; i >= 0; --i)
        if (at(i).groupID != group) {
            previous = at(i).groupID;
            break;
        }

    std::vector<Item> candidates;
    for (const auto& id : at(current).assetIDs) candidates.push_back(Item{id, Priority::current});
    for (std::int64_t i = current + 1; i < count; ++i) {
        Priority priority = Priority::high;
        if (at(i).groupID != group) {
            const auto it = std::find(following.begin(), following.end(), at(i).groupID);
            if (it == following.end()) break;
            // Positions count from 0: the first three following groups are high, the fourth is
            // low.
            priority = it - following.begin() < 3 ? Priority::high : Priority::low;
        }
        for (const auto& id : at(i).assetIDs) candidates.push_back(Item{id, priority});
    }

    ImagePrefetchPlan plan;
    std::unordered_set<platform::Uuid> seen;
    for (const Item& item : candidates)
        if (seen.insert(item.assetID).second) plan.items.push_back(item);
    const auto cap = static_cast<std::size_t>(std::max<std::int64_t>(0, maxRequests));
    // Cut after duplicates are gone, so they use up no places.
    if (plan.items.size() > cap) plan.items.resize(cap);

    std::unordered_set<platform::Uuid> planned;
    // Filled from the shortened list, so an asset lost to the cap can still return as retained if
    // an earlier page shows it.
    for (const Item& item : plan.items) planned.insert(item.assetID);
    for (std::int64_t i = 0; i < current; ++i) {
        const platform::Uuid& id = at(i).groupID;
        // An empty `previous` differs from every id, which leaves only the current group.
        if (id != group && id != previous) continue;
        for (const auto& asset : at(i).assetIDs)
            if (planned.insert(asset).second) plan.items.push_back(Item{asset, Priority::retained});
    }
    return plan;
}

}  // namespace selvarin::imaging
