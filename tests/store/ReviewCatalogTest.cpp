/*
 * Checks the catalog of counts and groups derived from a project against independent answers.
 * ScratchCount recomputes its figures by plain loops; the store tests commit decisions, group
 * edits and refused writes, and after them compare the store's cached catalog with a newly built
 * one and with those loops. The later tests use the catalog without a store: its lookups, the
 * pairing of RAW and JPEG files, and update, which carries a catalog from one record to the next.
 * An update must either equal a fresh build or refuse and leave the catalog untouched.
 */
#include "store/ReviewFixtures.h"
#include "store/StoreTestRig.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>

namespace selvarin {
namespace {

using platform::Uuid;

// The counts made from scratch, file by file, without the catalog's indices.
struct ScratchCount {
    // Held by reference: the record must outlive this object and stay unchanged while it counts.
    const ProjectRecord& project;

    // Walks the project's files and not the group's IDs, so the result is in project order. An ID
    // without a file adds nothing, and a file whose ID occurs twice is listed twice.
    std::vector<const AssetRecord*> filesOf(const GroupRecord& group) const {
        std::vector<const AssetRecord*> out;
        for (const auto& asset : project.assets)
            if (std::find(group.assetIDs.begin(), group.assetIDs.end(), asset.id) != group.assetIDs.end())
                out.push_back(&asset);
        return out;
    }
    // Counts shots, not files, and a shot may stand in several columns at once. A RAW kept beside
    // an unreviewed JPEG gives total 1, pending 1, kept 1, rejected 0, so the columns can add up
    // to more than the total.
    static ShotReviewCounts counts(const std::vector<const AssetRecord*>& files) {
        std::set<Uuid> shots, pending, kept, rejected;
        for (const auto* f : files) {
            shots.insert(f->shotID);
            if (f->review == ReviewState::hold || f->review == ReviewState::unreviewed) pending.insert(f->shotID);
            if (f->review == ReviewState::keep) kept.insert(f->shotID);
            if (f->review == ReviewState::reject) rejected.insert(f->shotID);
        }
        return {std::int64_t(shots.size()), std::int64_t(pending.size()), std::int64_t(kept.size()),
                std::int64_t(rejected.size())};
    }
    // Gives a shot one state from its files anywhere in the project, not just in one group. Keep
    // beats reject, and reject beats hold: a kept RAW with a rejected JPEG is kept.
    ReviewState effective(const Uuid& shot) const {
        std::set<ReviewState> states;
        for (const auto& a : project.assets)
            if (a.shotID == shot) states.insert(a.review);
        for (const auto s : {ReviewState::keep, ReviewState::reject, ReviewState::hold})
            if (states.count(s)) return s;
        return ReviewState::unreviewed;
    }
    // Here a shot falls in exactly one column, so pending, kept and rejected add up to the total.
    // Hold counts as pending.
    ShotReviewCounts effectiveCounts(const std::set<Uuid>& shots) const {
        ShotReviewCounts c;
        for (const auto& shot : shots) {
            ++c.total;
            const ReviewState s = effective(shot);
            if (s == ReviewState::keep) ++c.kept;
            else if (s == ReviewState::reject) ++c.rejected;
            else ++c.pending;
        }
        return c;
    }
    // Exactly one shot, however many files it has. A group whose IDs match no file has zero shots
    // and therefore counts as a comparison group.
    bool single(const GroupRecord& group) const {
        std::set<Uuid> shots;
        for (const auto* f : filesOf(group)) shots.insert(f->shotID);
        return shots.size() == 1;
    }

