/*
 * Turns groups of files into pages of photos. An AssetIndex maps IDs to places in the project's
 * file list; members resolves a group through it, representatives reduces those files to one per
 * shot in a fixed order, and pages cuts that order into runs. The index points at a list it does
 * not own, so a project whose list lives elsewhere needs over() first. pageButtonIndices and
 * visibleRecords stand apart and work from their arguments alone.
 */
#include "store/core/WorkflowQueue.h"

#include "model/TextCase.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

namespace selvarin {

namespace {

// 4001-01-01 00:00:00 UTC in seconds since 2001-01-01: the date an undated photo sorts at.
constexpr double kUndatedCapture = 63113904000.0;

// A higher rank wins within a shot. The extension is lower-cased first, so "ARW" and "arw" rank
// the same.
int representativeRank(const AssetRecord& asset) {
    const std::string ext = text::lowercased(asset.ext);
    if (ext == "arw") return 2;
    if (ext == "jpg" || ext == "jpeg") return 1;
    return 0;
}

}  // namespace

namespace {
std::atomic<std::int64_t> indexesBuilt{0};
}  // namespace

// Relaxed order is enough, since the counter guards no other data.
std::int64_t WorkflowQueue::AssetIndex::built() noexcept { return indexesBuilt.load(std::memory_order_relaxed); }

WorkflowQueue::AssetIndex::AssetIndex(const ProjectRecord& project) : assets_(&project.assets) {
    indexesBuilt.fetch_add(1, std::memory_order_relaxed);
    auto places = std::make_shared<std::unordered_map<platform::Uuid, std::size_t>>();
    places->reserve(project.assets.size());
    // try_emplace keeps the first place of a repeated ID, which find and members then rely on.
    for (std::size_t i = 0; i < project.assets.size(); ++i) places->try_emplace(project.assets[i].id, i);
    places_ = std::move(places);
}

// Reusing the places goes through the private constructor, so it is not counted in built().
WorkflowQueue::AssetIndex WorkflowQueue::AssetIndex::over(const ProjectRecord& project) const {
    // The same list object needs no comparison of IDs.
    if (&project.assets == assets_) return *this;
    // The four-iterator form also returns false when the lengths differ, so an added or removed
    // file leads to a new index.
    const bool sameFiles =
        std::equal(assets_->begin(), assets_->end(), project.assets.begin(), project.assets.end(),
                   [](const AssetRecord& a, const AssetRecord& b) { return a.id == b.id; });
    return sameFiles ? AssetIndex(places_, project.assets) : AssetIndex(project);
}

const AssetRecord* WorkflowQueue::AssetIndex::find(const platform::Uuid& id) const {
    const auto found = places_->find(id);
    // The bound check covers a list that has become shorter than it was when the places were
    // taken.
    return found == places_->end() || found->second >= assets_->size() ? nullptr : &(*assets_)[found->second];
}

// Looks up only the group's own IDs and sorts their places, instead of passing over every file of
// the project. IDs the index does not know are dropped.
std::vector<const AssetRecord*> WorkflowQueue::AssetIndex::members(const GroupRecord& group) const {
    std::vector<std::size_t> places;
    places.reserve(group.assetIDs.size());
    for (const auto& id : group.assetIDs) {
        const auto found = places_->find(id);
        if (found != places_->end() && found->second < assets_->size()) places.push_back(found->second);
    }
    // Project order, each file once (an ID listed twice names the same place).
    std::sort(places.begin(), places.end());
    // unique removes only neighbours that are equal, so it depends on the sort just before it.
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<const AssetRecord*> out;
    out.reserve(places.size());
    for (const std::size_t place : places) out.push_back(&(*assets_)[place]);
    return out;
}

std::vector<platform::Uuid> WorkflowQueue::AssetIndex::representatives(const GroupRecord& group) const {
    std::vector<platform::Uuid> shotOrder;
    std::unordered_map<platform::Uuid, const AssetRecord*> chosen;
    for (const AssetRecord* member : members(group)) {
        const auto [it, inserted] = chosen.try_emplace(member->shotID, member);
        if (inserted) {
            shotOrder.push_back(member->shotID);
        } else if (representativeRank(*member) > representativeRank(*it->second)) {
            // Only a strictly higher rank replaces the choice, so of two files of equal rank the
            // earlier in project order stays. A shot listed as JPEG, ARW, JPEG ends with the ARW.
            it->second = member;
        }
    }
    struct Keyed {
        double date;
        std::string path;
        platform::Uuid id;
    };
    // The sort keys are worked out once per shot, so the path is not normalized again in each
    // comparison. NFC makes composed and decomposed spellings of one path compare equal.
    std::vector<Keyed> keyed;
    keyed.reserve(shotOrder.size());
    for (const auto& shot : shotOrder) {
        const AssetRecord* record = chosen.at(shot);
        const auto& parsed = record->captureTime.parsed;
        // An undated photo counts as taken at 4001-01-01 00:00:00 UTC, after every real date.
        keyed.push_back({parsed ? parsed->secondsSinceReferenceDate() : kUndatedCapture,
                         platform::normalizeNfc(record->currentRelativePath), record->id});
    }
    // The ID settles ties of date and path. Without it, equal keys could come out in any order, as
    // std::sort is not stable.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.date != b.date) return a.date < b.date;
        if (a.path != b.path) return a.path < b.path;  // UTF-8 byte order is code point order
        return a.id < b.id;                            // byte order is the order of the upper-case text
    });
    std::vector<platform::Uuid> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(k.id);
    return out;
}

