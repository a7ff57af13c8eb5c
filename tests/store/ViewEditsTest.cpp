#include "storage/failures/StorageFailure.h"
#include "store/ReviewFixtures.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

namespace selvarin {
namespace {

using platform::Uuid;

constexpr const char* kStagedText = "未確定の採否があります。Enterで保存して次へ／Escで未確定の選択を取り消せます";
constexpr const char* kNineToTwelve = "9〜12枚比較は、同期虫眼鏡を別ディスプレイへ表示している間だけ使えます。";
constexpr const char* kExtensionLabel = "確認位置・比較設定";

bool contains(const std::vector<Uuid>& ids, const Uuid& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// An open project of two groups:
//   一: a JPG+ARW pair (0, 1; shown by its RAW), then nineteen JPEGs (2 … 20), one second apart
//   二: three JPEGs (21, 22, 23)
class ViewEdits : public ::testing::Test {
protected:
    void SetUp() override {
        ProjectRecord project = rig.makeProject("shoot", 0);
        testing::GroupShots first{{"JPG", "ARW"}};
        for (int i = 0; i < 19; ++i) first.push_back({"jpg"});
        testing::addGroup(project, first, "一");
        testing::addGroup(project, {{"jpg"}, {"jpg"}, {"jpg"}}, "二");
        rig.open(project);
        ASSERT_TRUE(rig.store.core().project());
        rig.store.navigation().select(group(0));
        rig.hooks.calls.clear();
    }

public:  // the case tables reach these
    const ProjectRecord& project() const { return *rig.store.core().project(); }
    Uuid asset(std::size_t i) const { return project().assets[i].id; }
    Uuid group(std::size_t i) const { return project().groups[i].id; }
    const std::vector<Uuid>& shown() const { return rig.store.core().view().selectedAssetIDs; }
    const ProjectExtensionRecord& extension() const { return *rig.store.core().open().extensionRecord; }
    const ComparisonPositionSet& activeSet() const {
        for (const auto& set : extension().positionSets)
            if (set.id == extension().activePositionSetID) return set;
        throw std::logic_error("no active set");
    }
    std::size_t undoSteps() const { return rig.store.core().open().v12Record->undoHistory.size(); }
    const LocalViewResume& savedView() const { return *rig.store.core().open().localResume; }
    // The photos of the given indices.
    std::vector<Uuid> photos(std::initializer_list<std::size_t> indices) const {
        std::vector<Uuid> ids;
        for (const std::size_t i : indices) ids.push_back(asset(i));
        return ids;
    }
    void setCapacity(std::int64_t count) {
        LocalDisplayPreferences display = *rig.store.core().open().localDisplayPreferences;
        display.comparisonCount = count;
        rig.store.core().setLocalDisplayPreferences(display);
    }
    void stageAKeep() {
        AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
        AppStoreTestAccess::setViewPendingKeepIDs(rig.store.core(), {shown().front()});
    }
    void failSnapshots() {
        rig.recoveryWriter = [](const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                                const std::optional<ProjectV12Record>&) { throw StorageFailure::capacity(); };
    }

    testing::StoreRig rig;
};

// --- Page size ---------------------------------------------------------------------

struct CountCase {
    std::string name;
    bool loupeOnSecondDisplay;
    bool inspection;
    std::int64_t count;
    std::int64_t policyAfter;          // the workflow's page size afterwards (it starts at 3)
    bool refusedWithText;
    std::size_t shownAfter;            // photos on the page afterwards (3 before)
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class ComparisonCount : public ViewEdits, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ComparisonCount, isKeptOnThisComputerAndLaysThePageOutAgain) {
    const CountCase& c = GetParam();
    rig.hooks.loupeOutput = c.loupeOnSecondDisplay;
    rig.editWorkflow([&](FocusWorkflowRecord& w) {
        w.comparisonPolicy = 3;
        w.destination = c.loupeOnSecondDisplay ? LoupeDestination::secondaryDisplay : LoupeDestination::docked;
    });
    rig.store.navigation().select(group(0));
    ASSERT_EQ(shown().size(), 3u);
    if (c.inspection) rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
    const ProjectRecord before = project();
    const auto history = rig.store.core().open().v12Record;

    rig.store.viewEdits().setComparisonCount(c.count);
    EXPECT_EQ(rig.store.core().workflow().comparisonPolicy, c.policyAfter);
    EXPECT_EQ(rig.store.core().save().errorMessage,
              c.refusedWithText ? std::optional<std::string>(kNineToTwelve) : std::nullopt);
    EXPECT_EQ(shown().size(), c.shownAfter);
    // Never project data: nothing committed, nothing to undo.
    EXPECT_EQ(project(), before);
    EXPECT_EQ(rig.store.core().open().v12Record, history);
    if (c.policyAfter != 3 && c.policyAfter != 0) {
        EXPECT_EQ(savedView().comparisonCount, c.policyAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ViewEdits, ComparisonCount,
    ::testing::Values(CountCase{"zeroMeansTheLargestPage", false, false, 0, 0, false, 8},
                      CountCase{"fiveShowsFive", false, false, 5, 5, false, 5},
                      CountCase{"twelveWithTheLoupeOnASecondDisplay", true, false, 12, 12, false, 12},
                      CountCase{"zeroWithTheLoupeOnASecondDisplayShowsTwelve", true, false, 0, 0, false, 12},
                      CountCase{"twelveWithoutASecondDisplayIsRefused", false, false, 12, 3, true, 3},
                      CountCase{"nineWithoutASecondDisplayIsRefused", false, false, 9, 3, true, 3},
                      CountCase{"thirteenChangesNothing", true, false, 13, 3, false, 3},
                      CountCase{"minusOneChangesNothing", false, false, -1, 3, false, 3},
                      CountCase{"fiveDuringInspectionIsKeptButNotLaidOut", false, true, 5, 5, false, 3},
                      CountCase{"nineDuringInspectionIsRefusedEvenWithTheLoupeOut", true, true, 9, 3, true, 3}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.name; });

// --- The staged-decision guard ------------------------------------------------------

struct GuardedCase {
    std::string name;
    std::function<void(ViewEdits&, testing::StoreRig&)> edit;
};
void PrintTo(const GuardedCase& c, std::ostream* os) { *os << c.name; }

class StagedChoices : public ViewEdits, public ::testing::WithParamInterface<GuardedCase> {};

TEST_P(StagedChoices, stopTheEditWithTheGuardsText) {
    stageAKeep();
    const ScreenViewState view = rig.store.core().view();
    const auto workflow = rig.store.core().workflow();
    const auto extensionBefore = rig.store.core().open().extensionRecord;
    GetParam().edit(*this, rig);
    EXPECT_EQ(rig.store.core().save().activity, kStagedText);
    EXPECT_EQ(rig.store.core().view(), view);
    EXPECT_EQ(rig.store.core().workflow(), workflow);
    EXPECT_EQ(rig.store.core().open().extensionRecord, extensionBefore);
}

INSTANTIATE_TEST_SUITE_P(
    ViewEdits, StagedChoices,
    ::testing::Values(
        GuardedCase{"comparisonCount", [](ViewEdits&,
                                          testing::StoreRig& r) { r.store.viewEdits().setComparisonCount(2); }},
        GuardedCase{"referencePhoto", [](ViewEdits& f,
                                         testing::StoreRig& r) { r.store.viewEdits().setReferenceAsset(f.asset(5)); }},
        GuardedCase{"exclusion",
                    [](ViewEdits& f,
                       testing::StoreRig& r) { r.store.viewEdits().toggleComparisonExclusion(f.asset(2)); }}),
    [](const ::testing::TestParamInfo<GuardedCase>& info) { return info.param.name; });

// --- Reference photo --------------------------------------------------------------------

TEST_F(ViewEdits, theReferenceComesFirstFollowedByTheGroupsNextRepresentatives) {
    rig.store.viewEdits().setReferenceAsset(asset(10));
    EXPECT_EQ(rig.store.core().view().viewReferenceAssetID, asset(10));
    EXPECT_EQ(shown(), photos({10, 1, 2, 3, 4, 5, 6, 7}));  // the pair by its RAW, by capture time
    EXPECT_EQ(savedView().referenceAssetID, asset(10));
    EXPECT_EQ(savedView().visibleAssetIDs, shown());
}

TEST_F(ViewEdits, anExcludedRepresentativeIsSkippedButAnExcludedReferenceStillComesFirst) {
    ASSERT_TRUE(rig.store.viewEdits().updateExtension([&](ProjectExtensionRecord& e) {
        e.excludedComparisonAssetIDs = {asset(3), asset(12)};
    }));
    rig.store.viewEdits().setReferenceAsset(asset(12));
    EXPECT_EQ(shown(), photos({12, 1, 2, 4, 5, 6, 7, 8}));
    rig.store.viewEdits().setReferenceAsset(asset(22));  // of another group
    EXPECT_EQ(shown(), photos({22, 1, 2, 4, 5, 6, 7, 8}));
}

// --- Exclusion ------------------------------------------------------------------------------

TEST_F(ViewEdits, excludingAShownPhotoHidesItAndRecordsOneUndoableStep) {
    ASSERT_TRUE(contains(shown(), asset(2)));
    const std::size_t steps = undoSteps();
    rig.store.viewEdits().toggleComparisonExclusion(asset(2));
    EXPECT_EQ(extension().excludedComparisonAssetIDs, photos({2}));
    EXPECT_FALSE(contains(shown(), asset(2)));
    EXPECT_EQ(savedView().visibleAssetIDs, shown());
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(rig.store.core().open().v12Record->undoHistory.back().label, kExtensionLabel);
    EXPECT_EQ(rig.snapshot(project()).extensionRecord.excludedComparisonAssetIDs, photos({2}));
}

TEST_F(ViewEdits, anAdmittedPhotoReturnsOnlyToARoomyPageOfItsOwnGroup) {
    rig.store.viewEdits().toggleComparisonExclusion(asset(2));
    rig.store.viewEdits().toggleComparisonExclusion(asset(22));
    const std::vector<Uuid> page = shown();  // seven photos, more than the four the display holds
    rig.store.viewEdits().toggleComparisonExclusion(asset(2));
    EXPECT_TRUE(extension().excludedComparisonAssetIDs == photos({22}));
    EXPECT_EQ(shown(), page);

    setCapacity(12);
    rig.store.viewEdits().toggleComparisonExclusion(asset(2));
    rig.store.viewEdits().toggleComparisonExclusion(asset(2));
    std::vector<Uuid> appended = page;
    appended.push_back(asset(2));
    EXPECT_EQ(shown(), appended);
    rig.store.viewEdits().toggleComparisonExclusion(asset(22));  // another group's photo
    EXPECT_EQ(shown(), appended);
    EXPECT_TRUE(extension().excludedComparisonAssetIDs.empty());
}

TEST_F(ViewEdits, aRefusedExclusionLeavesThePageAlone) {
    const std::vector<Uuid> page = shown();
    const auto extensionBefore = rig.store.core().open().extensionRecord;
    failSnapshots();
    rig.store.viewEdits().toggleComparisonExclusion(asset(2));
    EXPECT_EQ(shown(), page);
    EXPECT_EQ(rig.store.core().open().extensionRecord, extensionBefore);
}

// --- Shown photos and A/B ----------------------------------------------------------------------

TEST_F(ViewEdits, theLastShownPhotoStaysAndAFullPageSwapsItsLastPhoto) {
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.comparisonPolicy = 2; });
    rig.store.navigation().select(group(0));
    ASSERT_EQ(shown(), photos({1, 2}));
    rig.store.viewEdits().toggleVisible(asset(2));
    EXPECT_EQ(shown(), photos({1}));
    rig.store.viewEdits().toggleVisible(asset(1));
    EXPECT_EQ(shown(), photos({1}));  // the last one cannot be hidden
    rig.store.viewEdits().toggleVisible(asset(5));
    EXPECT_EQ(shown(), photos({1, 5}));
    setCapacity(2);
    rig.store.viewEdits().toggleVisible(asset(6));
    EXPECT_EQ(shown(), photos({1, 6}));
    EXPECT_EQ(savedView().visibleAssetIDs, photos({1, 6}));
    rig.store.core().setSelectedAssetIDs({});
    setCapacity(1);
    rig.store.viewEdits().toggleVisible(asset(7));
    EXPECT_EQ(shown(), photos({7}));  // an empty page always takes the photo
}

TEST_F(ViewEdits, abModeStartsAtTheFirstShownPhotoAndOnlyAShownPhotoCanBeChosen) {
    ASSERT_FALSE(rig.store.core().view().viewABActiveAssetID);
    rig.store.viewEdits().toggleABMode();
    EXPECT_TRUE(rig.store.core().view().viewABMode);
    EXPECT_EQ(rig.store.core().view().viewABActiveAssetID, shown().front());
    rig.store.viewEdits().toggleABMode();
    EXPECT_FALSE(rig.store.core().view().viewABMode);
    EXPECT_EQ(rig.store.core().view().viewABActiveAssetID, shown().front());
    rig.store.viewEdits().chooseABAsset(asset(22));
    EXPECT_EQ(rig.store.core().view().viewABActiveAssetID, shown().front());
    rig.store.viewEdits().chooseABAsset(shown()[2]);  // also with A/B mode off
    EXPECT_EQ(rig.store.core().view().viewABActiveAssetID, shown()[2]);
    EXPECT_FALSE(savedView().abMode);
    EXPECT_EQ(savedView().abActiveAssetID, shown()[2]);
}

// --- Anchors and seen marks -------------------------------------------------------------------------

TEST_F(ViewEdits, anAnchorBelongsToTheWholeShotAndUnmarksItsPhotosAsSeen) {
    ASSERT_TRUE(rig.store.viewEdits().toggleSeen(asset(0)));
    ASSERT_TRUE(rig.store.viewEdits().toggleSeen(asset(1)));
    ASSERT_TRUE(rig.store.viewEdits().toggleSeen(asset(2)));
    const NormalizedPoint point{0.25, 0.75};
    ASSERT_TRUE(rig.store.viewEdits().setAnchor(point, asset(0)));  // the JPEG of the pair
    EXPECT_EQ(activeSet().anchors.size(), 1u);
    EXPECT_EQ(activeSet().anchors.at(project().assets[0].shotID.text()), point);
    EXPECT_EQ(rig.store.navigation().anchor(asset(0)), point);
    EXPECT_EQ(rig.store.navigation().anchor(asset(1)), point);
    EXPECT_EQ(activeSet().seenAssetIDs, photos({2}));

    ASSERT_TRUE(rig.store.viewEdits().resetAnchors());
    EXPECT_TRUE(activeSet().anchors.empty());
    EXPECT_TRUE(activeSet().seenAssetIDs.empty());
    EXPECT_FALSE(rig.store.viewEdits().resetAnchors());
}

TEST_F(ViewEdits, inFaceModeAnAnchorIsTheEyePointAndTheRecordStays) {
    rig.store.core().setViewFaceMode(true);
    rig.store.core().setFaceMemoryKey("page-1");  // the page's faces were looked for
    const auto setsBefore = extension().positionSets;
    const std::size_t steps = undoSteps();
    EXPECT_FALSE(rig.store.viewEdits().setAnchor({0.5, 0.5}, asset(3)));
    EXPECT_EQ(rig.store.faceMode().manualEyePoint(asset(3)), (NormalizedPoint{0.5, 0.5}));
    EXPECT_EQ(extension().positionSets, setsBefore) << "no anchor is set";
    // The one step is the eye point's, in the face pages; no anchor was recorded.
    ASSERT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(rig.store.core().open().v12Record->undoHistory.back().label, "同じ目の手動位置を変更");
}

TEST_F(ViewEdits, seenMarksToggleAndAnUnknownPhotoSetsNoAnchor) {
    ASSERT_TRUE(rig.store.viewEdits().toggleSeen(asset(4)));
    EXPECT_EQ(activeSet().seenAssetIDs, photos({4}));
    ASSERT_TRUE(rig.store.viewEdits().toggleSeen(asset(4)));
    EXPECT_TRUE(activeSet().seenAssetIDs.empty());
    EXPECT_FALSE(rig.store.viewEdits().setAnchor({0.1, 0.1}, Uuid::random()));
    rig.editExtension([](ProjectExtensionRecord& e) { e.activePositionSetID.reset(); });
    EXPECT_FALSE(rig.store.viewEdits().toggleSeen(asset(4)));
    EXPECT_FALSE(rig.store.viewEdits().setAnchor({0.1, 0.1}, asset(4)));
}

// --- Position sets -------------------------------------------------------------------------------------

TEST_F(ViewEdits, positionSetsAreNamedByTheirCountWhenAddedAndTheFirstBecomesActiveOnDelete) {
    rig.store.core().setExtensionRecord(std::nullopt);
    ASSERT_TRUE(rig.store.viewEdits().addPositionSet());
    ASSERT_TRUE(rig.store.viewEdits().addPositionSet());
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& set : extension().positionSets) out.push_back(set.name);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"位置 1", "位置 2", "位置 3"}));
    const Uuid first = extension().positionSets[0].id;
    const Uuid second = extension().positionSets[1].id;
    rig.editExtension([&](ProjectExtensionRecord& e) { e.activePositionSetID = second; });
    ASSERT_TRUE(rig.store.viewEdits().deleteActivePositionSet());
    EXPECT_EQ(extension().activePositionSetID, first);
    EXPECT_EQ(rig.store.core().view().viewActivePositionSetID, first);
    EXPECT_EQ(savedView().activePositionSetID, first);
    ASSERT_TRUE(rig.store.viewEdits().addPositionSet());
    EXPECT_EQ(names(), (std::vector<std::string>{"位置 1", "位置 3", "位置 3"}));

    // The new set is active; then the first is.
    ASSERT_TRUE(rig.store.viewEdits().deleteActivePositionSet());
    ASSERT_TRUE(rig.store.viewEdits().deleteActivePositionSet());
    EXPECT_EQ(names(), (std::vector<std::string>{"位置 3"}));
    EXPECT_FALSE(rig.store.viewEdits().deleteActivePositionSet());  // the only set stays
}