    void check(const ProjectReviewCatalog& catalog) const {
        std::vector<const AssetRecord*> all;
        for (const auto& a : project.assets) all.push_back(&a);
        EXPECT_EQ(catalog.allShots, counts(all));
        GlobalDecisionSummary global;
        std::set<Uuid> pendingAssets, pendingShots;
        std::int64_t unreviewed = 0;
        for (const auto& a : project.assets) {
            // The global summary counts files, unlike the shot counts above: a RAW+JPEG pair adds
            // two to its total.
            ++global.total;
            if (a.review == ReviewState::keep) ++global.adopted;
            if (a.review == ReviewState::reject) ++global.rejected;
            if (a.review == ReviewState::hold || a.review == ReviewState::unreviewed) {
                ++global.remaining;
                pendingAssets.insert(a.id);
                pendingShots.insert(a.shotID);
            }
            if (a.review == ReviewState::unreviewed) ++unreviewed;
        }
        EXPECT_EQ(catalog.global, global);
        EXPECT_EQ(catalog.unreviewedFiles, unreviewed);
        // Compared as sets, because the order of the pending IDs is not part of what is checked.
        // The group lists further down are compared in order.
        EXPECT_EQ(std::set<Uuid>(catalog.pendingAssetIDs.begin(), catalog.pendingAssetIDs.end()), pendingAssets);
        EXPECT_EQ(std::set<Uuid>(catalog.pendingShotIDs.begin(), catalog.pendingShotIDs.end()), pendingShots);

        std::vector<Uuid> singles, comparisons;
        std::set<Uuid> singleShots, comparisonShots, pendingComparison;
        for (const auto& group : project.groups) {
            const auto files = filesOf(group);
            EXPECT_EQ(catalog.summary(group, project.assets).counts, counts(files)) << group.title;
            std::set<Uuid> shots;
            for (const auto* f : files) shots.insert(f->shotID);
            if (single(group)) {
                singles.push_back(group.id);
                singleShots.insert(shots.begin(), shots.end());
            } else {
                comparisons.push_back(group.id);
                comparisonShots.insert(shots.begin(), shots.end());
                for (const auto* f : files)
                    if (f->review == ReviewState::hold || f->review == ReviewState::unreviewed)
                        pendingComparison.insert(f->shotID);
            }
            EXPECT_EQ(catalog.effectiveSummary(group, project.assets), effectiveCounts(shots)) << group.title;
        }
        const auto ids = [](const std::vector<GroupRecord>& groups) {
            std::vector<Uuid> out;
            for (const auto& g : groups) out.push_back(g.id);
            return out;
        };
        EXPECT_EQ(ids(catalog.singleGroups), singles);
        EXPECT_EQ(ids(catalog.comparisonGroups), comparisons);
        EXPECT_EQ(std::set<Uuid>(catalog.pendingComparisonShots.begin(), catalog.pendingComparisonShots.end()),
                  pendingComparison);
        // The shots of the groups are united before counting, so a shot that appears in two
        // comparison groups counts once.
        EXPECT_EQ(catalog.singleCounts, effectiveCounts(singleShots));
        EXPECT_EQ(catalog.comparisonCounts, effectiveCounts(comparisonShots));
    }
};

// A store with an open project of three groups: four shots (two RAW+JPEG
// pairs), one RAW+JPEG pair alone, and a lone JPEG.
class ReviewCatalogStore : public ::testing::Test {
protected:
    void SetUp() override {
        ProjectRecord project = rig.makeProject("shoot", 0);
        // The tests address files by their index: 0 and 1, 2 and 3 are the pairs of the first
        // group, 4 and 5 its lone JPEGs, 6 and 7 the pair alone, 8 the last JPEG. That makes nine
        // files in six shots.
        testing::addGroup(project, {{"ARW", "JPG"}, {"ARW", "JPG"}, {"JPG"}, {"JPG"}}, "海辺");
        testing::addGroup(project, {{"ARW", "JPG"}}, "花");
        testing::addGroup(project, {{"JPG"}}, "空");
        rig.open(project);
        // A fatal failure in SetUp keeps the test body from running, so project() can dereference
        // without a check.
        ASSERT_TRUE(rig.store.core().project());
    }

    const ProjectRecord& project() const { return *rig.store.core().project(); }