std::vector<WorkflowQueue::Page> WorkflowQueue::pages(const ProjectRecord& project,
                                                      const std::vector<GroupRecord>& groups, std::int64_t limit,
                                                      const std::optional<platform::Uuid>& reference) {
    return pages(AssetIndex(project), groups, limit, reference);
}

std::vector<WorkflowQueue::Page> WorkflowQueue::pages(const AssetIndex& index, const std::vector<GroupRecord>& groups,
                                                      std::int64_t limit,
                                                      const std::optional<platform::Uuid>& reference) {
    // A limit above kMaximumPage is cut to 12; the lower bound is applied to the run size further
    // down.
    const std::int64_t cap = std::min(limit, kMaximumPage);
    std::vector<Page> out;
    for (const auto& group : groups) {
        const std::vector<platform::Uuid> representatives = index.representatives(group);
        const bool counts =
            reference && std::find(representatives.begin(), representatives.end(), *reference) != representatives.end();
        std::vector<platform::Uuid> others;
        others.reserve(representatives.size());
        for (const auto& id : representatives)
            if (!counts || id != *reference) others.push_back(id);
        // The reference takes one slot of its page. With a limit of 4 and a counting reference, 7
        // other photos are cut into runs of 3, 3 and 1. The minimum of 1 keeps the loop over
        // `start` moving when the limit is 0 or negative.
        const std::size_t size = static_cast<std::size_t>(std::max<std::int64_t>(1, counts ? cap - 1 : cap));
        if (others.empty()) {
            // A group whose only representative is the reference still gets a page; a group with
            // no known photos gets none.
            if (counts) out.push_back(Page{group.id, {*reference}});
            continue;
        }
        for (std::size_t start = 0; start < others.size(); start += size) {
            Page page{group.id, {}};
            if (counts) page.assetIDs.push_back(*reference);
            const std::size_t end = std::min(others.size(), start + size);
            page.assetIDs.insert(page.assetIDs.end(), others.begin() + static_cast<std::ptrdiff_t>(start),
                                 others.begin() + static_cast<std::ptrdiff_t>(end));
            out.push_back(std::move(page));
        }
    }
    return out;
}

// For page 5 of 20 the result is 0, 3, 4, 5, 6, 7, 19; for page 0 of 10 it is 0, 1, 2, 9. Gaps are
// left for the caller to see from the numbers.
std::vector<std::int64_t> WorkflowQueue::pageButtonIndices(std::int64_t current, std::int64_t total) {
    std::vector<std::int64_t> out;
    if (total <= 0) return out;
    if (total <= 7) {
        for (std::int64_t i = 0; i < total; ++i) out.push_back(i);
        return out;
    }
    const std::int64_t last = total - 1;
    // A current page outside the range is treated as the nearest valid one, so the window around
    // it is never empty.
    const std::int64_t clamped = std::clamp<std::int64_t>(current, 0, last);
    // The set both sorts the indices and merges the ends with the window where they overlap.
    std::set<std::int64_t> indices{0, last};
    for (std::int64_t i = std::max<std::int64_t>(0, clamped - 2); i <= std::min(last, clamped + 2); ++i)
        indices.insert(i);
    return {indices.begin(), indices.end()};
}

std::unordered_map<platform::Uuid, const AssetRecord*> WorkflowQueue::visibleRecords(
    const std::vector<AssetRecord>& records, const std::vector<platform::Uuid>& ids) {
    // Repeated IDs collapse here; otherwise the size comparison that ends the pass early could
    // never be met.
    const std::unordered_set<platform::Uuid> wanted(ids.begin(), ids.end());
    std::unordered_map<platform::Uuid, const AssetRecord*> out;
    if (wanted.empty()) return out;
    out.reserve(wanted.size());
    for (const auto& record : records) {
        if (wanted.count(record.id)) out.try_emplace(record.id, &record);
        // Stops as soon as every wanted ID has its record; IDs not in `records` make the pass run
        // to the end.
        if (out.size() == wanted.size()) break;
    }
    return out;
}

}  // namespace selvarin
