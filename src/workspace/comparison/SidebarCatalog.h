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

struct SidebarCatalog {
    // One row per group of `groups`, by group ID (a later group with the same
    // ID replaces an earlier one); no rows without a project.
    SidebarCatalog(const std::optional<ProjectRecord>& project, const std::vector<GroupRecord>& groups);

    std::unordered_map<platform::Uuid, SidebarGroupRow> rows;
};

}  // namespace selvarin
