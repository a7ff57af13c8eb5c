// The settings sheet's model over a real store: each control's field goes
// through the one settings path and lands where that path puts it (this
// computer's display preferences, or one undoable project change); the
// grouping time is validated before anything is stored; the store's
// refusals leave the shown values as the store holds them; the sheet's
// hand-overs (regroup, finish check, keep-copy plan) close it first.
#include "workspace/settings/SettingsSheetModel.h"

#include "model/ProjectExtensionRecord.h"
#include "platform/PreferenceStore.h"
#include "store/ComparisonWorkflowRig.h"
#include "store/StoreTestRig.h"
#include "store/comparison/ComparisonWorkflow.h"
#include "store/commands/WorkspaceCommands.h"
#include "store/core/StoreCore.h"
#include "store/groups/GroupEdits.h"
#include "store/inspection/InspectionReview.h"
#include "store/navigation/ReviewNavigation.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

// The window content's state, as the root view holds it.
struct Drafts {
    std::string tab = "選別";
    // Matches the default grouping time of 2 seconds, which the field falls back to when no
    // project is open.
    std::string draft = "2";
    std::optional<std::string> error;
    bool outputAfterSettings = false;
};

// A store with an open project, the drafts that the root view would hold, and a log of the file
// actions. The model writes through to the drafts and its actions capture this object, so the rig
// must outlive every model made from it and stay where it is.
class SettingsSheetRig {
public:
    SettingsSheetRig() {
        rig.open(rig.makeProject("設定"));
        // Work queued by opening the project is finished here, so the undo counts that tests take
        // as their baseline do not shift later.
        rig.loop.runUntilIdle();
    }

    SettingsSheetModel model() {
        AppStore& s = rig.store;
        return SettingsSheetModel(
            SettingsSheetSlices{s.core(), s.display(), s.groups(), s.staged(), s.inspection(), s.commands(),
                                s.viewEdits(), s.navigation()},
            SettingsSheetDrafts{drafts.tab, drafts.draft, drafts.error, drafts.outputAfterSettings},
            SettingsFileActions{[this] { calls.push_back("prepareOrganization"); },
                                [this] { calls.push_back("createPortableRecords"); },
                                [this] { calls.push_back("openSelectedFolder"); }});
    }

    // Counts the steps in the open project's history, and gives 0 when there is no such record
    // yet. Tests compare a count before and after a change and do not rely on its absolute value.
    std::size_t undoSteps() const {
        const auto& history = rig.store.core().open().v12Record;
        return history ? history->undoHistory.size() : 0;
    }
    // What the project record itself holds, as against inEffect, which also shows this computer's
    // display preferences. A display field changes in the second and not in the first. Both this
    // and undoSteps are meant for a rig with its project open.
    const ProjectSettings& stored() const { return rig.store.core().project()->settings; }
    ProjectSettings inEffect() const { return rig.store.core().displaySettings(); }

    testing::StoreRig rig;
    Drafts drafts;
    std::vector<std::string> calls;
};

// --- Routing of each settings control -------------------------------------------------------------

enum class Lands { project, thisComputer };

// One control and the field it must change. The check is a function so that the same test can
// apply it to the settings in effect and to the project record.
struct RoutingCase {
    const char* name;
    std::function<void(SettingsSheetModel&)> control;
    std::function<bool(const ProjectSettings&)> changed;  // the field shows the control's value
    Lands lands;
};

// Lets gtest print the case's name in a failure, as the functions inside have no readable form.
void PrintTo(const RoutingCase& c, std::ostream* out) { *out << c.name; }

class SettingsSheetRouting : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(SettingsSheetRouting, TheControlChangesItsFieldThroughTheSettingsPath) {
    const RoutingCase& c = GetParam();
    SettingsSheetRig sheet;
    SettingsSheetModel model = sheet.model();
    // Without this a control that does nothing would pass, because its field would already hold
    // the expected value.
    ASSERT_FALSE(c.changed(sheet.inEffect())) << "the case starts from a different value";
    const std::size_t stepsBefore = sheet.undoSteps();

    c.control(model);
    sheet.rig.loop.runUntilIdle();

