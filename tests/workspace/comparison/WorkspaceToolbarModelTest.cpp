// The comparison toolbar's controls over a real store: what each reads,
// when it is enabled, and what the store holds after it is used; the typed
// loupe size against the standard text-to-number reading.
#include "workspace/comparison/WorkspaceToolbarModel.h"

#include "store/DecisionFixtures.h"
#include "store/facemode/FaceModeRig.h"
#include "workspace/comparison/WorkspaceSeamsFake.h"
#include "workspace/shell/WorkspaceSlices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

// Stacks the toolbar on the controls and the controls on the layout, so the declaration order
// below must stay as it is. The rig comes from the DecisionFixture base, which is built before
// these members.
class ToolbarFixture : public ::testing::Test, public testing::DecisionFixture {
public:
    testing::FakeWorkspaceSeams fakes;
    WorkspaceLayoutModel layout{rig.store.core(), rig.store.navigation(), rig.store.viewEdits(), rig.store.display(),
                                rig.store.images(), fakes, rig.loop};
    WorkspaceControls controls{WorkspaceControlsSlices::of(WorkspaceSlices::of(rig.store)), layout, fakes.seams()};
    // Given the same fake as the controls, so one change to it reaches both models.
    WorkspaceToolbarModel toolbar{WorkspaceToolbarSlices::of(WorkspaceSlices::of(rig.store)), controls, fakes.seams()};

    AppStore& store() { return rig.store; }
    // Returns a copy, so a result kept in a local stays as it was while the store changes. Tests
    // use that for before and after comparisons and call this again to see the new state.
    ProjectSettings settings() { return rig.store.core().displaySettings(); }
};

// --- The typed loupe size ---------------------------------------------------------

struct NumberCase {
    const char* name;
    friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    // Empty means the text must be refused as a whole.
    std::optional<double> value;
};

class TypedNumber : public ::testing::TestWithParam<NumberCase> {};

// Presence is asserted first, so the line after it can read both optionals. For an infinite
// expectation only presence is checked and the value is not compared.
TEST_P(TypedNumber, TheWholeTextOrNothing) {
    const auto value = WorkspaceToolbarModel::number(GetParam().text);
    ASSERT_EQ(value.has_value(), GetParam().value.has_value());
    if (value && std::isfinite(*GetParam().value)) EXPECT_EQ(*value, *GetParam().value);
}