    // Commits the open project changed by `change`, as a decision operation would.
    void commitChange(const std::function<void(ProjectRecord&)>& change) {
        // Changes a copy, so the open record stays as it was if the commit is refused.
        ProjectRecord changed = project();
        change(changed);
        ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record,
                                                                 std::nullopt, std::nullopt))
            << rig.store.core().save().errorMessage.value_or("");
    }
    void decide(std::size_t asset, ReviewState review, std::optional<DecisionOrigin> origin = DecisionOrigin::manual) {
        commitChange([&](ProjectRecord& p) {
            p.assets[asset].review = review;
            p.assets[asset].decisionOrigin = origin;
        });
    }

    // The store's cached answers equal a fresh computation and a count from scratch.
    void expectFresh() {
        const ProjectReviewCatalog* cached = rig.store.core().reviewCatalog();
        ASSERT_TRUE(cached);
        // Two checks with different reach: the new catalog shows whether the cached one is out of
        // date, and the count from scratch would also reveal an error that both catalogs share.
        const ProjectReviewCatalog fresh(project());
        EXPECT_TRUE(*cached == fresh);
        ScratchCount{project()}.check(*cached);
        EXPECT_EQ(rig.store.paging().comparisonPages(),
                  WorkflowQueue::pages(project(), fresh.comparisonGroups, rig.store.paging().comparisonPageSize(),
                                       rig.store.core().view().viewReferenceAssetID));
    }

    testing::StoreRig rig;
};

TEST_F(ReviewCatalogStore, everyKindOfDecisionIsCountedAsFromScratch) {
    expectFresh();
    EXPECT_EQ(rig.store.navigation().reviewCounts(), (ShotReviewCounts{6, 6, 0, 0}));
    decide(0, ReviewState::keep);  // a RAW kept, its JPEG still unreviewed
    expectFresh();
    // The first shot is in two columns, pending for its JPEG and kept for its RAW. The effective
    // counts put it under kept alone, which leaves three pending.
    EXPECT_EQ(rig.store.navigation().reviewCounts(&project().groups[0]), (ShotReviewCounts{4, 4, 1, 0}));
    EXPECT_EQ(rig.store.navigation().effectiveReviewCounts(project().groups[0]), (ShotReviewCounts{4, 3, 1, 0}));
    decide(1, ReviewState::reject);  // the same shot: kept and rejected, effectively kept
    expectFresh();
    // No file of the first shot is pending any more, so pending falls to 5, while the shot now
    // counts as both kept and rejected.
    EXPECT_EQ(rig.store.navigation().reviewCounts(), (ShotReviewCounts{6, 5, 1, 1}));
    EXPECT_EQ(rig.store.navigation().effectiveReviewCounts(project().groups[0]), (ShotReviewCounts{4, 3, 1, 0}));
    decide(4, ReviewState::hold);
    expectFresh();
    EXPECT_EQ(rig.store.navigation().unreviewedShotCount(project().groups[0]), 2);  // the held shot does not count
    decide(5, ReviewState::reject);
    decide(4, ReviewState::reject);
    expectFresh();
    // The first shot is kept, the shots of files 4 and 5 are rejected, and only the pair of files
    // 2 and 3 still waits.
    EXPECT_EQ(rig.store.navigation().effectiveReviewCounts(project().groups[0]), (ShotReviewCounts{4, 1, 1, 2}));
    decide(4, ReviewState::unreviewed);
    expectFresh();
    // Only the first group has more than one shot, so the comparison counts are that group's
    // effective counts.
    EXPECT_EQ(rig.store.core().reviewCatalog()->comparisonCounts, (ShotReviewCounts{4, 2, 1, 1}));
}

