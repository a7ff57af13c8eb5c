// Edits of an open project's files and groups as a rescan or a group edit
// commits them, for the tests that check what screens keep between refreshes.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/Uuid.h"
#include "store/core/StoreCore.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>

namespace selvarin::testing {

// Commits the open project as `change` edits it; whether the store took it.
inline bool commitProjectEdit(StoreCore& core, const std::function<void(ProjectRecord&)>& change) {
    ProjectRecord changed = *core.project();
    change(changed);
    return core.commitProjectDomainMutation(changed, core.open().v12Record, std::nullopt, std::nullopt);
}

// The IDs of the open project's files at `files`.
inline std::set<platform::Uuid> fileIDs(const StoreCore& core, std::initializer_list<std::size_t> files) {
    std::set<platform::Uuid> out;
    for (const std::size_t i : files) out.insert(core.project()->assets.at(i).id);
    return out;
}

// A RAW file of a shot of its own, `name` under "追加/", unreviewed, added to
// the end of group `group`; its other fields those of file `like`.
inline void addRawOfNewShot(ProjectRecord& project, std::size_t like, std::size_t group, const std::string& name) {
    AssetRecord raw = project.assets[like];
    raw.id = platform::Uuid::random();
    raw.shotID = platform::Uuid::random();
    raw.ext = "ARW";
    raw.originalName = name;
    raw.currentRelativePath = raw.originalRelativePath = "追加/" + name;
    raw.review = ReviewState::unreviewed;
    raw.groupID = project.groups[group].id;
    project.groups[group].assetIDs.push_back(raw.id);
    project.assets.push_back(raw);
}

// File `file` taken out of group `from` and put at the end of group `to`.
inline void moveFileToGroup(ProjectRecord& project, std::size_t file, std::size_t from, std::size_t to) {
    auto& list = project.groups[from].assetIDs;
    list.erase(std::find(list.begin(), list.end(), project.assets[file].id));
    project.groups[to].assetIDs.push_back(project.assets[file].id);
}

}  // namespace selvarin::testing
