// The zoom cycle's menu: its sequence text and toggles over the display
// settings' cycle in force, and the changes it makes there.
#include "workspace/loupe/LoupeZoomCycleSetting.h"

#include "store/display/DisplaySettings.h"
#include "workspace/loupe/LoupeStoreFixture.h"

namespace selvarin {
namespace {

using Values = std::vector<double>;

// Exercises the setting that works directly on the display settings, with no preference store of
// its own.
class ZoomCycleMenu : public testing::LoupeStoreFixture {
protected:
    LoupeZoomCycleSetting setting{rig.store.display()};
};

TEST_F(ZoomCycleMenu, AToggleChangesTheCycleInForceAndARefusedCycleNothing) {
    EXPECT_EQ(setting.sequence(), "25 → 100 → 200 → 400%");
    // The new value is placed by size, between 0.25 and 1, not appended.
    setting.setToggle(0.5, true);
    EXPECT_EQ(rig.store.display().state().loupeZoomCycle, (Values{0.25, 0.5, 1, 2, 4}));
    EXPECT_EQ(setting.zoomCycle(), (Values{0.25, 0.5, 1, 2, 4}));
    EXPECT_EQ(setting.sequence(), "25 → 50 → 100 → 200 → 400%");
    // A cycle needs at least two values. The refused one leaves the earlier five in force instead
    // of resetting to the default.
    setting.setZoomCycle({1});
    EXPECT_EQ(setting.zoomCycle(), (Values{0.25, 0.5, 1, 2, 4}));
    setting.setToggle(0.5, false);
    EXPECT_EQ(setting.zoomCycle(), (Values{0.25, 1, 2, 4}));
}

TEST_F(ZoomCycleMenu, ATwoValueCycleCannotLoseAValue) {
    setting.setZoomCycle({1, 4});
    for (const auto& toggle : setting.toggles()) {
        const bool member = toggle.value == 1 || toggle.value == 4;
        EXPECT_EQ(toggle.on, member) << toggle.title;
        // With just two values left, those that are on are locked and those that are off can still
        // be added.
        EXPECT_EQ(toggle.enabled, !member) << toggle.title;
    }
    EXPECT_EQ(setting.toggles().front().title, "10%");
    // Goes past the disabled toggle and calls the setter directly: removing 4 would leave {1}, so
    // the setter has to refuse by itself.
    setting.setToggle(4, false);
    EXPECT_EQ(setting.zoomCycle(), (Values{1, 4})) << "a cycle of one value is refused";
}

}  // namespace
}  // namespace selvarin
