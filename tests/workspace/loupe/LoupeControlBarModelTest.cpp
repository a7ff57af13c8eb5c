// The docked loupe's control bar over a real store: which preset is
// highlighted and what the menu and label read for a stored, a live and a
// pinched magnification; one commit per preset, slider release and reset;
// the lock in comparison and single-shot review; the popover's texts.
#include "workspace/loupe/LoupeControlBarModel.h"

#include "store/core/InspectionCoordinator.h"
#include "workspace/loupe/LoupeStoreFixture.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace selvarin {
namespace {

// The bar shares the store, the loupe controls and the zoom operations with the fixture, so a test
// can act as the canvas through ops or as the pointer through the store, then read the result from
// the bar. The fakes come first because the bar is constructed with them.
class BarFixture : public testing::LoupeStoreFixture {
public:
    testing::FakeWorkspaceSeams fakes;
    LoupeControlBarModel bar{rig.store.core(), rig.store.commands(), rig.store.display(), rig.store.loupe(), controls,
                             ops, fakes};

    // Changes only the stored value and bypasses the bar, so no live magnification is left behind.
    void storeMagnification(double value) {
        editDisplay([value](LocalDisplayPreferences& p) { p.magnification = value; });
    }
    // Collects every highlighted preset instead of stopping at the first, so two lit buttons at
    // once would fail a comparison with a single title.
    std::vector<std::string> highlighted() const {
        std::vector<std::string> out;
        for (const auto& b : bar.standardPresets())
            if (b.highlighted) out.push_back(b.title);
        return out;
    }
};

// The bar in single-shot review, the check on the store's own slice.
class BarInCheck : public testing::InspectionLoupeFixture {
public:
    testing::FakeWorkspaceSeams fakes;
    LoupeControlBarModel bar{r.core(), r.store().commands(), r.store().display(), r.store().loupe(), controls, ops,
                             fakes};
};

// One magnification state and the three things the bar should show for it. PrintTo makes
// googletest print the case's name instead of the raw bytes of the struct.
struct ReadingCase {
    const char* name;
    friend void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }
    double stored;
    // When set, it is previewed on top of the stored value and must win over it; when empty, the
    // stored value is what the bar reads.
    std::optional<double> live;  // previewed through the store
    std::vector<std::string> highlighted;
    const char* menu;
    const char* label;
};

class BarReading : public BarFixture, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(BarReading, HighlightMenuTitleAndZoomLabelFollowTheEffectiveMagnification) {
    storeMagnification(GetParam().stored);
    // Previewed after the stored value is written, so both exist at once and the reading has to
    // choose between them.
    if (GetParam().live) controls.previewMagnification(*GetParam().live);
    EXPECT_EQ(highlighted(), GetParam().highlighted);
    EXPECT_EQ(bar.lowZoomMenu().title, GetParam().menu);
    // The spoken value is the percentage in each case, even where the visible title is the general
    // 低倍率.
    EXPECT_EQ(bar.lowZoomMenu().accessibilityValue, LoupeMagnificationText::percent(bar.effectiveMagnification()));
    EXPECT_EQ(bar.details().zoomLabel, GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BarReading,
    ::testing::Values(ReadingCase{"storedStandard", 2, std::nullopt, {"200%"}, "低倍率", "200%"},
                      ReadingCase{"nearStandardHighlightsButIsNotOne", 1.996, std::nullopt, {"200%"}, "200%", "200%"},
                      ReadingCase{"justOutsideTheTolerance", 1.994, std::nullopt, {}, "199%", "199%"},
                      ReadingCase{"wide", 0.25, std::nullopt, {}, "25%", "25%"},
                      ReadingCase{"between", 1.5, std::nullopt, {}, "150%", "150%"},
                      ReadingCase{"liveOverStored", 1, 4.0, {"400%"}, "低倍率", "400%"},
                      ReadingCase{"liveWide", 2, 0.1, {}, "10%", "10%"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarFixture, PresetTextsAndTheLowZoomItems) {
    const auto presets = bar.standardPresets();
    // The size is asserted first because the lines below index into the list; the menu items and
    // wide presets are guarded the same way.
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].help, "原寸に戻す（100%）");
    EXPECT_EQ(presets[1].help, "虫眼鏡を200%にする");
    EXPECT_EQ(presets[2].help, "虫眼鏡を400%にする");
    EXPECT_EQ(presets[0].accessibility, "虫眼鏡の倍率 100パーセント");
    EXPECT_EQ(presets[2].accessibility, "虫眼鏡の倍率 400パーセント");
    const auto menu = bar.lowZoomMenu();
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0], (LoupeMenuChoice{0.1, "10%で広く見る"}));
    EXPECT_EQ(menu.items[1], (LoupeMenuChoice{0.25, "25%で広く見る"}));
    EXPECT_EQ(menu.items[2], (LoupeMenuChoice{0.5, "50%で広く見る"}));
    const auto details = bar.details();
    ASSERT_EQ(details.wide.size(), 3u);
    EXPECT_EQ(details.wide[0].title, "10%");
    EXPECT_EQ(details.wide[2].title, "50%");
}

