/*
 * Tests how a GroupingRepairPlan takes in verdicts on the boundaries between neighbouring shots
 * and turns them into new groups. A case builds a GroupingShoot, asks it for a plan, completes the
 * overview with some boundaries flagged, stages verdicts on those and calls revised() for a
 * changed ProjectRecord. That order matters, since verdicts before a complete overview are
 * refused, and revised() refuses while a flagged pair has no verdict. Boundary n lies between
 * shots n-1 and n, counted from 1. The later tests check which display exposure photos carry into
 * a new group.
 */
#include "agent/grouping/GroupingRepairPlan.h"

#include "agent/grouping/GroupingShoot.h"
#include "agent/visual/VisualOutcome.h"
#include "model/ProjectRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::GroupingShoot;
using testing::outcomeOf;
using testing::verdict;

constexpr const char* kExposureText =
    "incomplete: 表示の明るさが異なる候補は編集を守るため統合しません。要確認として元の構成を維持してください";
// revised() answers with this same text in three different states: an overview that is not
// complete, a flagged pair without a verdict, and a plan that is already finished.
constexpr const char* kUncomparedText =
    "incomplete: 今回の確認対象に未比較の組み合わせがあります。迷うものは要確認として記録してください";

// Appends whole strings because std::string(count, ch) can repeat only one byte, while the reason
// cases need a character that takes three bytes in UTF-8. There 1000 of them, 3000 bytes, are
// accepted and 1001 are not, so the limit on a reason counts characters, not bytes.
std::string repeated(const char* piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// 25 shots in groups of 10 and 15, the second shown at +0.5, boundaries 3, 11
// (between the groups, so not to be merged) and 12 flagged.
struct StageCase {
    const char* name;
    std::function<void(GroupingRepairPlan&)> before;
    std::function<std::vector<GroupingRepairDecision>(const GroupingRepairPlan&)> batch;
    const char* outcome;
    std::size_t recorded;  // verdicts in the plan afterwards
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would show the raw bytes of the struct.
void PrintTo(const StageCase& c, std::ostream* out) { *out << c.name; }

class StageVerdicts : public ::testing::TestWithParam<StageCase> {};

// Built once, on first use, and shared by the cases. Each case gets its own plan from make(), so
// verdicts staged in one do not show up in another. The exposures are set before the first make(),
// so the plans are drawn up from groups already shown differently.
GroupingShoot& stagingShoot() {
    static const std::unique_ptr<GroupingShoot> shoot = [] {
        auto made = std::make_unique<GroupingShoot>(std::vector<std::size_t>{10, 15});
        made->project.settings.applyExposureToAllGroups = false;
        made->project.settings.groupDisplayExposures[made->project.groups[1].id] = 0.5;
        return made;
    }();
    return *shoot;
}

TEST_P(StageVerdicts, TakeTheWholeBatchOrNothing) {
    GroupingRepairPlan plan = stagingShoot().make();
    GetParam().before(plan);
    const auto batch = GetParam().batch(plan);
    // Copied before stage() runs, so that a refused batch is compared with the verdicts that were
    // there and not just counted: one verdict swapped for another would leave the size unchanged.
    const std::vector<GroupingRepairDecision> earlier = plan.decisions;
    const std::string outcome = outcomeOf([&] { plan.stage(batch); });
    EXPECT_EQ(outcome, GetParam().outcome);
    EXPECT_EQ(plan.decisions.size(), GetParam().recorded);
    if (outcome != "ok") EXPECT_EQ(plan.decisions, earlier);
}

using P = GroupingRepairPlan;
using Batch = std::vector<GroupingRepairDecision>;

void overviewDone(P& p) { testing::acknowledgeAll(p, {3, 11, 12}); }

// Starts from the verdict that verdict() builds and changes one thing, so an outcome can be traced
// to that change. The plan is only read; nothing is staged here.
GroupingRepairDecision with(const P& p, std::int64_t boundary, const char* relation,
                            const std::function<void(GroupingRepairDecision&)>& change) {
    GroupingRepairDecision out = verdict(p, boundary, relation);
    change(out);
    return out;
}

// An empty batch passes even on a finished plan or before the overview is complete, since it
// records nothing. The same two states refuse a batch with a verdict in it.
INSTANTIATE_TEST_SUITE_P(
    Rules, StageVerdicts,
    ::testing::Values(
        StageCase{"OneOfEachRelation", overviewDone,
                  [](const P& p) {
                      return Batch{verdict(p, 3, "same_scene"), verdict(p, 11, "different_scene"),
                                   verdict(p, 12, "uncertain")};
                  },
                  "ok", 3},
        StageCase{"AnEmptyBatchOnAFinishedPlan", [](P& p) { p.finishedOperationID = Uuid::random(); },
                  [](const P&) { return Batch{}; }, "ok", 0},
        StageCase{"AnEmptyBatchBeforeTheOverviewIsComplete", [](P&) {}, [](const P&) { return Batch{}; }, "ok", 0},
        StageCase{"AVerdictOnAFinishedPlan",
                  [](P& p) {
                      overviewDone(p);
                      p.finishedOperationID = Uuid::random();
                  },
                  [](const P& p) { return Batch{verdict(p, 3, "same_scene")}; }, "invalid", 0},
        StageCase{"AVerdictBeforeTheOverviewIsComplete", [](P&) {},
                  [](const P& p) { return Batch{verdict(p, 3, "same_scene")}; }, "invalid", 0},
        StageCase{"AVerdictOnAPairNotFlagged", overviewDone,
                  [](const P& p) { return Batch{verdict(p, 4, "same_scene")}; }, "invalid", 0},
        StageCase{"ARelationInOtherCase", overviewDone,
                  [](const P& p) { return Batch{verdict(p, 3, "Same_Scene")}; }, "invalid", 0},
        StageCase{"ARelationWithASpace", overviewDone,
                  [](const P& p) { return Batch{verdict(p, 3, "same scene")}; }, "invalid", 0},
        StageCase{"AReasonOf1000", overviewDone,
                  [](const P& p) { return Batch{verdict(p, 3, "same_scene", repeated("同", 1000))}; }, "ok", 1},
        StageCase{"AReasonOf1001", overviewDone,
                  [](const P& p) { return Batch{verdict(p, 3, "same_scene", repeated("同", 1001))}; }, "invalid", 0},
        StageCase{"AReasonOfSpacesAndLineBreaks", overviewDone,
                  [](const P& p) { return Batch{verdict(p, 3, "same_scene", " \n \r\n")}; }, "invalid", 0},
        StageCase{"ADigestInCapitals", overviewDone,
                  [](const P& p) {
                      return Batch{with(p, 3, "same_scene", [](auto& d) { d.imageSHA256 = testing::hexDigest('F'); })};
                  },
                  "ok", 1},
        StageCase{"AShortDigest", overviewDone,
                  [](const P& p) {
                      return Batch{with(p, 3, "same_scene", [](auto& d) { d.imageSHA256 = std::string(40, 'a'); })};
                  },
                  "invalid", 0},
        StageCase{"MergingGroupsShownAtDifferentExposures", overviewDone,
                  [](const P& p) { return Batch{verdict(p, 11, "same_scene")}; }, kExposureText, 0},
        StageCase{"UncertainWhereMergingIsNotAllowed", overviewDone,
                  [](const P& p) { return Batch{verdict(p, 11, "uncertain")}; }, "ok", 1},
        StageCase{"TheSameVerdictTwiceInABatch", overviewDone,
                  [](const P& p) {
                      // An exact repeat inside one batch is folded into one record and not
                      // refused, so this batch of 2 leaves 1 verdict in the plan.
                      const auto a = verdict(p, 3, "same_scene");
                      return Batch{a, a};
                  },
                  "ok", 1},
        StageCase{"TwoVerdictsOnOnePairInABatch", overviewDone,
                  [](const P& p) {
                      const auto a = verdict(p, 3, "same_scene");
                      auto other = a;
                      // Only the reason differs, and that is enough for a conflict: verdicts on
                      // one pair have to agree in more than the relation. The good verdict on
                      // boundary 12 comes first in the batch and is dropped with the rest, which
                      // leaves 0.
                      other.reason = "別の理由";
                      return Batch{verdict(p, 12, "uncertain"), a, other};
                  },
                  "conflict", 0},
        StageCase{"AGoodVerdictThenABadOne", overviewDone,
                  [](const P& p) { return Batch{verdict(p, 3, "same_scene"), verdict(p, 4, "same_scene")}; }, "invalid",
                  0},
        StageCase{"ARecordedVerdictAgain",
                  [](P& p) {
                      overviewDone(p);
                      p.stage({verdict(p, 3, "same_scene")});
                  },
                  [](const P& p) { return Batch{p.decisions[0], verdict(p, 12, "uncertain")}; }, "ok", 2},
        StageCase{"ARecordedVerdictChanged",
                  [](P& p) {
                      overviewDone(p);
                      p.stage({verdict(p, 3, "same_scene")});
                  },
                  [](const P& p) {
                      auto changed = p.decisions[0];
                      changed.relation = "different_scene";
                      return Batch{changed};
                  },
                  "conflict", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The groups after revision, each as its title and its shots' numbers.
std::vector<std::string> layout(const ProjectRecord& project) {
    std::map<Uuid, std::int64_t> numberOf;
    for (const VisualSelection::Shot& shot : VisualSelection::shots(project)) {
        for (const Uuid& id : shot.assetIDs) numberOf[id] = shot.index;
    }
    std::vector<std::string> out;
    for (const GroupRecord& group : project.groups) {
        std::string text = group.title + ":";
        // A set, so the two files of a RAW and JPEG pair print one number, and the numbers come
        // out ascending whatever the order of assetIDs.
        std::set<std::int64_t> numbers;
        for (const Uuid& id : group.assetIDs) numbers.insert(numberOf[id]);
        // A colon at the end means that no number has been written yet, so the first one goes in
        // without a comma: "G1:" becomes "G1:1" and then "G1:1,2".
        for (const std::int64_t number : numbers) text += (text.back() == ':' ? "" : ",") + std::to_string(number);
        out.push_back(text);
    }
    return out;
}

struct RevisionCase {
    const char* name;
    std::vector<std::size_t> groups;                  // shots per group, titled G1, G2, …
    // Being a map, it hands the boundaries out in ascending order however a case lists them. A
    // boundary left out is not flagged and needs no verdict.
    std::map<std::int64_t, const char*> verdicts;     // boundary → relation
    // New groups are titled "AI調整 n", where n is the place of the group in the revised list, not a
    // count of the new ones.
    std::vector<std::string> after;                   // title and shot numbers of each group
};

void PrintTo(const RevisionCase& c, std::ostream* out) { *out << c.name; }

class RevisedGroups : public ::testing::TestWithParam<RevisionCase> {};

TEST_P(RevisedGroups, CutTheShotsIntoRunsAlongTheVerdicts) {
    const RevisionCase& c = GetParam();
    GroupingShoot shoot(c.groups);
    shoot.addRaw(0);  // the first shot is a RAW and JPEG pair: it moves as one
    GroupingRepairPlan plan = shoot.make();
    std::set<std::int64_t> flagged;
    for (const auto& [boundary, relation] : c.verdicts) flagged.insert(boundary);
    testing::acknowledgeAll(plan, flagged);
    std::vector<GroupingRepairDecision> batch;
    for (const auto& [boundary, relation] : c.verdicts) batch.push_back(verdict(plan, boundary, relation));
    plan.stage(batch);

    const ProjectRecord revised = plan.revised(shoot.project);
    EXPECT_EQ(layout(revised), c.after);

    // Titles stand for identity here: the shoot's G1, G2 and so on are unique, and new groups are
    // titled differently. A title found in this map therefore means a group that was kept, which
    // must equal its old record in full.
    std::map<std::string, Uuid> before;
    for (const GroupRecord& group : shoot.project.groups) before[group.title] = group.id;
    for (const GroupRecord& group : revised.groups) {
        if (const auto kept = before.find(group.title); kept != before.end()) {
            EXPECT_EQ(group.id, kept->second) << "a group made again keeps its identity";
            EXPECT_EQ(group, *std::find_if(shoot.project.groups.begin(), shoot.project.groups.end(),
                                           [&](const GroupRecord& g) { return g.id == group.id; }));
        } else {
            for (const auto& [title, id] : before) EXPECT_NE(group.id, id) << group.title << " is new";
        }
        for (const Uuid& id : group.assetIDs) {
            const auto asset = std::find_if(revised.assets.begin(), revised.assets.end(),
                                            [&](const AssetRecord& a) { return a.id == id; });
            // Membership is stored twice, in the group's assetIDs and in the asset's groupID, and
            // revised() has to keep the two in step.
            EXPECT_EQ(asset->groupID, group.id);
        }
    }
    // Nothing else moved.
    ProjectRecord rest = revised;
    // Puts back the three things a revision may change: the groups, the exposures and the assets'
    // groupID. Whatever still differs after that is a change revised() must not make. Assets are
    // matched by index, so their order has to be the same too.
    rest.groups = shoot.project.groups;
    rest.settings.groupDisplayExposures = shoot.project.settings.groupDisplayExposures;
    for (std::size_t i = 0; i < rest.assets.size(); ++i) rest.assets[i].groupID = shoot.project.assets[i].groupID;
    EXPECT_EQ(rest, shoot.project);
}

// Shots are cut into runs: a run ends at different_scene, goes on at same_scene, and follows the
// old grouping at uncertain or where there is no verdict. A run with exactly the shots of an old
// group keeps that group. With groups {2, 2, 1} the old edges are boundaries 3 and 5. There
// same_scene at 5 removes that edge and uncertain at 2 leaves shots 1 and 2 together, so the runs
// are 1 to 2, still G1, and 3 to 5, a new group.
INSTANTIATE_TEST_SUITE_P(
    Runs, RevisedGroups,
    ::testing::Values(
        RevisionCase{"AGroupSplitInTwo", {3}, {{3, "different_scene"}}, {"AI調整 1:1,2", "AI調整 2:3"}},
        RevisionCase{"TwoGroupsJoined", {1, 2}, {{2, "same_scene"}}, {"AI調整 1:1,2,3"}},
        RevisionCase{"UncertainKeepsAGroupBoundary", {2, 2}, {{3, "uncertain"}}, {"G1:1,2", "G2:3,4"}},
        RevisionCase{"UncertainKeepsAGroupTogether", {4}, {{3, "uncertain"}}, {"G1:1,2,3,4"}},
        RevisionCase{"NoVerdictAtAll", {2, 1, 3}, {}, {"G1:1,2", "G2:3", "G3:4,5,6"}},
        RevisionCase{"ARunMadeAgainKeepsItsGroupWhileOthersChange",
                     {2, 2, 1},
                     {{5, "same_scene"}, {2, "uncertain"}},
                     {"G1:1,2", "AI調整 2:3,4,5"}},
        RevisionCase{"SplitAndJoinInOnePass",
                     {3, 2},
                     {{2, "different_scene"}, {4, "same_scene"}},
                     {"AI調整 1:1", "AI調整 2:2,3,4,5"}},
        RevisionCase{"DifferentSceneOnAnExistingBoundary", {2, 2}, {{3, "different_scene"}}, {"G1:1,2", "G2:3,4"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RevisedGroups, NeedAVerdictOnEveryDetailPairAndAnOpenPlan) {
    GroupingShoot shoot({3, 3});
    GroupingRepairPlan plan = shoot.make();
    EXPECT_EQ(outcomeOf([&] { plan.revised(shoot.project); }), kUncomparedText) << "overview incomplete";
    // Boundary 2 lies inside the first group and boundary 4 is the edge between the two, so both
    // kinds of pair wait for a verdict once flagged.
    testing::acknowledgeAll(plan, {2, 4});
    plan.stage({verdict(plan, 2, "same_scene")});
    EXPECT_EQ(outcomeOf([&] { plan.revised(shoot.project); }), kUncomparedText) << "one verdict short";
    plan.stage({verdict(plan, 4, "same_scene")});
    EXPECT_EQ(outcomeOf([&] { plan.revised(shoot.project); }), "ok");
    plan.finishedOperationID = Uuid::random();
    EXPECT_EQ(outcomeOf([&] { plan.revised(shoot.project); }), kUncomparedText) << "finished";
}

TEST(InheritedExposures, FollowThePhotosIntoTheirNewGroups) {
    GroupingShoot shoot({2, 2, 1});
    ProjectRecord& original = shoot.project;
    const Uuid g1 = original.groups[0].id;
    const Uuid g2 = original.groups[1].id;
    const Uuid g3 = original.groups[2].id;
    original.settings.applyExposureToAllGroups = false;
    original.settings.groupDisplayExposures = {{g1, 0.5}, {g2, 0.0}};

    // G2 and G3 joined (0.0 stored and no entry are the same), G1 kept.
    ProjectRecord joined = original;
    joined.groups = {original.groups[0], GroupRecord{Uuid::random(), "AI調整 2", {}}};
    for (const GroupRecord& g : {original.groups[1], original.groups[2]}) {
        joined.groups[1].assetIDs.insert(joined.groups[1].assetIDs.end(), g.assetIDs.begin(), g.assetIDs.end());
    }
    const auto inherited = GroupingRepairPlan::inheritedExposures(joined, original);
    EXPECT_EQ(inherited, (std::map<Uuid, double>{{g1, 0.5}, {g2, 0.0}, {joined.groups[1].id, 0.0}}))
        << "the vanished G2 keeps its entry; the new group gets an explicit 0";

    // A group of photos shown at 0.5 and at 0 is never made.
    ProjectRecord mixed = original;
    mixed.groups = {GroupRecord{Uuid::random(), "AI調整 1", {}}, original.groups[2]};
    for (const GroupRecord& g : {original.groups[0], original.groups[1]}) {
        mixed.groups[0].assetIDs.insert(mixed.groups[0].assetIDs.end(), g.assetIDs.begin(), g.assetIDs.end());
    }
    EXPECT_EQ(outcomeOf([&] { GroupingRepairPlan::inheritedExposures(mixed, original); }), "conflict");

    // One exposure for all groups: the map as it was, no entry for new groups.
    original.settings.applyExposureToAllGroups = true;
    // mixed is the project refused just above, and its own copy of the flag is still false. That
    // it passes now shows that the flag in the second argument decides.
    EXPECT_EQ(GroupingRepairPlan::inheritedExposures(mixed, original), original.settings.groupDisplayExposures);

    // A kept group without an entry now has an explicit 0.
    original.settings.applyExposureToAllGroups = false;
    const auto kept = GroupingRepairPlan::inheritedExposures(original, original);
    EXPECT_EQ(kept.at(g3), 0.0);
}

TEST(RevisedGroups, APlanWithoutVerdictsLeavesEveryGroupAndExposureAsItWas) {
    GroupingShoot shoot({2, 3});
    shoot.project.settings.applyExposureToAllGroups = false;
    shoot.project.settings.groupDisplayExposures[shoot.project.groups[0].id] = 0.5;
    GroupingRepairPlan plan = shoot.make();
    testing::acknowledgeAll(plan);
    const ProjectRecord revised = plan.revised(shoot.project);
    EXPECT_EQ(revised.groups, shoot.project.groups);
    // The groups are untouched, yet the exposures still gain an entry: the second group had none
    // and comes back with an explicit 0.0.
    EXPECT_EQ(revised.settings.groupDisplayExposures,
              (std::map<Uuid, double>{{shoot.project.groups[0].id, 0.5}, {shoot.project.groups[1].id, 0.0}}));
}

}  // namespace
}  // namespace selvarin