TEST_F(ViewEdits, choosingAPositionSetChangesOnlyThisComputersView) {
    ASSERT_TRUE(rig.store.viewEdits().addPositionSet());
    const Uuid first = extension().positionSets[0].id;
    const ProjectExtensionRecord record = extension();
    const std::size_t steps = undoSteps();
    const std::int64_t revision = project().revision;
    rig.store.viewEdits().choosePositionSet(first);
    EXPECT_EQ(rig.store.core().view().viewActivePositionSetID, first);
    EXPECT_EQ(rig.store.navigation().activePositionSet()->id, first);
    EXPECT_EQ(savedView().activePositionSetID, first);
    EXPECT_EQ(extension(), record);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(project().revision, revision);
    rig.store.viewEdits().choosePositionSet(Uuid::random());
    EXPECT_EQ(rig.store.core().view().viewActivePositionSetID, first);
}

// --- Checklist -----------------------------------------------------------------------------------------

TEST_F(ViewEdits, aTickBelongsToTheShotAndRemovingAnItemRemovesItsTicks) {
    ASSERT_TRUE(rig.store.viewEdits().addChecklistItem("全体"));
    ASSERT_TRUE(rig.store.viewEdits().addChecklistItem("個人"));
    const Uuid whole = extension().checklistItems[0].id;
    const Uuid single = extension().checklistItems[1].id;
    ASSERT_TRUE(rig.store.viewEdits().toggleChecklistAssignment(whole, asset(1)));  // the RAW
    EXPECT_EQ(extension().checklistAssignments,
              (std::vector<ChecklistAssignment>{{whole, project().assets[1].shotID}}));
    ASSERT_TRUE(rig.store.viewEdits().toggleChecklistAssignment(whole, asset(0)));  // its JPEG
    EXPECT_TRUE(extension().checklistAssignments.empty());
    EXPECT_FALSE(rig.store.viewEdits().toggleChecklistAssignment(whole, Uuid::random()));

    ASSERT_TRUE(rig.store.viewEdits().toggleChecklistAssignment(whole, asset(5)));
    ASSERT_TRUE(rig.store.viewEdits().toggleChecklistAssignment(single, asset(6)));
    ASSERT_TRUE(rig.store.viewEdits().removeChecklistItem(whole));
    EXPECT_EQ(extension().checklistItems.size(), 1u);
    EXPECT_EQ(extension().checklistAssignments,
              (std::vector<ChecklistAssignment>{{single, project().assets[6].shotID}}));
    EXPECT_FALSE(rig.store.viewEdits().removeChecklistItem(whole));
}