// A preset chosen in the middle of a pinch has to win. It stores its value, drops the live one and
// takes the zoom away from the canvas, so the canvas's later finish finds nothing of its own to
// commit.
TEST_F(BarFixture, APresetCommitStoresTheValueClearsTheLiveOneAndEndsACanvasZoom) {
    // The identifier stands for the canvas that is zooming; the finish must pass the same one as
    // the preview.
    const platform::Uuid owner = platform::Uuid::random();
    ASSERT_TRUE(ops.previewDockZoom(1.5, owner, context()));
    EXPECT_EQ(bar.effectiveMagnification(), 1.5) << "the bar follows the pinch";
    EXPECT_EQ(bar.lowZoomMenu().title, "150%");
    bar.commitPreset(4);
    EXPECT_EQ(storedMagnification(), 4);
    EXPECT_FALSE(live.magnification());
    EXPECT_FALSE(live.zoomOwner()) << "the canvas no longer owns the zoom";
    // This is the call a canvas makes when its gesture ends, here arriving after the preset. If it
    // still committed, the stored value would go from 4 back to 1.5.
    ops.finishDockZoom(owner, context());
    EXPECT_EQ(storedMagnification(), 4) << "the canvas's pending finish changes nothing";
    EXPECT_EQ(highlighted(), (std::vector<std::string>{"400%"}));
}

// Each preview replaces the one before it: 2.0 followed by 0.5 reads 50%, not the 100% that
// multiplying the two would give. Only the finish stores a value, and it is the last one
// previewed.
TEST_F(BarFixture, APinchIsFollowedLiveAndTheCommittedValueShowsAfterTheFinish) {
    storeMagnification(1);
    const platform::Uuid owner = platform::Uuid::random();
    ops.previewDockZoom(2.0, owner, context());
    EXPECT_EQ(highlighted(), (std::vector<std::string>{"200%"}));
    EXPECT_EQ(bar.reading().seen(), 2.0);
    ops.previewDockZoom(0.5, owner, context());
    EXPECT_EQ(bar.lowZoomMenu().title, "50%");
    ops.finishDockZoom(owner, context());
    // Once the live value is gone the reading has nothing of its own to show, so the label below
    // comes from the stored 0.5.
    EXPECT_FALSE(bar.reading().seen());
    EXPECT_EQ(storedMagnification(), 0.5);
    EXPECT_EQ(bar.details().zoomLabel, "50%");
}

TEST_F(BarFixture, TheSliderPreviewsEveryStepAndCommitsOnceOnRelease) {
    storeMagnification(1);
    bar.sliderEditingChanged(true);
    bar.sliderChanged(1.4);
    bar.sliderChanged(2.6);
    // The slider's steps go to the live value only, so a drag of many steps costs one write to the
    // store, made on release.
    EXPECT_EQ(storedMagnification(), 1) << "nothing is stored while dragging";
    EXPECT_EQ(bar.details().sliderValue, 2.6);
    // Counted after the previews, so that only the notifications of the release itself are
    // measured.
    const int before = notifications;
    bar.sliderEditingChanged(false);
    EXPECT_EQ(storedMagnification(), 2.6);
    EXPECT_FALSE(live.magnification());
    EXPECT_EQ(notifications, before + 1) << "the live value's clearing is told once";
    // A second release finds no live value to commit. Falling back to the stored magnification
    // keeps 2.6 instead of writing an empty or default one.
    bar.sliderEditingChanged(false);
    EXPECT_EQ(storedMagnification(), 2.6) << "a release without a live value commits the stored one";
}

TEST_F(BarFixture, DoubleClickingTheSliderCommitsOneHundredPercent) {
    // 3 matches no preset, so the 100% highlight at the end can only come from the reset.
    storeMagnification(3);
    bar.sliderReset();
    EXPECT_EQ(storedMagnification(), 1);
    EXPECT_FALSE(live.magnification());
    EXPECT_EQ(highlighted(), (std::vector<std::string>{"100%"}));
}

