// A small shoot on disk for the AI visual culling tests: JPEG photos (and
// RAW+JPEG pairs where asked) in groups of a project record whose root is a
// temporary folder, and inspection entries made for its shots. Main thread.
#pragma once

#include "agent/visual/VisualInspectionReport.h"
#include "agent/visual/VisualSelection.h"
#include "faces/FaceReviewRecords.h"
#include "model/ProjectRecord.h"
#include "support/PhotoFixtures.h"
#include "support/TempFolder.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <string>
#include <vector>

namespace selvarin::testing {

// Builds the whole shoot on construction: each photo is written to the temporary folder first, and
// its record then goes into both its group and the project. The pictures exist as real files, so
// stamps and modification times are read from disk.
class VisualShoot {
public:
    // `groups`: the number of shots of each group, in order.
    explicit VisualShoot(const std::vector<std::size_t>& groups, int width = 96, int height = 64)
        : project(ProjectRecord::makeNew(folder.path().string(), platform::Date::fromSecondsSince1970(1.75e9))) {
        project.revision = 5;
        // Counts across all groups, so names and pictures never repeat: groups {2, 1} give
        // IMG_1000 and IMG_1001 in G1, and IMG_1002 in G2.
        int frame = 0;
        for (const std::size_t count : groups) {
            GroupRecord group{platform::Uuid::random(), "G" + std::to_string(project.groups.size() + 1), {}};
            for (std::size_t i = 0; i < count; ++i) {
                AssetRecord asset = write("IMG_" + std::to_string(1000 + frame) + ".jpg", width, height, frame);
                // The project keeps a copy of the record, so the group has to be set before the
                // push below.
                asset.groupID = group.id;
                group.assetIDs.push_back(asset.id);
                project.assets.push_back(asset);
                ++frame;
            }
            project.groups.push_back(group);
        }
    }

    // Writes one JPEG straight into the root and returns a record for it with fresh ids. The
    // record is not added to the project or to a group; a caller that wants it there does both, as
    // the constructor does.
    AssetRecord write(const std::string& name, int width, int height, int frame) {
        fixtures::PhotoFixtureOptions options;
        options.width = width;
        options.height = height;
        options.pattern = fixtures::FixturePattern::photographic;
        options.frame = frame;
        fixtures::writeJpegFixture(folder.path() / name, options);
        AssetRecord asset;
        asset.id = platform::Uuid::random();
        asset.shotID = platform::Uuid::random();
        asset.originalName = name;
        asset.originalRelativePath = name;
        asset.currentRelativePath = name;
        asset.ext = "jpg";
        return asset;
    }

    std::filesystem::path root() const { return folder.path(); }
    std::filesystem::path file(const AssetRecord& asset) const { return folder.path() / asset.currentRelativePath; }
    std::vector<VisualSelection::Shot> shots() const { return VisualSelection::shots(project); }

    // Moves the file's modification time on by a second.
    void touch(const AssetRecord& asset) const {
        // The fraction of the second is dropped: a file last changed at 100.7 s is set to 101.0 s,
        // so the whole-second value rises by exactly one.
        struct stat status {};
        ::stat(file(asset).c_str(), &status);
        struct timeval times[2] = {{status.st_atim.tv_sec, 0}, {status.st_mtim.tv_sec + 1, 0}};
        ::utimes(file(asset).c_str(), times);
    }

    // An acknowledgement of `shot` at the project's revision.
    VisualInspectionEntry entry(const VisualSelection::Shot& shot, std::string level, std::string judgment,
                                platform::Uuid evidence = platform::Uuid::random()) const {
        VisualInspectionEntry out;
        out.id = platform::Uuid::random();
        out.evidenceID = evidence;
        out.shotID = shot.shotID;
        out.assetIDs = shot.assetIDs;
        // Stamps are read from the files at this moment, so a later touch() is not reflected in an
        // entry already made. An id the project does not hold gets no stamp.
        for (const platform::Uuid& id : shot.assetIDs) {
            for (const AssetRecord& asset : project.assets) {
                if (asset.id == id) out.sources.insert_or_assign(id, FaceSourceStamp::read(asset, root()));
            }
        }
        out.revision = project.revision;
        out.imageSHA256 = std::string(64, 'a');
        out.level = std::move(level);
        // Tests the member, because the parameter was moved from just above. A detail entry needs
        // a shot with at least one asset, as front() is taken below.
        if (out.level == "detail") {
            out.region = VisualRegion{10, 20, 64, 64};
            out.detailAssetID = shot.assetIDs.front();
            out.sourceQuality = "JPEG原寸";
        }
        out.note = "目元がはっきりしている";
        out.judgment = std::move(judgment);
        out.acknowledgedAt = platform::Date::fromSecondsSince1970(1.75e9);
        return out;
    }

    // Declared before the project, whose initializer already needs the folder's path.
    TempFolder folder;
    ProjectRecord project;
};

}  // namespace selvarin::testing