TEST_F(ViewEdits, theKeepCountCountsKeptTickedShotsOnce) {
    ASSERT_TRUE(rig.store.viewEdits().addChecklistItem("全体"));
    const Uuid item = extension().checklistItems[0].id;
    EXPECT_EQ(rig.store.viewEdits().checklistKeepCount(item), 0);
    ProjectRecord decided = project();
    decided.assets[0].review = decided.assets[1].review = ReviewState::keep;  // the pair, both kept
    decided.assets[3].review = ReviewState::keep;
    decided.assets[4].review = ReviewState::reject;
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(decided, rig.store.core().open().v12Record, std::nullopt,
                                                             std::nullopt));
    for (const std::size_t i : {0, 3, 4, 7}) ASSERT_TRUE(rig.store.viewEdits().toggleChecklistAssignment(item,
            asset(i)));
    EXPECT_EQ(rig.store.viewEdits().checklistKeepCount(item), 2);
    EXPECT_EQ(rig.store.viewEdits().checklistKeepCount(Uuid::random()), 0);
}

// --- Every companion-record edit is one undoable step -------------------------------------------------

struct ExtensionEditCase {
    std::string name;
    std::function<bool(ViewEdits&, testing::StoreRig&)> edit;
    bool changes;
};
void PrintTo(const ExtensionEditCase& c, std::ostream* os) { *os << c.name; }