// The forms strtod knows are accepted, so 1e3 gives 1000 and 0x10 gives 16, but the text must be
// used up from its first character to its last. A leading space is refused although strtod itself
// would skip it, and 300pt is refused instead of being read as 300.
INSTANTIATE_TEST_SUITE_P(Cases, TypedNumber,
                         ::testing::Values(NumberCase{"plain", "300", 300.0}, NumberCase{"decimal", "312.5", 312.5},
                                           NumberCase{"plusSign", "+300", 300.0}, NumberCase{"minus", "-5", -5.0},
                                           NumberCase{"exponent", "1e3", 1000.0}, NumberCase{"hex", "0x10", 16.0},
                                           NumberCase{"empty", "", std::nullopt},
                                           NumberCase{"leadingSpace", " 300", std::nullopt},
                                           NumberCase{"trailingSpace", "300 ", std::nullopt},
                                           NumberCase{"unit", "300pt", std::nullopt},
                                           NumberCase{"letters", "abc", std::nullopt},
                                           NumberCase{"twoSigns", "+-3", std::nullopt},
                                           NumberCase{"comma", "3,5", std::nullopt},
                                           NumberCase{"infinity", "inf", HUGE_VAL}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
    const char* typed;
    double stored;
};

class TypedLoupeSize : public ToolbarFixture, public ::testing::WithParamInterface<SizeCase> {};

// A finite number is limited to the range, so 5000 stores 2000 and 12 stores 80. Text that cannot
// be read leaves the stored size alone, and so does inf, although number accepts it: the limits do
// not turn infinity into 2000.
TEST_P(TypedLoupeSize, ClampedIntoEightyToTwoThousandOrLeftAlone) {
    const double before = settings().loupeSize;
    // The rows that expect no change name 220 as their result, so a different starting size must
    // stop the test here.
    ASSERT_EQ(before, 220);
    toolbar.setSizeDraft(GetParam().typed);
    toolbar.applySizeDraft();
    EXPECT_EQ(settings().loupeSize, GetParam().stored);
    EXPECT_EQ(toolbar.sizeDraft(), GetParam().typed) << "the text stays as typed";
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedLoupeSize,
                         ::testing::Values(SizeCase{"tooLarge", "5000", 2000}, SizeCase{"tooSmall", "12", 80},
                                           SizeCase{"inRange", "300", 300}, SizeCase{"leadingSpace", " 300", 220},
                                           SizeCase{"unit", "300pt", 220}, SizeCase{"letters", "abc", 220},
                                           SizeCase{"notANumber", "nan", 220}, SizeCase{"infinite", "inf", 220}),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows the notifications of the live loupe: the preview of 640 gives one, and applying the
// typed 300 clears that preview and gives the second. Applying again finds no live size, so the
// count stays at two.
TEST_F(ToolbarFixture, ApplyingClearsAPreviewedSizeAndTellsTheLiveLoupeOnce) {
    int told = 0;
    store().loupe().liveLoupe().subscribe([&](const LiveLoupeState&) { ++told; });
    toolbar.loupeSizeChanged(640);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(toolbar.alignment().size.value, 640) << "the slider shows the live size";
    toolbar.setSizeDraft("300");
    toolbar.applySizeDraft();
    EXPECT_EQ(settings().loupeSize, 300);
    EXPECT_FALSE(store().loupe().liveLoupe().size());
    EXPECT_EQ(told, 2);
    toolbar.applySizeDraft();
    EXPECT_EQ(told, 2) << "nothing to clear, nothing told";
}

// The live size is limited before it is stored, so a drag to 5000 leaves 2000. The release also
// clears the live size, which is why a second release has nothing to commit.
TEST_F(ToolbarFixture, TheSizeSliderCommitsTheShownSizeOnRelease) {
    toolbar.loupeSizeChanged(5000);
    toolbar.loupeSizeEnded();
    EXPECT_EQ(settings().loupeSize, 2000);
    EXPECT_FALSE(store().loupe().liveLoupe().size());
    toolbar.loupeSizeEnded();
    EXPECT_EQ(settings().loupeSize, 2000) << "a release without a live size keeps the stored one";
}

// The typed field is a draft, filled when the popover goes from hidden to shown and otherwise left
// to the user.
TEST_F(ToolbarFixture, ShowingThePopoverFillsTheTypedSizeWithTheWholeLoupeSize) {
    EXPECT_EQ(toolbar.sizeDraft(), "220");
    store().display().updateSettings([](ProjectSettings& s) { s.loupeSize = 333.7; });
    toolbar.setShowAlignment(true);
    EXPECT_TRUE(toolbar.showAlignment());
    // The fraction is cut, not rounded: 333.7 fills the field with 333, where rounding would give
    // 334.
    EXPECT_EQ(toolbar.sizeDraft(), "333");
    toolbar.setSizeDraft("40");
    // Asking to show a popover that is already shown must not refill the draft, or it would
    // overwrite typing in progress.
    toolbar.setShowAlignment(true);
    EXPECT_EQ(toolbar.sizeDraft(), "40") << "still shown: the typing stays";
    toolbar.setShowAlignment(false);
    EXPECT_FALSE(toolbar.showAlignment());
}

// --- The position popover ----------------------------------------------------------------

TEST_F(ToolbarFixture, SavedPositionsTheirNameAndTheDeleteRule) {
    // The popover is a snapshot of the store, so it has to be read again after each edit to see
    // the result.
    auto popover = toolbar.alignment();
    ASSERT_EQ(popover.sets.size(), 1u);
    EXPECT_EQ(popover.sets[0].name, "位置 1");
    EXPECT_EQ(popover.selection, popover.sets[0].id);
    EXPECT_EQ(popover.name, "位置 1");
    EXPECT_FALSE(popover.deleteSet.enabled) << "one set cannot be deleted";
    EXPECT_TRUE(popover.resetAnchors.enabled);

    ASSERT_TRUE(store().viewEdits().addPositionSet());
    popover = toolbar.alignment();
    ASSERT_EQ(popover.sets.size(), 2u);
    EXPECT_TRUE(popover.deleteSet.enabled);
    // Adding also selects: the new set stands second in the list and becomes the active one, so
    // the rename below applies to it.
    EXPECT_EQ(toolbar.alignment().selection, popover.sets[1].id) << "the added set is the one shown";

    toolbar.renamePositionSet("目元");
    EXPECT_EQ(toolbar.alignment().name, "目元");
    toolbar.renamePositionSet("");
    EXPECT_EQ(toolbar.alignment().name, "位置") << "an emptied field names the set by the store's rule";

    // The identifiers come from the snapshot taken before the renames. They still select the right
    // set, because renaming changes the name and not the identifier.
    toolbar.choosePositionSet(popover.sets[0].id);
    EXPECT_EQ(toolbar.alignment().selection, popover.sets[0].id);
    EXPECT_EQ(toolbar.alignment().name, "位置 1");

    // Deletes the active set, chosen just above, and leaves one, which brings back the state in
    // which deleting is disabled.
    toolbar.deletePositionSet();
    EXPECT_EQ(toolbar.alignment().sets.size(), 1u);
}

// The popover must still be readable without the record: the list and the name are empty, and
// deleting is disabled.
TEST_F(ToolbarFixture, WithoutACompanionRecordNothingIsListedOrSelected) {
    store().core().setExtensionRecord(std::nullopt);
    const auto popover = toolbar.alignment();
    EXPECT_TRUE(popover.sets.empty());
    EXPECT_EQ(popover.name, "");
    EXPECT_FALSE(popover.deleteSet.enabled);
    EXPECT_NE(popover.selection, toolbar.alignment().selection) << "a fresh identifier each time, matching no row";
}

// The fixture starts with one set, so two additions reach the limit and disable the button while
// deleting stays possible.
TEST_F(ToolbarFixture, AddingPositionsStopsAtThreeAndWithoutARecordAddingIsOffered) {
    EXPECT_TRUE(toolbar.alignment().addSet.enabled);
    toolbar.addPositionSet();
    EXPECT_EQ(toolbar.alignment().sets.size(), 2u);
    EXPECT_TRUE(toolbar.alignment().addSet.enabled);
    toolbar.addPositionSet();
    const auto three = toolbar.alignment();
    EXPECT_EQ(three.sets.size(), 3u);
    EXPECT_FALSE(three.addSet.enabled) << "at most three sets";
    EXPECT_TRUE(three.deleteSet.enabled);
    // Taking the record away also takes away the three sets, so the limit no longer applies and
    // adding is enabled again.
    store().core().setExtensionRecord(std::nullopt);
    EXPECT_TRUE(toolbar.alignment().addSet.enabled);
}

TEST_F(ToolbarFixture, TheSyncPickerAndTheAnchorToggleOfThePopover) {
    // Taken before any change, so the later checks on this snapshot describe the starting state
    // even after the setters have run.
    const auto popover = toolbar.alignment();
    ASSERT_EQ(popover.syncModes.size(), 2u);
    EXPECT_EQ(popover.syncModes[0], (SyncModeChoice{SyncMode::coordinate, "同一座標"}));
    EXPECT_EQ(popover.syncModes[1], (SyncModeChoice{SyncMode::anchor, "手動アンカー"}));
    EXPECT_EQ(popover.syncMode, SyncMode::coordinate);
    const ProjectSettings before = settings();
    toolbar.setSyncMode(SyncMode::anchor);
    // Changes one field of a copy and compares the whole settings, so a setter that also wrote
    // another field would fail here.
    ProjectSettings expected = before;
    expected.syncMode = SyncMode::anchor;
    EXPECT_EQ(settings(), expected) << "only the sync mode changes";
    EXPECT_EQ(toolbar.alignment().syncMode, SyncMode::anchor);
    EXPECT_EQ(popover.anchorEditing.title, "クリックでアンカー設定");
    EXPECT_FALSE(popover.anchorEditing.on);
    // Anchor editing is read from the navigation state, not from the project settings, so the
    // check looks there as well as at a new popover.
    toolbar.setAnchorEditing(true);
    EXPECT_TRUE(store().navigation().state().anchorEditing);
    EXPECT_TRUE(toolbar.alignment().anchorEditing.on);
    toolbar.setAnchorEditing(false);
    EXPECT_FALSE(store().navigation().state().anchorEditing);
}

TEST_F(ToolbarFixture, ResettingAnchorsEmptiesTheActiveSetsAnchors) {
    // Puts an anchor in place and asserts that the active set has one, because the empty check
    // after the reset would otherwise prove nothing.
    ASSERT_TRUE(store().viewEdits().setAnchor({0.2, 0.3}, id(2)));
    ASSERT_FALSE(store().navigation().activePositionSet()->anchors.empty());
    toolbar.resetAnchors();
    EXPECT_TRUE(store().navigation().activePositionSet()->anchors.empty());
}

// --- Navigation and loupe rows -----------------------------------------------------------------

TEST_F(ToolbarFixture, NavigationButtons) {
    EXPECT_EQ(toolbar.overviewButton().symbol, "rectangle.grid.3x2");
    EXPECT_EQ(toolbar.overviewButton().help,
              "この選別セッションの写真を一覧で確認。写真をクリックすると該当候補を開きます");
    toolbar.showOverview();
    EXPECT_TRUE(store().navigation().state().showingOverviewBoard);
    // Closes the board opened by the step before, so the group steps below run from the comparison
    // and not from the overview.
    store().navigation().setShowingOverviewBoard(false);
    toolbar.next();
    EXPECT_EQ(store().core().view().selectedGroupID, group(1).id);
    toolbar.previous();
    // Going forward and then back returns to group 0, which shows that both buttons move by one
    // group.
    EXPECT_EQ(store().core().view().selectedGroupID, group(0).id);
}

// The expected settings differ from the old ones in loupeEnabled alone, so the comparison also
// catches an unwanted write to another field.
TEST_F(ToolbarFixture, TheSyncedLoupeToggleWritesOnlyItsField) {
    const ProjectSettings before = settings();
    EXPECT_TRUE(toolbar.syncLoupe().on);
    toolbar.setSyncLoupe(false);
    ProjectSettings expected = before;
    expected.loupeEnabled = false;
    EXPECT_EQ(settings(), expected);
    EXPECT_FALSE(toolbar.syncLoupe().on);
}

// The toolbar's lock takes the loupe point of the moment, as the key and the loupe bar do.
TEST_F(ToolbarFixture, ThePositionLockLocksOnTheLiveLoupePoint) {
    const ProjectSettings before = settings();
    // Sets a live hover point first. Locking must store this point together with the flag, since a
    // lock that wrote only the flag would hold the loupe at the older stored point.
    store().loupe().setDirectLoupeHover({0.25, 0.75});
    toolbar.setPositionLock(true);
    ProjectSettings expected = before;
    expected.loupeLocked = true;
    expected.loupePoint = NormalizedPoint{0.25, 0.75};
    EXPECT_EQ(settings(), expected);
    EXPECT_TRUE(toolbar.positionLock().on);
    EXPECT_EQ(toolbar.positionLock().help, "Shift+Spaceで固定・解除");
    toolbar.setPositionLock(false);
    EXPECT_FALSE(toolbar.positionLock().on);
}

TEST_F(ToolbarFixture, KeyHintsFollowThePreference) {
    EXPECT_EQ(toolbar.syncLoupe().keyHint, "L");
    EXPECT_EQ(toolbar.positionLock().keyHint, "Shift+Space") << "the lock's key";
    // Hints are absent when switched off, not empty strings, and the toolbar picks up the change
    // without being built again.
    fakes.keyHints = false;
    EXPECT_FALSE(toolbar.syncLoupe().keyHint);
    EXPECT_FALSE(toolbar.positionLock().keyHint);
}

TEST_F(ToolbarFixture, TheDockButtonDocksTheLoupe) {
    // Starts from the floating destination, so the docked result can only come from the button.
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.destination = LoupeDestination::legacyFloating; });
    toolbar.dock();
    EXPECT_EQ(store().core().workflow().destination, LoupeDestination::docked);
}