    EXPECT_TRUE(c.changed(sheet.inEffect())) << "the settings in effect show the new value";
    // Both destinations show the new value in the settings in effect. What separates them is the
    // project record and the undo history, so the two are checked together for each.
    if (c.lands == Lands::project) {
        EXPECT_TRUE(c.changed(sheet.stored())) << "a project field is committed to the project";
        EXPECT_EQ(sheet.undoSteps(), stepsBefore + 1) << "as one undoable step";
    } else {
        EXPECT_FALSE(c.changed(sheet.stored())) << "a display field stays out of the project record";
        EXPECT_EQ(sheet.undoSteps(), stepsBefore) << "and makes no undo step";
    }
}

// The first two cases reach the same field by different ways: typed text is a draft until it is
// committed, while a quick value is stored at once. The values are chosen to differ from what a
// new project has, which the test asserts before it uses the control.
INSTANTIATE_TEST_SUITE_P(
    EveryField, SettingsSheetRouting,
    ::testing::Values(
        RoutingCase{"groupingTimeField",
                    [](SettingsSheetModel& m) {
                        // Editing changes the draft only; the commit on the next line is what
                        // parses and stores it.
                        m.editGroupingTimeDraft("7.5");
                        m.commitGroupingTimeDraft();
                    },
                    [](const ProjectSettings& s) { return s.timeWindowSeconds == 7.5; }, Lands::project},
        RoutingCase{"quickValue", [](SettingsSheetModel& m) { m.chooseQuickValue(10); },
                    [](const ProjectSettings& s) { return s.timeWindowSeconds == 10; }, Lands::project},
        RoutingCase{"visualGrouping", [](SettingsSheetModel& m) { m.setVisualGrouping(false); },
                    [](const ProjectSettings& s) { return !s.visualGrouping; }, Lands::project},
        RoutingCase{"separateOrientationGroups", [](SettingsSheetModel& m) { m.setSeparateOrientationGroups(false); },
                    [](const ProjectSettings& s) { return !s.separateOrientationGroups; }, Lands::project},
        RoutingCase{"outputMode", [](SettingsSheetModel& m) { m.setOutputMode(OutputMode::both); },
                    [](const ProjectSettings& s) { return s.outputMode == "RAW＋JPEG"; }, Lands::project},
        RoutingCase{"loupeEnabled", [](SettingsSheetModel& m) { m.setLoupeEnabled(false); },
                    [](const ProjectSettings& s) { return !s.loupeEnabled; }, Lands::thisComputer},
        RoutingCase{"loupeShape", [](SettingsSheetModel& m) { m.setLoupeShape(LoupeShape::square); },
                    [](const ProjectSettings& s) { return s.loupeShape == LoupeShape::square; }, Lands::thisComputer},
        RoutingCase{"photoInfoOverlayCorner",
                    [](SettingsSheetModel& m) { m.setPhotoInfoOverlayCorner(PhotoInfoOverlayCorner::bottomLeft); },
                    [](const ProjectSettings& s) { return s.photoInfoOverlayCorner == PhotoInfoOverlayCorner::bottomLeft; },
                    Lands::thisComputer}),
    [](const ::testing::TestParamInfo<RoutingCase>& info) { return std::string(info.param.name); });

// --- The grouping time ---------------------------------------------------------------------------

struct DraftCase {
    // Used as the test's name as well, so it must be unique and contain no spaces or punctuation.
    const char* name;
    const char* typed;
    std::optional<double> stored;  // none: refused
    const char* shownAfter;        // the field after the commit
};

void PrintTo(const DraftCase& c, std::ostream* out) { *out << c.name; }

class GroupingTimeDraft : public ::testing::TestWithParam<DraftCase> {};