class ExtensionEdit : public ViewEdits, public ::testing::WithParamInterface<ExtensionEditCase> {
protected:
    void SetUp() override {
        ViewEdits::SetUp();
        // Something to change: a ticked checklist item, a second set, a seen mark, an anchor.
        ASSERT_TRUE(rig.store.viewEdits().applyPreset("ニューボーン"));
        ASSERT_TRUE(rig.store.viewEdits().toggleChecklistAssignment(extension().checklistItems[0].id, asset(2)));
        ASSERT_TRUE(rig.store.viewEdits().setAnchor({0.3, 0.3}, asset(2)));
        ASSERT_TRUE(rig.store.viewEdits().toggleSeen(asset(3)));
        ASSERT_TRUE(rig.store.viewEdits().addPositionSet());
        ASSERT_TRUE(rig.store.viewEdits().setAnchor({0.4, 0.4}, asset(2)));
        rig.editHistory([](ProjectV12Record& h) { h.redoHistory.push_back(FastUndoEntry{}); });
    }
};

TEST_P(ExtensionEdit, isOneUndoableStepWhenItChangesSomethingAndNoneOtherwise) {
    const ProjectExtensionRecord before = extension();
    const std::size_t steps = undoSteps();
    const std::int64_t revision = project().revision;
    const auto shownBefore = shown();
    const bool committed = GetParam().edit(*this, rig);
    EXPECT_EQ(committed, GetParam().changes);
    EXPECT_EQ(extension() != before, GetParam().changes);
    EXPECT_EQ(undoSteps(), steps + (GetParam().changes ? 1 : 0));
    EXPECT_EQ(project().revision, revision + (GetParam().changes ? 1 : 0));
    if (!GetParam().changes) {
        EXPECT_EQ(rig.store.core().open().v12Record->redoHistory.size(), 1u);
        return;
    }
    const FastUndoEntry& entry = rig.store.core().open().v12Record->undoHistory.back();
    EXPECT_EQ(entry.label, kExtensionLabel);
    EXPECT_EQ(entry.beforeExtension, before);
    ProjectExtensionRecord after = *entry.afterExtension;
    after.coreRevision = extension().coreRevision;  // the commit stamps the new revision
    EXPECT_EQ(after, extension());
    EXPECT_TRUE(entry.before.empty());
    EXPECT_TRUE(entry.after.empty());
    EXPECT_EQ(entry.beforeVisibleAssetIDs, shownBefore);
    EXPECT_EQ(entry.afterVisibleAssetIDs, shownBefore);
    EXPECT_TRUE(rig.store.core().open().v12Record->redoHistory.empty());
    EXPECT_EQ(extension().coreRevision, project().revision);
    EXPECT_EQ(rig.snapshot(project()).extensionRecord, extension());
}

