// What the review screen's status bar counts and what a tile's photo menu
// offers for a RAW+JPEG pair, after every step of a chain of decisions,
// undos, holds, a file moved to a shot of its own or to a group of its own,
// a rename and files added, equal what a count over every file of the
// project gives then: the kept review catalog they are read from never shows
// a state of before.
#include "store/AppStore.h"
#include "store/ReviewFixtures.h"
#include "store/StoreTestRig.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/groups/GroupEdits.h"
#include "store/navigation/ReviewNavigation.h"
#include "workspace/comparison/StatusBarModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

namespace selvarin {
namespace {

using platform::Uuid;

// "採用 %kept / 全 %all ショット" counted over every file: a shot is kept when any of its files is.
std::string countedLine(const ProjectRecord& project) {
    std::unordered_set<Uuid> all, kept;
    for (const AssetRecord& asset : project.assets) {
        all.insert(asset.shotID);
        if (asset.review == ReviewState::keep) kept.insert(asset.shotID);
    }
    return "採用 " + std::to_string(kept.size()) + " / 全 " + std::to_string(all.size()) + " ショット";
}

// The name of the file that pairs with `id`'s file, found by a walk over every file: a JPEG's
// first RAW of its shot, a RAW's first JPEG of its shot.
std::optional<std::string> walkedPartner(const ProjectRecord& project, const Uuid& id) {
    const AssetRecord* file = nullptr;
    for (const AssetRecord& asset : project.assets)
        if (asset.id == id) {
            file = &asset;
            break;
        }
    if (!file) return std::nullopt;
    const auto partner = [&](bool (*kind)(const AssetRecord&)) -> std::optional<std::string> {
        for (const AssetRecord& other : project.assets)
            if (other.shotID == file->shotID && kind(other)) return other.originalName;
        return std::nullopt;
    };
    if (isJpegFile(*file)) return partner(isRawFile);
    if (isRawFile(*file)) return partner(isJpegFile);
    return std::nullopt;
}

struct Step {
    const char* name;
    std::function<void(testing::StoreRig&)> run;
};

const ProjectRecord& projectOf(testing::StoreRig& rig) { return *rig.store.core().project(); }
Uuid fileAt(testing::StoreRig& rig, std::size_t i) { return projectOf(rig).assets.at(i).id; }

class ShownAfterSteps : public ::testing::Test {
protected:
    void SetUp() override {
        ProjectRecord project = rig.makeProject("shoot", 0);
        // Two pairs (the second listed RAW first), a lone RAW and lone JPEGs.
        testing::addGroup(project, {{"JPG", "ARW"}, {"jpg"}, {"ARW", "jpeg"}, {"arw"}}, "一");
        testing::addGroup(project, {{"jpg"}, {"jpg"}}, "二");
        rig.open(project);
        AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project.projectRootPath));
    }

    // The status line and every file's partner equal the walk's; `when` names the step.
    void expectAsCounted(StatusBarModel& model, const std::string& when) {
        const ProjectRecord& project = projectOf(rig);
        EXPECT_EQ(model.content().counts, countedLine(project)) << "after " << when;
        for (const AssetRecord& asset : project.assets)
            EXPECT_EQ(rig.store.navigation().pairedJPEGName(asset.id), walkedPartner(project, asset.id))
                << asset.originalName << " after " << when;
    }

    testing::StoreRig rig;
};

TEST_F(ShownAfterSteps, theStatusCountsAndThePairsFollowEveryStep) {
    StatusBarModel model(rig.store.core(), rig.store.decisions());
    const std::vector<Step> steps = {
        {"keepTheFirstPairsJpeg", [](testing::StoreRig& r) { r.store.decisions().setReview(ReviewState::keep, {fileAt(r, 0)}); }},
        {"keepTheSecondPairsRaw", [](testing::StoreRig& r) { r.store.decisions().setReview(ReviewState::keep, {fileAt(r, 3)}); }},
        {"rejectALoneJpeg", [](testing::StoreRig& r) { r.store.decisions().setReview(ReviewState::reject, {fileAt(r, 2)}); }},
        {"holdTheFirstPairsRaw", [](testing::StoreRig& r) { r.store.decisions().setReview(ReviewState::hold, {fileAt(r, 1)}); }},
        {"undo", [](testing::StoreRig& r) { r.store.decisions().undoReview(); }},
        {"keepBothGroupsAtOnce",
         [](testing::StoreRig& r) { r.store.decisions().setReview(ReviewState::keep, {fileAt(r, 5), fileAt(r, 6)}); }},
        {"unpairTheSecondPair", [](testing::StoreRig& r) { r.store.groups().unpairShot(fileAt(r, 3)); }},
        {"rejectTheUnpairedJpeg", [](testing::StoreRig& r) { r.store.decisions().setReview(ReviewState::reject, {fileAt(r, 4)}); }},
        {"separateTheFirstPairsJpeg", [](testing::StoreRig& r) { r.store.groups().separateAsset(fileAt(r, 0)); }},
        {"undoTwice",
         [](testing::StoreRig& r) {
             r.store.decisions().undoReview();
             r.store.decisions().undoReview();
         }},
        {"renameTheFirstPairsRaw",
         [](testing::StoreRig& r) {
             ProjectRecord edited = projectOf(r);
             edited.assets[1].originalName = "RENAMED.ARW";
             ASSERT_TRUE(r.store.groups().commitGroupEdit(edited));
         }},
        {"addAPairAndAJpeg",
         [](testing::StoreRig& r) {
             ProjectRecord grown = projectOf(r);
             grown.revision += 1;
             testing::addGroup(grown, {{"ARW", "JPG"}, {"jpg"}}, "三");
             r.open(grown);
         }},
        {"keepTheAddedRaw",
         [](testing::StoreRig& r) {
             r.store.decisions().setReview(ReviewState::keep, {projectOf(r).assets[projectOf(r).assets.size() - 3].id});
         }},
    };
    ASSERT_NO_FATAL_FAILURE(expectAsCounted(model, "the open"));
    for (const Step& step : steps) {
        const std::int64_t revision = projectOf(rig).revision;
        ASSERT_NO_FATAL_FAILURE(step.run(rig));
        EXPECT_NE(projectOf(rig).revision, revision) << step.name << " changed nothing";
        ASSERT_NO_FATAL_FAILURE(expectAsCounted(model, step.name));
    }
}

}  // namespace
}  // namespace selvarin
