/*
 * Checks that the appearance coordinator applies a mode or an icon only when it differs from the
 * last one applied, and that a ShellSession loads, stores and announces the display choices. The
 * coordinator tests call refresh() by hand through recording callbacks and compare the ordered
 * call list, clearing it between steps so that a list shows one refresh. In the session tests a
 * setter stores its value at once, while the observer hears of it when the loop runs. The
 * coordinator ignores refreshes until its active flag is set.
 */
#include "workspace/shell/SelvarinAppearanceCoordinator.h"

#include "platform/PreferenceStore.h"
#include "store/StoreTestRig.h"
#include "workspace/shell/ShellSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvarin {
namespace {

// A coordinator whose drawing side records what it was asked.
struct CoordinatorRig {
    // One list for all three callbacks, so comparing it checks their order and also that nothing
    // else was called.
    std::vector<std::string> calls;
    bool systemDark = false;
    // The icon callback returns this; false stands for an icon that could not be loaded.
    bool iconLoads = true;
    // The callbacks capture this, so a rig must stay where it was built: a copy's callbacks would
    // still write into the first rig. The coordinator is declared last so that the members its
    // callbacks use exist before it.
    SelvarinAppearanceCoordinator coordinator{
        [this](std::optional<SelvarinAppearance> forced) {
            calls.push_back(std::string("appearance:") + (forced ? std::string(rawValue(*forced)) : "none"));
        },
        [this] {
            calls.push_back("readDark");
            return systemDark;
        },
        [this](SelvarinIconStyle style) {
            calls.push_back(style == SelvarinIconStyle::dark ? "icon:dark" : "icon:light");
            return iconLoads;
        }};
};

// An ignored refresh must also leave lastMode and lastIcon empty, or the coordinator would claim a
// mode that was never applied.
TEST(AppearanceCoordinator, doesNothingBeforeItIsActive) {
    CoordinatorRig r;
    r.coordinator.refresh(SelvarinAppearance::dark);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(r.coordinator.lastMode, std::nullopt);
    EXPECT_EQ(r.coordinator.lastIcon, std::nullopt);
}

TEST(AppearanceCoordinator, followsTheDesktopInSystemModeAndAppliesAModeOnce) {
    CoordinatorRig r;
    r.coordinator.active = true;
    r.coordinator.refresh(SelvarinAppearance::system);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"appearance:none", "readDark", "icon:light"}));
    r.calls.clear();
    r.coordinator.refresh(SelvarinAppearance::system);
    // The mode is unchanged and not applied again, but the desktop is still read, because it can
    // turn dark without the mode changing.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"readDark"}));
    r.calls.clear();
    r.systemDark = true;
    r.coordinator.refresh(SelvarinAppearance::system);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"readDark", "icon:dark"}));
    EXPECT_EQ(r.coordinator.lastIcon, SelvarinIconStyle::dark);
}

// lastIcon moves only when the load succeeds. After the failure it is still light, so the next
// dark refresh sees a difference and loads again, while lastMode is already dark and the
// appearance is not applied twice.
TEST(AppearanceCoordinator, aFailedIconIsTriedAgainAtTheNextRefresh) {
    CoordinatorRig r;
    r.coordinator.active = true;
    r.coordinator.refresh(SelvarinAppearance::light);
    ASSERT_EQ(r.coordinator.lastIcon, SelvarinIconStyle::light);
    r.iconLoads = false;
    r.calls.clear();
    r.coordinator.refresh(SelvarinAppearance::dark);
    // systemDark is still false here, so the dark icon comes from the forced mode and not from the
    // desktop.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"appearance:dark", "readDark", "icon:dark"}));
    EXPECT_EQ(r.coordinator.lastMode, SelvarinAppearance::dark);
    EXPECT_EQ(r.coordinator.lastIcon, SelvarinIconStyle::light);
    r.calls.clear();
    r.coordinator.refresh(SelvarinAppearance::dark);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"readDark", "icon:dark"}));
}

// The mode changes, so the forced appearance is lifted, but the light desktop asks for the light
// icon that lastIcon already holds.
TEST(AppearanceCoordinator, fromLightToSystemOnALightDesktopLoadsNoIcon) {
    CoordinatorRig r;
    r.coordinator.active = true;
    r.coordinator.refresh(SelvarinAppearance::light);
    r.calls.clear();
    r.coordinator.refresh(SelvarinAppearance::system);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"appearance:none", "readDark"}));
}

TEST(ShellSession, readsTheChoicesAndWritesEachChangeAtOnce) {
    testing::StoreRig rig;
    ShellSession session(rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(),
                         rig.persistence.defaults.get(), rig.loop);
    EXPECT_EQ(session.state().uiTheme, SelvarinTheme::apricot);
    EXPECT_EQ(session.state().appearanceMode, SelvarinAppearance::system);
    EXPECT_TRUE(session.state().showsShortcutHints);
    EXPECT_FALSE(session.appearanceCoordinator().active);

    std::vector<std::uint32_t> heard;
    session.subscribe([&](std::uint32_t changes) { heard.push_back(changes); });
    session.setUITheme(SelvarinTheme::rose);
    // Read before the loop has run, which shows that the setter writes directly and not in a later
    // turn.
    EXPECT_EQ(rig.persistence.defaults->stringValue(kPalettePreferenceKey), "rose");
    EXPECT_EQ(session.appearanceCoordinator().lastMode, std::nullopt);  // the palette does not refresh it

    // Set before the mode changes, since an inactive coordinator would leave lastMode empty.
    session.appearanceCoordinator().active = true;
    session.setAppearanceMode(SelvarinAppearance::dark);
    EXPECT_EQ(rig.persistence.defaults->stringValue(kBrightnessPreferenceKey), "dark");
    EXPECT_EQ(session.state().appearanceMode, SelvarinAppearance::dark);
    EXPECT_EQ(session.appearanceCoordinator().lastMode, SelvarinAppearance::dark);
    rig.loop.runUntilIdle();
    // Both changes of the turn reach the observer once.
    EXPECT_EQ(heard, std::vector<std::uint32_t>{ShellSession::kChanged});

    session.setShowsShortcutHints(false);
    EXPECT_EQ(rig.persistence.defaults->boolValue(kInlineShortcutHintsPreferenceKey), false);

    // A session built afterwards starts from what was stored.
    ShellSession next(rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(),
                      rig.persistence.defaults.get(), rig.loop);
    // All three stored values differ from the starting ones (apricot, system, hints shown), so a
    // session that fell back to those would fail here.
    EXPECT_EQ(next.state().uiTheme, SelvarinTheme::rose);
    EXPECT_EQ(next.state().appearanceMode, SelvarinAppearance::dark);
    EXPECT_FALSE(next.state().showsShortcutHints);
}

TEST(ShellSession, theFocusViewNeedsAProjectAndNoFinishCheck) {
    testing::StoreRig rig;
    ShellSession session(rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(),
                         rig.persistence.defaults.get(), rig.loop);
    session.toggleFocusMode();
    EXPECT_FALSE(rig.store.commands().state().focusMode);
    rig.open(rig.makeProject("案件"));
    session.toggleFocusMode();
    EXPECT_TRUE(rig.store.commands().state().focusMode);
    rig.store.navigation().setShowingFinishCheck(true);
    session.toggleFocusMode();
    // Focus mode is already on, so a toggle that took effect would have switched it off; it stays
    // on because the finish check is showing.
    EXPECT_TRUE(rig.store.commands().state().focusMode);
}

}  // namespace
}  // namespace selvarin
