// The pure rules that cut a project's comparison groups into pages: the asset
// index of a project, a group's members and one representative per shot, the
// pages of a list of groups, the page buttons to offer and the records of the
// photos on screen. Functions of their arguments only; any thread.
#pragma once

#include "model/AssetRecord.h"
#include "model/GroupRecord.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace selvarin {

struct WorkflowQueue {
    WorkflowQueue() = delete;

    // The largest page the workspace shows.
    static constexpr std::int64_t kMaximumPage = 12;

    // One page of one group: the photos in display order, the reference first
    // when it heads the page.
    struct Page {
        platform::Uuid groupID;
        std::vector<platform::Uuid> assetIDs;

        friend bool operator==(const Page&, const Page&) = default;
    };

    // The assets of one project by ID; of a repeated ID the first occurrence
    // wins. Holds the place of each ID and a pointer to the project's list of
    // files (not to its records), which must outlive it: an index stays right
    // for every record of that list with the same files in the same order
    // (the same IDs at the same places), whatever else changed in them, so
    // the store keeps one across every decision. Copies share the places.
    class AssetIndex {
    public:
        explicit AssetIndex(const ProjectRecord& project);

        // Indexes built so far in this process, over every project (for tests and benchmarks).
        static std::int64_t built() noexcept;

        // The index of `project`: when it holds the files of this one's in the
        // same order (the IDs are compared, one pass) this index's places over
        // its records, shared; else a new index of it.
        AssetIndex over(const ProjectRecord& project) const;

        // The record of the first occurrence of `id`; null for an ID not in the project.
        const AssetRecord* find(const platform::Uuid& id) const;
        // The group's distinct known photos in project order.
        std::vector<const AssetRecord*> members(const GroupRecord& group) const;
        // One photo per shot (the RAW, else the first JPEG, else the first
        // file), ordered by capture date (undated last), current relative path
        // and ID, so the order is the same on every run.
        std::vector<platform::Uuid> representatives(const GroupRecord& group) const;

    private:
        AssetIndex(std::shared_ptr<const std::unordered_map<platform::Uuid, std::size_t>> places,
                   const std::vector<AssetRecord>& assets)
            : places_(std::move(places)), assets_(&assets) {}
        std::shared_ptr<const std::unordered_map<platform::Uuid, std::size_t>> places_;  // never null
        const std::vector<AssetRecord>* assets_;                                          // never null
    };

    // Every page of `groups` in the given order: each group's representatives
    // without the reference, cut into runs of the page size (at most 12, at
    // least 1, one less when the reference counts), each run headed by the
    // reference when it is one of the group's representatives.
    static std::vector<Page> pages(const ProjectRecord& project, const std::vector<GroupRecord>& groups,
                                   std::int64_t limit, const std::optional<platform::Uuid>& reference);
    // The same over an index of the project.
    static std::vector<Page> pages(const AssetIndex& index, const std::vector<GroupRecord>& groups,
                                   std::int64_t limit, const std::optional<platform::Uuid>& reference);

    // The 0-based page indices to offer as buttons, ascending: all of up to
    // seven pages, else the first, the last and the current one ± 2.
    static std::vector<std::int64_t> pageButtonIndices(std::int64_t current, std::int64_t total);

    // The first record of every requested ID found in `records`; pointers into it.
    static std::unordered_map<platform::Uuid, const AssetRecord*> visibleRecords(
        const std::vector<AssetRecord>& records, const std::vector<platform::Uuid>& ids);
};

}  // namespace selvarin