// The catalog is brought forward while the snapshot is written: a write that
// fails must leave it describing the project that stays open.
TEST_F(ReviewCatalogStore, aDecisionWhoseSnapshotWriteFailsLeavesTheCountsOfTheOpenProject) {
    decide(0, ReviewState::keep);
    expectFresh();
    const ShotReviewCounts before = rig.store.navigation().reviewCounts();
    // Stands in for a full disk: the snapshot write throws, and the commit must return false.
    rig.recoveryWriter = [](const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                            const std::optional<ProjectV12Record>&) { throw StorageFailure::capacity(); };
    ProjectRecord changed = project();
    changed.assets[4].review = ReviewState::reject;
    EXPECT_FALSE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record, std::nullopt,
                                                              std::nullopt));
    EXPECT_EQ(project().assets[4].review, ReviewState::unreviewed);
    expectFresh();
    EXPECT_EQ(rig.store.navigation().reviewCounts(), before);

    rig.recoveryWriter = nullptr;
    // The same decision as the refused one, now written. The shot of file 4 leaves pending, so the
    // counts go from 6, 6, 1, 0 to 6, 5, 1, 1.
    decide(4, ReviewState::reject);
    expectFresh();
    EXPECT_NE(rig.store.navigation().reviewCounts(), before);
}

// A step over most shots is more than the catalog follows: the catalog for
// the changed record is built while the snapshot is written, so a write that
// fails must not leave that one in place of the open project's.
TEST_F(ReviewCatalogStore, aStepOverMostShotsIsCountedAsFromScratchWhetherItsSnapshotIsWrittenOrNot) {
    expectFresh();
    const ShotReviewCounts before = rig.store.navigation().reviewCounts();
    const auto rejectEveryFile = [](ProjectRecord& p) {
        for (AssetRecord& asset : p.assets) {
            asset.review = ReviewState::reject;
            asset.decisionOrigin = DecisionOrigin::manual;
        }
    };
    rig.recoveryWriter = [](const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                            const std::optional<ProjectV12Record>&) { throw StorageFailure::capacity(); };
    ProjectRecord refused = project();
    rejectEveryFile(refused);
    EXPECT_FALSE(rig.store.core().commitProjectDomainMutation(refused, rig.store.core().open().v12Record,
                                                              std::nullopt, std::nullopt));
    EXPECT_EQ(project().assets[0].review, ReviewState::unreviewed);
    expectFresh();
    EXPECT_EQ(rig.store.navigation().reviewCounts(), before);

    rig.recoveryWriter = nullptr;
    commitChange(rejectEveryFile);
    // Asked before expectFresh calls reviewCatalog, so it shows that the commit itself left a
    // catalog ready. The global figure counts nine files; the shot counts below give six.
    ASSERT_TRUE(rig.store.core().builtReviewCatalog());
    EXPECT_EQ(rig.store.core().builtReviewCatalog()->global.rejected, 9);
    expectFresh();
    EXPECT_EQ(rig.store.navigation().reviewCounts(), (ShotReviewCounts{6, 0, 0, 6}));
}

TEST_F(ReviewCatalogStore, singleGroupsKeptAutomaticallyAreListedUntilOneFileIsDecidedByHand) {
    // Files 6 and 7 are both files of the second group. The third group is single too, but its
    // JPEG is undecided, so it is not listed and stays the one pending shot in the single counts.
    decide(6, ReviewState::keep, DecisionOrigin::singleton);
    decide(7, ReviewState::keep, DecisionOrigin::singleton);
    expectFresh();
    ASSERT_EQ(rig.store.core().reviewCatalog()->automaticGroups.size(), 1u);
    EXPECT_EQ(rig.store.core().reviewCatalog()->automaticGroups[0].id, project().groups[1].id);
    EXPECT_EQ(rig.store.core().reviewCatalog()->singleCounts, (ShotReviewCounts{2, 1, 1, 0}));
    decide(7, ReviewState::keep, DecisionOrigin::manual);
    expectFresh();
    EXPECT_TRUE(rig.store.core().reviewCatalog()->automaticGroups.empty());
}