INSTANTIATE_TEST_SUITE_P(
    ViewEdits, ExtensionEdit,
    ::testing::Values(
        ExtensionEditCase{"setAnAnchor",
                          [](ViewEdits& f, testing::StoreRig& r) { return r.store.viewEdits().setAnchor({0.9, 0.1},
                                  f.asset(5)); },
                          true},
        ExtensionEditCase{"setTheSameAnchorAgain",
                          [](ViewEdits& f, testing::StoreRig& r) { return r.store.viewEdits().setAnchor({0.4, 0.4},
                                  f.asset(2)); },
                          false},
        ExtensionEditCase{"resetAnchors", [](ViewEdits&,
                                             testing::StoreRig& r) { return r.store.viewEdits().resetAnchors(); },
                                             true},
        ExtensionEditCase{"deleteTheActiveSet",
                          [](ViewEdits&,
                             testing::StoreRig& r) { return r.store.viewEdits().deleteActivePositionSet(); }, true},
        ExtensionEditCase{"renameTheActiveSet",
                          [](ViewEdits&,
                             testing::StoreRig& r) { return r.store.viewEdits().renameActivePositionSet("窓際"); }, true},
        ExtensionEditCase{"renameToTheSameName",
                          [](ViewEdits&,
                             testing::StoreRig& r) { return r.store.viewEdits().renameActivePositionSet("位置 2"); },
                          false},
        ExtensionEditCase{"markSeen", [](ViewEdits& f,
                                         testing::StoreRig& r) { return r.store.viewEdits().toggleSeen(f.asset(9)); },
                          true},
        ExtensionEditCase{"applyTheNamedPresetAgain",
                          [](ViewEdits&,
                             testing::StoreRig& r) { return r.store.viewEdits().applyPreset("ニューボーン"); }, false},
        ExtensionEditCase{"addAnEmptyChecklistTitle",
                          [](ViewEdits&,
                             testing::StoreRig& r) { return r.store.viewEdits().addChecklistItem("  "); }, false},
        ExtensionEditCase{"removeATickedChecklistItem",
                          [](ViewEdits& f, testing::StoreRig& r) {
                              return r.store.viewEdits().removeChecklistItem(f.extension().checklistItems[0].id);
                          },
                          true},
        ExtensionEditCase{"removeAnUnknownChecklistItem",
                          [](ViewEdits&,
                             testing::StoreRig& r) { return r.store.viewEdits().removeChecklistItem(Uuid::random()); },
                          false},
        ExtensionEditCase{"tickAShot",
                          [](ViewEdits& f, testing::StoreRig& r) {
                              return r.store.viewEdits().toggleChecklistAssignment(f.extension().checklistItems[1].id,
                                                                                   f.asset(9));
                          },
                          true}),
    [](const ::testing::TestParamInfo<ExtensionEditCase>& info) { return info.param.name; });

