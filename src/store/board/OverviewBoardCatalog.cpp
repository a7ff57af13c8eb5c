// The overview board's entries and sort orders.
#include "store/board/OverviewBoardCatalog.h"

#include "model/CaptureClock.h"
#include "platform/UnicodeText.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {

namespace {

// Points into the project's group list, so it is valid only while that record lives. The defaults,
// no group and not single, stand for an asset that no group lists.
struct Assignment {
    const GroupRecord* group = nullptr;
    bool single = false;
};

// The name comparison of the file-name rule: case ignored, digit runs by
// value, the same on every machine. ICU's POSIX English tailoring sorts all
// capitals before all small letters whatever the strength, so the root
// collation stands for it. One collator per sort: ICU collators are not to
// be shared between threads.
std::unique_ptr<icu::Collator> nameCollator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) return nullptr;
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return collator;
}

// Turns a name into bytes whose plain comparison gives the collator's order, so ICU runs once per
// name instead of once per comparison. Without a collator the text is its own key; that holds for
// a whole sort, so the two kinds of key are never mixed.
std::string collationKey(const icu::Collator* collator, const std::string& text) {
    if (!collator) return text;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::string key(64, '\0');
    auto length = collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    // ICU returns the length the key needs even when the buffer is too small. A key of 90 bytes
    // does not fit the first 64, so the buffer grows to 90 and the key is written again in full.
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), length);
    }
    key.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return key;
}

// What the comparators read of one entry, computed once per sort.
struct SortKeys {
    std::string name;  // collation key of the original name
    std::string path;  // the relative path in canonical composition
    std::string id;    // the asset ID's upper-case text
};

}  // namespace

// Works in two passes: the groups are walked first to assign each listed asset its group, then the
// assets are walked to make the entries. The maps hold pointers into `project`, which must stay
// unchanged during the call.
std::vector<OverviewBoardEntry> OverviewBoardCatalog::entries(const ProjectRecord& project,
                                                              OverviewBoardFilter filter, OverviewSortOrder order) {
    std::unordered_map<platform::Uuid, const AssetRecord*> assetsByID;
    assetsByID.reserve(project.assets.size());
    // emplace() keeps an existing key, so the first record of a repeated ID is the one used. The
    // group positions and assignments below rely on the same rule.
    for (const AssetRecord& asset : project.assets) assetsByID.emplace(asset.id, &asset);

    std::unordered_map<platform::Uuid, std::int64_t> groupOrder;
    std::unordered_map<platform::Uuid, Assignment> assigned;
    groupOrder.reserve(project.groups.size());
    assigned.reserve(project.assets.size());
    std::vector<const AssetRecord*> members;
    std::unordered_set<platform::Uuid> shots;
    for (std::size_t i = 0; i < project.groups.size(); ++i) {
        const GroupRecord& group = project.groups[i];
        groupOrder.emplace(group.id, static_cast<std::int64_t>(i));
        members.clear();
        shots.clear();
        for (const platform::Uuid& id : group.assetIDs) {
            const auto found = assetsByID.find(id);
            // An ID without an asset record is skipped, so it does not count towards the group's
            // shots.
            if (found == assetsByID.end()) continue;
            members.push_back(found->second);
            shots.insert(found->second->shotID);
        }
        // Counts distinct shots, not files: two files of one shot make a single, while two files
        // of different shots do not. This is known only after the whole group is read, which is
        // why the members are collected before they are assigned.
        const bool single = shots.size() == 1;
        for (const AssetRecord* member : members) assigned.emplace(member->id, Assignment{&group, single});
    }

    std::vector<OverviewBoardEntry> out;
    out.reserve(project.assets.size());
    std::unordered_set<platform::Uuid> walked;
    walked.reserve(project.assets.size());
    for (const AssetRecord& asset : project.assets) {
        if (!walked.insert(asset.id).second) continue;
        const auto found = assigned.find(asset.id);
        const Assignment assignment = found == assigned.end() ? Assignment{} : found->second;
        if (filter == OverviewBoardFilter::single && !assignment.single) continue;
        // An asset in no group has `single` false, so it is dropped by the single scope and kept
        // by this one.
        if (filter == OverviewBoardFilter::duplicate && assignment.single) continue;
        OverviewBoardEntry entry;
        entry.assetID = asset.id;
        entry.shotID = asset.shotID;
        // An unlisted asset falls back to its own group ID but keeps the default title. If that ID
        // names a group of the project, the lookup below still gives the entry that group's place.
        entry.groupID = assignment.group ? assignment.group->id : asset.groupID;
        if (assignment.group) entry.groupTitle = assignment.group->title;
        entry.originalName = asset.originalName;
        entry.currentRelativePath = asset.currentRelativePath;
        entry.review = asset.review;
        entry.decisionOrigin = asset.decisionOrigin;
        entry.isSinglePhoto = assignment.single;
        entry.captureDate = asset.captureTime.parsed ? asset.captureTime.parsed : CaptureClock::date(asset.captureTime);
        const auto position = groupOrder.find(entry.groupID);
        entry.groupOrder = position == groupOrder.end() ? OverviewBoardEntry::kNoGroupOrder : position->second;
        out.push_back(std::move(entry));
    }
    return sorted(order, std::move(out));
}

// Sorts positions rather than entries, so keys[i] keeps belonging to entries[i] while the
// comparators run and no entry is moved until the order is final.
std::vector<OverviewBoardEntry> sorted(OverviewSortOrder order, std::vector<OverviewBoardEntry> entries) {
    const auto collator = nameCollator();
    std::vector<SortKeys> keys;
    keys.reserve(entries.size());
    for (const OverviewBoardEntry& entry : entries)
        keys.push_back(SortKeys{collationKey(collator.get(), entry.originalName),
                                platform::normalizeNfc(entry.currentRelativePath), entry.assetID.text()});

    // Falls through from name to path to asset ID, so entries with different IDs never tie and the
    // result does not depend on the order they came in.
    const auto byName = [&](std::size_t a, std::size_t b) {
        if (const int c = keys[a].name.compare(keys[b].name); c != 0) return c < 0;
        if (const int c = keys[a].path.compare(keys[b].path); c != 0) return c < 0;
        return keys[a].id < keys[b].id;
    };
    const auto byDate = [&](std::size_t a, std::size_t b) {
        const auto& left = entries[a].captureDate;
        const auto& right = entries[b].captureDate;
        // Also covers two undated photos, as two empty optionals are equal. Past this line at most
        // one side is empty, and the last return puts the dated one first.
        if (left == right) return byName(a, b);
        if (left && right) return *left < *right;
        return left.has_value();
    };
    std::vector<std::size_t> indices(entries.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    switch (order) {
        case OverviewSortOrder::filename: std::stable_sort(indices.begin(), indices.end(), byName); break;
        case OverviewSortOrder::chronological: std::stable_sort(indices.begin(), indices.end(), byDate); break;
        case OverviewSortOrder::group:
            std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
                // Entries without a group hold the largest 64-bit value as their place and so come
                // after every real group.
                if (entries[a].groupOrder != entries[b].groupOrder) return entries[a].groupOrder < entries[b].groupOrder;
                return byDate(a, b);
            });
            break;
    }
    std::vector<OverviewBoardEntry> out;
    out.reserve(entries.size());
    // Safe to empty the entries only now, because the date and group comparators read them during
    // the sort.
    for (const std::size_t i : indices) out.push_back(std::move(entries[i]));
    return out;
}

}  // namespace selvarin
