// The one path of settings changes: where each field goes, how a change is
// normalised, and that a refused commit applies nothing and says so.
#include "store/ComparisonWorkflowRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

namespace selvarin::testing {
namespace {

// Expected destination of a changed field. The routing test branches only on project against the
// rest: a project field has to commit a new revision and one undo step, while display, selection
// and dropped all report applied and leave the stored record untouched. Those three differ in what
// the row's `shows` looks at.
enum class Route { display, selection, project, dropped };

// One row of the routing table. Both callbacks take the rig as an argument because asset and group
// ids belong to a rig, and the table is built before the rig of a test exists.
struct RoutingCase {
    std::string name;
    std::function<void(WorkflowRig&, ProjectSettings&)> change;
    // Whether the settings in effect (display and project fields), or the view (selection), show the change.
    std::function<bool(WorkflowRig&)> shows;
    Route route;
};

// GoogleTest prints a failing parameter through this operator; without it the report would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const RoutingCase& c) { return out << c.name; }

// Each row must set a value that differs from what a fresh rig starts with. A change that leaves
// the settings as they are returns unchanged, which matches neither branch of the routing test.
std::vector<RoutingCase> routingCases() {
    // Turns a test on settings into a test on the rig by reading the settings in effect, not the
    // stored record. The predicate is captured by value because the returned closure outlives this
    // call.
    const auto inEffect = [](std::function<bool(const ProjectSettings&)> test) {
        return [test](WorkflowRig& rig) { return test(rig.s().core().displaySettings()); };
    };
    // Rows with the project route read the stored record instead of the settings in effect. The
    // lastGroupID row is inverted: its `shows` holds when the requested group did not reach the
    // record. Rows that use `.at()` throw when the key is missing, which also fails the test.
    return {
        {"loupeShape", [](WorkflowRig&, ProjectSettings& s) { s.loupeShape = LoupeShape::square; },
         inEffect([](const ProjectSettings& s) { return s.loupeShape == LoupeShape::square; }), Route::display},
        {"magnification", [](WorkflowRig&, ProjectSettings& s) { s.magnification = 3.0; },
         inEffect([](const ProjectSettings& s) { return s.magnification == 3.0; }), Route::display},
        {"eyeTarget", [](WorkflowRig&, ProjectSettings& s) { s.eyeTarget = EyeTarget::imageLeft; },
         inEffect([](const ProjectSettings& s) { return s.eyeTarget == EyeTarget::imageLeft; }), Route::display},
        {"comparisonCount", [](WorkflowRig&, ProjectSettings& s) { s.comparisonCount = 6; },
         inEffect([](const ProjectSettings& s) { return s.comparisonCount == 6; }), Route::display},
        {"zoom", [](WorkflowRig&, ProjectSettings& s) { s.zoom = ZoomLevel::one; },
         inEffect([](const ProjectSettings& s) { return s.zoom == ZoomLevel::one; }), Route::display},
        {"loupeEnabled", [](WorkflowRig&, ProjectSettings& s) { s.loupeEnabled = false; },
         inEffect([](const ProjectSettings& s) { return !s.loupeEnabled; }), Route::display},
        {"loupeLocked", [](WorkflowRig&, ProjectSettings& s) { s.loupeLocked = true; },
         inEffect([](const ProjectSettings& s) { return s.loupeLocked; }), Route::display},
        {"loupeSize", [](WorkflowRig&, ProjectSettings& s) { s.loupeSize = 400; },
         inEffect([](const ProjectSettings& s) { return s.loupeSize == 400; }), Route::display},
        {"photoScale", [](WorkflowRig&, ProjectSettings& s) { s.photoScale = 1.25; },
         inEffect([](const ProjectSettings& s) { return s.photoScale == 1.25; }), Route::display},
        {"photoInfoOverlayCorner",
         [](WorkflowRig&, ProjectSettings& s) { s.photoInfoOverlayCorner = PhotoInfoOverlayCorner::bottomRight; },
         inEffect([](const ProjectSettings& s) { return s.photoInfoOverlayCorner == PhotoInfoOverlayCorner::bottomRight; }),
         Route::display},
        {"displayExposure", [](WorkflowRig&, ProjectSettings& s) { s.displayExposure = -1.5; },
         inEffect([](const ProjectSettings& s) { return s.displayExposure == -1.5; }), Route::display},
        {"applyExposureToAllGroups", [](WorkflowRig&, ProjectSettings& s) { s.applyExposureToAllGroups = false; },
         inEffect([](const ProjectSettings& s) { return !s.applyExposureToAllGroups; }), Route::display},
        {"loupePlacement", [](WorkflowRig&, ProjectSettings& s) { s.loupePlacement = {0.1, 0.2}; },
         inEffect([](const ProjectSettings& s) { return s.loupePlacement == NormalizedPoint{0.1, 0.2}; }),
         Route::display},
        {"syncMode", [](WorkflowRig&, ProjectSettings& s) { s.syncMode = SyncMode::anchor; },
         inEffect([](const ProjectSettings& s) { return s.syncMode == SyncMode::anchor; }), Route::display},
        {"loupePoint", [](WorkflowRig&, ProjectSettings& s) { s.loupePoint = NormalizedPoint{0.3, 0.4}; },
         inEffect([](const ProjectSettings& s) { return s.loupePoint == NormalizedPoint{0.3, 0.4}; }),
         Route::display},
        {"displayRotationSteps", [](WorkflowRig& r, ProjectSettings& s) { s.displayRotationSteps[r.id(0)] = 1; },
         [](WorkflowRig& r) { return r.project().settings.displayRotationSteps.at(r.id(0)) == 1; }, Route::project},
        {"groupDisplayExposures",
         [](WorkflowRig& r, ProjectSettings& s) { s.groupDisplayExposures[r.group(0).id] = 0.5; },
         [](WorkflowRig& r) { return r.project().settings.groupDisplayExposures.at(r.group(0).id) == 0.5; },
         Route::project},
        {"timeWindowSeconds", [](WorkflowRig&, ProjectSettings& s) { s.timeWindowSeconds = 12.5; },
         [](WorkflowRig& r) { return r.project().settings.timeWindowSeconds == 12.5; }, Route::project},
        {"visualGrouping", [](WorkflowRig&, ProjectSettings& s) { s.visualGrouping = false; },
         [](WorkflowRig& r) { return !r.project().settings.visualGrouping; }, Route::project},
        {"separateOrientationGroups", [](WorkflowRig&, ProjectSettings& s) { s.separateOrientationGroups = false; },
         [](WorkflowRig& r) { return !r.project().settings.separateOrientationGroups; }, Route::project},
        {"outputMode", [](WorkflowRig&, ProjectSettings& s) { s.outputMode = "JPEG優先"; },
         [](WorkflowRig& r) { return r.project().settings.outputMode == "JPEG優先"; }, Route::project},
        {"renameEnabled", [](WorkflowRig&, ProjectSettings& s) { s.renameEnabled = true; },
         [](WorkflowRig& r) { return r.project().settings.renameEnabled; }, Route::project},
        {"renameTemplate", [](WorkflowRig&, ProjectSettings& s) { s.renameTemplate = "custom-v1"; },
         [](WorkflowRig& r) { return r.project().settings.renameTemplate == "custom-v1"; }, Route::project},
        {"outputNaming",
         [](WorkflowRig&, ProjectSettings& s) { s.outputNaming = OutputNamingOptions{"{元の名前}", 1, 4, 1}; },
         [](WorkflowRig& r) { return r.project().settings.outputNaming.has_value(); }, Route::project},
        {"referenceAssetID", [](WorkflowRig& r, ProjectSettings& s) { s.referenceAssetID = r.id(1); },
         [](WorkflowRig& r) { return r.view().viewReferenceAssetID == r.id(1); }, Route::selection},
        {"visibleAssetIDs", [](WorkflowRig& r, ProjectSettings& s) { s.visibleAssetIDs = r.list({2, 3}); },
         [](WorkflowRig& r) { return r.view().selectedAssetIDs == r.list({2, 3}); }, Route::selection},
        {"lastGroupID", [](WorkflowRig& r, ProjectSettings& s) { s.lastGroupID = r.group(1).id; },
         [](WorkflowRig& r) { return r.project().settings.lastGroupID != r.group(1).id; }, Route::dropped},
    };
}

class SettingsRouting : public ::testing::TestWithParam<RoutingCase> {};

// Takes a copy of the record's settings, the revision, the undo depth and the view write count,
// runs one change, and compares them with the state afterwards. Each row gets its own rig, so rows
// cannot influence one another.
TEST_P(SettingsRouting, eachFieldGoesWhereItLives) {
    const RoutingCase& c = GetParam();
    WorkflowRig rig;
    const ProjectSettings storedBefore = rig.project().settings;
    const std::int64_t revisionBefore = rig.project().revision;
    const std::size_t stepsBefore = rig.history().undoHistory.size();
    const int viewWritesBefore = rig.preferences->viewWrites;

    // updateSettings hands its callback only the settings, so this closure adds the rig the row
    // needs for its ids.
    const SettingsUpdate update = rig.s().display().updateSettings([&](ProjectSettings& s) { c.change(rig, s); });

    EXPECT_TRUE(c.shows(rig));
    EXPECT_GT(rig.preferences->viewWrites, viewWritesBefore);  // the view position is saved every time
    if (c.route == Route::project) {
        EXPECT_EQ(update, SettingsUpdate::committed);
        EXPECT_EQ(rig.project().revision, revisionBefore + 1);
        // Has to be an ASSERT: calling back() below on an empty history would be undefined
        // behaviour.
        ASSERT_EQ(rig.history().undoHistory.size(), stepsBefore + 1);
        const FastUndoEntry& step = rig.history().undoHistory.back();
        EXPECT_EQ(step.label, "案件設定・明示的な表示補正");
        EXPECT_TRUE(step.before.empty());
        // The step holds the complete settings before and after the change, not just the field
        // that moved, so undo can put back the whole stored part.
        EXPECT_EQ(step.beforeSettings, storedBefore);
        EXPECT_EQ(step.afterSettings, rig.project().settings);
        // The group is read after the call, so this also requires that a project change leaves the
        // selected group where the step recorded it.
        EXPECT_EQ(step.beforeGroupID, rig.view().selectedGroupID);
        EXPECT_FALSE(step.explicitBatchMode || step.beforeGroups || step.beforeWorkflow || step.beforeExtension);
        EXPECT_TRUE(rig.history().redoHistory.empty());
        // The record keeps its stored display and view fields.
        EXPECT_EQ(static_cast<const DisplayPreferences&>(rig.project().settings),
                  static_cast<const DisplayPreferences&>(storedBefore));
    } else {
        EXPECT_EQ(update, SettingsUpdate::applied);
        // Compares the whole record, including its own copies of the display and view fields. For
        // visibleAssetIDs the view moves to assets 2 and 3 while the stored list stays as it was.
        EXPECT_EQ(rig.project().settings, storedBefore);
        EXPECT_EQ(rig.project().revision, revisionBefore);
        EXPECT_EQ(rig.history().undoHistory.size(), stepsBefore);
    }
}

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryField, SettingsRouting, ::testing::ValuesIn(routingCases()),
                         [](const auto& info) { return info.param.name; });

// One call mixes the three routes: loupeSize is a display field, visibleAssetIDs moves the
// selection and visualGrouping belongs to the project. Only the last needs a commit, yet its
// refusal has to hold back the other two as well.
TEST(SettingsPath, aRefusedCommitAppliesNothingOfTheCallAndSaysSo) {
    WorkflowRig rig;
    const auto preferencesBefore = rig.s().core().open().localDisplayPreferences;
    const ProjectSettings storedBefore = rig.project().settings;
    const auto shownBefore = rig.view().selectedAssetIDs;
    const std::size_t stepsBefore = rig.history().undoHistory.size();
    // From here until the flag is cleared, a change that needs a commit comes back as refused.
    rig.failRecovery = true;

    const SettingsUpdate update = rig.s().display().updateSettings([&](ProjectSettings& s) {
        s.loupeSize = 900;
        s.visibleAssetIDs = rig.list({3});
        s.visualGrouping = false;
    });

    EXPECT_EQ(update, SettingsUpdate::refused);
    EXPECT_FALSE(tookEffect(update));
    EXPECT_EQ(rig.s().core().open().localDisplayPreferences, preferencesBefore);
    EXPECT_EQ(rig.project().settings, storedBefore);
    EXPECT_EQ(rig.view().selectedAssetIDs, shownBefore);
    EXPECT_EQ(rig.history().undoHistory.size(), stepsBefore);
    EXPECT_EQ(rig.s().core().save().projectSaveStatus, SaveStatus::writeFailed);

    // A caller with a status text of its own leaves it unsaid.
    rig.s().core().setActivity("前の表示");
    // Asset 0 has no rotation yet, so there is nothing to reset. The answer is unchanged and not
    // refused, although commits still fail at this point.
    EXPECT_EQ(rig.s().display().resetDisplayRotation(rig.ids({0})), SettingsUpdate::unchanged);
    ASSERT_TRUE(rig.s().display().updateSettings([&](ProjectSettings& s) { s.displayRotationSteps[rig.id(0)] = 2; }) ==
                SettingsUpdate::refused);
    rig.failRecovery = false;
    // The same change that was just refused now commits. Had the refused call left the rotation
    // behind, this one would find nothing to change and report unchanged.
    ASSERT_EQ(rig.s().display().updateSettings([&](ProjectSettings& s) { s.displayRotationSteps[rig.id(0)] = 2; }),
              SettingsUpdate::committed);
    rig.failRecovery = true;
    // Sets a known text again, so that the check after the refused reset cannot pass or fail on
    // something the calls in between wrote.
    rig.s().core().setActivity("前の表示");
    EXPECT_EQ(rig.s().display().resetDisplayRotation(rig.ids({0})), SettingsUpdate::refused);
    EXPECT_EQ(rig.activity(), "前の表示");
    EXPECT_EQ(rig.project().settings.displayRotationSteps.at(rig.id(0)), 2);
    rig.failRecovery = false;
    // With commits working again the same reset succeeds, and only now does its own status text
    // appear.
    EXPECT_EQ(rig.s().display().resetDisplayRotation(rig.ids({0})), SettingsUpdate::committed);
    EXPECT_EQ(rig.activity(), "表示回転を戻しました（元写真は未変更）");
    // The reset removes the asset's entry; it does not store a rotation of 0.
    EXPECT_FALSE(rig.project().settings.displayRotationSteps.count(rig.id(0)));
}

// The callback does run here, but the settings it leaves equal those it was given. Nothing is
// written then, not even the view position, which every row of the routing test expects to be
// saved.
TEST(SettingsPath, aChangeThatLeavesTheSettingsAloneSavesAndCommitsNothing) {
    WorkflowRig rig;
    const int writes = rig.preferences->viewWrites;
    const std::int64_t revision = rig.project().revision;
    // Reads the value in effect instead of naming a number, so the test holds whatever
    // magnification the rig starts with.
    const double shown = rig.s().core().displaySettings().magnification;
    EXPECT_EQ(rig.s().display().updateSettings([&](ProjectSettings& s) { s.magnification = shown; }),
              SettingsUpdate::unchanged);
    EXPECT_EQ(rig.preferences->viewWrites, writes);
    EXPECT_EQ(rig.project().revision, revision);
}

// The callback is skipped altogether when no project is open. Callers must not rely on side
// effects inside it and should look at the returned value.
TEST(SettingsPath, withoutAProjectTheChangeDoesNotRun) {
    StoreRig base;
    bool ran = false;
    EXPECT_EQ(base.store.display().updateSettings([&](ProjectSettings&) { ran = true; }), SettingsUpdate::noProject);
    EXPECT_FALSE(ran);
}

// A value handed to setGroupingTimeWindow and the value expected in the project. GoogleTest finds
// PrintTo by argument-dependent lookup and uses it to show the name in reports.
struct WindowCase {
    std::string name;
    friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
    double typed;
    // NaN marks a rejected input here: the project is expected to keep the window it had before
    // the call.
    double stored;  // what the project holds afterwards
};

class GroupingWindow : public ::testing::TestWithParam<WindowCase> {};

// Finite input is clamped to the range, so 45 becomes 30, -2 becomes 0 and 12.5 stays. NaN and
// infinity are ignored.
TEST_P(GroupingWindow, isKeptWithinZeroToThirtySeconds) {
    WorkflowRig rig;
    const double before = rig.project().settings.timeWindowSeconds;
    rig.s().display().setGroupingTimeWindow(GetParam().typed);
    // NaN compares unequal to everything, itself included, so the marker has to be replaced by the
    // earlier value before the comparison.
    EXPECT_EQ(rig.project().settings.timeWindowSeconds, std::isnan(GetParam().stored) ? before : GetParam().stored);
}

// Infinity is expected to be rejected, not clamped like 45. A plain minimum against 30 would turn
// it into 30 and fail that row.
INSTANTIATE_TEST_SUITE_P(
    Values, GroupingWindow,
    ::testing::Values(WindowCase{"above", 45, 30}, WindowCase{"below", -2, 0}, WindowCase{"atTheTop", 30, 30},
                      WindowCase{"inside", 12.5, 12.5},
                      WindowCase{"notANumber", std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::quiet_NaN()},
                      WindowCase{"infinite", std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()}),
    [](const auto& info) { return info.param.name; });

TEST(SettingsPath, aStoredWindowOutOfRangeIsCorrectedByTheNextCallOfAnyKind) {
    WorkflowRig rig;
    ProjectRecord project = rig.project();
    project.settings.timeWindowSeconds = 80;
    // Puts the record into the store directly. Going through the settings path would clamp 80
    // before it could be stored.
    AppStoreTestAccess::setProject(rig.s(), project);
    // The callback changes nothing, yet the call commits: normalising turns 80 into 30, and that
    // difference alone makes it a project change with an undo step of its own.
    EXPECT_EQ(rig.s().display().updateSettings([](ProjectSettings&) {}), SettingsUpdate::committed);
    EXPECT_EQ(rig.project().settings.timeWindowSeconds, 30);
    EXPECT_EQ(rig.history().undoHistory.back().label, "案件設定・明示的な表示補正");
}

// A zoom that differs from the current one decides the magnification, even over a value set in the
// same call. Assigning the zoom already in effect is no change and leaves the magnification alone.
TEST(SettingsPath, aNewZoomSetsTheMagnificationAndKeepsAnExplicitOneOtherwise) {
    WorkflowRig rig;
    rig.s().display().updateSettings([](ProjectSettings& s) {
        s.zoom = ZoomLevel::two;
        s.magnification = 3.0;
    });
    // The call asked for both zoom two and 3.0; the new zoom wins and gives 2.0.
    EXPECT_EQ(rig.s().core().displaySettings().magnification, 2.0);
    rig.s().display().updateSettings([](ProjectSettings& s) { s.magnification = 3.0; });
    // The zoom is already two since the first call, so the explicit 3.0 from the line above
    // survives.
    rig.s().display().updateSettings([](ProjectSettings& s) { s.zoom = ZoomLevel::two; });
    EXPECT_EQ(rig.s().core().displaySettings().magnification, 3.0);
    rig.s().display().updateSettings([](ProjectSettings& s) { s.zoom = ZoomLevel::fit; });
    EXPECT_EQ(rig.s().core().displaySettings().magnification, 1.0);
}

// Both points are set first so that there is something to clear: the stored loupePoint through the
// settings, the live hover through the loupe.
TEST(SettingsPath, anotherSyncModeClearsTheLoupePointAndTheLiveHover) {
    WorkflowRig rig;
    rig.s().display().updateSettings([](ProjectSettings& s) { s.loupePoint = NormalizedPoint{0.2, 0.2}; });
    rig.s().loupe().setDirectLoupeHover({0.5, 0.5});
    int told = 0;
    // Subscribing after the hover was set keeps that update out of the count, so `told` ends at 1
    // for the clearing alone.
    rig.s().loupe().liveLoupe().subscribe([&](const LiveLoupeState&) { ++told; });
    rig.s().display().updateSettings([](ProjectSettings& s) { s.syncMode = SyncMode::anchor; });
    EXPECT_FALSE(rig.s().core().displaySettings().loupePoint);
    EXPECT_FALSE(rig.s().loupe().liveLoupe().point());
    EXPECT_EQ(told, 1);
    rig.s().display().updateSettings([](ProjectSettings& s) { s.eyeTarget = EyeTarget::face; });
    EXPECT_EQ(told, 1);  // no live point was left to clear
}

// The rotation is a project field and makes an undo step; the loupe size is a display field and
// makes none. One undo therefore reaches past the later size change to the rotation, and 700 stays
// in effect.
TEST(SettingsPath, undoPutsBackTheStoredSettingsAndLeavesTheDisplayPart) {
    WorkflowRig rig;
    rig.s().display().updateSettings([&](ProjectSettings& s) { s.displayRotationSteps[rig.id(0)] = 3; });
    rig.s().display().updateSettings([](ProjectSettings& s) { s.loupeSize = 700; });
    rig.s().decisions().undoReview();
    EXPECT_FALSE(rig.project().settings.displayRotationSteps.count(rig.id(0)));
    EXPECT_EQ(rig.s().core().displaySettings().loupeSize, 700);
}

}  // namespace
}  // namespace selvarin::testing
