/*
 * Drives review edits and view state through a rigged store and checks what they leave behind. A
 * test copies the records it needs, calls the group, view or navigation side of the store, then
 * compares the project, the companion record, the undo history or the shown photos with those
 * copies. Accepted edits are expected to return true, while a refused edit or one that changes
 * nothing returns false and leaves the compared state alone. The fixture opens one project before
 * each test body, and later steps within a test build on the state left by earlier ones.
 */
#include "store/ReviewFixtures.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace selvarin {
namespace {

using platform::Uuid;

// An open project of two groups: six shots (a RAW+JPEG pair first) and two shots.
class ReviewEdits : public ::testing::Test {
protected:
    void SetUp() override {
        // Asset positions count files, not shots: 0 is the pair's JPG, 1 its ARW, 2 to 6 are the
        // other five shots, and 7 and 8 form the second group. A name's number is the count of
        // assets before its shot, so IMG_1000.JPG and IMG_1000.ARW are followed by IMG_1002.jpg.
        // The tests index by these positions, so a file added here shifts them.
        ProjectRecord project = rig.makeProject("shoot", 0);
        testing::addGroup(project, {{"JPG", "ARW"}, {"jpg"}, {"jpg"}, {"jpg"}, {"jpg"}, {"jpg"}}, "一");
        testing::addGroup(project, {{"jpg"}, {"jpg"}}, "二");
        rig.open(project);
        AppStoreTestAccess::setActiveContext(rig.store.core(), rig.contextAt(project.projectRootPath));
    }
    // Needs an open project, since it dereferences the optional. It refers to the live record, so
    // a test that wants the state before an edit must copy it first.
    const ProjectRecord& project() const { return *rig.store.core().project(); }
    // Valid only once something has been recorded, because back() on an empty history is
    // undefined.
    const FastUndoEntry& lastEntry() const { return rig.store.core().open().v12Record->undoHistory.back(); }

    // A live hover point over the shown photos, as the pointer leaves it; whether
    // it was reset since.
    void hover() { rig.store.loupe().liveLoupe().setPoint(NormalizedPoint{0.3, 0.6}); }
    // True whenever no point is held, so it proves a reset only after hover() has set one.
    bool hoverReset() const { return !rig.store.loupe().liveLoupe().point(); }
    Uuid faceRun() const { return rig.store.faceMode().run().faceRequest; }

