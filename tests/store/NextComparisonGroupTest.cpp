// The next comparison group to decide, found from the groups that hold more
// than one shot as kept between changes of the files and groups: after each
// kind of change (a decision, its undo, a split, a pair made two shots, a
// whole group decided) and for a changed copy of the project an edit asks
// about, the answer for every group equals the one a workflow with nothing
// kept finds.
#include "store/ComparisonWorkflowRig.h"
#include "store/comparison/ComparisonWorkflow.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::testing {
namespace {

std::string describedPage(const std::optional<WorkflowQueue::Page>& page) {
    if (!page) return "none";
    std::string text = "group " + page->groupID.text() + ":";
    for (const auto& id : page->assetIDs) text += " " + id.text();
    return text;
}

// Every group's next comparison in `project`, as the store's own workflow (which keeps what it found) and a
// workflow over the same store that kept nothing give it, compared; `what` names the case.
void expectKeptEqualsAfresh(WorkflowRig& rig, const ProjectRecord& project, const std::string& what) {
    AppStore& s = rig.s();
    const ComparisonWorkflow afresh(s.core(), s.paging(), s.navigation(), s.loupe(), s.staged(), s.inspection(), s.faceMode());
    for (const GroupRecord& group : project.groups) {
        const auto kept = s.comparison().nextActionableComparison(project, group.id);
        const auto found = afresh.nextActionableComparison(project, group.id);
        EXPECT_EQ(kept, found) << what << ", after group \"" << group.title << "\": kept " << describedPage(kept)
                               << ", afresh " << describedPage(found);
    }
}

struct NextGroupStep {
    std::string name;
    std::function<void(WorkflowRig&)> change;
};

// Group 0: three shots (photos 0-2); group 1: one shot of a JPG+ARW pair (3, 4), no comparison until the
// pair is made two shots; groups 2 and 3: two shots each (5, 6 and 7, 8). Pages of two.
TEST(NextComparisonGroup, followsEveryChangeOfTheOpenProject) {
    WorkflowRig rig({GroupShots(3, ShotFiles{"jpg"}), GroupShots{ShotFiles{"JPG", "ARW"}},
                     GroupShots(2, ShotFiles{"jpg"}), GroupShots(2, ShotFiles{"jpg"})});
    rig.pageSize(2);
    const std::vector<NextGroupStep> steps{
        {"aDecision", [](WorkflowRig& r) { r.s().decisions().fastChoose(0); }},
        {"itsUndo", [](WorkflowRig& r) { r.s().decisions().undoReview(); }},
        {"aSplitThatLeavesAGroupOneShot",
         [](WorkflowRig& r) {
             r.s().navigation().select(r.group(2).id);
             r.s().groups().separateAsset(r.id(6));
         }},
        {"aPairMadeTwoShots",
         [](WorkflowRig& r) {
             r.s().navigation().select(r.group(1).id);
             r.s().groups().unpairShot(r.id(4));
         }},
        {"aWholeGroupDecided",
         [](WorkflowRig& r) {
             r.s().navigation().select(r.group(3).id);
             r.s().decisions().fastChoose(0);
         }},
        {"theLastStepsUndone", [](WorkflowRig& r) {
             r.s().decisions().undoReview();
             r.s().decisions().undoReview();
         }},
    };
    expectKeptEqualsAfresh(rig, rig.project(), "at the open");
    for (const NextGroupStep& step : steps) {
        // Asked for before the change, so that an answer kept too long would show.
        expectKeptEqualsAfresh(rig, rig.project(), step.name + " (before)");
        const std::uint64_t revision = rig.project().revision;
        step.change(rig);
        rig.base.loop.runUntilIdle();
        ASSERT_NE(rig.project().revision, revision) << step.name << " committed nothing";
        expectKeptEqualsAfresh(rig, rig.project(), step.name);
    }
}

// A changed copy of the open project, as an edit asks about before it commits: the answer is the copy's,
// whether its groups and shots are the open one's or not.
TEST(NextComparisonGroup, answersForAChangedCopyOfTheProject) {
    WorkflowRig rig({GroupShots(3, ShotFiles{"jpg"}), GroupShots{ShotFiles{"JPG", "ARW"}},
                     GroupShots(2, ShotFiles{"jpg"}), GroupShots(2, ShotFiles{"jpg"})});
    rig.pageSize(2);
    expectKeptEqualsAfresh(rig, rig.project(), "the open project");  // the open project's answer is kept
    const std::vector<std::pair<std::string, std::function<void(ProjectRecord&)>>> copies{
        {"aDecisionsCopy",
         [](ProjectRecord& p) {
             for (std::size_t i = 5; i < 7; ++i) p.assets[i].review = ReviewState::keep;
         }},
        {"aCopyWithAGroupSplit",
         [](ProjectRecord& p) {
             GroupRecord split{platform::Uuid::random(), "分割", {p.groups[2].assetIDs.back()}};
             p.groups[2].assetIDs.pop_back();
             p.groups.push_back(split);
         }},
        {"aCopyWithThePairMadeTwoShots", [](ProjectRecord& p) { p.assets[4].shotID = platform::Uuid::random(); }},
        {"aCopyWithoutAGroup", [](ProjectRecord& p) { p.groups.erase(p.groups.begin()); }},
    };
    for (const auto& [name, change] : copies) {
        ProjectRecord copy = rig.project();
        change(copy);
        expectKeptEqualsAfresh(rig, copy, name);
        expectKeptEqualsAfresh(rig, rig.project(), name + ", then the open project");
    }
}

}  // namespace
}  // namespace selvarin::testing