TEST_P(GroupingTimeDraft, IsStoredOnlyWhenItIsANumberFromZeroToThirty) {
    const DraftCase& c = GetParam();
    SettingsSheetRig sheet;
    SettingsSheetModel model = sheet.model();
    // Starts from 5, which is neither the default of 2 nor the result of any case below. A refused
    // entry must leave exactly this value, so a reset to the default would show. The undo count is
    // taken after this line because the quick value is a project change too.
    model.chooseQuickValue(5);
    const std::size_t stepsBefore = sheet.undoSteps();

    model.editGroupingTimeDraft(c.typed);
    const bool stored = model.commitGroupingTimeDraft();
    sheet.rig.loop.runUntilIdle();

    // An accepted entry is rewritten in its plain form, so " 2,5 " becomes "2.5". A refused one
    // stays as typed, for the user to correct.
    EXPECT_EQ(model.groupingTimeDraft(), c.shownAfter);
    if (c.stored) {
        EXPECT_TRUE(stored);
        EXPECT_EQ(sheet.inEffect().timeWindowSeconds, *c.stored);
        EXPECT_EQ(model.content().groupingTimeError, std::nullopt);
        // The label is built from the same plain number as the field: 02.50 gives 2.5 in both.
        EXPECT_EQ(model.content().currentGroupingTime, "現在：" + std::string(c.shownAfter) + "秒");
    } else {
        EXPECT_FALSE(stored);
        EXPECT_EQ(sheet.inEffect().timeWindowSeconds, 5) << "the previous value stays in force";
        EXPECT_EQ(sheet.undoSteps(), stepsBefore) << "nothing is committed";
        EXPECT_EQ(model.content().groupingTimeError, "0〜30の数字を入力してください。現在の値は変更していません。");
    }
}

// Both ends of the range are allowed, so 0 and 30 are stored and 30.01 is not. Surrounding blanks
// are dropped, including a line break and the ideographic space, and a single comma counts as the
// decimal point. The rest of the text must be a number: a unit after it or a second comma refuses
// it. The words nan and inf are refused too, although common number parsers accept them.
INSTANTIATE_TEST_SUITE_P(
    Drafts, GroupingTimeDraft,
    ::testing::Values(DraftCase{"commaWithSpaces", " 2,5 ", 2.5, "2.5"},
                      DraftCase{"leadingZeros", "02.50", 2.5, "2.5"},
                      DraftCase{"lineBreakAndIdeographicSpace", "\u30003\n", 3, "3"},
                      DraftCase{"thirty", "30", 30, "30"},
                      DraftCase{"zero", "0", 0, "0"},
                      DraftCase{"overThirty", "30.01", std::nullopt, "30.01"},
                      DraftCase{"minusOne", "-1", std::nullopt, "-1"},
                      DraftCase{"empty", "", std::nullopt, ""},
                      DraftCase{"letters", "abc", std::nullopt, "abc"},
                      DraftCase{"numberWithUnit", "2秒", std::nullopt, "2秒"},
                      DraftCase{"notANumber", "nan", std::nullopt, "nan"},
                      DraftCase{"infinity", "inf", std::nullopt, "inf"},
                      DraftCase{"twoCommas", "1,2,3", std::nullopt, "1,2,3"}),
    [](const ::testing::TestParamInfo<DraftCase>& info) { return std::string(info.param.name); });

TEST(SettingsSheetGroupingTime, AQuickValueAfterARefusalClearsTheMessageAndFillsTheField) {
    SettingsSheetRig sheet;
    SettingsSheetModel model = sheet.model();
    // Leaves both a refused text and its message behind, which the quick value then has to replace
    // together.
    model.editGroupingTimeDraft("x");
    ASSERT_FALSE(model.commitGroupingTimeDraft());
    ASSERT_TRUE(model.content().groupingTimeError);

    model.chooseQuickValue(0.5);
    EXPECT_EQ(model.content().groupingTimeError, std::nullopt);
    EXPECT_EQ(model.groupingTimeDraft(), "0.5");
    EXPECT_EQ(sheet.inEffect().timeWindowSeconds, 0.5);
    EXPECT_EQ(model.content().currentGroupingTime, "現在：0.5秒");
}

// Built without SettingsSheetRig, since that opens a project. The file actions are left empty
// because this test does not use them.
TEST(SettingsSheetGroupingTime, WithNoProjectTheFieldShowsTheDefaultAndNothingIsStored) {
    testing::StoreRig rig;
    Drafts drafts;
    AppStore& s = rig.store;
    SettingsSheetModel model(SettingsSheetSlices{s.core(), s.display(), s.groups(), s.staged(), s.inspection(),
                                                 s.commands(), s.viewEdits(), s.navigation()},
                             SettingsSheetDrafts{drafts.tab, drafts.draft, drafts.error, drafts.outputAfterSettings},
                             SettingsFileActions{});
    const SettingsSheetContent content = model.content();
    const ProjectSettings defaults;
    EXPECT_EQ(content.currentGroupingTime, "現在：2秒");
    EXPECT_EQ(content.visualGrouping, defaults.visualGrouping);
    EXPECT_EQ(content.loupeShape, defaults.loupeShape);
    EXPECT_EQ(content.outputMode, "RAW優先");
    EXPECT_EQ(content.presetName, "カスタム");

    // 9 is within the range, so validation is not what stops it: there is no project to store it
    // in.
    model.editGroupingTimeDraft("9");
    model.commitGroupingTimeDraft();
    EXPECT_EQ(model.groupingTimeDraft(), "2") << "the field shows the value in force, not one that was never stored";
    EXPECT_EQ(model.content().currentGroupingTime, "現在：2秒");
}

