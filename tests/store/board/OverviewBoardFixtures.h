// Small projects for the overview board's tests: photos with names, shots,
// capture times and decisions, and groups that list them, built in a line.
#pragma once

#include "model/ProjectRecord.h"
#include "platform/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace selvarin::testing {

struct BoardPhoto {
    std::string name;
    std::optional<std::string> raw;  // the camera's capture time text
    ReviewState review = ReviewState::unreviewed;
    std::optional<platform::Uuid> shot;  // none: a shot of its own
};

// A project of `photos` in order; each group lists the photos at its indices.
inline ProjectRecord boardProject(const std::vector<BoardPhoto>& photos,
                                  const std::vector<std::vector<std::size_t>>& groups = {}) {
    ProjectRecord project;
    project.projectID = platform::Uuid::random();
    project.revision = 3;
    project.projectRootPath = "/photos/board";
    for (const BoardPhoto& photo : photos) {
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.shotID = photo.shot.value_or(platform::Uuid::random());
        asset.originalName = photo.name;
        asset.originalRelativePath = photo.name;
        asset.currentRelativePath = photo.name;
        asset.ext = photo.name.substr(photo.name.find_last_of('.') + 1);
        asset.captureTime.raw = photo.raw;
        asset.review = photo.review;
        asset.groupID = platform::Uuid::random();
        project.assets.push_back(asset);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        GroupRecord group{platform::Uuid::random(), "候補" + std::to_string(g + 1), {}};
        for (const std::size_t index : groups[g]) {
            group.assetIDs.push_back(project.assets[index].id);
            project.assets[index].groupID = group.id;
        }
        project.groups.push_back(group);
    }
    return project;
}

}  // namespace selvarin::testing