// --- The finish check ---------------------------------------------------------------------------------

TEST_F(ViewEdits, aPhotoChosenInTheFinishCheckIsShownAndActiveInItsGroup) {
    rig.store.navigation().select(group(1));
    rig.store.navigation().setShowingFinishCheck(true);
    rig.store.viewEdits().selectAssetFromFinishCheck(asset(12));  // not on the group's first page
    EXPECT_FALSE(rig.store.navigation().state().showingFinishCheck);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(0));
    ASSERT_EQ(shown().size(), 8u);
    EXPECT_EQ(shown().back(), asset(12));  // in the place of the last shown photo
    EXPECT_EQ(rig.store.core().view().viewActiveAssetID, asset(12));
    EXPECT_EQ(savedView().activeAssetID, asset(12));
}

TEST_F(ViewEdits, aFinishCheckJumpThatCannotChangeTheGroupLeavesThePageAlone) {
    rig.store.navigation().select(group(1));
    const std::vector<Uuid> page = shown();
    stageAKeep();
    rig.store.navigation().setShowingFinishCheck(true);
    rig.store.viewEdits().selectAssetFromFinishCheck(asset(12));
    EXPECT_FALSE(rig.store.navigation().state().showingFinishCheck);
    EXPECT_EQ(rig.store.core().save().activity, kStagedText);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(1));
    EXPECT_EQ(shown(), page);
}

