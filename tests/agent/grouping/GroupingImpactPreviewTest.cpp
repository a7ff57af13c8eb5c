/*
 * Checks the counts a grouping plan predicts before it is applied, and the states in which no
 * prediction is given. Both parameterized tests build a shoot from group sizes, turn it into a
 * plan through judged() and pass plan and project to GroupingImpactPreview::make: one compares
 * eight counts, the other spoils the plan or the project and expects an empty optional. Shots are
 * numbered from 1 across the groups and a boundary has the number of its right shot, so boundary 3
 * lies between shots 2 and 3. The last test fixes the wording and JSON fields.
 */
#include "agent/grouping/GroupingImpactPreview.h"

#include "agent/grouping/GroupingRepairPlan.h"
#include "agent/grouping/GroupingShoot.h"
#include "model/ProjectRecord.h"
#include "platform/JsonTree.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::GroupingShoot;
using testing::verdict;

// A plan of `shoot` with every page acknowledged, `verdicts` (boundary →
// relation) named on them and staged.
GroupingRepairPlan judged(const GroupingShoot& shoot, const std::map<std::int64_t, const char*>& verdicts) {
    GroupingRepairPlan plan = shoot.make();
    std::set<std::int64_t> flagged;
    for (const auto& [boundary, relation] : verdicts) flagged.insert(boundary);
    // The boundaries are named while the pages are acknowledged, before verdict() is asked for
    // them: the pairs to judge come from what the overview flagged.
    testing::acknowledgeAll(plan, flagged);
    std::vector<GroupingRepairDecision> batch;
    for (const auto& [boundary, relation] : verdicts) batch.push_back(verdict(plan, boundary, relation));
    plan.stage(batch);
    return plan;
}

struct PreviewCase {
    const char* name;
    // Shots per group in shot order: {3, 2} is shots 1-3 and 4-5.
    std::vector<std::size_t> groups;
    bool rawTwin;  // the first shot is a RAW and JPEG pair
    std::map<std::int64_t, const char*> verdicts;
    // before, after, split, merged, changed shots, uncertain, largest before, largest after
    std::array<std::int64_t, 8> counts;
};

void PrintTo(const PreviewCase& c, std::ostream* out) { *out << c.name; }

class ImpactCounts : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(ImpactCounts, CountGroupsAndShots) {
    const PreviewCase& c = GetParam();
    GroupingShoot shoot(c.groups);
    // Added before the plan is made, so that the plan and the preview start from the same project.
    if (c.rawTwin) shoot.addRaw(0);
    const GroupingRepairPlan plan = judged(shoot, c.verdicts);
    const std::optional<GroupingImpactPreview> preview = GroupingImpactPreview::make(plan, shoot.project);
    ASSERT_TRUE(preview);
    // The order must stay that of PreviewCase::counts, because the values are compared by
    // position.
    const std::array<std::int64_t, 8> counts{preview->beforeGroups,   preview->afterGroups,   preview->splitGroups,
                                             preview->mergedGroups,   preview->changedShots,  preview->uncertainPairs,
                                             preview->largestBefore,  preview->largestAfter};
    EXPECT_EQ(counts, c.counts);
}

