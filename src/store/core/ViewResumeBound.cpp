/*
 * Ranks exposure previews by how far their group lies from the current one, then cuts by that
 * ranking. byDistance yields the order; nearestScopedExposures takes entries from its front until
 * a count is reached, while fitViewResumeWithin drops them from its back until the encoded text is
 * short enough. shownPendingKeeps is separate and only filters a page's photos by the pending
 * keeps.
 */
#include "store/core/ViewResumeBound.h"

#include "storage/persistence/LocalViewResumeStore.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace selvarin {

namespace {

// The previews' groups, the current one first, then the nearest in project order.
std::vector<platform::Uuid> byDistance(const std::map<platform::Uuid, double>& previews, const ProjectRecord& project,
                                       const std::optional<platform::Uuid>& currentGroup) {
    std::unordered_map<platform::Uuid, std::int64_t> position;
    // emplace leaves an existing entry alone, so a group ID listed twice counts at its first
    // place.
    for (std::size_t i = 0; i < project.groups.size(); ++i)
        position.emplace(project.groups[i].id, static_cast<std::int64_t>(i));
    std::optional<std::int64_t> current;
    if (currentGroup)
        if (const auto it = position.find(*currentGroup); it != position.end()) current = it->second;
    const auto distance = [&](const platform::Uuid& group) -> std::int64_t {
        // -1 sorts before every real distance, so the current group leads even when the project
        // does not list it.
        if (currentGroup && group == *currentGroup) return -1;
        const auto it = position.find(group);
        if (it == position.end()) return std::numeric_limits<std::int64_t>::max();
        // With the current group at place 3, groups at 2 and 5 get distances 1 and 2. Without a
        // known current place the project order itself is the ranking.
        return current ? std::abs(it->second - *current) : it->second;
    };
    std::vector<std::pair<std::int64_t, platform::Uuid>> ranked;
    ranked.reserve(previews.size());
    for (const auto& [group, value] : previews) ranked.emplace_back(distance(group), group);
    // Groups at equal distance, such as places 2 and 4 around 3, keep the map's ID order, so the
    // result does not vary between runs.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<platform::Uuid> out;
    out.reserve(ranked.size());
    for (const auto& entry : ranked) out.push_back(entry.second);
    return out;
}

}  // namespace

std::vector<platform::Uuid> shownPendingKeeps(const std::set<platform::Uuid>& keeps,
                                              const std::vector<platform::Uuid>& shown, std::size_t limit) {
    std::vector<platform::Uuid> out;
    for (const auto& id : shown) {
        // Tested before adding, so a limit of 0 gives an empty list.
        if (out.size() == limit) break;
        if (keeps.count(id) && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
}

std::map<platform::Uuid, double> nearestScopedExposures(const std::map<platform::Uuid, double>& previews,
                                                        const ProjectRecord& project,
                                                        const std::optional<platform::Uuid>& currentGroup,
                                                        std::size_t limit) {
    if (previews.size() <= limit) return previews;
    std::map<platform::Uuid, double> out;
    for (const auto& group : byDistance(previews, project, currentGroup)) {
        if (out.size() == limit) break;
        out.emplace(group, previews.at(group));
    }
    return out;
}

bool fitViewResumeWithin(LocalViewResume& resume, const ProjectRecord& project,
                         const std::optional<platform::Uuid>& currentGroup, std::size_t maxBytes,
                         std::string* encoded) {
    std::string bytes = LocalViewResumeStore::encode(resume);
    // Measures before moving the text out, because `bytes` can no longer be relied on after the
    // move.
    const auto give = [&] {
        const bool fits = bytes.size() <= maxBytes;
        if (encoded) *encoded = std::move(bytes);
        return fits;
    };
    if (bytes.size() <= maxBytes || !resume.scopedExposurePreview) return give();
    auto& previews = *resume.scopedExposurePreview;
    const std::vector<platform::Uuid> order = byDistance(previews, project, currentGroup);
    std::size_t kept = order.size();
    // byDistance puts the current group at order[0], so stopping at one kept entry is what
    // protects it.
    const std::size_t floor = currentGroup && previews.count(*currentGroup) ? 1 : 0;
    // An entry takes at most 64 bytes (a quoted ID, a number, two commas): shed
    // what the excess needs at that rate, then measure again, so no more goes
    // than the bound asks.
    while (bytes.size() > maxBytes && kept > floor) {
        const std::size_t excess = bytes.size() - maxBytes;
        // With 130 bytes too many this sheds 130 / 64 + 1 = 3 entries, capped so that the floor
        // stays. At least one goes in each round, so the loop ends.
        const std::size_t shed = std::min(kept - floor, std::max<std::size_t>(1, excess / 64 + 1));
        // `kept` is both the number of entries left and the end of the unshed part of `order`, so
        // the farthest group goes first.
        for (std::size_t i = 0; i < shed; ++i) previews.erase(order[--kept]);
        bytes = LocalViewResumeStore::encode(resume);
    }
    return give();
}

}  // namespace selvarin