// --- What is kept where --------------------------------------------------------------------------------

TEST_F(ViewEdits, aReopenedProjectShowsThisComputersViewAndTheCommittedRecord) {
    ASSERT_TRUE(rig.store.viewEdits().addPositionSet());
    const Uuid first = extension().positionSets[0].id;
    rig.store.viewEdits().choosePositionSet(first);
    rig.store.viewEdits().toggleComparisonExclusion(asset(3));
    rig.store.viewEdits().toggleABMode();
    rig.store.viewEdits().chooseABAsset(shown()[1]);
    const ScreenViewState view = rig.store.core().view();

    const RecoverySnapshot snapshot = rig.snapshot(project());
    EXPECT_EQ(snapshot.extensionRecord, extension());
    rig.store.opening().finishOpen(snapshot.project, snapshot.extensionRecord, snapshot.v12, std::nullopt, std::nullopt,
                                   false,
                         rig.store.core().openRequest().scanRequest, nullptr);
    EXPECT_EQ(extension().excludedComparisonAssetIDs, photos({3}));
    EXPECT_EQ(extension().positionSets.size(), 2u);
    EXPECT_EQ(rig.store.core().view().viewActivePositionSetID, first);
    EXPECT_TRUE(rig.store.core().view().viewABMode);
    EXPECT_EQ(rig.store.core().view().viewABActiveAssetID, view.viewABActiveAssetID);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, view.selectedGroupID);
    EXPECT_EQ(shown(), view.selectedAssetIDs);
}