    // Face mode's analysis: a run it is asked for waits on the analysis's queue.
    std::shared_ptr<testing::NoFaceAnalysis> faces = std::make_shared<testing::NoFaceAnalysis>();
    // Must stay below `faces`: members are initialised in declaration order, and the environment
    // hook passes `faces` on to the analysis plug-in.
    testing::StoreRig rig{8ULL << 30, [this](AppStore::Environment& e) { testing::NoFaceAnalysis::plugInto(e, faces); }};
};

TEST_F(ReviewEdits, aGroupEditKeepsTheSelectedGroupAndShowsItsFirstNamesByRaw) {
    rig.store.navigation().select(project().groups[1].id);
    const auto beforeShown = rig.store.core().view().selectedAssetIDs;
    // A copy, not a reference, as the commit below changes the live project.
    const ProjectRecord before = project();
    ProjectRecord edited = before;
    // Merge the first group into the second; the second stays selected.
    auto& second = edited.groups[1];
    second.assetIDs.insert(second.assetIDs.end(), edited.groups[0].assetIDs.begin(), edited.groups[0].assetIDs.end());
    edited.groups.erase(edited.groups.begin());
    edited.assets[3].originalName = "AAA.jpg";  // sorts first wherever it stands
    edited.settings.comparisonCount = 4;
    rig.store.core().setViewFaceMode(true);
    // Seeds one redo entry, so the later check that the redo history is empty shows that the
    // commit cleared it.
    rig.editHistory([](ProjectV12Record& h) { h.redoHistory.push_back(FastUndoEntry{}); });

    hover();
    // Both baselines are read after face mode is switched on, so a run started by the switch
    // itself is not counted as the commit's.
    const Uuid runBefore = faceRun();
    const std::size_t runsBefore = faces->queue->pending();
    ASSERT_TRUE(rig.store.groups().commitGroupEdit(edited));
    EXPECT_EQ(rig.store.core().view().selectedGroupID, before.groups[1].id);
    const auto& a = before.assets;
    // Four photos fit the comparison count. By name they are AAA.jpg, IMG_1000.ARW, IMG_1002.jpg
    // and IMG_1004.jpg; the merged group's own order, which begins with assets 7 and 8, does not
    // matter, and the pair's JPG is left out.
    const std::vector<Uuid> visible{a[3].id, a[1].id, a[2].id, a[4].id};  // the pair shown by its RAW
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, visible);
    const FastUndoEntry& entry = lastEntry();
    EXPECT_EQ(entry.label, "グループ変更（採否は維持）");
    EXPECT_EQ(entry.before.size(), a.size());
    // The entry holds a change for every asset of the project, here nine, even though the edit
    // touched no review state.
    EXPECT_EQ(entry.before[0], (ReviewChange{a[0].id, a[0].review, a[0].decisionOrigin, a[0].singletonSuppressed, true}));
    EXPECT_EQ(entry.beforeGroups, before.groups);
    EXPECT_EQ(entry.afterGroups, edited.groups);
    EXPECT_EQ(entry.beforeGroupID, before.groups[1].id);
    EXPECT_EQ(entry.afterGroupID, before.groups[1].id);
    EXPECT_EQ(entry.beforeVisibleAssetIDs, beforeShown);
    EXPECT_EQ(entry.afterVisibleAssetIDs, visible);
    EXPECT_EQ(entry.afterSettings->visibleAssetIDs, visible);
    EXPECT_EQ(entry.createdAt, rig.clock);
    EXPECT_FALSE(entry.beforeExtension);
    EXPECT_TRUE(rig.store.core().open().v12Record->redoHistory.empty());
    EXPECT_TRUE(hoverReset());
    EXPECT_NE(faceRun(), runBefore) << "face mode looks for the new page's faces";
    EXPECT_EQ(faces->queue->pending(), runsBefore + 1) << "once";
    // The saved settings keep the open record's view position.
    EXPECT_EQ(project().settings.visibleAssetIDs, before.settings.visibleAssetIDs);
}

// Only the title changes, so the shown IDs are equal before and after; the hover must be reset by
// the commit itself and not by a change of photos.
TEST_F(ReviewEdits, aGroupEditThatKeepsTheShownPhotosStillResetsTheHover) {
    rig.store.navigation().select(project().groups[1].id);
    const auto shown = rig.store.core().view().selectedAssetIDs;
    ProjectRecord edited = project();
    edited.groups[1].title = "二・改";
    hover();
    ASSERT_TRUE(rig.store.groups().commitGroupEdit(edited));
    EXPECT_EQ(rig.store.core().view().selectedAssetIDs, shown);
    EXPECT_TRUE(hoverReset());
}

TEST_F(ReviewEdits, aGroupEditThatRemovesTheSelectedGroupShowsTheFirstAndKeepsAShownReference) {
    rig.store.navigation().select(project().groups[1].id);
    ProjectRecord edited = project();
    edited.groups.pop_back();
    // Asset 2 is IMG_1002.jpg in the first group, which becomes the shown one, so the reference
    // survives.
    edited.settings.referenceAssetID = edited.assets[2].id;
    ASSERT_TRUE(rig.store.groups().commitGroupEdit(edited));
    EXPECT_EQ(rig.store.core().view().selectedGroupID, project().groups[0].id);
    EXPECT_EQ(lastEntry().afterSettings->referenceAssetID, project().assets[2].id);

    // Copied again after the first commit, because an edit made from a copy with an older revision
    // is refused.
    edited = project();
    edited.settings.comparisonCount = 2;
    // With a count of two, the page holds IMG_1000.ARW and IMG_1002.jpg. Asset 5 is IMG_1005.jpg,
    // so the recorded settings drop it as reference.
    edited.settings.referenceAssetID = edited.assets[5].id;  // not among the first two
    ASSERT_TRUE(rig.store.groups().commitGroupEdit(edited));
    EXPECT_FALSE(lastEntry().afterSettings->referenceAssetID);
}