// --- Decision input --------------------------------------------------------------------------------

TEST(SettingsSheetDecisionInput, InstantDecisionsAreStoredAsTheUsersPreference) {
    SettingsSheetRig sheet;
    SettingsSheetModel model = sheet.model();
    ASSERT_TRUE(model.content().preferInstantDecisions);
    model.setPreferInstantDecisions(false);
    EXPECT_FALSE(model.content().preferInstantDecisions);
    // Read from the preference store itself, so the change is known to have gone beyond the model
    // and the store's memory.
    EXPECT_EQ(sheet.rig.persistence.defaults->boolValue("Selvarin.preferInstantDecisions"), false);
}

TEST(SettingsSheetDecisionInput, ChooseThenEnterShowsWhatTheStoreHolds) {
    testing::WorkflowRig rig;
    Drafts drafts;
    AppStore& s = rig.s();
    SettingsSheetModel model(SettingsSheetSlices{s.core(), s.display(), s.groups(), s.staged(), s.inspection(),
                                                 s.commands(), s.viewEdits(), s.navigation()},
                             SettingsSheetDrafts{drafts.tab, drafts.draft, drafts.error, drafts.outputAfterSettings},
                             SettingsFileActions{});
    // With nothing staged the mode can be switched on and off again. This shows that the refusal
    // further down comes from the staged choice and not from the switch itself.
    model.setExplicitDecisionMode(true);
    EXPECT_TRUE(model.content().explicitDecisionMode);
    model.setExplicitDecisionMode(false);
    EXPECT_FALSE(model.content().explicitDecisionMode);

    // Staged choices refuse the way back: the toggle keeps showing the store's mode.
    model.setExplicitDecisionMode(true);
    // One staged and unconfirmed choice is enough to keep the store in this mode.
    s.staged().stageExplicitDecision(ReviewState::keep, rig.id(0));
    model.setExplicitDecisionMode(false);
    EXPECT_TRUE(model.content().explicitDecisionMode);
    EXPECT_FALSE(s.core().save().activity.empty()) << "the store says why";

    // With no project the store refuses the switch: the toggle stays off.
    testing::StoreRig empty;
    Drafts emptyDrafts;
    AppStore& e = empty.store;
    SettingsSheetModel closed(SettingsSheetSlices{e.core(), e.display(), e.groups(), e.staged(), e.inspection(),
                                                  e.commands(), e.viewEdits(), e.navigation()},
                              SettingsSheetDrafts{emptyDrafts.tab, emptyDrafts.draft, emptyDrafts.error,
                                                  emptyDrafts.outputAfterSettings},
                              SettingsFileActions{});
    closed.setExplicitDecisionMode(true);
    // The content is read from the store and not from the toggle's last request, so a refused
    // switch shows as off without the model undoing anything.
    EXPECT_FALSE(closed.content().explicitDecisionMode);
}

TEST(SettingsSheetDecisionInput, TheNumberKeyOptionAndTheFocusShortcutReachTheStore) {
    SettingsSheetRig sheet;
    SettingsSheetModel model = sheet.model();
    // The two options live in different parts of the store, the inspection state and the workspace
    // commands. Each is checked there and again in the content, which must read back from the same
    // place.
    model.setInspectionNumberMeansKeep(true);
    EXPECT_TRUE(sheet.rig.store.inspection().state().inspectionNumberMeansKeep);
    EXPECT_TRUE(model.content().inspectionNumberMeansKeep);
    model.setFocusShortcut(FocusModeShortcut::optionP);
    EXPECT_EQ(sheet.rig.store.commands().focusShortcut(), FocusModeShortcut::optionP);
    EXPECT_EQ(model.content().focusShortcut, FocusModeShortcut::optionP);
}

// --- Hand-overs and the finish group ---------------------------------------------------------------