// In OneGroupSplit, shots 1-3 and 4-5 become 1-2, 3 and 4-5: three groups, one split, and all
// three shots of the broken group count as changed, not just the one that left. An uncertain
// verdict keeps a boundary as it was, joined inside a group and apart between two, and shows up in
// the sixth count alone.
INSTANTIATE_TEST_SUITE_P(
    Repairs, ImpactCounts,
    ::testing::Values(PreviewCase{"NoVerdictAtAll", {4, 1}, false, {}, {2, 2, 0, 0, 0, 0, 4, 4}},
                      PreviewCase{"OneGroupSplit", {3, 2}, false, {{3, "different_scene"}}, {2, 3, 1, 0, 3, 0, 3, 2}},
                      PreviewCase{"TwoGroupsJoined", {2, 2}, false, {{3, "same_scene"}}, {2, 1, 0, 1, 4, 0, 2, 4}},
                      PreviewCase{"ASplitAndAJoinOfItsTail",
                                  {3, 2},
                                  false,
                                  {{3, "different_scene"}, {4, "same_scene"}},
                                  {2, 2, 1, 1, 5, 0, 3, 3}},
                      PreviewCase{"OnlyUncertainVerdicts",
                                  {2, 2},
                                  false,
                                  {{2, "uncertain"}, {3, "uncertain"}},
                                  {2, 2, 0, 0, 0, 2, 2, 2}},
                      PreviewCase{"ARawAndJpegPairCountsAsOneShot",
                                  {3},
                                  true,
                                  {{2, "different_scene"}},
                                  {1, 2, 1, 0, 3, 0, 3, 2}},
                      PreviewCase{"AnUntouchedGroupBesideAChangedOne",
                                  {2, 3, 2},
                                  false,
                                  {{5, "different_scene"}, {3, "uncertain"}},
                                  {3, 4, 1, 0, 3, 1, 3, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AbsenceCase {
    const char* name;
    std::function<void(GroupingRepairPlan&, ProjectRecord&)> change;
};

void PrintTo(const AbsenceCase& c, std::ostream* out) { *out << c.name; }

class NoPreview : public ::testing::TestWithParam<AbsenceCase> {};

// Shots 1-3 and 4-5, boundaries 3 and 4 judged.
TEST_P(NoPreview, ForAPlanThatCannotBeCommittedAsItIs) {
    GroupingShoot shoot({3, 2});
    GroupingRepairPlan plan = judged(shoot, {{3, "different_scene"}, {4, "same_scene"}});
    ProjectRecord project = shoot.project;
    // The unspoiled pair does give a preview, so the empty result below comes from the one change
    // made in between.
    ASSERT_TRUE(GroupingImpactPreview::make(plan, project));
    GetParam().change(plan, project);
    EXPECT_EQ(GroupingImpactPreview::make(plan, project), std::nullopt);
}

using P = GroupingRepairPlan;
using R = ProjectRecord;

// Each case spoils one thing. The camera model and the display exposure change while the revision
// stays, so comparing revisions is not enough to notice them; the last case keeps two verdicts for
// two pairs, so counting verdicts is not enough either.
INSTANTIATE_TEST_SUITE_P(
    Plans, NoPreview,
    ::testing::Values(
        AbsenceCase{"AFinishedPlan", [](P& p, R&) { p.finishedOperationID = Uuid::random(); }},
        AbsenceCase{"AnIncompleteOverview", [](P& p, R&) { p.overview.pop_back(); }},
        AbsenceCase{"AVerdictShort", [](P& p, R&) { p.decisions.pop_back(); }},
        AbsenceCase{"AnotherProject", [](P& p, R&) { p.projectID = Uuid::random(); }},
        AbsenceCase{"AnotherRevision", [](P&, R& r) { r.revision += 1; }},
        AbsenceCase{"AChangedCameraModel", [](P&, R& r) { r.assets[0].cameraModel = "ILCE-7M4"; }},
        AbsenceCase{"AChangedDisplayExposure",
                    [](P&, R& r) { r.settings.groupDisplayExposures[r.groups[0].id] = 0.5; }},
        AbsenceCase{"AVerdictOnAPairTheOverviewNeverNamed",
                    [](P& p, R&) { p.decisions.back().pairID = Uuid::random(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The counts are set by hand and all differ, so a swapped field would show. The sentence leaves
// out the uncertain pairs and the largest groups, which the JSON fields carry.
TEST(ImpactPreview, TellsItsCountsUnsavedWithItsMessage) {
    GroupingImpactPreview preview;
    preview.beforeGroups = 120;
    preview.afterGroups = 131;
    preview.splitGroups = 9;
    preview.mergedGroups = 2;
    preview.changedShots = 57;
    preview.uncertainPairs = 4;
    preview.largestBefore = 40;
    preview.largestAfter = 22;
    EXPECT_EQ(preview.summary(), "グループ 120 → 131・分割 9組・統合 2組・構成が変わる写真 57枚");
    EXPECT_EQ(preview.fields(), platform::Json::parse(R"({
        "beforeGroups": 120, "afterGroups": 131, "splitGroups": 9, "mergedGroups": 2, "changedShots": 57,
        "uncertainPairs": 4, "largestBefore": 40, "largestAfter": 22, "saved": false,
        "message": "変更予定です。未保存で、実ファイルの再照合は保存時に行います。採否・編集は変更しません"})"));
}

}  // namespace
}  // namespace selvarin
