// One summary row per group of a project: how many shots the group holds,
// how many are still pending, kept or rejected, and the photo that stands for
// it. Counts are per shot (a RAW and its JPEG count once) and a shot's state
// is taken over all of its files in the project. Pure computation, linear in
// the project's files plus the groups' members; not cached.
#pragma once

#include "model/AssetRecord.h"
#include "model/GroupRecord.h"
#include "model/ProjectRecord.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace selvarin {

struct SidebarGroupRow {
    std::int64_t total = 0;
    std::int64_t pending = 0;  // held or unreviewed
    std::int64_t kept = 0;
    std::int64_t rejected = 0;
    std::optional<AssetRecord> representative;  // none for a group with no file in the project
};

// What of a group's row the files alone decide: the distinct shots of the
// group's list, in its order, and the file that stands for the group (each
// shot's RAW over its JPEG over any other listed file, the first listed among
// equals; of those the earliest captured, then by original name, then by ID);
// none without a file in the project.
struct SidebarGroupMembers {
    std::vector<platform::Uuid> shots;
    const AssetRecord* representative = nullptr;
};

// `file` gives the project's file of an ID (the first with it), none for an
// ID the project does not hold. Linear in the group's list.
SidebarGroupMembers sidebarGroupMembers(const GroupRecord& group,
                                        const std::function<const AssetRecord*(const platform::Uuid&)>& file);

struct SidebarCatalog {
    // One row per group of `groups`, by group ID (a later group with the same
    // ID replaces an earlier one); no rows without a project.
    SidebarCatalog(const std::optional<ProjectRecord>& project, const std::vector<GroupRecord>& groups);

    std::unordered_map<platform::Uuid, SidebarGroupRow> rows;
};

}  // namespace selvarin
