// The review summary of one project, computed in one pass from its record and
// immutable afterwards: shot and file counts, the pending sets, which groups
// are compared and which hold one shot, the file that stands for each shot,
// where each file sits in the project's list and a summary per group. The store
// keeps the open project's catalog until the project changes. A plain value: it
// owns copies of the records it lists and refers to no project; any thread.
#pragma once

#include "model/AssetRecord.h"
#include "model/GroupRecord.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"
#include "store/core/ReviewCounts.h"

#include <cstddef>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace selvarin {

struct ProjectReviewCatalog {
    struct GroupSummary {
        ShotReviewCounts counts;
        std::int64_t unreviewed = 0;      // shots with an unreviewed file (held ones do not count)
        bool automaticSingleton = false;  // one shot, every file kept automatically

        friend bool operator==(const GroupSummary&, const GroupSummary&) = default;
    };

    ShotReviewCounts allShots;
    std::vector<GroupRecord> comparisonGroups;  // groups that do not hold exactly one shot, in project order
    std::vector<GroupRecord> singleGroups;      // groups of exactly one shot
    std::vector<GroupRecord> automaticGroups;   // single groups kept automatically
    GlobalDecisionSummary global;
    std::int64_t unreviewedFiles = 0;
    std::int64_t unreviewedShots = 0;  // shots with an unreviewed file
    // Shot → its strongest decision: keep over reject over hold over unreviewed.
    std::unordered_map<platform::Uuid, ReviewState> effectiveStates;
    std::unordered_set<platform::Uuid> pendingComparisonShots;
    ShotReviewCounts comparisonCounts;  // by effective state, over the shots of comparison groups
    ShotReviewCounts singleCounts;      // by effective state, over the shots of single groups
    std::unordered_set<platform::Uuid> pendingShotIDs;
    std::unordered_set<platform::Uuid> pendingAssetIDs;
    // Shot ID → the file that stands for the shot: a RAW ("arw") file over a
    // JPEG ("jpg", "jpeg") over anything else; among equals the earliest in
    // the project's file order.
    std::map<platform::Uuid, AssetRecord> representatives;
    // Shot ID → its JPEG ("jpg", "jpeg") file's ID, for the shots that hold a
    // RAW ("arw") file beside it; the earliest of each in the project's file order.
    std::unordered_map<platform::Uuid, platform::Uuid> jpegTwins;
    std::unordered_set<platform::Uuid> singletonMemberIDs;
    // Asset ID → the indices at which it occurs in the project's assets, ascending.
    std::unordered_map<platform::Uuid, std::vector<std::size_t>> positions;
    // The summary of every group, keyed by the set of its asset IDs.
    std::map<std::set<platform::Uuid>, GroupSummary> groupSummaries;

    explicit ProjectReviewCatalog(const ProjectRecord& project);

    // Brings a catalog built from `before` up to `after` when only the files'
    // own fields (their decisions above all) changed: the same files in the
    // same order with the same IDs, shots and kinds, and the same groups. Only
    // the shots whose files changed, and the groups holding them, are counted
    // again, so the result equals a catalog built from `after`. Returns false,
    // the catalog untouched, when the projects differ in more than that or so
    // many shots changed that building a new one is as quick.
    bool update(const ProjectRecord& before, const ProjectRecord& after);

    // The lookups below take the `assets` of the record the catalog was built
    // from; the positions index into it.

    // The stored summary of the group's set of IDs, else one made from its files.
    GroupSummary summary(const GroupRecord& group, const std::vector<AssetRecord>& assets) const;
    // The group's distinct shots counted once each, by effective state; a shot
    // without a state counts as pending.
    ShotReviewCounts effectiveSummary(const GroupRecord& group, const std::vector<AssetRecord>& assets) const;
    // The same of a list of distinct shots.
    ShotReviewCounts effectiveCounts(const std::vector<platform::Uuid>& shots) const;
    // The group's files in project order, each once; pointers into `assets`.
    std::vector<const AssetRecord*> members(const GroupRecord& group, const std::vector<AssetRecord>& assets) const;
    // The file at the first index of `id`; none for an ID not in the project.
    const AssetRecord* asset(const platform::Uuid& id, const std::vector<AssetRecord>& assets) const;
    // The JPEG file of `file`'s shot when `file` is an arw file and its shot
    // holds one (jpegTwins); none otherwise.
    const AssetRecord* jpegTwin(const AssetRecord& file, const std::vector<AssetRecord>& assets) const;

    // How one list of files counts: shots per bucket, unreviewed shots and
    // whether it is one shot kept automatically.
    static GroupSummary summarize(const std::vector<const AssetRecord*>& files);

    friend bool operator==(const ProjectReviewCatalog&, const ProjectReviewCatalog&) = default;
};

}  // namespace selvarin
