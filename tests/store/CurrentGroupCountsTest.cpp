// The current group's counts kept between the changes of what they are made
// of: after each kind of change (a decision, its undo, another page, another
// page size, a reference photo, another folder, a group split) the kept
// counts equal the ones computed afresh, and the figures are the group's.
#include "store/ComparisonWorkflowRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace selvarin::testing {
namespace {

// The counts as the uncached functions give them now.
CurrentGroupCounts countedAfresh(AppStore& store) {
    CurrentGroupCounts fresh;
    if (const GroupRecord* group = store.core().selectedGroup()) {
        fresh.counts = store.navigation().effectiveReviewCounts(*group);
        fresh.unreviewed = store.navigation().unreviewedShotCount(*group);
    }
    fresh.unseenOverflow = store.comparison().unseenOverflowShotCount();
    fresh.pageStatus = store.comparison().comparisonPageStatus();
    return fresh;
}

std::string described(const CurrentGroupCounts& c) {
    std::string text = "total " + std::to_string(c.counts.total) + " kept " + std::to_string(c.counts.kept) +
                       " rejected " + std::to_string(c.counts.rejected) + " pending " + std::to_string(c.counts.pending) +
                       " unreviewed " + std::to_string(c.unreviewed) + " unseen " + std::to_string(c.unseenOverflow);
    if (c.pageStatus)
        text += " page " + std::to_string(c.pageStatus->current) + "/" + std::to_string(c.pageStatus->total) +
                " shown " + std::to_string(c.pageStatus->shown) + " all " + std::to_string(c.pageStatus->all) +
                " unseen " + std::to_string(c.pageStatus->unseen);
    return text;
}

struct CountsStep {
    std::string name;
    std::function<void(WorkflowRig&)> change;
    // The kept counts' group figures after the change (kept, rejected, pending of the shown group) and its pages.
    std::int64_t kept, rejected, pending, pageTotal;
};

// Group 0: six single-file shots (photos 0-5) in pages of three; group 1: two shots (6, 7).
TEST(CurrentGroupCounts, followEveryChangeOfWhatTheyAreMadeOf) {
    WorkflowRig rig({GroupShots(6, ShotFiles{"jpg"}), GroupShots(2, ShotFiles{"jpg"})});
    rig.pageSize(3);
    const std::vector<CountsStep> steps{
        {"aDecision", [](WorkflowRig& r) { r.s().decisions().fastChoose(0); }, 1, 2, 3, 2},
        {"itsUndo", [](WorkflowRig& r) { r.s().decisions().undoReview(); }, 0, 0, 6, 2},
        {"anotherPage", [](WorkflowRig& r) { r.s().comparison().moveComparisonPage(1); }, 0, 0, 6, 2},
        {"anotherPageSize", [](WorkflowRig& r) { r.pageSize(2); }, 0, 0, 6, 3},
        {"aReferencePhoto",
         [](WorkflowRig& r) { r.s().core().setViewReferenceAssetID(r.id(0)); }, 0, 0, 6, 5},
        {"aGroupSplit",
         [](WorkflowRig& r) {
             r.s().core().setViewReferenceAssetID(std::nullopt);
             r.s().groups().separateAsset(r.id(5));
         },
         0, 0, 5, 3},
        {"anotherFolderWithTheSameGroup",
         [](WorkflowRig& r) {
             // The same group (its ID kept) over other files: two of its four photos kept.
             ProjectRecord other = r.project();
             other.projectRootPath += "-other";
             other.assets.resize(4);
             for (auto& asset : other.assets) {
                 asset.id = platform::Uuid::random();
                 asset.shotID = platform::Uuid::random();
             }
             other.assets[0].review = other.assets[1].review = ReviewState::keep;
             other.groups.resize(1);
             other.groups[0].assetIDs.clear();
             for (const auto& asset : other.assets) other.groups[0].assetIDs.push_back(asset.id);
             AppStoreTestAccess::setProject(r.s(), other);
             r.s().core().setSelectedAssetIDs({other.assets[0].id, other.assets[1].id});
         },
         2, 0, 2, 2},
    };
    const CurrentGroupCounts& before = rig.s().comparison().currentGroupCounts();
    EXPECT_EQ(before, countedAfresh(rig.s())) << described(before);
    for (const CountsStep& step : steps) {
        // Asked for once before the change, so that a count kept too long would show.
        (void)rig.s().comparison().currentGroupCounts();
        step.change(rig);
        rig.base.loop.runUntilIdle();
        const CurrentGroupCounts kept = rig.s().comparison().currentGroupCounts();
        const CurrentGroupCounts fresh = countedAfresh(rig.s());
        EXPECT_EQ(kept, fresh) << step.name << ": kept " << described(kept) << ", afresh " << described(fresh);
        EXPECT_EQ(kept.counts.kept, step.kept) << step.name;
        EXPECT_EQ(kept.counts.rejected, step.rejected) << step.name;
        EXPECT_EQ(kept.counts.pending, step.pending) << step.name;
        ASSERT_TRUE(kept.pageStatus) << step.name;
        EXPECT_EQ(kept.pageStatus->total, step.pageTotal) << step.name;
    }
}

// The open project's index of its files is built once for its files and kept
// across decisions and their undo; a change of the files or groups builds it again.
TEST(CurrentGroupCounts, theIndexOfTheFilesIsKeptAcrossDecisionsAndMadeAgainForOtherGroups) {
    WorkflowRig rig({GroupShots(6, ShotFiles{"jpg"}), GroupShots(2, ShotFiles{"jpg"})});
    rig.pageSize(3);
    const WorkflowQueue::AssetIndex* index = rig.s().core().assetIndex();
    ASSERT_NE(index, nullptr);
    const std::uint64_t files = rig.s().core().filesGeneration();
    const std::int64_t built = WorkflowQueue::AssetIndex::built();
    rig.s().decisions().fastChoose(1);
    rig.s().decisions().undoReview();
    rig.s().decisions().fastChoose(2);
    rig.base.loop.runUntilIdle();
    EXPECT_EQ(WorkflowQueue::AssetIndex::built(), built) << "the files were indexed again for a decision";
    EXPECT_EQ(rig.s().core().filesGeneration(), files);
    ASSERT_NE(rig.s().core().assetIndex()->find(rig.id(2)), nullptr);
    EXPECT_EQ(rig.s().core().assetIndex()->find(rig.id(2))->review, ReviewState::keep) << "a record of the replaced project";

    rig.s().groups().separateAsset(rig.id(4));
    rig.base.loop.runUntilIdle();
    EXPECT_NE(rig.s().core().filesGeneration(), files);
    const auto members = rig.s().core().assetIndex()->members(rig.group(2));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]->id, rig.id(4));
}

}  // namespace
}  // namespace selvarin::testing