// --- The workflow of this computer ----------------------------------------------------------------------

TEST_F(ViewEdits, aWorkflowEditStaysLocalUnlessItChangesTheDefaultRejects) {
    const std::int64_t revision = project().revision;
    rig.hooks.loupeOutput = false;
    ASSERT_TRUE(rig.store.viewEdits().updateWorkflow([](FocusWorkflowRecord& w) {
        w.singletonBatchSize = 4;
        w.destination = LoupeDestination::secondaryDisplay;
    }));
    EXPECT_EQ(rig.store.core().workflow().singletonBatchSize, 4);
    EXPECT_EQ(rig.store.core().workflow().destination, LoupeDestination::docked);  // no second display to show it on
    EXPECT_EQ(project().revision, revision);
    EXPECT_EQ(savedView().singletonBatchSize, 4);

    ASSERT_TRUE(rig.store.viewEdits().updateWorkflow([](FocusWorkflowRecord& w) { w.singletonDefaultRejects = false; }));
    EXPECT_EQ(project().revision, revision + 1);
    ASSERT_TRUE(rig.store.core().open().v12Record->focusWorkflow);
    EXPECT_FALSE(rig.store.core().open().v12Record->focusWorkflow->singletonDefaultRejects);
    EXPECT_FALSE(rig.store.core().workflow().singletonDefaultRejects);

    failSnapshots();
    EXPECT_FALSE(rig.store.viewEdits().updateWorkflow([](FocusWorkflowRecord& w) { w.singletonDefaultRejects = true; }));
    EXPECT_FALSE(rig.store.core().workflow().singletonDefaultRejects);
}

}  // namespace
}  // namespace selvarin