TEST_F(BarFixture, LockingInComparisonTakesTheLivePointAndUnlockingKeepsIt) {
    // The hover gives a live point and stores nothing; locking is what copies it into the
    // settings.
    rig.store.loupe().setDirectLoupeHover({0.3, 0.7});
    bar.toggleLock();
    EXPECT_TRUE(rig.store.core().displaySettings().loupeLocked);
    EXPECT_EQ(rig.store.core().displaySettings().loupePoint, (NormalizedPoint{0.3, 0.7}));
    EXPECT_TRUE(bar.lockButton().locked);
    bar.toggleLock();
    EXPECT_FALSE(rig.store.core().displaySettings().loupeLocked);
    EXPECT_FALSE(bar.lockButton().locked);
}

TEST_F(BarFixture, LockingWithoutALivePointStoresNoPoint) {
    // An old point is stored first to show that locking overwrites it: with no live point the
    // stored one becomes empty instead of staying at 0.1, 0.1.
    editDisplay([](LocalDisplayPreferences& p) { p.loupePoint = NormalizedPoint{0.1, 0.1}; });
    bar.toggleLock();
    EXPECT_TRUE(rig.store.core().displaySettings().loupeLocked);
    EXPECT_FALSE(rig.store.core().displaySettings().loupePoint);
}

// In single-shot review the lock belongs to one shot and is kept in the inspection coordinator's
// positions, keyed by shot. The comparison's loupeLocked setting and the page's other shot have to
// stay as they were.
TEST_F(BarInCheck, InSingleShotReviewTheLockIsTheFollowedShotsOwn) {
    startCheck();
    // The second slot is followed, so a lock wrongly put on the page's first shot would be
    // noticed.
    followSlot(1);
    const platform::Uuid shot = slots().at(1).shotID;
    // Held by reference, so the checks after each toggle see the coordinator's current entries and
    // not a copy from before the lock.
    const auto& positions = r.core().inspectionCoordinator().positions;
    ASSERT_FALSE(positions.count(shot)) << "no position before the lock";
    bar.toggleLock();
    // Asserted because at() below throws for a shot that has no entry.
    ASSERT_TRUE(positions.count(shot));
    EXPECT_TRUE(positions.at(shot).locked);
    EXPECT_EQ(positions.at(shot).center, (NormalizedPoint{0.5, 0.5})) << "a shot without a position is locked at the centre";
    EXPECT_FALSE(r.core().displaySettings().loupeLocked) << "the comparison lock is untouched";
    EXPECT_TRUE(bar.lockButton().locked) << "the button shows that shot's lock";
    EXPECT_FALSE(positions.count(slots().at(0).shotID));
    // Unlocking clears the flag but keeps the shot's entry, which is why at() still finds it.
    bar.toggleLock();
    EXPECT_FALSE(positions.at(shot).locked);
}

// With no slots there is no followed shot that could carry a lock, so the toggle falls back to the
// comparison's setting and creates no position.
TEST_F(BarFixture, InSingleShotReviewWithoutPresentedSlotsTheComparisonLockToggles) {
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
    rig.store.core().setSelectedAssetIDs({});
    // Presents the empty selection; the assertion below makes sure the test really runs without
    // slots.
    rig.store.core().presentationChanged(true);
    ASSERT_TRUE(slots().empty());
    bar.toggleLock();
    EXPECT_TRUE(rig.store.core().displaySettings().loupeLocked);
    EXPECT_TRUE(rig.store.core().inspectionCoordinator().positions.empty());
}

// The expected button is listed in the order locked state, title, symbol, key hint, width, and
// then its two longer texts.
struct LockCase {
    const char* name;
    friend void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }
    bool locked;
    // Handed to the fake seams, where the bar looks up whether key hints are shown.
    bool hints;
    LoupeLockButton expected;
};

class LockButtonTexts : public BarFixture, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockButtonTexts, TitleSymbolHintWidthAndHelp) {
    editDisplay([](LocalDisplayPreferences& p) { p.loupeLocked = GetParam().locked; });
    fakes.keyHints = GetParam().hints;
    // The whole button is compared at once, so a case fails if any single text, the symbol or the
    // width is off.
    EXPECT_EQ(bar.lockButton(), GetParam().expected);
}

