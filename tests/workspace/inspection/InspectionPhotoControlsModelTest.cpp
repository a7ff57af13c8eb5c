// The inspection page's per-photo keep and reject pair and its progress line
// over a real store of single shots: which button shows as chosen for each
// decision, the identifiers, that a press or a menu item saves that one shot
// at once, and the jump to the next kept shot not yet seen at original size.
#include "workspace/inspection/InspectionPhotoControlsModel.h"

#include "model/DecisionLook.h"
#include "store/inspection/InspectionRig.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;
using testing::InspectionRig;

// Drives the keep and reject pair and the progress line through their static functions, over a
// store that each test builds for itself. Every test first starts the inspection, because press()
// and the progress line work on its current page. Decisions are made through press() and read back
// in two ways: from a newly built button pair or progress line, and from the store with stateOf().
// The pair and the line are values filled in by of(), so a test builds them after the press whose
// effect it checks.
struct ChosenCase {
    ReviewState state;
    bool keep;
    bool reject;
};
void PrintTo(const ChosenCase& c, std::ostream* os) { *os << reviewStateWord(c.state); }

class InspectionDecisionButtonsLook : public ::testing::TestWithParam<ChosenCase> {};

TEST_P(InspectionDecisionButtonsLook, theShotsDecisionIsTheChosenButton) {
    const ChosenCase& c = GetParam();
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    const Uuid shot = r.singleShots[1];
    // press() takes any of the four decisions, not just the two that have a button, so the hold
    // and unreviewed rows go the same way as keep and reject.
    InspectionPhotoDecisionButtons::press(r.inspection(), shot, c.state);
    const InspectionPhotoDecisionButtons pair = InspectionPhotoDecisionButtons::of(r.core(), shot);
    // The order in the pair is fixed, with keep at 0 and reject at 1. The checks below depend on
    // it.
    const InspectionDecisionButton& keep = pair.buttons[0];
    const InspectionDecisionButton& reject = pair.buttons[1];
    EXPECT_EQ(keep.chosen, c.keep);
    EXPECT_EQ(reject.chosen, c.reject);
    EXPECT_EQ(keep.symbol, c.keep ? "checkmark.circle.fill" : "checkmark");
    EXPECT_EQ(reject.symbol, c.reject ? "xmark.circle.fill" : "xmark");
    EXPECT_EQ(keep.fillOpacity, c.keep ? 0.22 : 0.06);
    EXPECT_EQ(keep.outlineOpacity, c.keep ? 0.85 : 0.25);
    EXPECT_EQ(reject.fillOpacity, c.reject ? 0.22 : 0.06);
    EXPECT_EQ(reject.outlineOpacity, c.reject ? 0.85 : 0.25);
    // Hold and unreviewed give the same two unchosen buttons, so the look alone cannot show that a
    // hold was saved. This check reads the decision from the store.
    EXPECT_EQ(r.stateOf(shot), c.state);
}

INSTANTIATE_TEST_SUITE_P(Decisions, InspectionDecisionButtonsLook,
                         ::testing::Values(ChosenCase{ReviewState::keep, true, false},
                                           ChosenCase{ReviewState::reject, false, true},
                                           ChosenCase{ReviewState::hold, false, false},
                                           ChosenCase{ReviewState::unreviewed, false, false}));

TEST(InspectionDecisionButtons, theIdentifiersDifferOnlyInTheDecisionAndEndWithTheShot) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    const Uuid shot = r.singleShots[0];
    const InspectionPhotoDecisionButtons pair = InspectionPhotoDecisionButtons::of(r.core(), shot);
    EXPECT_EQ(pair.buttons[0].identifier, "inspection.photo.keep." + shot.text());
    EXPECT_EQ(pair.buttons[1].identifier, "inspection.photo.reject." + shot.text());
    EXPECT_EQ(pair.buttons[0].title, "採用");
    EXPECT_EQ(pair.buttons[1].title, "不採用");
    EXPECT_EQ(pair.buttons[0].colour, (InspectionControlColour{158, 211, 178}));
    EXPECT_EQ(pair.buttons[1].colour, (InspectionControlColour{233, 170, 143}));
    // A shot the catalog does not know: neither chosen.
    const InspectionPhotoDecisionButtons unknown = InspectionPhotoDecisionButtons::of(r.core(), Uuid::random());
    // A random ID has no decision to look up, and of() must still return both buttons, each in its
    // unchosen state.
    EXPECT_FALSE(unknown.buttons[0].chosen);
    EXPECT_FALSE(unknown.buttons[1].chosen);
}

TEST(InspectionDecisionButtons, aPressSavesThatShotAloneAsItsOwnStepAndSelectsIt) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    // The count is taken after the inspection has started, so any step that the start itself adds
    // is not mistaken for the press.
    const std::size_t steps = r.core().open().v12Record->undoHistory.size();
    InspectionPhotoDecisionButtons::press(r.inspection(), r.singleShots[2], ReviewState::keep);
    EXPECT_EQ(r.stateOf(r.singleShots[2]), ReviewState::keep);
    for (const int other : {0, 1, 3, 4, 5}) EXPECT_EQ(r.stateOf(r.singleShots[other]), ReviewState::unreviewed);
    // Exactly one more step means that a single undo takes back this one press.
    EXPECT_EQ(r.core().open().v12Record->undoHistory.size(), steps + 1);
    // The whole set is compared, so the pressed shot must be the sole selection, not an addition
    // to an earlier one.
    EXPECT_EQ(r.inspection().state().inspectionSelectedShotIDs, std::set<Uuid>{r.singleShots[2]});
    // A shot of another page changes nothing.
    InspectionPhotoDecisionButtons::press(r.inspection(), r.singleShots[7], ReviewState::reject);
    EXPECT_EQ(r.stateOf(r.singleShots[7]), ReviewState::unreviewed);
}

TEST(InspectionProgressControl, theJumpShowsWhileAKeptShotWaitsForItsOriginalCheck) {
    InspectionRig r;
    r.inspection().startInspection(true, std::nullopt);
    InspectionProgressControl line = InspectionProgressControl::of(r.inspection());
    // Nothing is kept yet, so there is no shot to jump to, while the guidance text is there from
    // the start.
    EXPECT_FALSE(line.showsNextOriginalCheck);
    EXPECT_EQ(line.guidance, r.inspection().inspectionPageProgress().guidance());
    EXPECT_FALSE(line.guidance.empty());

    InspectionPhotoDecisionButtons::press(r.inspection(), r.singleShots[4], ReviewState::keep);
    line = InspectionProgressControl::of(r.inspection());
    // Shot 4 is the one kept shot, which makes the target of the jump below certain.
    ASSERT_TRUE(line.showsNextOriginalCheck);
    InspectionProgressControl::nextOriginalCheck(r.inspection());
    EXPECT_EQ(r.inspection().state().inspectionLoupeShotID, r.singleShots[4]);
    EXPECT_EQ(r.core().save().activity, InspectionReview::kFocusRetainText);
    // The jump opens the loupe on the shot and sets the status text, but must leave the decision
    // as it was.
    EXPECT_EQ(r.stateOf(r.singleShots[4]), ReviewState::keep);

    // Once the shot has been drawn, no kept shot is left waiting and the jump goes away. The line
    // is not read between the jump and the draw, so the test fixes the result of the two together.
    r.draw(r.singleShots[4]);
    EXPECT_FALSE(InspectionProgressControl::of(r.inspection()).showsNextOriginalCheck);
}

}  // namespace
}  // namespace selvarin