TEST_F(ReviewEdits, aRefusedGroupEditLeavesNothing) {
    ProjectRecord stale = project();
    // A revision one behind the open project marks the copy as stale, which is enough for a
    // refusal without any other difference.
    stale.revision -= 1;
    const auto history = rig.store.core().open().v12Record->undoHistory;
    rig.store.core().setViewFaceMode(true);
    hover();
    const Uuid runBefore = faceRun();
    EXPECT_FALSE(rig.store.groups().commitGroupEdit(stale));
    EXPECT_EQ(rig.store.core().open().v12Record->undoHistory, history);
    EXPECT_FALSE(hoverReset());
    EXPECT_EQ(faceRun(), runBefore);
    // With no project open the same call must also return false; project() may not be used from
    // here on.
    AppStoreTestAccess::setProject(rig.store, std::nullopt);
    EXPECT_FALSE(rig.store.groups().commitGroupEdit(stale));
}

TEST_F(ReviewEdits, positionSetsAreAddedUpToThreeAndTheViewFollowsTheActiveOne) {
    const std::size_t start = rig.store.core().open().v12Record->undoHistory.size();
    ASSERT_TRUE(rig.store.viewEdits().addPositionSet());
    const auto& sets = rig.store.core().open().extensionRecord->positionSets;
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1].name, "位置 2");
    EXPECT_EQ(rig.store.core().view().viewActivePositionSetID, sets[1].id);
    EXPECT_EQ(rig.store.core().open().localResume->activePositionSetID, sets[1].id);
    EXPECT_EQ(lastEntry().label, "確認位置・比較設定");
    EXPECT_TRUE(lastEntry().before.empty());
    EXPECT_EQ(lastEntry().afterExtension->positionSets.size(), 2u);
    EXPECT_EQ(lastEntry().beforeExtension->positionSets.size(), 1u);
    // The companion record carries the revision of the project it belongs to, and the two must
    // still agree after an edit.
    EXPECT_EQ(rig.store.core().open().extensionRecord->coreRevision, project().revision);
    ASSERT_TRUE(rig.store.viewEdits().addPositionSet());
    // The project starts with one set, so two additions reach the limit of three.
    EXPECT_FALSE(rig.store.viewEdits().addPositionSet());  // a fourth changes nothing and records nothing
    EXPECT_EQ(rig.store.core().open().v12Record->undoHistory.size(), start + 2);
}

TEST_F(ReviewEdits, renamingCutsToFortyCharactersAndAnEmptyNameIsTheDefault) {
    // The input has 46 characters; the cut keeps the first 40, all of them x, and drops the
    // multibyte last one whole.
    ASSERT_TRUE(rig.store.viewEdits().renameActivePositionSet(std::string(45, 'x') + "が"));
    EXPECT_EQ(rig.store.core().open().extensionRecord->positionSets[0].name, std::string(40, 'x'));
    ASSERT_TRUE(rig.store.viewEdits().renameActivePositionSet(""));
    EXPECT_EQ(rig.store.core().open().extensionRecord->positionSets[0].name, "位置");
    EXPECT_FALSE(rig.store.viewEdits().renameActivePositionSet(""));  // the same name again records nothing
    // Without an active set there is nothing to rename, so even a new name is refused.
    rig.editExtension([](ProjectExtensionRecord& e) { e.activePositionSetID.reset(); });
    EXPECT_FALSE(rig.store.viewEdits().renameActivePositionSet("新しい"));
}