// The width follows the hint and not the lock: 125 with the hint shown, whether locked or
// following, and 80 without it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockButtonTexts,
    ::testing::Values(
        LockCase{"lockedWithHints", true, true,
                 {true, "固定中", "lock.fill", "Shift+Space", 125, "位置の固定を解除", "固定を解除して写真上のポインターに追従"}},
        LockCase{"followingWithHints", false, true,
                 {false, "追従", "cursorarrow.motionlines", "Shift+Space", 125, "虫眼鏡の位置を固定", "現在の位置で固定"}},
        LockCase{"followingWithoutHints", false, false,
                 {false, "追従", "cursorarrow.motionlines", std::nullopt, 80, "虫眼鏡の位置を固定", "現在の位置で固定"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarFixture, TheLockKeyHintInSingleShotReviewWantsABatch) {
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
    EXPECT_FALSE(bar.dockLockKeyHint()) << "no batch";
}

// The key is only advertised where the followed shot and the session's selected shot are the same
// one. Otherwise the hint would stand beside a lock on a different shot from the session's.
TEST_F(BarInCheck, TheLockKeyHintInSingleShotReviewNeedsTheFollowedShotToBeTheSessionsOwn) {
    startCheck();
    followSlot(1);
    // Pins the starting point: the session selects slot 0 while the loupe follows slot 1, so the
    // two differ.
    ASSERT_EQ(r.session().selectedShotID, slots().at(0).shotID) << "a fresh page selects its first shot";
    EXPECT_FALSE(bar.dockLockKeyHint()) << "the session's shot is the page's first, not the followed one";
    EXPECT_FALSE(bar.lockButton().keyHint);
    // Brings the session to the followed shot without moving the loupe; that agreement alone makes
    // the hint appear.
    r.inspection().selectOnlyInspectionShot(slots().at(1).shotID);
    ASSERT_EQ(r.session().selectedShotID, slots().at(1).shotID);
    EXPECT_EQ(bar.dockLockKeyHint(), "Shift+Space");
    EXPECT_EQ(bar.lockButton().keyHint, "Shift+Space");
}

TEST_F(BarFixture, ThePopoversCentreAndRefreshTitlesFollowTheMode) {
    EXPECT_EQ(bar.details().centreTitle, "中央に戻す");
    EXPECT_EQ(bar.details().refreshTitle, "虫眼鏡を再描画");
    // Face mode stays on for the rest of the test, so the later return to 中央に戻す is due to the
    // workflow change and not to the mode being switched off.
    rig.store.core().setViewFaceMode(true);
    EXPECT_EQ(bar.details().centreTitle, "目元に戻す");
    // Single-shot review and the secondary display are set in one edit; the two titles below are
    // checked for that combination.
    rig.editWorkflow([](FocusWorkflowRecord& w) {
        w.singletonReview = true;
        w.destination = LoupeDestination::secondaryDisplay;
    });
    EXPECT_EQ(bar.details().centreTitle, "中央に戻す") << "single-shot review has no eyes to go back to";
    EXPECT_EQ(bar.details().refreshTitle, "虫眼鏡を再接続");
}

TEST_F(BarFixture, TheDetailsFlagAndTheCentreAndRefreshActions) {
    EXPECT_FALSE(bar.detailsShown());
    bar.toggleDetails();
    EXPECT_TRUE(bar.detailsShown());
    bar.detailsClosed();
    EXPECT_FALSE(bar.detailsShown());

    // Both a stored and a live point are put in place, because the reset has to clear the two of
    // them; a live point left over would still hold the loupe off the centre.
    editDisplay([](LocalDisplayPreferences& p) { p.loupePoint = NormalizedPoint{0.2, 0.2}; });
    rig.store.loupe().setDirectLoupeHover({0.4, 0.4});
    bar.resetCentre();
    EXPECT_FALSE(rig.store.core().displaySettings().loupePoint);
    EXPECT_FALSE(live.point());
    // The hover is set again since the reset has just removed it, and refreshing must drop it too.
    rig.store.loupe().setDirectLoupeHover({0.4, 0.4});
    bar.refreshLoupe();
    EXPECT_FALSE(live.point());
}

// Labels round to the nearest whole percent: 0.996 is 99.6 and reads 100%, 1.234 is 123.4 and
// reads 123%. The menu keeps its general title at the standard values 1 and 4 and shows the number
// at 0.5.
TEST(LoupeMagnificationText, PercentagesOfPresetsAndLabels) {
    EXPECT_EQ(LoupeMagnificationText::presetPercent(0.1), 10);
    EXPECT_EQ(LoupeMagnificationText::presetPercent(0.25), 25);
    EXPECT_EQ(LoupeMagnificationText::presetPercent(4), 400);
    EXPECT_EQ(LoupeMagnificationText::zoomLabel(0.996), "100%");
    EXPECT_EQ(LoupeMagnificationText::zoomLabel(1.234), "123%");
    EXPECT_EQ(LoupeMagnificationText::percent(0.25), "25%");
    EXPECT_EQ(LoupeLowZoomMenuModel::of(1).title, "低倍率");
    EXPECT_EQ(LoupeLowZoomMenuModel::of(4).title, "低倍率");
    EXPECT_EQ(LoupeLowZoomMenuModel::of(0.5).title, "50%");
}

}  // namespace
}  // namespace selvarin