TEST_F(ReviewCatalogStore, aGroupEditAndItsUndoAreCountedAsFromScratch) {
    decide(0, ReviewState::keep);
    ProjectRecord edited = project();
    // The lone JPEG of the last group joins the pair's group.
    edited.groups[1].assetIDs.push_back(edited.assets[8].id);
    edited.groups.pop_back();
    // Membership is kept in two places, the group's ID list and the file's own groupID, so both
    // are changed. The file's new group now holds two shots and becomes a comparison.
    edited.assets[8].groupID = edited.groups[1].id;
    ASSERT_TRUE(rig.store.groups().commitGroupEdit(edited));
    expectFresh();
    EXPECT_EQ(rig.store.core().reviewCatalog()->comparisonGroups.size(), 2u);
    EXPECT_TRUE(rig.store.core().reviewCatalog()->singleGroups.empty());

    // Copied out, because the commit that follows may change the history the entry comes from.
    const FastUndoEntry entry = rig.store.core().open().v12Record->undoHistory.back();
    commitChange([&](ProjectRecord& p) {
        applyReviewChanges(p, entry.before);
        applyGroupsSnapshot(p, *entry.beforeGroups);
    });
    expectFresh();
    EXPECT_EQ(rig.store.core().reviewCatalog()->singleGroups.size(), 2u);
    // The keep on file 0 was made before the edit, so it survives the undo; its JPEG keeps that
    // shot pending as well.
    EXPECT_EQ(rig.store.navigation().reviewCounts(), (ShotReviewCounts{6, 6, 1, 0}));
}

TEST_F(ReviewCatalogStore, cachedPagesFollowTheReferenceAndThePageSize) {
    // These steps leave the project's files and groups alone and change only the workflow or the
    // reference, so a page list cached by project alone would go stale. The four shots fill two
    // pages under policy 2 and one under policy 0.
    rig.editWorkflow([&](FocusWorkflowRecord& w) { w.comparisonPolicy = 2; });
    expectFresh();
    EXPECT_EQ(rig.store.paging().comparisonPages().size(), 2u);
    rig.store.core().setViewReferenceAssetID(project().assets[4].id);  // the third shot's JPEG, its only file
    expectFresh();
    EXPECT_EQ(rig.store.paging().comparisonPages().front().assetIDs.front(), project().assets[4].id);
    rig.editWorkflow([&](FocusWorkflowRecord& w) { w.comparisonPolicy = 0; });
    expectFresh();
    EXPECT_EQ(rig.store.paging().comparisonPages().size(), 1u);
    rig.editWorkflow([&](FocusWorkflowRecord& w) { w.destination = LoupeDestination::secondaryDisplay; });
    rig.hooks.loupeOutput = true;
    EXPECT_EQ(rig.store.paging().comparisonMaximum(), 12);
    expectFresh();
    rig.editWorkflow([&](FocusWorkflowRecord& w) { w.singletonReview = true; });
    // Turning on the single-shot check lowers the maximum from 12 to 8 although the second display
    // is still in use.
    EXPECT_EQ(rig.store.paging().comparisonMaximum(), 8);
    expectFresh();
}

TEST(ProjectReviewCatalog, edgeCasesOfTheSummaries) {
    ProjectRecord project = testing::projectOf({{{"arw", "jpg"}}, {{"jpg"}, {"jpg"}}});
    project.groups.push_back(GroupRecord{Uuid::random(), "空のグループ", {Uuid::random()}});
    project.groups.push_back(GroupRecord{Uuid::random(), "同じ写真", project.groups[1].assetIDs});
    // The same IDs in reverse order. The group must still share the summary of the group it
    // copies, and its members must still come back in project order, with file 2 first.
    std::reverse(project.groups.back().assetIDs.begin(), project.groups.back().assetIDs.end());
    const ProjectReviewCatalog catalog(project);
    ASSERT_EQ(catalog.singleGroups.size(), 1u);
    EXPECT_EQ(catalog.singleGroups[0].id, project.groups[0].id);
    ASSERT_EQ(catalog.comparisonGroups.size(), 3u);  // the group naming no file is compared, with no shots
    // Files 2 and 3 are in two comparison groups but count as two shots, not four.
    EXPECT_EQ(catalog.comparisonCounts.total, 2);
    EXPECT_EQ(catalog.groupSummaries.size(), 3u);  // two groups of the same photos share one summary
    EXPECT_FALSE(catalog.asset(Uuid::random(), project.assets));
    EXPECT_EQ(catalog.asset(project.assets[2].id, project.assets), &project.assets[2]);
    const auto members = catalog.members(project.groups.back(), project.assets);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0], &project.assets[2]);
    // A list of positions, since a file's ID may occur more than once in a project.
    EXPECT_EQ(catalog.positions.at(project.assets[3].id), std::vector<std::size_t>{3});
    EXPECT_EQ(catalog.representatives.at(project.assets[0].shotID).id, project.assets[0].id);
}

