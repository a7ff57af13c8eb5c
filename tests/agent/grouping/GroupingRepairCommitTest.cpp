/*
 * Checks the path of a finished repair into the open project: changesOnlyGroups proves that the
 * revised project differs in nothing but its grouping, viewAfter picks the group and photos to
 * show, and commit applies both as one undo step. RepairedShoot supplies the same project before
 * and after a repair, and the first two functions are tested on it directly. The RepairCommit
 * fixture then places that project in a FakeAgentApplication, whose histories and counters show
 * what commit did. Its snapshot of the open project serves as the reference for what must change,
 * stay or come back.
 */
#include "agent/grouping/GroupingRepairCommit.h"

#include "agent/AgentFakes.h"
#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/grouping/GroupingShoot.h"
#include "model/FastUndoEntry.h"
#include "model/ProjectRecord.h"
#include "model/ProjectV12Record.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::GroupingShoot;
using testing::verdict;

// Groups of 3 and 3 shots, the first shot a RAW and JPEG pair; the revised
// project joins the two groups (boundary 4) and cuts off shot 1 (boundary 2).
struct RepairedShoot {
    // The order matters: RAW and exposures go into the project before make(), so the plan and the
    // revision derived from it describe the final state. shoot.project itself keeps its old groups
    // and serves as the current side of later comparisons.
    RepairedShoot() : shoot({3, 3}) {
        shoot.addRaw(0);
        shoot.project.settings.applyExposureToAllGroups = false;
        // The first group stores 0.0 and the second has no entry. The two count as equal, so the
        // groups may be joined although an exposure entry exists to be carried over.
        shoot.project.settings.groupDisplayExposures[shoot.project.groups[0].id] = 0.0;
        GroupingRepairPlan plan = shoot.make();
        testing::acknowledgeAll(plan, {2, 4});
        // A boundary is numbered here by its later shot: 2 lies between shots 1 and 2, and 4
        // between shots 3 and 4. The result is a group of shot 1 alone and a group of shots 2 to
        // 6.
        plan.stage({verdict(plan, 2, "different_scene"), verdict(plan, 4, "same_scene")});
        revised = plan.revised(shoot.project);
    }

    // The photos of shot `number` (1-based), the RAW last.
    const AssetRecord& photo(std::size_t number, bool raw = false) const {
        // Shots are worked out from the project before the repair, so the numbers mean the same
        // photos in both versions. The returned reference points into shoot.project and lasts only
        // while its assets are left alone.
        const std::vector<VisualSelection::Shot> shots = VisualSelection::shots(shoot.project);
        for (const Uuid& id : shots.at(number - 1).assetIDs) {
            const AssetRecord& asset = *std::find_if(shoot.project.assets.begin(), shoot.project.assets.end(),
                                                     [&](const AssetRecord& a) { return a.id == id; });
            if (isRawFile(asset) == raw) return asset;
        }
        // Reached when the shot has no photo of the wanted kind, for instance a RAW asked of shot
        // 3.
        throw std::out_of_range("no such photo");
    }
    // "3" for the JPEG of shot 3, "1R" for the RAW of shot 1.
    std::string nameOf(const Uuid& id) const {
        // The RAW is looked up for shot 1 only, because photo() throws for the other shots, which
        // have none.
        for (std::size_t n = 1; n <= 6; ++n) {
            if (photo(n).id == id) return std::to_string(n);
            if (n == 1 && photo(1, true).id == id) return "1R";
        }
        return "?";
    }

    GroupingShoot shoot;
    ProjectRecord revised;
};

struct ProofCase {
    const char* name;
    // Gets a copy of the revised project to alter, and the project before the repair to look up
    // old IDs in.
    std::function<void(ProjectRecord& revised, const ProjectRecord& current)> change;
    bool groupsOnly;
};

void PrintTo(const ProofCase& c, std::ostream* out) { *out << c.name; }

class GroupsOnlyProof : public ::testing::TestWithParam<ProofCase> {};

TEST_P(GroupsOnlyProof, AllowsOnlyGroupsAndTheirInheritedExposures) {
    const RepairedShoot repaired;
    // Copied because the change must not touch the shared starting point; without a change this
    // copy is what the repair itself produced.
    ProjectRecord revised = repaired.revised;
    GetParam().change(revised, repaired.shoot.project);
    EXPECT_EQ(GroupingRepairCommit::changesOnlyGroups(revised, repaired.shoot.project), GetParam().groupsOnly);
}

using R = ProjectRecord;