TEST_F(ReviewEdits, checklistItemsAreTrimmedAndCutAndPresetsFillOnlyAnEmptyList) {
    EXPECT_FALSE(rig.store.viewEdits().addChecklistItem(" \n\t"));
    ASSERT_TRUE(rig.store.viewEdits().addChecklistItem("  全体 \n"));
    std::string long70;
    for (int i = 0; i < 70; ++i) long70 += "あ";
    ASSERT_TRUE(rig.store.viewEdits().addChecklistItem(long70));
    const auto& items = rig.store.core().open().extensionRecord->checklistItems;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "全体");
    // The limit counts characters, not bytes. Each あ takes three bytes in UTF-8, so 60 of the 70
    // characters are 180 of the 210 bytes.
    EXPECT_EQ(items[1].title, long70.substr(0, 60 * 3));
    // The list already has two items, so the preset sets its name and adds none of its own.
    ASSERT_TRUE(rig.store.viewEdits().applyPreset("ニューボーン"));
    EXPECT_EQ(rig.store.core().open().extensionRecord->presetName, "ニューボーン");
    EXPECT_EQ(rig.store.core().open().extensionRecord->checklistItems.size(), 2u);
}

TEST_F(ReviewEdits, aPresetFillsAnEmptyChecklistAndAnUnknownOneOnlyNamesIt) {
    ASSERT_TRUE(rig.store.viewEdits().applyPreset("ニューボーン"));
    std::vector<std::string> titles;
    for (const auto& item : rig.store.core().open().extensionRecord->checklistItems) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"赤ちゃんの全体", "手足の寄り", "家族"}));
    // Applying the preset already in force changes nothing and reports false.
    EXPECT_FALSE(rig.store.viewEdits().applyPreset("ニューボーン"));
    ASSERT_TRUE(rig.store.viewEdits().applyPreset("家族・人物"));
    EXPECT_EQ(rig.store.core().open().extensionRecord->checklistItems.size(), 3u);
}

TEST_F(ReviewEdits, withoutACompanionRecordTheFirstEditStartsFromTheProject) {
    // Removes the companion record, so the edit has to create one: it takes the project's ID and
    // begins with one position set.
    rig.store.core().setExtensionRecord(std::nullopt);
    ASSERT_TRUE(rig.store.viewEdits().applyPreset("カスタム"));
    ASSERT_TRUE(rig.store.core().open().extensionRecord);
    EXPECT_EQ(rig.store.core().open().extensionRecord->projectID, project().projectID);
    EXPECT_TRUE(rig.store.core().open().extensionRecord->checklistItems.empty());
    EXPECT_EQ(rig.store.core().open().extensionRecord->positionSets.size(), 1u);
}

TEST_F(ReviewEdits, aRefusedExtensionCommitLeavesTheRecordAndTheHistory) {
    // These are copies of the whole records, so the comparisons after the failed call would show
    // any partial change.
    const auto extension = rig.store.core().open().extensionRecord;
    const auto history = rig.store.core().open().v12Record;
    const auto activeSet = rig.store.core().view().viewActivePositionSetID;
    // Makes the recovery write fail as if storage were full. The edit must then return false and
    // leave the extension, the history and the active set as they were.
    rig.recoveryWriter = [](const ProjectRecord&, const std::optional<ProjectExtensionRecord>&,
                                  const std::optional<ProjectV12Record>&) { throw StorageFailure::capacity(); };
    EXPECT_FALSE(rig.store.viewEdits().addPositionSet());
    EXPECT_EQ(rig.store.core().open().extensionRecord, extension);
    EXPECT_EQ(rig.store.core().open().v12Record, history);
    EXPECT_EQ(rig.store.core().view().viewActivePositionSetID, activeSet);
}

// --- The shown photos ----------------------------------------------------------