// --- Fitting the bar into a narrow loupe column ---------------------------------------------

namespace selvarin {
namespace {

// A bar of the usual sizes: 140 (116 narrow) presets, a 56 menu, a 24 cycle,
// an 80 lock (26 as its symbol) and a 24 details button, 6 apart, 16 margins.
LoupeBarWidths usualBar() {
    // Each piece brings one gap of 6 with it, so dropping a piece frees its width plus that gap:
    // the menu gives back 56 + 6 = 62, the cycle 24 + 6 = 30. Swapping the lock's title for its
    // symbol frees 80 − 26 = 54 and no gap.
    LoupeBarWidths w;
    w.presets = 140;
    w.presetsNarrow = 116;
    w.lowZoom = 56;
    w.cycle = 24;
    w.lockFull = 80;
    w.lockSymbol = 26;
    w.details = 24;
    w.spacing = 6;
    w.margins = 16;
    return w;
}

struct FitCase {
    const char* name;
    friend void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
    double available;
    // The flags read lock title, low-zoom menu, cycle menu, narrow presets. The first three are
    // given up from left to right, and the fourth turns on last.
    LoupeBarFit fit;
};

class BarFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(BarFit, DropsTheLockTitleThenTheMenusThenNarrowsThePresets) {
    const LoupeBarFit fit = LoupeBarFit::in(GetParam().available, usualBar());
    EXPECT_EQ(fit, GetParam().fit);
    const double width = LoupeBarFit::width(fit, usualBar());
    // Narrow presets are the last resort and are chosen even when they do not fit: at 120
    // available the bar still needs 200. That is why the bound is checked only for the fits before
    // it.
    if (!fit.narrowPresets) EXPECT_LE(width, GetParam().available) << "what is kept fits";
}

// Full: 16 + 140 + 56 + 24 + 80 + 24 + 5 × 6 = 370; the lock as its symbol 316;
// without the menu 254; without the cycle 224; narrow presets 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarFit,
    ::testing::Values(FitCase{"wide", 600, {true, true, true, false}},
                      FitCase{"exactlyAll", 370, {true, true, true, false}},
                      FitCase{"lockSymbol", 369, {false, true, true, false}},
                      FitCase{"noLowZoomMenu", 300, {false, false, true, false}},
                      FitCase{"noCycleMenu", 250, {false, false, false, false}},
                      FitCase{"narrowPresets", 220, {false, false, false, true}},
                      FitCase{"narrowerThanAnything", 120, {false, false, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BarFitWidths, ALockTooWideForItsOwnMaximumAndABarWithoutACycleMenu) {
    LoupeBarWidths w = usualBar();
    // Zero stands for a title that cannot be shown at all, so even 1000 of room gives the symbol
    // and a width of 316.
    w.lockFull = 0;  // the title does not fit the lock's maximum
    EXPECT_FALSE(LoupeBarFit::in(1000, w).lockTitle);
    EXPECT_EQ(LoupeBarFit::width(LoupeBarFit::in(1000, w), w), 316);
    // The missing menu takes its gap along: 316 − 24 − 6 = 286.
    w.cycle = 0;  // no cycle menu: no piece and no gap for it
    EXPECT_EQ(LoupeBarFit::width(LoupeBarFit::in(1000, w), w), 286);
    // 286 is too wide for 230, and without the low-zoom menu 286 − 62 = 224 fits. The dropping
    // stops there, so the cycle flag stays true although that piece has no width.
    EXPECT_EQ(LoupeBarFit::in(230, w), (LoupeBarFit{false, false, true, false}));
}

}  // namespace
}  // namespace selvarin