// A project with the awkward shapes: a RAW and its JPEG in different groups,
// two groups of the same photos, a group naming no file, a pair alone, lone
// JPEGs and a file whose ID occurs twice.
ProjectRecord awkwardProject() {
    // File indices: 0 and 1, 2 and 3 are pairs and 4 a JPEG in the first group; 5 and 6 a pair
    // alone; 7 a JPEG alone; 8, 9 and 10 a JPEG, a TIFF and a PNG. The repeat of file 7 added at
    // the end becomes 11.
    ProjectRecord project = testing::projectOf(
        {{{"arw", "jpg"}, {"arw", "jpg"}, {"jpg"}}, {{"arw", "jpg"}}, {{"jpg"}}, {{"jpg"}, {"tif"}, {"png"}}});
    // The first shot's JPEG moves to the last group.
    const Uuid moved = project.assets[1].id;
    // Used only before groups are added below, since adding them can move the groups in memory and
    // leave this reference dangling.
    auto& first = project.groups[0].assetIDs;
    first.erase(std::find(first.begin(), first.end(), moved));
    project.groups[3].assetIDs.push_back(moved);
    // Copied after the JPEG has moved, so both groups name the same four files.
    project.groups.push_back(GroupRecord{Uuid::random(), "同じ写真", project.groups[3].assetIDs});
    project.groups.push_back(GroupRecord{Uuid::random(), "空のグループ", {Uuid::random()}});
    project.assets.push_back(project.assets[7]);  // the lone JPEG's ID again, at the end
    return project;
}

