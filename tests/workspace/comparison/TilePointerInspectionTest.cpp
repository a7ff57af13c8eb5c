// The pointer on an inspection page over a real inspection store: hovering
// gives the hovered shot the loupe without deciding it, a plain click toggles its reject, Shift picks a range from
// the anchor (adding with Ctrl), Ctrl toggles one shot, Meta picks it alone,
// and "選択だけ採用" then keeps exactly what the pointer picked. Outside the
// inspection the same calls do nothing.
#include "workspace/comparison/TilePointer.h"

#include "store/inspection/InspectionRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace selvarin::testing {
namespace {

using Uuid = platform::Uuid;

// Finds the slot in the presentation as it is now and returns a copy, so the caller does not
// depend on the presentation staying unchanged. A shot that is not shown records a failure and
// yields an empty slot, and the test carries on.
PresentationSlot slotOf(InspectionRig& r, const Uuid& shot) {
    for (const auto& slot : r.core().presentation().presentation.slots)
        if (slot.shotID == shot) return slot;
    ADD_FAILURE() << "the shot is not on screen";
    return {};
}

// The position counts within the current batch, and the slot is looked up again for each click
// because an earlier one may have changed the page. Leaving out the keys makes it a plain click.
void click(InspectionRig& r, std::size_t position, TileClickKeys keys = {}) {
    TilePointer::clickShot(r.core(), r.inspection(), slotOf(r, r.currentBatch()->shotIDs.at(position)), keys);
}

class InspectionPointer : public ::testing::Test {
protected:
    void SetUp() override {
        // The inspection has to be running before a batch exists. At least five shots are required
        // because the pick cases below click up to position 4.
        r.inspection().startInspection(true, std::nullopt);
        ASSERT_TRUE(r.currentBatch());
        shots = r.currentBatch()->shotIDs;
        ASSERT_GE(shots.size(), 5u);
    }
    std::set<Uuid> picked() const { return r.store().inspection().state().inspectionSelectedShotIDs; }
    std::set<Uuid> shotsAt(std::initializer_list<std::size_t> positions) const {
        std::set<Uuid> out;
        for (const std::size_t p : positions) out.insert(shots.at(p));
        return out;
    }
    // Mutable so that the const helper for the picked shots can use the rig's accessors.
    mutable InspectionRig r;
    std::vector<Uuid> shots;
};

TEST_F(InspectionPointer, HoverGivesTheShotTheLoupeAndDecidesNothing) {
    TilePointer::hoverShot(r.core(), r.inspection(), slotOf(r, shots[3]));
    EXPECT_EQ(r.inspection().state().inspectionLoupeShotID, shots[3]);
    EXPECT_EQ(r.stateOf(shots[3]), ReviewState::unreviewed);
    TilePointer::hoverShot(r.core(), r.inspection(), slotOf(r, shots[1]));
    EXPECT_EQ(r.inspection().state().inspectionLoupeShotID, shots[1]);
}

TEST_F(InspectionPointer, APlainClickTogglesTheShotsReject) {
    click(r, 2);
    EXPECT_EQ(r.stateOf(shots[2]), ReviewState::reject);
    EXPECT_EQ(picked(), shotsAt({2})) << "the clicked shot is picked alone";
    EXPECT_EQ(r.inspection().state().inspectionLoupeShotID, shots[2]);
    // The first click turns an undecided shot into a reject. From then on clicks swap reject and
    // keep, so the shot does not return to undecided.
    click(r, 2);
    EXPECT_EQ(r.stateOf(shots[2]), ReviewState::keep);
    click(r, 2);
    EXPECT_EQ(r.stateOf(shots[2]), ReviewState::reject);
    for (const std::size_t other : {0u, 1u, 3u}) EXPECT_EQ(r.stateOf(shots[other]), ReviewState::unreviewed) << other;
}

// The clicks are applied in the order listed, and the expected picks are batch positions, since
// the shots' ids are known once the inspection runs.
struct PickCase {
    std::string name;
    std::vector<std::pair<std::size_t, TileClickKeys>> clicks;
    std::set<std::size_t> picked;
};
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class InspectionPointerPicks : public InspectionPointer, public ::testing::WithParamInterface<PickCase> {};

TEST_P(InspectionPointerPicks, PickTheShotsAndDecideNone) {
    for (const auto& [position, keys] : GetParam().clicks) click(r, position, keys);
    std::set<Uuid> expected;
    for (const std::size_t p : GetParam().picked) expected.insert(shots.at(p));
    EXPECT_EQ(picked(), expected);
    // The loupe follows the last click even when that click removes the shot from the pick, as in
    // the case that toggles position 0 in and out again.
    EXPECT_EQ(r.inspection().state().inspectionLoupeShotID, shots.at(GetParam().clicks.back().first));
    for (const auto& shot : shots) EXPECT_EQ(r.stateOf(shot), ReviewState::unreviewed);
}

// The three flags stand for Shift, Ctrl and Meta in that order.
constexpr TileClickKeys kShift{true, false, false};
constexpr TileClickKeys kCtrl{false, true, false};
constexpr TileClickKeys kShiftCtrl{true, true, false};
constexpr TileClickKeys kMeta{false, false, true};

// Meta and Ctrl clicks set the anchor, and a Shift click leaves it in place. After Meta on 0,
// Shift on 3 picks 0 to 3, and Shift on 1 then gives 0 and 1. In the adding case, Ctrl on 0 moves
// the anchor from 4 to 0, so Shift with Ctrl on 1 adds 0 and 1 to the 4 already picked.
INSTANTIATE_TEST_SUITE_P(
    Cases, InspectionPointerPicks,
    ::testing::Values(PickCase{"metaPicksOneShot", {{1, kCtrl}, {3, kMeta}}, {3}},
                      PickCase{"shiftExtendsFromTheAnchor", {{1, kMeta}, {4, kShift}}, {1, 2, 3, 4}},
                      PickCase{"shiftBackwardsFromTheAnchor", {{4, kMeta}, {2, kShift}}, {2, 3, 4}},
                      PickCase{"shiftReplacesAnEarlierRange", {{0, kMeta}, {3, kShift}, {1, kShift}}, {0, 1}},
                      PickCase{"shiftCtrlAddsTheRange", {{4, kMeta}, {0, kCtrl}, {1, kShiftCtrl}}, {0, 1, 4}},
                      PickCase{"shiftAloneReplacesThePick", {{4, kMeta}, {0, kCtrl}, {1, kShift}}, {0, 1}},
                      PickCase{"ctrlTogglesShotsInAndOut", {{0, kCtrl}, {2, kCtrl}, {0, kCtrl}}, {2}}),
    [](const auto& info) { return info.param.name; });

TEST_F(InspectionPointer, KeepOnlyTheSelectionKeepsWhatThePointerPicked) {
    click(r, 1, kMeta);
    // The range from anchor 1 to 3 covers three shots. Keeping the selection then decides the
    // whole batch: positions 1 to 3 are kept and the others rejected.
    click(r, 3, kShift);
    r.inspection().keepOnlyInspectionSelection();
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_EQ(r.stateOf(shots[i]), i >= 1 && i <= 3 ? ReviewState::keep : ReviewState::reject) << i;
}

TEST(InspectionPointerOutside, ACulledPageIgnoresTheInspectionPointer) {
    InspectionRig r;
    // No inspection was started, which this confirms before the pointer is used.
    ASSERT_FALSE(r.workflow().singletonReview);
    const auto& slots = r.core().presentation().presentation.slots;
    ASSERT_FALSE(slots.empty());
    // Copied, so the last check can still use its shot id whatever the calls do to the
    // presentation.
    const PresentationSlot slot = slots.front();
    TilePointer::hoverShot(r.core(), r.inspection(), slot);
    TilePointer::clickShot(r.core(), r.inspection(), slot, {});
    EXPECT_FALSE(r.inspection().state().inspectionLoupeShotID);
    EXPECT_EQ(r.stateOf(slot.shotID), ReviewState::unreviewed);
}

}  // namespace
}  // namespace selvarin::testing
