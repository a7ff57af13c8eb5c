// The decision keys on an inspection page, through the command router, decide
// exactly the shots the inspection names as its targets, whatever is picked
// and wherever the focus stands: the router keeps no rule of its own.
#include "store/inspection/InspectionRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace selvarin::testing {
namespace {

using Uuid = platform::Uuid;

// One key pressed in one situation. `arrange` runs on a session already started with no shot asked
// for, so each case begins on the first page with shot 0 focused. `state` is what the targets must
// hold afterwards.
struct KeyTargetCase {
    std::string name;
    std::function<void(InspectionRig&)> arrange;  // after the check started
    std::string token;
    ReviewState state;
};
void PrintTo(const KeyTargetCase& c, std::ostream* os) { *os << c.name; }

class InspectionDecisionKeys : public ::testing::TestWithParam<KeyTargetCase> {};

// The targets and the states are both read after `arrange` and before the key, so whatever the key
// does to the selection or the focus cannot shift the expectation.
TEST_P(InspectionDecisionKeys, DecideExactlyTheTargetsOfTheInspection) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    GetParam().arrange(r);
    const auto batch = r.currentBatch();
    ASSERT_TRUE(batch);
    const std::set<Uuid> targets = r.inspection().inspectionDecisionTargets();
    // With no target the loop below would pass for a key that decides nothing, so an empty set
    // ends the test here.
    ASSERT_FALSE(targets.empty());
    std::map<Uuid, ReviewState> before;
    for (const auto& shot : batch->shotIDs) before[shot] = r.stateOf(shot);

    r.store().commands().workflowCommand(GetParam().token);

    for (std::size_t i = 0; i < batch->shotIDs.size(); ++i) {
        const Uuid& shot = batch->shotIDs[i];
        // A shot off the target set must keep its earlier state, so a key that decides too much
        // fails as surely as one that decides too little.
        EXPECT_EQ(r.stateOf(shot), targets.count(shot) ? GetParam().state : before[shot]) << "shot " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InspectionDecisionKeys,
    ::testing::Values(
        KeyTargetCase{"nothingPickedKeepsTheFocusedShot", [](InspectionRig&) {}, "k", ReviewState::keep},
        KeyTargetCase{"theFocusMovedRejectsTheShotItReached",
                      [](InspectionRig& r) { r.inspection().moveInspectionFocus(3); }, "x", ReviewState::reject},
        KeyTargetCase{"pickedShotsAreKeptWithTheFocusedOne",
                      [](InspectionRig& r) {
                          // Picking leaves the focus on shot 0, so the targets are shots 0, 1 and
                          // 2 and not the two picks alone.
                          r.inspection().toggleInspectionSelection(r.singleShots[1]);
                          r.inspection().toggleInspectionSelection(r.singleShots[2]);
                      },
                      "pick", ReviewState::keep},
        KeyTargetCase{"pickedShotsAreHeld",
                      [](InspectionRig& r) {
                          // The focus goes from 0 to 2 and shot 4 is picked, which makes the
                          // targets 2 and 4.
                          r.inspection().moveInspectionFocus(2);
                          r.inspection().toggleInspectionSelection(r.singleShots[4]);
                      },
                      "h", ReviewState::hold},
        KeyTargetCase{"aShotOffThePageIsNoTarget",
                      [](InspectionRig& r) { r.inspection().toggleInspectionSelection(r.singleShots[10]); }, "k",
                      ReviewState::keep}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin::testing