// --- The loupe row's magnification group ------------------------------------------------

struct MagnificationCase {
    const char* name;
    friend void PrintTo(const MagnificationCase& c, std::ostream* os) { *os << c.name; }
    double stored;
    std::vector<bool> current;  // 100 %, 200 %, 400 %
    // The title of the low magnification menu: a fixed label while one of the three buttons is
    // current, and the stored percentage otherwise.
    const char* menuTitle;
};

class ToolbarMagnification : public ToolbarFixture, public ::testing::WithParamInterface<MagnificationCase> {};

// Collects the buttons' flags into one vector, so a single comparison covers which button is
// current and that the others are not.
TEST_P(ToolbarMagnification, MintOnlyOnTheStoredValueAndTheMenuTitle) {
    store().display().updateSettings([](ProjectSettings& s) { s.magnification = GetParam().stored; });
    const ToolbarMagnificationGroup group = toolbar.magnification();
    ASSERT_EQ(group.buttons.size(), 3u);
    std::vector<bool> current;
    for (const auto& b : group.buttons) current.push_back(b.current);
    EXPECT_EQ(current, GetParam().current);
    EXPECT_EQ(group.lowZoom.title, GetParam().menuTitle);
    // The spoken value gives the real percentage even while the title shows its fixed label, so at
    // a stored 2 the title reads 低倍率 but this value is the text for 2.
    EXPECT_EQ(group.lowZoom.accessibilityValue, LoupeMagnificationText::percent(GetParam().stored));
}