// Only the untouched revision and a new group title pass. Exposures may differ only as inherited:
// a new value is refused, and so is erasing the entry of a group that no longer exists. The result
// must also be consistent in itself, with each photo in exactly one list and naming that same
// group.
INSTANTIATE_TEST_SUITE_P(
    Changes, GroupsOnlyProof,
    ::testing::Values(
        ProofCase{"TheRevisedGroups", [](R&, const R&) {}, true},
        ProofCase{"AGroupRetitled", [](R& r, const R&) { r.groups[0].title = "午後の部"; }, true},
        ProofCase{"ADecision", [](R& r, const R&) { r.assets[2].review = ReviewState::keep; }, false},
        ProofCase{"ARotation", [](R& r, const R&) { r.settings.displayRotationSteps[r.assets[2].id] = 1; }, false},
        ProofCase{"AnExposureNotInherited",
                  [](R& r, const R&) { r.settings.groupDisplayExposures[r.groups[1].id] = 0.5; }, false},
        ProofCase{"TheExposureOfAGroupThatVanished",
                  [](R& r, const R& c) { r.settings.groupDisplayExposures.erase(c.groups[0].id); }, false},
        ProofCase{"OneExposureForAllGroupsSwitchedOn",
                  [](R& r, const R&) { r.settings.applyExposureToAllGroups = true; }, false},
        ProofCase{"APhotoRemoved",
                  [](R& r, const R&) {
                      // The ID is copied before pop_back destroys its record, and then taken out
                      // of the group lists too, so the project stays consistent and the missing
                      // photo alone has to cause the refusal.
                      const Uuid gone = r.assets.back().id;
                      r.assets.pop_back();
                      for (GroupRecord& g : r.groups) std::erase(g.assetIDs, gone);
                  },
                  false},
        ProofCase{"APhotoInTwoGroups", [](R& r, const R&) { r.groups[0].assetIDs.push_back(r.groups[1].assetIDs[0]); },
                  false},
        ProofCase{"APhotoInNoGroup", [](R& r, const R&) { r.groups[1].assetIDs.pop_back(); }, false},
        ProofCase{"APhotoNamingAnotherGroup", [](R& r, const R&) { r.assets[3].groupID = r.groups[0].id; }, false},
        ProofCase{"AnEmptyGroup", [](R& r, const R&) { r.groups.push_back(GroupRecord{Uuid::random(), "空", {}}); },
                  false},
        ProofCase{"AFileRenamed", [](R& r, const R&) { r.assets[4].currentRelativePath = "renamed.jpg"; }, false},
        ProofCase{"TheRevision", [](R& r, const R&) { r.revision += 1; }, false},
        ProofCase{"TheShownPhotos", [](R& r, const R&) { r.settings.visibleAssetIDs = {r.assets[0].id}; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ViewCase {
    const char* name;
    const char* active;                 // a photo's name, "stranger" or nullptr
    std::vector<std::string> selected;  // photos' names
    // Upper limit on the number of photos shown, which may be 0.
    std::int64_t comparisonCount;
    const char* group;                  // "first" (shot 1 alone) or "joined" (shots 2-6)
    std::vector<std::string> photos;
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

class ViewAfterRepair : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewAfterRepair, ShowsTheAnchorsGroupWithARepresentativeOfEachShot) {
    const ViewCase& c = GetParam();
    RepairedShoot repaired;
    // viewAfter reads the limit from the settings of the project it is given, so it is set before
    // the call.
    repaired.revised.settings.comparisonCount = c.comparisonCount;
    const auto idOf = [&](const std::string& name) {
        // Makes a new ID on each call, so a stranger as active photo and a stranger among the
        // selected are two different unknown photos.
        if (name == "stranger") return Uuid::random();
        if (name == "1R") return repaired.photo(1, true).id;
        return repaired.photo(std::stoul(name)).id;
    };
    std::optional<Uuid> active;
    if (c.active) active = idOf(c.active);
    std::vector<Uuid> selected;
    for (const std::string& name : c.selected) selected.push_back(idOf(name));

    const GroupingRepairCommit::View view = GroupingRepairCommit::viewAfter(repaired.revised, active, selected);
    // Stops the test before groups[1] is read if the repair did not leave two groups.
    ASSERT_EQ(repaired.revised.groups.size(), 2u);
    // Wrapped in std::string because comparing two char pointers would compare addresses, not
    // text.
    EXPECT_EQ(view.groupID, repaired.revised.groups[std::string(c.group) == "first" ? 0 : 1].id);
    std::vector<std::string> names;
    for (const Uuid& id : view.photos) names.push_back(repaired.nameOf(id));
    EXPECT_EQ(names, c.photos);
}

// The active photo chooses the group, else the first shown one, else the first group is taken.
// Shown photos of that group come first in their shown order, then one photo for each remaining
// shot: 5, 3 shown gives 5, 3, 2, 4, 6. Being active does not move a photo forward: with 3 active
// and 6 shown the result is 6, 2, 3, 4, 5. A RAW represents its pair unless the JPEG was shown,
// and the limit cuts the list at the end.
INSTANTIATE_TEST_SUITE_P(
    Anchors, ViewAfterRepair,
    ::testing::Values(
        ViewCase{"TheActivePhotosGroupWithTheShownPhotosFirst", "5", {"5", "3"}, 12, "joined", {"5", "3", "2", "4", "6"}},
        ViewCase{"NoActivePhotoTheFirstShownOne", nullptr, {"4"}, 12, "joined", {"4", "2", "3", "5", "6"}},
        ViewCase{"TheRawStandsForItsShotInCapitals", "1", {}, 12, "first", {"1R"}},
        ViewCase{"AShownJpegOfAPairIsKept", nullptr, {"1"}, 12, "first", {"1"}},
        ViewCase{"ShownPhotosOfOtherGroupsAreLeftOut", "3", {"1", "6"}, 12, "joined", {"6", "2", "3", "4", "5"}},
        ViewCase{"NoAnchorTheFirstGroup", nullptr, {}, 12, "first", {"1R"}},
        ViewCase{"AnAnchorNoGroupHolds", "stranger", {"stranger"}, 12, "first", {"1R"}},
        ViewCase{"AtMostTheComparisonCount", "2", {}, 4, "joined", {"2", "3", "4", "5"}},
        ViewCase{"AComparisonCountOf0", "2", {"2"}, 0, "joined", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An active ID is passed on purpose: with no group to fall back on, the result must still equal an
// empty View.
TEST(ViewAfterRepair, AProjectWithoutGroupsShowsNothing) {
    ProjectRecord empty;
    EXPECT_EQ(GroupingRepairCommit::viewAfter(empty, Uuid::random(), {}), GroupingRepairCommit::View{});
}

// The repair committed through the application's commit path.
class RepairCommit : public ::testing::Test {
protected:
    RepairCommit() {
        const ProjectRecord& project = repaired.shoot.project;
        application.openProject = project;
        application.v12 = ProjectV12Record::bootstrap(project);
        // Gives the redo history one entry, so that a commit clearing it can be told from a
        // history that was empty all along.
        application.v12->redoHistory.push_back(FastUndoEntry::recorded("採用", {}, {}, std::nullopt, std::nullopt, {}, {}));
        // The view is set to the second group with photos 5 and 6, both in the application and in
        // the project's settings, because the undo step records settings as well as the view.
        application.selectedGroup = project.groups[1].id;
        application.selectedAssets = {repaired.photo(5).id, repaired.photo(6).id};
        application.activeAsset = repaired.photo(5).id;
        application.openProject->settings.lastGroupID = project.groups[1].id;
        application.openProject->settings.visibleAssetIDs = application.selectedAssets;
        // Taken last, so that the snapshot includes the view settings written just above.
        before = *application.openProject;
    }

    RepairedShoot repaired;
    testing::FakeAgentApplication application;
    ProjectRecord before;
    const Uuid operation = Uuid::random();
    const platform::Date now = platform::Date::fromSecondsSince1970(1.76e9);

    // The revision was derived before the view settings were filled in. Without copying them over,
    // the shown photos would differ from the open project and the commit would be refused as more
    // than a change of groups. It reads the snapshot, so it also works with no project open.
    ProjectRecord revisedOfOpen() const {
        ProjectRecord out = repaired.revised;
        out.settings.lastGroupID = before.settings.lastGroupID;
        out.settings.visibleAssetIDs = before.settings.visibleAssetIDs;
        return out;
    }
};

TEST_F(RepairCommit, IsOneUndoStepOfGroupsLabelledWithTheOperation) {
    ASSERT_TRUE(GroupingRepairCommit::commit(application, revisedOfOpen(), operation, now));
    const ProjectRecord& after = *application.openProject;
    // The commit raises the revision by one; the revised project handed in must still carry the
    // old number.
    EXPECT_EQ(after.revision, before.revision + 1);
    EXPECT_EQ(after.groups, repaired.revised.groups);
    EXPECT_EQ(after.settings.groupDisplayExposures, repaired.revised.settings.groupDisplayExposures);
    // Compares by index, which relies on the repair keeping the photos in their order.
    for (std::size_t i = 0; i < after.assets.size(); ++i) {
        EXPECT_EQ(after.assets[i].review, before.assets[i].review);
        EXPECT_EQ(after.assets[i].groupID, repaired.revised.assets[i].groupID);
    }

    ASSERT_EQ(application.v12->undoHistory.size(), 1u);
    EXPECT_TRUE(application.v12->redoHistory.empty());
    const FastUndoEntry& step = application.v12->undoHistory.back();
    EXPECT_EQ(step.label, "AIで類似グループを調整 [ChatGPT:" + operation.text() + "]");
    EXPECT_TRUE(step.isAgentStep(operation));
    // No photo records are stored in the step; the change is held in the group lists, the settings
    // and the view.
    EXPECT_TRUE(step.before.empty());
    EXPECT_TRUE(step.after.empty());
    EXPECT_EQ(step.createdAt, now);
    EXPECT_EQ(step.beforeGroups, before.groups);
    EXPECT_EQ(step.afterGroups, repaired.revised.groups);
    EXPECT_EQ(step.beforeSettings, before.settings);
    EXPECT_EQ(step.beforeGroupID, before.groups[1].id);
    EXPECT_EQ(step.afterGroupID, repaired.revised.groups[1].id) << "shot 5 is in the joined group";
    EXPECT_EQ(step.beforeVisibleAssetIDs, before.settings.visibleAssetIDs);

    // Photo 5 is active, and 5 and 6 were shown, so they lead; the remaining shots 2, 3 and 4
    // follow in order until the limit of 4 cuts off shot 4.
    const std::vector<Uuid> shown{repaired.photo(5).id, repaired.photo(6).id, repaired.photo(2).id,
                                  repaired.photo(3).id};
    EXPECT_EQ(step.afterVisibleAssetIDs, shown) << "at most the comparison count of 4";
    EXPECT_EQ(application.selectedGroup, repaired.revised.groups[1].id);
    EXPECT_EQ(application.selectedAssets, shown);
    EXPECT_EQ(application.viewSaves, 1);
}

TEST_F(RepairCommit, UndoPutsBackTheGroupsTheirExposuresAndTheView) {
    ASSERT_TRUE(GroupingRepairCommit::commit(application, revisedOfOpen(), operation, now));
    ASSERT_TRUE(application.undoReview());
    const ProjectRecord& undone = *application.openProject;
    EXPECT_EQ(undone.groups, before.groups);
    EXPECT_EQ(undone.settings.groupDisplayExposures, before.settings.groupDisplayExposures);
    // Whole records are compared because the step stores none of them, yet each photo's groupID
    // has to return to its old group.
    for (std::size_t i = 0; i < undone.assets.size(); ++i) EXPECT_EQ(undone.assets[i], before.assets[i]);
    EXPECT_EQ(application.selectedGroup, before.groups[1].id);
    EXPECT_EQ(application.selectedAssets, before.settings.visibleAssetIDs);
}

// One commit is counted, so the refusal came from the application and not from the check before
// it. History, project and view must all be as they were, which means the view may change only
// after the commit is accepted.
TEST_F(RepairCommit, ARefusedCommitChangesNothing) {
    application.declineCommit = true;
    const ProjectV12Record history = *application.v12;
    EXPECT_FALSE(GroupingRepairCommit::commit(application, revisedOfOpen(), operation, now));
    EXPECT_EQ(application.commits, 1);
    EXPECT_EQ(*application.openProject, before);
    EXPECT_EQ(*application.v12, history);
    EXPECT_EQ(application.viewSaves, 0);
    EXPECT_EQ(application.selectedGroup, before.groups[1].id);
}

TEST_F(RepairCommit, ARevisionThatChangesMoreThanGroupsNeverReachesTheCommitPath) {
    ProjectRecord revised = revisedOfOpen();
    // A changed decision is enough to fail the groups-only check. The count of 0 below shows that
    // the check runs before the application is asked at all.
    revised.assets[0].review = ReviewState::reject;
    EXPECT_FALSE(GroupingRepairCommit::commit(application, revised, operation, now));
    EXPECT_EQ(application.commits, 0);
    EXPECT_EQ(*application.openProject, before);
}

TEST_F(RepairCommit, NeedsAnOpenProject) {
    // The revised project can still be built, since it comes from the snapshot, so the missing
    // open project is the only reason left to refuse.
    application.openProject.reset();
    EXPECT_FALSE(GroupingRepairCommit::commit(application, revisedOfOpen(), operation, now));
    EXPECT_EQ(application.commits, 0);
}

}  // namespace
}  // namespace selvarin