TEST_F(ReviewEdits, theActivePhotoIsAlwaysAShownOne) {
    rig.store.navigation().select(project().groups[0].id);
    const auto shown = rig.store.core().view().selectedAssetIDs;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(rig.store.core().activeAssetID(), shown[0]);
    // A photo of the other group is not on the page, so the active photo stays the first shown
    // one.
    rig.store.navigation().setActiveAsset(project().groups[1].assetIDs[0]);  // not shown
    EXPECT_EQ(rig.store.core().activeAssetID(), shown[0]);
    rig.store.navigation().setActiveAsset(shown[2]);
    EXPECT_EQ(rig.store.core().activeAssetID(), shown[2]);
    EXPECT_EQ(rig.store.core().open().localResume->activeAssetID, shown[2]);
    rig.store.core().setViewABMode(true);
    rig.store.core().setViewABActiveAssetID(shown[1]);
    EXPECT_EQ(rig.store.core().activeAssetID(), shown[1]);
    // An A/B choice that is not shown is passed over, and the answer falls back to the photo set
    // earlier through navigation, shown[2], not to the first one.
    rig.store.core().setViewABActiveAssetID(Uuid::random());
    EXPECT_EQ(rig.store.core().activeAssetID(), shown[2]);
    rig.store.core().setSelectedAssetIDs({});
    EXPECT_FALSE(rig.store.core().activeAssetID());
}

TEST_F(ReviewEdits, representativesComeByDateThenNameThenID) {
    ProjectRecord changed = project();
    for (auto& asset : changed.assets) asset.captureTime.parsed.reset();
    // The only dated photo comes first although its name, zzz.jpg, would sort last; undated photos
    // follow by name.
    changed.assets[6].captureTime.parsed = platform::Date::fromSecondsSince1970(10);
    changed.assets[6].originalName = "zzz.jpg";
    changed.assets[5].originalName = changed.assets[4].originalName;
    AppStoreTestAccess::setProject(rig.store, changed);
    const auto& a = changed.assets;
    // Assets 4 and 5 now share both the missing date and the name, so the ID decides. IDs are
    // random, hence the expected order is worked out here.
    const Uuid first = std::min(a[4].id, a[5].id), second = std::max(a[4].id, a[5].id);
    // The pair, shown by its RAW "IMG_1000.ARW", sorts before the others.
    EXPECT_EQ(rig.store.navigation().representativeAssetIDs(changed.groups[0]),
              (std::vector<Uuid>{a[6].id, a[1].id, a[2].id, a[3].id, first, second}));
    EXPECT_EQ(rig.store.navigation().sidebarRepresentative(changed.groups[0])->id, a[6].id);
}

TEST_F(ReviewEdits, pairedNamesUndoHintAndAnchors) {
    const std::vector<AssetRecord> a = project().assets;
    // The lookup works both ways: the JPEG yields its RAW's name and the RAW its JPEG's, while a
    // shot with a single file yields none.
    EXPECT_EQ(rig.store.navigation().pairedJPEGName(a[0].id), a[1].originalName);
    EXPECT_EQ(rig.store.navigation().pairedJPEGName(a[1].id), a[0].originalName);
    EXPECT_FALSE(rig.store.navigation().pairedJPEGName(a[2].id));
    EXPECT_EQ(rig.store.decisions().undoHint(), "Ctrl+Z：取り消せる操作はありません");
    ASSERT_TRUE(rig.store.viewEdits().addPositionSet());
    EXPECT_EQ(rig.store.decisions().undoHint(), "Ctrl+Z：確認位置・比較設定を取り消す");

    ProjectRecord changed = project();
    changed.assets[2].anchor = NormalizedPoint{0.2, 0.3};
    AppStoreTestAccess::setProject(rig.store, changed);
    EXPECT_FALSE(rig.store.navigation().anchor(a[2].id));  // the active set holds no anchor for the shot
    // Without a companion record there is no active set to ask, so the anchor stored on the asset
    // itself is used.
    rig.store.core().setExtensionRecord(std::nullopt);
    EXPECT_EQ(rig.store.navigation().anchor(a[2].id), (NormalizedPoint{0.2, 0.3}));
    rig.editWorkflow([&](FocusWorkflowRecord& w) { w.comparisonPresentation = ComparisonPresentation::wholeFrames; });
    EXPECT_TRUE(rig.store.navigation().showsWholePhotos());
    // Singleton review overrides the whole-frame presentation, which stays set.
    rig.editWorkflow([&](FocusWorkflowRecord& w) { w.singletonReview = true; });
    EXPECT_FALSE(rig.store.navigation().showsWholePhotos());
}

}  // namespace
}  // namespace selvarin
