// A shoot on disk for the grouping repair tests: a project of groups of
// shots whose files are small stand-ins (stamps read attributes only) or,
// where pictures are drawn, real JPEG photos, with capture times one second
// apart; and helpers that walk a plan through its overview pages and build
// verdicts. Main thread.
#pragma once

#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/visual/VisualSelection.h"
#include "model/ProjectRecord.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace selvarin::testing {

class GroupingShoot {
public:
    // `groups`: the number of shots of each group, in order. `photos`: real
    // JPEG pictures of `width` by `height`, each frame its own pattern.
    explicit GroupingShoot(const std::vector<std::size_t>& groups, bool photos = false, int width = 96, int height = 64)
        : project(ProjectRecord::makeNew(folder.path().string(), platform::Date::fromSecondsSince1970(1.75e9))) {
        project.revision = 4;
        int frame = 0;
        for (const std::size_t count : groups) {
            GroupRecord group{platform::Uuid::random(), "G" + std::to_string(project.groups.size() + 1), {}};
            for (std::size_t i = 0; i < count; ++i, ++frame) {
                AssetRecord asset = write("DSC_" + std::to_string(1000 + frame) + ".jpg", photos, width, height, frame);
                asset.captureTime.parsed = platform::Date::fromSecondsSince1970(1.75e9 + frame);
                asset.groupID = group.id;
                group.assetIDs.push_back(asset.id);
                project.assets.push_back(asset);
            }
            project.groups.push_back(group);
        }
    }

    AssetRecord write(const std::string& name, bool photo, int width, int height, int frame) const {
        if (photo) {
            fixtures::PhotoFixtureOptions options;
            options.width = width;
            options.height = height;
            options.pattern = fixtures::FixturePattern::photographic;
            options.frame = frame;
            fixtures::writeJpegFixture(folder.path() / name, options);
        } else {
            std::ofstream(folder.path() / name) << name;
        }
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.shotID = platform::Uuid::random();
        asset.originalName = name;
        asset.originalRelativePath = name;
        asset.currentRelativePath = name;
        asset.ext = "jpg";
        return asset;
    }

    // Adds a RAW file to the shot of `asset` (the asset at `position`), in its group.
    void addRaw(std::size_t position) {
        const AssetRecord jpeg = project.assets[position];
        AssetRecord raw = write(jpeg.originalName.substr(0, jpeg.originalName.size() - 4) + ".ARW", false, 0, 0, 0);
        raw.ext = "ARW";
        raw.shotID = jpeg.shotID;
        raw.groupID = jpeg.groupID;
        raw.captureTime = jpeg.captureTime;
        for (GroupRecord& group : project.groups) {
            if (group.id == jpeg.groupID) group.assetIDs.push_back(raw.id);
        }
        project.assets.insert(project.assets.begin() + static_cast<std::ptrdiff_t>(position) + 1, raw);
    }

    std::filesystem::path root() const { return folder.path(); }
    std::vector<VisualSelection::Shot> shots() const { return VisualSelection::shots(project); }
    GroupingRepairPlan make(const platform::Uuid& id = platform::Uuid::random()) const {
        return GroupingRepairPlan::make(project, root(), id);
    }

    // Moves the file's modification time on by a second.
    void touch(const AssetRecord& asset) const {
        struct stat status {};
        const std::filesystem::path file = folder.path() / asset.currentRelativePath;
        ::stat(file.c_str(), &status);
        struct timeval times[2] = {{status.st_atim.tv_sec, 0}, {status.st_mtim.tv_sec + 1, 0}};
        ::utimes(file.c_str(), times);
    }

    TempFolder folder;
    ProjectRecord project;
};

inline std::string hexDigest(char digit = 'a') { return std::string(64, digit); }

// Acknowledges every page of `plan` in pages of 15, naming the boundaries of
// `inspect` on the page that holds them (each on the first page it fits).
inline void acknowledgeAll(GroupingRepairPlan& plan, const std::set<std::int64_t>& inspect = {}) {
    std::set<std::int64_t> left = inspect;
    while (!plan.overviewComplete()) {
        GroupingOverviewRecord record;
        record.offset = plan.overviewCheckedCount();
        record.count = std::min<std::int64_t>(15, static_cast<std::int64_t>(plan.shots.size()) - record.offset);
        const std::vector<std::int64_t> page = plan.overviewIndices(record.offset, record.count);
        for (auto it = left.begin(); it != left.end();) {
            if (*it - 1 >= page.front() && *it <= page.back()) {
                record.input.inspectBoundaries.push_back(*it);
                it = left.erase(it);
            } else {
                ++it;
            }
        }
        record.input.evidenceID = platform::Uuid::random();
        record.input.imageSHA256 = hexDigest();
        record.input.note = "全体を確認した";
        plan.recordOverview(record);
    }
}

// A verdict on boundary `boundary` (shot numbers boundary − 1 and boundary).
inline GroupingRepairDecision verdict(const GroupingRepairPlan& plan, std::int64_t boundary, std::string relation,
                                      std::string reason = "被写体と構図が同じ") {
    GroupingRepairDecision out;
    out.pairID = plan.pairs.at(static_cast<std::size_t>(boundary - 2)).id;
    out.relation = std::move(relation);
    out.reason = std::move(reason);
    out.evidenceID = platform::Uuid::random();
    out.imageSHA256 = hexDigest('b');
    return out;
}

}  // namespace selvarin::testing