TEST(ProjectReviewCatalog, anArwsJpegTwinIsTheJpegFileOfItsShotWhereverItsGroup) {
    ProjectRecord project = awkwardProject();
    // A RAW beside a TIFF of one shot, and a pair whose extensions are upper case.
    const ProjectRecord more = testing::projectOf({{{"arw", "tif"}, {"ARW", "JPEG"}}});
    // Adds files 12 to 15 without their groups, as pairing depends on the shot alone. The
    // reference `a` is taken afterwards.
    project.assets.insert(project.assets.end(), more.assets.begin(), more.assets.end());
    const auto& a = project.assets;
    const ProjectReviewCatalog catalog(project);
    const struct {
        const char* name;
        std::size_t file;
        std::optional<std::size_t> twin;
    } cases[] = {
        {"an arw whose JPEG sits in another group", 0, 1},
        {"an arw beside its JPEG", 2, 3},
        {"the JPEG of a pair has none", 1, std::nullopt},
        {"a lone JPEG has none", 4, std::nullopt},
        {"a TIFF has none", 9, std::nullopt},
        {"an arw beside a TIFF has none", 12, std::nullopt},
        {"upper-case extensions pair", 14, 15},
    };
    for (const auto& c : cases) {
        const AssetRecord* twin = catalog.jpegTwin(a[c.file], a);
        if (!c.twin) {
            EXPECT_EQ(twin, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(twin, nullptr) << c.name;
        EXPECT_EQ(twin->id, a[*c.twin].id) << c.name;
        EXPECT_EQ(twin->shotID, a[c.file].shotID) << c.name;
    }
}

TEST(ProjectReviewCatalog, anUpdatedCatalogEqualsOneBuiltAfterEveryRunOfDecisions) {
    // A fixed seed makes the run the same each time, so the step named in a failure can be
    // reproduced.
    std::mt19937 random(20261216);
    ProjectRecord project = awkwardProject();
    // One catalog is carried through the 300 steps, so a small error in one update would remain
    // and show up in a later comparison.
    ProjectReviewCatalog catalog(project);
    const ReviewState states[] = {ReviewState::keep, ReviewState::reject, ReviewState::hold, ReviewState::unreviewed};
    const std::optional<DecisionOrigin> origins[] = {DecisionOrigin::manual, DecisionOrigin::singleton, std::nullopt};
    for (int step = 0; step < 300; ++step) {
        ProjectRecord next = project;
        // One or two files change, as a decision, an undo or a batch of one shot would.
        const int files = 1 + int(random() % 2);
        for (int i = 0; i < files; ++i) {
            // Both picks may hit the same file. Picking index 7 or 11 changes only one of the two
            // records that share an ID, so they can come to differ in state.
            AssetRecord& asset = next.assets[random() % next.assets.size()];
            asset.review = states[random() % 4];
            asset.decisionOrigin = origins[random() % 3];
            // An unset flag counts as false and so becomes true at its first toggle.
            if (random() % 5 == 0) asset.singletonSuppressed = !asset.singletonSuppressed.value_or(false);
            if (random() % 7 == 0) asset.byteSize += 1;  // a field no count reads: the standing copy follows
        }
        ASSERT_TRUE(catalog.update(project, next)) << "step " << step;
        const ProjectReviewCatalog fresh(next);
        ASSERT_TRUE(catalog == fresh) << "step " << step;
        ScratchCount{next}.check(catalog);
        // Only now does the new record become the old side of the next update; the catalog must
        // describe exactly the record passed first.
        project = std::move(next);
    }
}

struct RefusedUpdate {
    std::string name;
    std::function<void(ProjectRecord&)> change;
    friend void PrintTo(const RefusedUpdate& c, std::ostream* os) { *os << c.name; }
};

class ProjectReviewCatalogRefusal : public ::testing::TestWithParam<RefusedUpdate> {};

TEST_P(ProjectReviewCatalogRefusal, leavesTheCatalogAsItWas) {
    const ProjectRecord project = awkwardProject();
    ProjectRecord next = project;
    // A decision that update could follow by itself. Combined with the change of the case, it
    // would show in the comparison below if update applied part of the step before refusing.
    next.assets[0].review = ReviewState::keep;
    GetParam().change(next);
    ProjectReviewCatalog catalog(project);
    EXPECT_FALSE(catalog.update(project, next));
    EXPECT_TRUE(catalog == ProjectReviewCatalog(project));
}

// Apart from the last case, these change something other than decisions: the list of files or its
// order, a file's shot or extension, a group's title or its members.
INSTANTIATE_TEST_SUITE_P(
    ProjectReviewCatalog, ProjectReviewCatalogRefusal,
    ::testing::Values(
        RefusedUpdate{"aFileAdded", [](ProjectRecord& p) { p.assets.push_back(p.assets[2]); }},
        RefusedUpdate{"aFileRemoved", [](ProjectRecord& p) { p.assets.pop_back(); }},
        RefusedUpdate{"twoFilesSwapped", [](ProjectRecord& p) { std::swap(p.assets[2], p.assets[3]); }},
        RefusedUpdate{"aFileOfAnotherShot", [](ProjectRecord& p) { p.assets[4].shotID = p.assets[2].shotID; }},
        RefusedUpdate{"anotherKind", [](ProjectRecord& p) { p.assets[1].ext = "heic"; }},
        RefusedUpdate{"aGroupRenamed", [](ProjectRecord& p) { p.groups[0].title = "別名"; }},
        RefusedUpdate{"aFileMovedToAnotherGroup",
                      [](ProjectRecord& p) { p.groups[2].assetIDs.push_back(p.assets[0].id); }},
        RefusedUpdate{"mostShotsDecided", [](ProjectRecord& p) {
                          // Only decisions change here, which update follows for a file or two; it
                          // is their number that makes it refuse.
                          for (auto& a : p.assets) a.review = ReviewState::reject;
                      }}),
    [](const ::testing::TestParamInfo<RefusedUpdate>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