TEST(SettingsSheetHandOver, RegroupFinishCheckAndThePlanRequestCloseTheSheetFirst) {
    SettingsSheetRig sheet;
    SettingsSheetModel model = sheet.model();
    WorkspaceCommands& commands = sheet.rig.store.commands();

    // Opened again before each hand-over, because each one closes the sheet; otherwise the later
    // checks would pass on a sheet that was already closed.
    commands.setShowingSettings(true);
    model.openFinishCheck();
    EXPECT_FALSE(commands.state().showingSettings);
    EXPECT_TRUE(sheet.rig.store.navigation().state().showingFinishCheck);
    // Put back so that the finish check does not stay open during the two hand-overs that follow.
    sheet.rig.store.navigation().setShowingFinishCheck(false);

    commands.setShowingSettings(true);
    model.requestOutputPreview();
    EXPECT_FALSE(commands.state().showingSettings);
    // The model only raises this flag in the root view's drafts. None of the file actions is
    // called by the request.
    EXPECT_TRUE(sheet.drafts.outputAfterSettings) << "the root view prepares the plan once the sheet has closed";

    commands.setShowingSettings(true);
    model.regroup();
    EXPECT_FALSE(commands.state().showingSettings);
    // Either outcome is accepted, as the test does not set up a state in which a regroup is
    // certain to start. What it rules out is a button that closes the sheet and then does nothing
    // visible.
    EXPECT_TRUE(sheet.rig.store.groups().state().regroupRequest.has_value() ||
                !sheet.rig.store.core().save().activity.empty())
        << "the store either starts the regroup or says why not";
}

TEST(SettingsSheetFinish, APresetNamesTheChecklistAndTheFileButtonsReachTheirFeature) {
    SettingsSheetRig sheet;
    SettingsSheetModel model = sheet.model();
    EXPECT_EQ(model.content().presetName, "カスタム");
    // The preset's name shows only after it has been applied; until then the content reports the
    // checklist as custom.
    model.applyPreset("ニューボーン");
    EXPECT_EQ(model.content().presetName, "ニューボーン");

    model.prepareOrganization();
    model.createPortableRecords();
    model.openSelectedFolder();
    // Comparing the whole log checks the order and also that each button called its own action
    // exactly once.
    EXPECT_EQ(sheet.calls,
              (std::vector<std::string>{"prepareOrganization", "createPortableRecords", "openSelectedFolder"}));
    EXPECT_TRUE(model.content().fileManagementEnabled);
    EXPECT_EQ(model.content().sampleNote, std::nullopt);
}

TEST(SettingsSheetFinish, TheReadOnlySampleDisablesOrganisationAndTheExplicitSave) {
    SettingsSheetRig sheet;
    // Replaces the project that the rig's constructor opened. The context set next makes the store
    // treat it as the bundled sample, and the model is built only after that.
    sheet.rig.open(sheet.rig.makeProject("resources/SampleData", 0));
    AppStoreTestAccess::setActiveContext(sheet.rig.store.core(), sheet.rig.contextAt(sheet.rig.resources / "SampleData"));
    ASSERT_TRUE(sheet.rig.store.core().isBundledSample());
    SettingsSheetModel model = sheet.model();
    EXPECT_FALSE(model.content().fileManagementEnabled);
    EXPECT_EQ(model.content().sampleNote, "サンプルは読み取り専用です。");
    // All three are called even though the content reports file management as disabled, so the
    // model itself has to hold back the two that would write. Opening the folder changes nothing
    // and stays available.
    model.prepareOrganization();
    model.createPortableRecords();
    model.openSelectedFolder();
    EXPECT_EQ(sheet.calls, std::vector<std::string>{"openSelectedFolder"}) << "only the folder opens";
}

TEST(SettingsSheetTabs, OnlyTheSixTabsCanBeSelected) {
    SettingsSheetRig sheet;
    SettingsSheetModel model = sheet.model();
    EXPECT_EQ(model.selectedTab(), "選別");
    model.selectTab("書き出し");
    EXPECT_EQ(model.selectedTab(), "書き出し");
    // An unknown name is ignored and the current tab stays. Starting from the second tab shows
    // that it does not fall back to the first one either.
    model.selectTab("存在しない");
    EXPECT_EQ(model.selectedTab(), "書き出し");
}

}  // namespace
}  // namespace selvarin