// The row for 1.996 separates the two rules: no button is current because the value is not exactly
// 2, yet the title rounds it and reads 200%.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolbarMagnification,
    ::testing::Values(MagnificationCase{"original", 1, {true, false, false}, "低倍率"},
                      MagnificationCase{"double", 2, {false, true, false}, "低倍率"},
                      MagnificationCase{"quadruple", 4, {false, false, true}, "低倍率"},
                      // Only an exact match is current: the loupe bar's 0.005 tolerance is its own.
                      MagnificationCase{"nearlyDouble", 1.996, {false, false, false}, "200%"},
                      MagnificationCase{"quarter", 0.25, {false, false, false}, "25%"},
                      MagnificationCase{"oneAndAHalf", 1.5, {false, false, false}, "150%"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolbarFixture, TheMagnificationGroupsTextsAndMenuItems) {
    const ToolbarMagnificationGroup group = toolbar.magnification();
    EXPECT_EQ(group.buttons[0].title, "100%");
    EXPECT_EQ(group.buttons[1].title, "200%");
    EXPECT_EQ(group.buttons[2].title, "400%");
    EXPECT_EQ(group.buttons[2].value, 4.0);
    EXPECT_STREQ(ToolbarMagnificationGroup::kHelp, "原寸画素に対する倍率。連続変更は各虫眼鏡の直下で操作できます。");
    ASSERT_EQ(group.lowZoom.items.size(), 3u);
    EXPECT_EQ(group.lowZoom.items[0], (LoupeMenuChoice{0.1, "10%で広く見る"}));
    EXPECT_EQ(group.lowZoom.items[2], (LoupeMenuChoice{0.5, "50%で広く見る"}));
}

// Covers the three effects of a press, which are the stored value, the cleared live value and the
// dropped zoom owner, and then the limits on what can be stored.
TEST_F(ToolbarFixture, AMagnificationPressStoresItEndsACanvasZoomAndClearsTheLiveValueOnce) {
    int told = 0;
    store().loupe().liveLoupe().subscribe([&](const LiveLoupeState&) { ++told; });
    store().display().previewMagnification(3.1);
    ASSERT_EQ(store().loupe().liveLoupe().magnification(), 3.1);
    store().loupe().liveLoupe().setZoomOwner(platform::Uuid::random());
    // Taken after the preview and the owner are set, so the comparison below counts only what the
    // commit itself tells.
    const int afterPreview = told;
    toolbar.commitMagnification(2);
    EXPECT_EQ(settings().magnification, 2);
    EXPECT_FALSE(store().loupe().liveLoupe().magnification());
    EXPECT_FALSE(store().loupe().liveLoupe().zoomOwner()) << "a canvas's pending zoom finish then does nothing";
    EXPECT_GT(told, afterPreview) << "the live value was cleared and told";
    EXPECT_TRUE(toolbar.magnification().buttons[1].current);
    const int afterCommit = told;
    toolbar.commitMagnification(2);
    EXPECT_EQ(settings().magnification, 2);
    EXPECT_EQ(told, afterCommit) << "no live value to clear, nothing told";
    // A low magnification from the menu, and an out-of-range value kept within 0.1 … 4.0.
    toolbar.commitMagnification(toolbar.magnification().lowZoom.items[0].value);
    EXPECT_EQ(settings().magnification, 0.1);
    EXPECT_EQ(toolbar.magnification().lowZoom.title, "10%");
    // 9 is limited to 4, while the NaN after it is dropped and leaves that 4 in place. A limit
    // alone would not be enough for NaN, because ordinary comparisons with it are false.
    toolbar.commitMagnification(9);
    EXPECT_EQ(settings().magnification, 4);
    toolbar.commitMagnification(std::nan(""));
    EXPECT_EQ(settings().magnification, 4) << "a value that is not finite is ignored";
}

struct ABCase {
    const char* name;
    friend void PrintTo(const ABCase& c, std::ostream* os) { *os << c.name; }
    std::vector<int> selected;
    bool fastBest;
    bool enabled;
};

class ABToggle : public ToolbarFixture, public ::testing::WithParamInterface<ABCase> {};

// The selection and the mode are set separately, so the row with two photos in fast best mode
// shows that the mode disables the toggle even when the count is right.
TEST_P(ABToggle, EnabledOnlyForExactlyTwoPhotosOutsideFastBest) {
    std::vector<platform::Uuid> ids;
    for (const int i : GetParam().selected) ids.push_back(id(i));
    store().core().setSelectedAssetIDs(ids);
    AppStoreTestAccess::setViewFastBestMode(store().core(), GetParam().fastBest);
    EXPECT_EQ(toolbar.abToggle().enabled, GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, ABToggle,
                         ::testing::Values(ABCase{"two", {2, 3}, false, true}, ABCase{"three", {2, 3, 4}, false, false},
                                           ABCase{"one", {2}, false, false},
                                           ABCase{"twoInFastBest", {2, 3}, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The toggle flips the stored mode and ignores its argument: false turns the mode on from off, and
// true then turns it off. A caller must therefore call this once for each press and not to restate
// a value.
TEST_F(ToolbarFixture, EveryUseOfTheABToggleFlipsTheModeOnceWhateverItWrites) {
    store().core().setSelectedAssetIDs(list({2, 3}));
    toolbar.setAB(false);
    EXPECT_TRUE(store().core().view().viewABMode) << "the written value is not used";
    EXPECT_EQ(store().core().view().viewABActiveAssetID, id(2)) << "the first selected photo becomes the A/B photo";
    toolbar.setAB(true);
    EXPECT_FALSE(store().core().view().viewABMode);
}

// --- Adjustment row -------------------------------------------------------------------------------

TEST_F(ToolbarFixture, ThePhotoSizeShowsLiveFirstAndCommitsOnRelease) {
    store().display().updateSettings([](ProjectSettings& s) { s.photoScale = 0.85; });
    EXPECT_EQ(toolbar.photoSize().text, "写真 85%");
    EXPECT_EQ(toolbar.photoSize().value, 0.85);
    toolbar.photoSizeChanged(1.2);
    EXPECT_EQ(toolbar.photoSize().text, "写真 120%");
    // The stored scale stays at 0.85 while the control already reads 120%.
    EXPECT_EQ(settings().photoScale, 0.85);
    toolbar.photoSizeEnded();
    EXPECT_EQ(settings().photoScale, 1.2);
    EXPECT_FALSE(store().loupe().liveLoupe().photoScale());
}

// The same callback marks both ends of a drag: true at its start commits nothing, and false at its
// end stores the last previewed value and clears the preview.
TEST_F(ToolbarFixture, TheExposureSliderPreviewsAndCommitsOnlyWhenTheDragEnds) {
    EXPECT_EQ(toolbar.exposure().text, "+0.0 EV");
    toolbar.exposureEditingChanged(true);
    toolbar.exposureChanged(1.5);
    EXPECT_EQ(toolbar.exposure().value, 1.5);
    EXPECT_EQ(toolbar.exposure().text, "+1.5 EV");
    // The test reads displayExposure from the project settings, so it first requires that exposure
    // applies to all groups.
    ASSERT_TRUE(settings().applyExposureToAllGroups);
    EXPECT_EQ(settings().displayExposure, 0.0) << "a drag's start and steps commit nothing";
    toolbar.exposureEditingChanged(false);
    EXPECT_EQ(settings().displayExposure, 1.5);
    EXPECT_FALSE(store().loupe().liveLoupe().exposure());
    toolbar.setExposureForAll(false);
    EXPECT_FALSE(settings().applyExposureToAllGroups);
    toolbar.setExposureForAll(true);
    EXPECT_TRUE(settings().applyExposureToAllGroups);
}

struct BatchCase {
    const char* name;
    friend void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }
    bool batch;
    bool explicitMode;
    std::vector<int> pending;
    bool rejectAll;
    // A page size to set before the row is read; 0 leaves the rig's own page size in place.
    std::int64_t policy;
    // Empty means the toolbar has no batch row, which differs from a row whose commit button is
    // disabled.
    std::optional<BatchControls> expected;
};

class BatchRow : public ToolbarFixture, public ::testing::WithParamInterface<BatchCase> {};

// The state is set in full before the row is read once, so one comparison covers the caption, the
// commit title and whether the button is enabled.
TEST_P(BatchRow, PresenceCaptionCommitTitleAndEnablement) {
    if (GetParam().policy) pageSize(GetParam().policy);
    AppStoreTestAccess::setViewBatchMode(store().core(), GetParam().batch);
    AppStoreTestAccess::setViewExplicitBatchMode(store().core(), GetParam().explicitMode);
    std::set<platform::Uuid> pending;
    for (const int i : GetParam().pending) pending.insert(id(i));
    AppStoreTestAccess::setViewPendingKeepIDs(store().core(), pending);
    AppStoreTestAccess::setViewPendingRejectAll(store().core(), GetParam().rejectAll);
    auto row = toolbar.batch();
    // The expected toggle carries an empty help text, so the real one is cleared before comparing
    // and its wording stays out of this test.
    if (row) row->rejectUnchosen.help.clear();
    EXPECT_EQ(row, GetParam().expected);
}

const ToolbarToggle kRejectUnchosenOn{"未選択を不採用", true, true, std::nullopt, ""};

// Three rules show in the rows. Explicit decisions remove the row even with a photo pending; the
// count enables the commit, so 0枚 is disabled and 2枚 enabled; and a reserved rejection of all
// enables it with no photo chosen. The caption's number range follows the page size, so a policy
// of 3 gives 1〜3.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRow,
    ::testing::Values(
        BatchCase{"offOutsideBatchMode", false, false, {}, false, 0, std::nullopt},
        BatchCase{"offWithExplicitDecisions", true, true, {2}, false, 0, std::nullopt},
        BatchCase{"nothingChosen", true, false, {}, false, 0,
                  BatchControls{"1〜8で選択 ／ 0：全不採用", {"0枚を確定して次へ ↵", "", "", false}, kRejectUnchosenOn}},
        BatchCase{"twoChosen", true, false, {2, 3}, false, 0,
                  BatchControls{"1〜8で選択 ／ 0：全不採用", {"2枚を確定して次へ ↵", "", "", true}, kRejectUnchosenOn}},
        // Photo 1 (the first shot's RAW) stands for its shot on the page; photo 0, its JPEG twin, is not shown.
        BatchCase{"pagesOfThree", true, false, {1}, false, 3,
                  BatchControls{"1〜3で選択 ／ 0：全不採用", {"1枚を確定して次へ ↵", "", "", true}, kRejectUnchosenOn}},
        BatchCase{"rejectAllReserved", true, false, {}, true, 0,
                  BatchControls{"0：全不採用を予約", {"全て不採用を確定して次へ ↵", "", "", true}, kRejectUnchosenOn}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolbarFixture, RejectUnchosenIsStoredInTheCompanionRecord) {
    // The row exists only in batch mode, and the check below reads through the optional, so the
    // mode must be on first.
    AppStoreTestAccess::setViewBatchMode(store().core(), true);
    toolbar.setRejectUnchosen(false);
    EXPECT_FALSE(toolbar.batch()->rejectUnchosen.on);
    EXPECT_FALSE(history().effectiveRejectUnchosen());
}

TEST_F(ToolbarFixture, CommittingTheBatchKeepsTheChosenShots) {
    AppStoreTestAccess::setViewBatchMode(store().core(), true);
    // The index counts from zero over the shown photos. Photo 0 is not shown, so index 0 is photo
    // 1 and index 1 is photo 2, which the last line expects to be kept.
    store().staged().togglePendingKeep(1);
    ASSERT_EQ(store().staged().visiblePendingCount(), 1);
    toolbar.commitBatch();
    EXPECT_EQ(asset(2).review, ReviewState::keep);
}

// --- The legacy page and the filmstrip -------------------------------------------------------------

TEST_F(ToolbarFixture, ABChoicesNameTheFirstPhotoAAndEveryLaterOneB) {
    store().core().setSelectedAssetIDs(list({2, 3}));
    // The choices are empty until the mode is on, even with two photos selected.
    EXPECT_TRUE(toolbar.abChoices().empty());
    toolbar.setAB(true);
    // The letters follow the order of the selection, so photo 2, selected first, is A and photo 3
    // is B. Choosing B then changes only which photo is active.
    const auto choices = toolbar.abChoices();
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0], (ABChoice{"A を表示", id(2)}));
    EXPECT_EQ(choices[1], (ABChoice{"B を表示", id(3)}));
    toolbar.chooseAB(id(3));
    EXPECT_EQ(store().core().view().viewABActiveAssetID, id(3));
}

// The clicked photo is not among the selected ones, so the click first adds it to the end of the
// selection and then makes it active.
TEST_F(ToolbarFixture, AFilmstripClickShowsThePhotoAndMakesItActive) {
    store().core().setSelectedAssetIDs(list({2, 3}));
    toolbar.filmstripClick(id(4));
    EXPECT_EQ(store().core().view().selectedAssetIDs, list({2, 3, 4}));
    EXPECT_EQ(store().core().view().viewActiveAssetID, id(4)) << "active only because it was shown first";
}

// Starts on the last group, so there is nowhere to go: the selection stays and a message appears
// in the activity text. Only its beginning is compared, because counts follow.
TEST_F(ToolbarFixture, TheLegacyNextButtonSaysWhenThePagesEnd) {
    store().navigation().select(group(2).id);
    toolbar.legacyNext();
    EXPECT_EQ(store().core().view().selectedGroupID, group(2).id);
    EXPECT_EQ(activity().rfind("表示の終端です。未判定・保留 ", 0), 0u) << activity();
}

// --- Face controls ----------------------------------------------------------------------------------

class ToolbarFaceFixture : public ::testing::Test {
public:
    // Declared first because the layout, the controls and the toolbar are all built from this
    // rig's store.
    testing::FaceModeRig rig;
    testing::FakeWorkspaceSeams fakes;
    WorkspaceLayoutModel layout{rig.s().core(), rig.s().navigation(), rig.s().viewEdits(), rig.s().display(),
                                rig.s().images(), fakes, rig.base.loop};
    WorkspaceControls controls{WorkspaceControlsSlices::of(WorkspaceSlices::of(rig.s())), layout, fakes.seams()};
    WorkspaceToolbarModel toolbar{WorkspaceToolbarSlices::of(WorkspaceSlices::of(rig.s())), controls, fakes.seams()};
};

TEST_F(ToolbarFaceFixture, PersonStepperAndStatusRowComeWithFaceMode) {
    EXPECT_FALSE(toolbar.faceControls());
    EXPECT_FALSE(toolbar.faceStatus());
    // Scripts three faces for the first photo before face mode is turned on, so the result is
    // ready when the detection runs.
    rig.detection->script(rig.name(0), {testing::faceAt(0.2, 0.4), testing::faceAt(0.5, 0.4), testing::faceAt(0.8, 0.4)});
    toolbar.setFaceMode(true);
    EXPECT_TRUE(toolbar.faceMode().on);
    auto face = toolbar.faceControls();
    ASSERT_TRUE(face);
    // Turning the mode on shows the controls at once, but the scripted faces count only after
    // runDetection. Until then the person reads 0/0 and both steps are disabled.
    EXPECT_EQ(face->person, "人 0/0");
    EXPECT_FALSE(face->previous.enabled) << "disabled, not hidden, without reference faces";
    EXPECT_FALSE(face->next.enabled);
    rig.runDetection();
    face = toolbar.faceControls();
    EXPECT_EQ(face->person, "人 1/3");
    EXPECT_TRUE(face->next.enabled);
    // Moves from the first of the three scripted faces to the second, so 1/3 becomes 2/3.
    toolbar.movePerson(1);
    EXPECT_EQ(toolbar.faceControls()->person, "人 2/3");
    EXPECT_EQ(toolbar.faceStatus()->status, rig.faces().faceStatus);
    EXPECT_EQ(toolbar.faceStatus()->redetect.title, "再検出");
    // Counted just before the request, so the check sees only the run that redetection adds and
    // not the one made when the mode was turned on.
    const std::size_t runs = rig.queue->ranCount();
    toolbar.redetectFaces();
    rig.runDetection();
    EXPECT_EQ(rig.queue->ranCount(), runs + 1) << "the same page is analysed again when asked";
    toolbar.setFaceMode(false);
    EXPECT_FALSE(toolbar.faceControls());
}

}  // namespace
}  // namespace selvarin
