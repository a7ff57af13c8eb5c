// Hand-made projects for the review tests: groups of shots, each shot a list
// of file extensions, with names and capture times in project order.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

#include <string>
#include <vector>

namespace selvarin::testing {

using ShotFiles = std::vector<std::string>;    // the extensions of one shot's files
using GroupShots = std::vector<ShotFiles>;     // the shots of one group

// Appends a group of the given shots to `project`; files are named
// "IMG_<n>.<ext>" in project order and taken one second apart.
inline GroupRecord& addGroup(ProjectRecord& project, const GroupShots& shots, const std::string& title = "") {
    GroupRecord group{platform::Uuid::random(), title.empty() ? "グループ" + std::to_string(project.groups.size() + 1) : title, {}};
    for (const auto& files : shots) {
        const platform::Uuid shot = platform::Uuid::random();
        const std::size_t shotNumber = project.assets.size();
        for (const auto& ext : files) {
            AssetRecord asset;
            asset.id = platform::Uuid::random();
            asset.shotID = shot;
            asset.ext = ext;
            asset.originalName = "IMG_" + std::to_string(1000 + shotNumber) + "." + ext;
            asset.currentRelativePath = "photos/" + asset.originalName;
            asset.originalRelativePath = asset.currentRelativePath;
            asset.captureTime.parsed = platform::Date::fromSecondsSince1970(1714555800.0 + double(shotNumber));
            asset.groupID = group.id;
            group.assetIDs.push_back(asset.id);
            project.assets.push_back(asset);
        }
    }
    project.groups.push_back(group);
    return project.groups.back();
}

inline ProjectRecord projectOf(const std::vector<GroupShots>& groups) {
    ProjectRecord project;
    project.projectID = platform::Uuid::random();
    project.revision = 1;
    for (const auto& shots : groups) addGroup(project, shots);
    return project;
}

}  // namespace selvarin::testing
