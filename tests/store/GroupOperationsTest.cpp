/*
 * Drives unpairing, separating, merging and regrouping through a store with one open project, and
 * checks that photos, decisions, undo history and status text come out right. Unpairing,
 * separating and merging take effect within the call. A regroup only queues its grouping, and the
 * result is checked and committed once the background work and the main loop have run, so a case
 * must call runBackground before it looks at the outcome. Between those two points the project can
 * change, close or be regrouped again, and several cases act in exactly that gap. Project, history
 * and status are read live from the store, so anything to be compared later is copied before the
 * edit.
 */
#include "storage/failures/StorageFailure.h"
#include "store/ReviewFixtures.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>

namespace selvarin {
namespace {

using platform::Uuid;

// Texts are compared whole, so a change of wording in the store has to be made here too. This one
// is expected in errorMessage, the ones below in activity.
constexpr const char* kInspectionRefusal = "単独チェックを中断して通常画面へ戻ってください";
constexpr const char* kUnpaired = "RAW/JPEGの統合を解除しました。必要なら各ショットを別々に判定できます。";
constexpr const char* kRegrouped =
    "現在の設定で候補を作り直しました。採否・表示編集は維持。Ctrl+Zで元の候補構成へ戻せます";
// Expected when a new group would mix exposures. It is kept apart from kRegroupFailed, which
// stands for a grouping that threw or came back malformed.
constexpr const char* kExposureConflict =
    "異なる表示の明るさを持つ候補が統合されるため、編集を守って候補を維持しました。AIグループ整理か手動分割で確認できます";
constexpr const char* kRegroupStale =
    "再解析の間に案件が変更されたため、候補を作り直していません。もう一度再解析してください";
constexpr const char* kRegroupFailed = "候補を作り直せませんでした。グループ構成と採否は変更していません";

// A grouping that cuts the shots, in capture-time order, into runs of `size`
// shots, each run's photos in asset-list order, with new group ids.
ShotGrouping runsOf(std::size_t size) {
    // The size is captured by value because the grouping runs later, after this call has returned.
    return [size](std::vector<AssetRecord>& assets, const RegroupOptions&) {
        std::vector<std::pair<double, Uuid>> shots;
        for (const auto& asset : assets) {
            // A shot enters the list once, with the time of its first photo in list order, so both
            // files of a pair move together.
            const bool known = std::any_of(shots.begin(), shots.end(), [&](const auto& s) { return s.second == asset.shotID; });
            // Needs a parsed capture time on the first photo of each shot; the value is
            // dereferenced without a check.
            if (!known) shots.emplace_back(asset.captureTime.parsed->secondsSinceReferenceDate(), asset.shotID);
        }
        // A stable sort keeps shots with equal times in asset-list order, so the runs come out the
        // same each time.
        std::stable_sort(shots.begin(), shots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::map<Uuid, std::size_t> runOf;
        // Integer division gives the run: with size 2, shots 0 and 1 go to run 0 and shot 8 goes
        // to run 4.
        for (std::size_t i = 0; i < shots.size(); ++i) runOf[shots[i].second] = i / size;
        // Rounds up so that a short last run gets its own group: nine shots give (9 + 1) / 2 = 5
        // groups in twos, (9 + 2) / 3 = 3 in threes and (9 + 99) / 100 = 1 in hundreds. The size
        // must not be zero.
        std::vector<GroupRecord> groups((shots.size() + size - 1) / size);
        for (std::size_t k = 0; k < groups.size(); ++k)
            groups[k] = GroupRecord{Uuid::random(), "候補 " + std::to_string(k + 1), {}};
        // Walking the photos rather than the shots gives the asset-list order within a run, and
        // sets the group's list and the photo's groupID together.
        for (auto& asset : assets) {
            GroupRecord& group = groups[runOf.at(asset.shotID)];
            group.assetIDs.push_back(asset.id);
            asset.groupID = group.id;
        }
        return groups;
    };
}

// A grouping that rebuilds each existing group under a new id.
std::vector<GroupRecord> sameGroupsUnderNewIDs(std::vector<AssetRecord>& assets, const RegroupOptions&) {
    std::vector<GroupRecord> groups;
    std::map<Uuid, std::size_t> byOld;
    for (auto& asset : assets) {
        // The old groupID is the key and must be read before it is overwritten below. The value is
        // the index the new group is about to take, so groups come out in the order of their first
        // photo.
        const auto [it, inserted] = byOld.try_emplace(asset.groupID, groups.size());
        if (inserted) groups.push_back(GroupRecord{Uuid::random(), "候補", {}});
        groups[it->second].assetIDs.push_back(asset.id);
        asset.groupID = groups[it->second].id;
    }
    return groups;
}

// Every photo listed by exactly one group, which is the one it names; no empty group.
void expectEveryPhotoOnce(const ProjectRecord& project, const std::string& after) {
    // Counts how often each id is listed, so that a photo in two groups, or twice in one, shows up
    // as 2.
    std::map<Uuid, int> listed;
    std::map<Uuid, Uuid> listedIn;
    for (const auto& group : project.groups) {
        EXPECT_FALSE(group.assetIDs.empty()) << after << ": empty group " << group.title;
        for (const auto& id : group.assetIDs) {
            ++listed[id];
            listedIn[id] = group.id;
        }
    }
    // Has to come before the loop below, where operator[] adds an entry for a photo that no group
    // lists. The size alone is not enough: a foreign id in place of a real one keeps the count
    // right, and the loop then finds 0 for the photo left out.
    EXPECT_EQ(listed.size(), project.assets.size()) << after;
    for (const auto& asset : project.assets) {
        EXPECT_EQ(listed[asset.id], 1) << after << ": " << asset.originalName;
        EXPECT_EQ(listedIn[asset.id], asset.groupID) << after << ": " << asset.originalName;
    }
}

// The photos are those of `before`, in the same order, with nothing changed
// but their group and shot.
void expectOnlyGroupingChanged(const ProjectRecord& before, const ProjectRecord& after, const std::string& edit) {
    // Stops this helper before the index loop can run past the shorter list. It returns only from
    // here, not from the calling test.
    ASSERT_EQ(after.assets.size(), before.assets.size()) << edit;
    for (std::size_t i = 0; i < before.assets.size(); ++i) {
        // Puts the old group and shot back on a copy, so that the plain comparison covers every
        // other field, including ones added to the record later.
        AssetRecord regrouped = after.assets[i];
        regrouped.groupID = before.assets[i].groupID;
        regrouped.shotID = before.assets[i].shotID;
        EXPECT_EQ(regrouped, before.assets[i]) << edit << ": " << before.assets[i].originalName;
    }
}

// An open project of four groups, with decisions of every kind:
//   一: a JPG+ARW pair (0, 1), three JPEGs (2, 3, 4)
//   二: an ARW (5), an ARW+TIF shot (6, 7), a JPEG (8)
//   三: a JPEG (9)
//   四: an ARW+JPG pair (10, 11)
class GroupOperations : public ::testing::Test {
protected:
    // The decisions, origins and the output record are spread over different photos so that an
    // edit which drops one of them fails the whole-record comparison. Indices follow the order in
    // which the groups are added: 0 to 4, 5 to 8, 9, then 10 and 11. That makes twelve photos in
    // nine shots, the number the expected group counts rest on.
    void SetUp() override {
        ProjectRecord project = rig.makeProject("shoot", 0);
        testing::addGroup(project, {{"JPG", "ARW"}, {"jpg"}, {"jpg"}, {"jpg"}}, "一");
        testing::addGroup(project, {{"ARW"}, {"arw", "tif"}, {"jpeg"}}, "二");
        testing::addGroup(project, {{"jpg"}}, "三");
        testing::addGroup(project, {{"ARW", "JPG"}}, "四");
        auto& a = project.assets;
        // Both files of the pair get the same decision, as they belong to one shot.
        a[0].review = a[1].review = ReviewState::keep;
        a[0].decisionOrigin = a[1].decisionOrigin = DecisionOrigin::manual;
        a[2].review = ReviewState::reject;
        a[3].review = ReviewState::hold;
        a[9].review = ReviewState::keep;
        // The only photo of its group carries a singleton decision, so merging the third group
        // must keep that origin and the flag below although the photo is no longer alone.
        a[9].decisionOrigin = DecisionOrigin::singleton;
        a[9].singletonSuppressed = true;
        a[5].outputRecords.push_back(OutputRecord{Uuid::random(), "01_採用データ_shoot/IMG_1005.ARW",
                                                  std::string(64, 'a'), rig.clock, std::nullopt, std::nullopt,
                                                  std::nullopt, std::nullopt});
        rig.open(project);
        // The accessors below dereference the project without a check, so nothing may run unless
        // the open succeeded.
        ASSERT_TRUE(rig.store.core().project());
        // Drops the calls recorded while opening, so only those of the test itself remain.
        rig.hooks.calls.clear();
    }

public:  // the case tables reach these
    // Refers to the store's current project. Copy it before an edit if the old state is needed
    // afterwards.
    const ProjectRecord& project() const { return *rig.store.core().project(); }
    Uuid asset(std::size_t i) const { return project().assets[i].id; }
    // The position is looked up in the current group list, so the same index can give another id
    // after a merge or a regroup.
    Uuid group(std::size_t i) const { return project().groups[i].id; }
    std::size_t undoSteps() const { return rig.store.core().open().v12Record->undoHistory.size(); }
    const FastUndoEntry& lastEntry() const { return rig.store.core().open().v12Record->undoHistory.back(); }
    // Starts the single-photo check through the workflow record. The project record stays equal,
    // so a copy taken before this call can still be compared.
    void inspect() {
        rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
    }
    // Leaves an unconfirmed keep on photo 2, whose committed decision is reject. The choice lives
    // in the view state and is not yet part of the project.
    void stageAKeep() {
        AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
        AppStoreTestAccess::setViewPendingKeepIDs(rig.store.core(), {asset(2)});
    }

    testing::StoreRig rig;
};

// --- Every edit keeps every photo exactly once ------------------------------

struct GroupEditCase {
    // The three flags say what the edit must change. An edit with all three false must leave the
    // revision alone as well.
    std::string name;
    std::function<void(GroupOperations&, testing::StoreRig&)> edit;
    bool changesGroups;
    bool changesShots;
    bool addsUndoStep;
};
void PrintTo(const GroupEditCase& c, std::ostream* os) { *os << c.name; }

class EveryGroupEdit : public GroupOperations, public ::testing::WithParamInterface<GroupEditCase> {};

// Runs one edit from the table and compares the project with a copy taken before it. The work is
// flushed for every case, though only the regroups queue any. Refused edits go through the same
// checks as successful ones, so they too must leave photos and groups consistent.
TEST_P(EveryGroupEdit, keepsEveryPhotoOnceAndEveryDecision) {
    const GroupEditCase& edit = GetParam();
    const ProjectRecord before = project();
    const std::size_t steps = undoSteps();
    edit.edit(*this, rig);
    rig.runBackground();

    expectEveryPhotoOnce(project(), edit.name);
    expectOnlyGroupingChanged(before, project(), edit.name);
    // Both directions count: an edit marked as changing nothing fails if the groups differ, even
    // if only in order or title.
    EXPECT_EQ(project().groups != before.groups, edit.changesGroups);
    bool shotsChanged = false;
    for (std::size_t i = 0; i < before.assets.size(); ++i)
        shotsChanged = shotsChanged || project().assets[i].shotID != before.assets[i].shotID;
    EXPECT_EQ(shotsChanged, edit.changesShots);
    EXPECT_EQ(undoSteps(), steps + (edit.addsUndoStep ? 1 : 0));
    // Unpairing changes shots without an undo step, and a regroup into the same groups adds a step
    // without a change, so any one of the flags means a commit. A commit raises the revision by
    // exactly one.
    const bool committed = edit.changesGroups || edit.changesShots || edit.addsUndoStep;
    EXPECT_EQ(project().revision, before.revision + (committed ? 1 : 0));
    if (edit.addsUndoStep) {
        EXPECT_EQ(lastEntry().label, "グループ変更（採否は維持）");
        EXPECT_EQ(lastEntry().before, lastEntry().after);  // every decision as it was
        // The entry must hold the full group lists of both sides, since undoing needs the old one
        // and redoing the new one.
        EXPECT_EQ(lastEntry().beforeGroups, before.groups);
        EXPECT_EQ(lastEntry().afterGroups, project().groups);
    }
}

// The flags are positional: groups, shots, undo step. Unpairing succeeds only for a JPEG and RAW
// sharing a shot; a lone file, an unknown id or a RAW with a TIFF changes nothing. Separating
// works on the selected group, so most cases select first.
const GroupEditCase kGroupEdits[] = {
    {"unpairTheRawOfAPair", [](GroupOperations& f, testing::StoreRig& r) { r.store.groups().unpairShot(f.asset(1)); },
     false,
     true, false},
    {"unpairTheJpegOfAPair", [](GroupOperations& f, testing::StoreRig& r) { r.store.groups().unpairShot(f.asset(0)); },
     false,
     true, false},
    {"unpairALoneRaw", [](GroupOperations& f, testing::StoreRig& r) { r.store.groups().unpairShot(f.asset(5)); }, false,
     false,
     false},
    {"unpairARawWithATiff", [](GroupOperations& f, testing::StoreRig& r) { r.store.groups().unpairShot(f.asset(7)); },
     false,
     false, false},
    {"unpairALoneJpeg", [](GroupOperations& f, testing::StoreRig& r) { r.store.groups().unpairShot(f.asset(2)); },
     false, false,
     false},
    {"unpairAnUnknownPhoto", [](GroupOperations&,
                                testing::StoreRig& r) { r.store.groups().unpairShot(Uuid::random()); }, false,
     false, false},
    {"separateThePairFromItsGroup",
     [](GroupOperations& f, testing::StoreRig& r) {
         r.store.navigation().select(f.group(0));
         // Naming one file takes its whole shot along: photos 0 and 1 both leave, and 2, 3 and 4
         // stay.
         r.store.groups().separateAsset(f.asset(1));
     },
     true, false, true},
    {"separateAJpegFromItsGroup",
     [](GroupOperations& f, testing::StoreRig& r) {
         r.store.navigation().select(f.group(1));
         r.store.groups().separateAsset(f.asset(8));
     },
     true, false, true},
    {"separateTheOnlyPhotoOfAGroup",
     [](GroupOperations& f, testing::StoreRig& r) {
         r.store.navigation().select(f.group(2));
         // Taking out the only photo would leave an empty group behind, so nothing happens.
         r.store.groups().separateAsset(f.asset(9));
     },
     false, false, false},
    {"separateThePairThatIsTheWholeGroup",
     [](GroupOperations& f, testing::StoreRig& r) {
         r.store.navigation().select(f.group(3));
         // The group has two files but a single shot, so here too nothing would be left.
         r.store.groups().separateAsset(f.asset(11));
     },
     false, false, false},
    {"separateAPhotoOfAnotherGroup",
     [](GroupOperations& f, testing::StoreRig& r) {
         r.store.navigation().select(f.group(0));
         // Photo 8 is in the second group while the first is selected, so the call must not reach
         // across.
         r.store.groups().separateAsset(f.asset(8));
     },
     false, false, false},
    {"separateAnUnknownPhoto",
     [](GroupOperations& f, testing::StoreRig& r) {
         r.store.navigation().select(f.group(0));
         r.store.groups().separateAsset(Uuid::random());
     },
     false, false, false},
    {"mergeTheFirstGroupWithTheSecond",
     [](GroupOperations& f, testing::StoreRig& r) {
         r.store.navigation().select(f.group(0));
         r.store.groups().mergeNextGroup();
     },
     true, false, true},
    {"mergeTheThirdGroupWithTheLast",
     [](GroupOperations& f, testing::StoreRig& r) {
         r.store.navigation().select(f.group(2));
         r.store.groups().mergeNextGroup();
     },
     true, false, true},
    {"mergeTheLastGroup",
     [](GroupOperations& f, testing::StoreRig& r) {
         r.store.navigation().select(f.group(3));
         // The last group has no next one to take in.
         r.store.groups().mergeNextGroup();
     },
     false, false, false},
    {"regroupIntoRunsOfThreeShots",
     [](GroupOperations&, testing::StoreRig& r) {
         r.grouping = runsOf(3);
         // Nine shots in threes give three groups in place of four, with every id new.
         r.store.groups().regroup();
     },
     true, false, true},
    {"regroupIntoOneGroup",
     [](GroupOperations&, testing::StoreRig& r) {
         r.grouping = runsOf(100);
         r.store.groups().regroup();
     },
     true, false, true},
    {"regroupIntoTheGroupsAlreadyThere",
     [](GroupOperations& f, testing::StoreRig& r) {
         // Copied now and captured by value, because the grouping runs only after this lambda has
         // returned.
         const std::vector<GroupRecord> groups = f.project().groups;
         r.grouping = [groups](std::vector<AssetRecord>&, const RegroupOptions&) { return groups; };
         // The groups come back identical, yet the regroup still counts as an edit: one undo step
         // and one new revision.
         r.store.groups().regroup();
     },
     false, false, true},
};

INSTANTIATE_TEST_SUITE_P(GroupOperations, EveryGroupEdit, ::testing::ValuesIn(kGroupEdits),
                         [](const ::testing::TestParamInfo<GroupEditCase>& info) { return info.param.name; });

// Later steps start from what earlier ones left, which the single-edit table can't cover. Each
// state is compared with the very first project, so a small loss in any step stays visible to the
// end.
TEST_F(GroupOperations, aLongChainOfEditsKeepsEveryPhotoOnceAfterEachStep) {
    const ProjectRecord original = project();
    // The steps are lambdas so that asset and group positions are looked up when a step runs. Ids
    // taken up front would be gone after the first merge or regroup. Regroup steps flush their own
    // background work, as the loop below doesn't.
    const std::vector<std::pair<std::string, std::function<void()>>> steps{
        {"unpair the first pair", [&] { rig.store.groups().unpairShot(asset(0)); }},
        {"separate its JPEG",
         [&] { rig.store.navigation().select(group(0)); rig.store.groups().separateAsset(asset(0)); }},
        {"merge the first group with the next",
         [&] { rig.store.navigation().select(group(0)); rig.store.groups().mergeNextGroup(); }},
        {"regroup in twos", [&] { rig.grouping = runsOf(2); rig.store.groups().regroup(); rig.runBackground(); }},
        {"separate a shot of two files",
         [&] { rig.store.navigation().select(group(2)); rig.store.groups().separateAsset(asset(6)); }},
        {"merge the last but one", [&] {
             // The last but one group is the last that still has a next group to merge with.
             rig.store.navigation().select(group(project().groups.size() - 2));
             rig.store.groups().mergeNextGroup();
         }},
        {"unpair the last pair", [&] { rig.store.groups().unpairShot(asset(11)); }},
        {"regroup in fives", [&] { rig.grouping = runsOf(5); rig.store.groups().regroup(); rig.runBackground(); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        expectEveryPhotoOnce(project(), name);
        expectOnlyGroupingChanged(original, project(), name);
    }
}

// --- Unpairing -------------------------------------------------------------------

TEST_F(GroupOperations, unpairingGivesTheChosenFileItsOwnShotAndShowsBothFiles) {
    rig.store.navigation().select(group(0));
    // Copied before the edit, since the photo's shot changes in place of the old one.
    const Uuid pairShot = project().assets[0].shotID;
    const std::size_t steps = undoSteps();
    rig.store.groups().unpairShot(asset(0));
    // The chosen file gets the new shot and the other keeps the old id, so anything that refers to
    // the pair's shot still finds one file.
    EXPECT_NE(project().assets[0].shotID, pairShot);
    EXPECT_EQ(project().assets[1].shotID, pairShot);
    EXPECT_EQ(project().assets[0].groupID, group(0));
    // Unpairing is a commit but not an undoable one, unlike separating and merging.
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(rig.store.core().save().activity, kUnpaired);
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(0));
    // Two shots now: both files are shown.
    const auto& shown = rig.store.core().view().selectedAssetIDs;
    EXPECT_NE(std::find(shown.begin(), shown.end(), asset(0)), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), asset(1)), shown.end());
    // The rig's snapshot has to agree with the open project about the new shot.
    EXPECT_EQ(rig.snapshot(project()).project.assets[0].shotID, project().assets[0].shotID);
}

// --- Separating and merging --------------------------------------------------------

TEST_F(GroupOperations, separatingAPairLeavesTheOtherPhotosInOrderAndAddsALastGroup) {
    rig.store.navigation().select(group(0));
    // A known text that the edit must leave standing, checked at the end.
    rig.store.core().setActivity("前の表示");
    // Taken before the edit: the photos of the first group other than the pair.
    const std::vector<Uuid> others{asset(2), asset(3), asset(4)};
    rig.store.groups().separateAsset(asset(1));
    // Fatal, because the checks below read the groups by position: four groups plus the separated
    // one.
    ASSERT_EQ(project().groups.size(), 5u);
    EXPECT_EQ(project().groups[0].assetIDs, others);
    const GroupRecord& separated = project().groups.back();
    EXPECT_EQ(separated.title, "手動分割");
    // Photo 1 was named in the call, yet photo 0 comes first.
    EXPECT_EQ(separated.assetIDs, (std::vector<Uuid>{asset(0), asset(1)}));  // project order
    EXPECT_EQ(project().assets[0].groupID, separated.id);
    EXPECT_EQ(project().assets[1].groupID, separated.id);
    // The selection stays with the remaining photos and doesn't follow the pair into its new
    // group; the loop below checks that neither file of the pair is still selected.
    EXPECT_EQ(rig.store.core().view().selectedGroupID, group(0));
    for (const auto& id : rig.store.core().view().selectedAssetIDs)
        EXPECT_NE(std::find(others.begin(), others.end(), id), others.end());
    EXPECT_EQ(rig.store.core().save().activity, "前の表示");  // no status text of its own
}

TEST_F(GroupOperations, mergingAppendsTheNextGroupAndKeepsTheCurrentTitleAndID) {
    rig.store.navigation().select(group(1));
    // Both groups are copied because the merge replaces the first and removes the second.
    const GroupRecord current = project().groups[1];
    const GroupRecord next = project().groups[2];
    rig.store.groups().mergeNextGroup();
    ASSERT_EQ(project().groups.size(), 3u);
    const GroupRecord& merged = project().groups[1];
    EXPECT_EQ(merged.id, current.id);
    EXPECT_EQ(merged.title, "二");
    std::vector<Uuid> expected = current.assetIDs;
    // The next group's photos go behind the current ones, without sorting the joined list.
    expected.insert(expected.end(), next.assetIDs.begin(), next.assetIDs.end());
    EXPECT_EQ(merged.assetIDs, expected);
    EXPECT_EQ(project().assets[9].groupID, current.id);
    // The fourth group moves up from position 3 to 2, which shows that only the merged one is
    // gone.
    EXPECT_EQ(project().groups[2].title, "四");
    EXPECT_EQ(rig.store.core().view().selectedGroupID, current.id);
}

// --- Refusals ------------------------------------------------------------------------

struct RefusalCase {
    // Shared by the two suites below, which need only a name and an edit because every case
    // expects the same outcome.
    std::string name;
    std::function<void(GroupOperations&, testing::StoreRig&)> edit;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Regroup is not in this suite, since during the check it asks for confirmation instead of
// refusing.
class InspectionRefusal : public GroupOperations, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(InspectionRefusal, refusesWithTheInspectionTextAndChangesNothing) {
    rig.store.navigation().select(group(0));
    inspect();
    // Taken after the selection and the start of the check, so that only the edit itself is
    // measured.
    const ProjectRecord before = project();
    const auto history = rig.store.core().open().v12Record;
    GetParam().edit(*this, rig);
    EXPECT_EQ(rig.store.core().save().errorMessage, kInspectionRefusal);
    EXPECT_EQ(project(), before);
    EXPECT_EQ(rig.store.core().open().v12Record, history);
}

INSTANTIATE_TEST_SUITE_P(
    GroupOperations, InspectionRefusal,
    ::testing::Values(
        RefusalCase{"unpair", [](GroupOperations& f,
                                 testing::StoreRig& r) { r.store.groups().unpairShot(f.asset(0)); }},
        RefusalCase{"separate", [](GroupOperations& f,
                                   testing::StoreRig& r) { r.store.groups().separateAsset(f.asset(0)); }},
        RefusalCase{"merge", [](GroupOperations&, testing::StoreRig& r) { r.store.groups().mergeNextGroup(); }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

class RefusedCommit : public GroupOperations, public ::testing::WithParamInterface<RefusalCase> {};

// With an unconfirmed save noted, each edit gets as far as the store's commit and is turned down
// there. The error text must be the one of the failed save, and the status text must be the one
// set before, so an edit may announce success only after its commit went through.
TEST_P(RefusedCommit, leavesTheProjectAndAddsNoTextOfItsOwn) {
    rig.store.navigation().select(group(0));
    rig.store.core().setActivity("前の表示");
    rig.store.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), project().projectID);
    const ProjectRecord before = project();
    const auto history = rig.store.core().open().v12Record;
    GetParam().edit(*this, rig);
    // Needed for the regroup case, whose commit is tried only when its result comes back.
    rig.runBackground();
    EXPECT_EQ(project(), before);
    EXPECT_EQ(rig.store.core().open().v12Record, history);
    EXPECT_EQ(rig.store.core().save().activity, "前の表示");
    EXPECT_EQ(rig.store.core().save().errorMessage, std::string(StorageFailure::unconfirmed().what()));
}

INSTANTIATE_TEST_SUITE_P(
    GroupOperations, RefusedCommit,
    ::testing::Values(
        RefusalCase{"unpair", [](GroupOperations& f,
                                 testing::StoreRig& r) { r.store.groups().unpairShot(f.asset(0)); }},
        RefusalCase{"separate", [](GroupOperations& f,
                                   testing::StoreRig& r) { r.store.groups().separateAsset(f.asset(0)); }},
        RefusalCase{"merge", [](GroupOperations&, testing::StoreRig& r) { r.store.groups().mergeNextGroup(); }},
        RefusalCase{"regroup",
                    [](GroupOperations&, testing::StoreRig& r) {
                        r.grouping = runsOf(2);
                        // Starts the work directly. regroup() can end with a status text or a
                        // question of its own, as the tests below show, while this case expects
                        // the old text to stay.
                        r.store.groups().performRegroup();
                    }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(GroupOperations, regroupWithStagedChoicesOnlySaysWhy) {
    rig.grouping = runsOf(2);
    stageAKeep();
    const ProjectRecord before = project();
    rig.store.groups().regroup();
    EXPECT_EQ(rig.store.core().save().activity, "未確定の採否があります。Enterで保存して次へ／Escで未確定の選択を取り消せます");
    // The staged choice stops the regroup before any work is queued and before the confirmation is
    // shown.
    EXPECT_TRUE(rig.background.empty());
    EXPECT_FALSE(rig.store.groups().state().showingRegroupConfirmation);

    // Adds an unconfirmed save and a running check to the staged choice. The text about the save
    // must win over the other two, so neither the staged-choice text nor the question may appear.
    rig.store.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), project().projectID);
    inspect();
    rig.store.groups().regroup();
    EXPECT_EQ(rig.store.core().save().activity,
              "保存済みの結果を確認してください。Escで未確定の表示だけを取り消し、同じ案件を開き直せます");
    EXPECT_FALSE(rig.store.groups().state().showingRegroupConfirmation);
    // Would run a grouping if one had been queued after all, so the comparison below covers that
    // too.
    rig.runBackground();
    EXPECT_EQ(project(), before);
}

TEST_F(GroupOperations, regroupDuringInspectionAsksFirstAndCancellingChangesNothing) {
    rig.grouping = runsOf(2);
    inspect();
    const ProjectRecord before = project();
    rig.store.groups().regroup();
    EXPECT_TRUE(rig.store.groups().state().showingRegroupConfirmation);
    // While the question is open no work may be waiting, or cancelling would come too late.
    EXPECT_TRUE(rig.background.empty());
    rig.store.groups().setShowingRegroupConfirmation(false);  // the cancel button
    rig.runBackground();
    EXPECT_EQ(project(), before);
    EXPECT_TRUE(rig.store.core().workflow().singletonReview) << "the check goes on";
}

TEST_F(GroupOperations, confirmingTheRegroupEndsTheInspectionThenRegroups) {
    rig.grouping = runsOf(2);
    inspect();
    rig.store.groups().regroup();
    // Closes the question and ends the check at once, before the grouping has run; the two checks
    // below come ahead of runBackground for that reason.
    rig.store.groups().confirmRegroup();
    EXPECT_FALSE(rig.store.groups().state().showingRegroupConfirmation);
    EXPECT_FALSE(rig.store.core().workflow().singletonReview) << "the check ended";
    rig.runBackground();
    EXPECT_EQ(project().groups.size(), 5u);  // nine shots in twos
    EXPECT_EQ(rig.store.core().save().activity, kRegrouped);
}

// --- Regrouping ----------------------------------------------------------------------

TEST_F(GroupOperations, regroupingComputesInTheBackgroundAndCommitsOnTheMainThread) {
    // Keeps the options of each call, so the test sees both how often the grouping ran and what it
    // was given. The lambda holds references to locals, which works because the work is run before
    // the test ends.
    std::vector<RegroupOptions> asked;
    const ShotGrouping inTwos = runsOf(2);
    rig.grouping = [&](std::vector<AssetRecord>& assets, const RegroupOptions& options) {
        asked.push_back(options);
        return inTwos(assets, options);
    };
    ProjectSettings settings = project().settings;
    const ProjectRecord before = project();
    rig.store.groups().regroup();
    EXPECT_TRUE(rig.store.groups().state().isRegrouping);
    // One request queues exactly one piece of work, and isRegrouping stays true until its result
    // has been handled.
    ASSERT_EQ(rig.background.size(), 1u);
    EXPECT_EQ(project(), before);  // nothing until the grouping is back

    rig.runBackground();
    ASSERT_EQ(asked.size(), 1u);
    // The options must carry the project's own root and settings as they were at the request.
    EXPECT_EQ(asked[0].root, before.projectRootPath);
    EXPECT_EQ(asked[0].timeWindowSeconds, settings.timeWindowSeconds);
    EXPECT_EQ(asked[0].visualGrouping, settings.visualGrouping);
    EXPECT_EQ(asked[0].separateOrientationGroups, settings.separateOrientationGroups);
    EXPECT_FALSE(rig.store.groups().state().isRegrouping);
    ASSERT_EQ(project().groups.size(), 5u);
    // The first two shots are the pair and one JPEG, hence three photos in a run of two.
    EXPECT_EQ(project().groups[0].assetIDs, (std::vector<Uuid>{asset(0), asset(1), asset(2)}));
    EXPECT_EQ(rig.store.core().save().activity, kRegrouped);
    // The group selected before no longer exists, as every id is new, so the selection moves to
    // the first group.
    EXPECT_EQ(rig.store.core().view().selectedGroupID, project().groups[0].id);
    EXPECT_EQ(lastEntry().beforeGroups, before.groups);
    EXPECT_EQ(rig.snapshot(project()).project.groups, project().groups);
}

TEST_F(GroupOperations, regroupingCarriesEachGroupsDisplayExposureOver) {
    // Exposures are set by committing a changed copy, so the regroup starts from a project the
    // store itself accepted.
    ProjectRecord changed = project();
    changed.settings.applyExposureToAllGroups = false;
    changed.settings.groupDisplayExposures = {{group(0), 0.5}, {group(1), -1.0}};
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record, std::nullopt,
                                                             std::nullopt));
    rig.grouping = sameGroupsUnderNewIDs;
    // The old ids are needed after the regroup, which replaces all of them.
    const std::vector<GroupRecord> old = project().groups;
    rig.store.groups().regroup();
    rig.runBackground();
    // Fatal, because without a commit the old groups would still be there and the lookups below
    // would pass for the wrong reason.
    ASSERT_EQ(rig.store.core().save().activity, kRegrouped);
    const auto& exposures = project().settings.groupDisplayExposures;
    // The grouping keeps the group order, so position 0 is the same set of photos as before. at()
    // throws when an entry is missing, so an absent one can't pass as 0.0.
    EXPECT_EQ(exposures.at(project().groups[0].id), 0.5);
    EXPECT_EQ(exposures.at(project().groups[1].id), -1.0);
    // This group had no entry before and gets an explicit 0.0.
    EXPECT_EQ(exposures.at(project().groups[2].id), 0.0);
    EXPECT_EQ(exposures.at(old[0].id), 0.5);  // entries of vanished groups stay
}

TEST_F(GroupOperations, aRegroupThatWouldJoinDifferentExposuresChangesNothing) {
    ProjectRecord changed = project();
    changed.settings.applyExposureToAllGroups = false;
    changed.settings.groupDisplayExposures = {{group(0), 0.5}};
    ASSERT_TRUE(rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record, std::nullopt,
                                                             std::nullopt));
    // One group for all nine shots would join photos at 0.5 with photos that have no entry and
    // count as 0.0.
    rig.grouping = runsOf(100);
    // Taken after the exposure commit, so the comparison covers the regroup alone.
    const ProjectRecord before = project();
    const auto history = rig.store.core().open().v12Record;
    rig.store.groups().regroup();
    rig.runBackground();
    EXPECT_EQ(rig.store.core().save().activity, kExposureConflict);
    EXPECT_EQ(project(), before);
    EXPECT_EQ(rig.store.core().open().v12Record, history);
}

struct StaleCase {
    // The edit named here runs after the regroup was requested and before its result is back.
    std::string name;
    std::function<void(GroupOperations&, testing::StoreRig&)> meanwhile;
};
void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class StaleRegroup : public GroupOperations, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleRegroup, isNotCommittedAndSaysSo) {
    rig.grouping = runsOf(2);
    rig.store.groups().regroup();
    GetParam().meanwhile(*this, rig);
    // Copied after the edit in between: that edit must survive, and only the late grouping is
    // dropped.
    const ProjectRecord before = *rig.store.core().project();
    const auto history = rig.store.core().open().v12Record;
    rig.runBackground();
    EXPECT_EQ(*rig.store.core().project(), before);
    EXPECT_EQ(rig.store.core().open().v12Record, history);
    EXPECT_EQ(rig.store.core().save().activity, kRegroupStale);
    // A dropped result has to clear the flag as well, or the store would look busy for good.
    EXPECT_FALSE(rig.store.groups().state().isRegrouping);
}

// The cases show that comparing project records would not be enough to detect a late result.
// Opening the same project again leaves an equal record, and an edit to a companion record need
// not touch the groups, yet both must make the result stale.
INSTANTIATE_TEST_SUITE_P(
    GroupOperations, StaleRegroup,
    ::testing::Values(
        StaleCase{"aDecisionWasCommitted",
                  [](GroupOperations&, testing::StoreRig& r) { ASSERT_TRUE(r.commit(ReviewState::reject)); }},
        StaleCase{"aGroupWasMerged",
                  [](GroupOperations& f, testing::StoreRig& r) {
                      r.store.navigation().select(f.group(0));
                      r.store.groups().mergeNextGroup();
                  }},
        StaleCase{"aCompanionRecordEditWasCommitted",
                  [](GroupOperations&, testing::StoreRig& r) { ASSERT_TRUE(r.store.viewEdits().addPositionSet()); }},
        StaleCase{"theProjectWasOpenedAgain",
                  [](GroupOperations& f, testing::StoreRig& r) { r.open(f.project()); }},
        StaleCase{"anotherProjectWasOpened",
                  [](GroupOperations&, testing::StoreRig& r) { r.open(r.makeProject("other", 4)); }}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return info.param.name; });

TEST_F(GroupOperations, aRegroupOverAClosedProjectIsDroppedSilently) {
    rig.grouping = runsOf(2);
    rig.store.core().setActivity("前の表示");
    rig.store.groups().regroup();
    // Takes the project away while the grouping is still queued. There is nothing left to regroup,
    // so the old status text stays and no stale message appears.
    AppStoreTestAccess::setProject(rig.store, std::nullopt);
    rig.runBackground();
    EXPECT_FALSE(rig.store.core().project());
    EXPECT_EQ(rig.store.core().save().activity, "前の表示");
}

TEST_F(GroupOperations, aLaterRegroupSupersedesAnEarlierOne) {
    rig.grouping = runsOf(2);
    const std::size_t steps = undoSteps();
    rig.store.groups().regroup();
    rig.grouping = runsOf(3);
    rig.store.groups().regroup();
    // Both requests are queued before either runs, so the test can choose the order in which they
    // finish.
    ASSERT_EQ(rig.background.size(), 2u);
    std::vector<platform::Work> work = std::move(rig.background);
    // A moved-from vector has no guaranteed content, so it is emptied before more work could be
    // added.
    rig.background.clear();
    work[1]();  // the later grouping finishes first
    // Delivers the later result before the earlier grouping even starts.
    rig.loop.runUntilIdle();
    work[0]();
    rig.loop.runUntilIdle();
    EXPECT_EQ(project().groups.size(), 3u);  // nine shots in threes
    // Only one of the two results may be committed. The earlier one is dropped without a word: the
    // status below still reports success and not a stale result.
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(rig.store.core().save().activity, kRegrouped);
}

struct BadGroupingCase {
    std::string name;
    ShotGrouping grouping;
};
void PrintTo(const BadGroupingCase& c, std::ostream* os) { *os << c.name; }

class BadGrouping : public GroupOperations, public ::testing::WithParamInterface<BadGroupingCase> {};

// A grouping that throws or returns inconsistent groups must leave project and history as they
// were, report the failure and clear the busy flag. The store has to check the result before it
// commits, as nothing of it may be kept.
TEST_P(BadGrouping, keepsTheGroupsAndSaysTheRegroupFailed) {
    rig.grouping = GetParam().grouping;
    const ProjectRecord before = project();
    const auto history = rig.store.core().open().v12Record;
    rig.store.groups().regroup();
    rig.runBackground();
    EXPECT_EQ(project(), before);
    EXPECT_EQ(rig.store.core().open().v12Record, history);
    EXPECT_EQ(rig.store.core().save().activity, kRegroupFailed);
    EXPECT_FALSE(rig.store.groups().state().isRegrouping);
}

// Builds a correct grouping in twos and then lets the case break it, so the one defect is what the
// store must notice. The callback is captured by copy because it runs long after this function has
// returned.
ShotGrouping inTwosThen(std::function<void(std::vector<AssetRecord>&, std::vector<GroupRecord>&)> spoil) {
    return [spoil](std::vector<AssetRecord>& assets, const RegroupOptions& options) {
        std::vector<GroupRecord> groups = runsOf(2)(assets, options);
        spoil(assets, groups);
        return groups;
    };
}

INSTANTIATE_TEST_SUITE_P(
    GroupOperations, BadGrouping,
    ::testing::Values(
        BadGroupingCase{"throws",
                        [](std::vector<AssetRecord>&, const RegroupOptions&) -> std::vector<GroupRecord> {
                            // The exception is raised inside the background work and has to end as
                            // the failure text, not escape from the runner.
                            throw std::runtime_error("decoder gone");
                        }},
        BadGroupingCase{"returnsNoGroups",
                        [](std::vector<AssetRecord>&, const RegroupOptions&) {
                            return std::vector<GroupRecord>{};
                        }},
        BadGroupingCase{"leavesAPhotoOut",
                        inTwosThen([](auto&, std::vector<GroupRecord>& g) { g.back().assetIDs.pop_back(); })},
        BadGroupingCase{"listsAPhotoTwice",
                        inTwosThen([](auto&, std::vector<GroupRecord>& g) {
                            // The photo is now listed in the first and the last group, while its
                            // own groupID still names the first.
                            g.back().assetIDs.push_back(g.front().assetIDs.front());
                        })},
        BadGroupingCase{"namesAnotherGroupOnAPhoto",
                        inTwosThen([](std::vector<AssetRecord>& a, std::vector<GroupRecord>& g) {
                            // The group lists stay complete here; only the photo's own groupID
                            // contradicts them.
                            a.front().groupID = g.back().id;
                        })},
        BadGroupingCase{"listsAPhotoTheProjectDoesNotHave",
                        inTwosThen([](auto&, std::vector<GroupRecord>& g) { g.back().assetIDs.back() = Uuid::random(); })},
        BadGroupingCase{"givesTwoGroupsOneID",
                        inTwosThen([](std::vector<AssetRecord>& a, std::vector<GroupRecord>& g) {
                            // The photos must be moved over before the id below changes, since
                            // they are found by the old id. Afterwards every photo names an
                            // existing id, and the duplicate id is the one thing wrong.
                            for (auto& asset : a)
                                if (asset.groupID == g[1].id) asset.groupID = g[0].id;
                            g[1].id = g[0].id;
                        })},
        BadGroupingCase{"addsAnEmptyGroup",
                        inTwosThen([](auto&, std::vector<GroupRecord>& g) {
                            // Every photo is still listed once, so counting photos would not catch
                            // this.
                            g.push_back(GroupRecord{Uuid::random(), "空", {}});
                        })}),
    [](const ::testing::TestParamInfo<BadGroupingCase>& info) { return info.param.name; });

// Uses a second store without a runner, so the grouping happens on a real thread and the outcome
// depends on timing. The rig's loop still brings the result back to this thread.
TEST_F(GroupOperations, withoutABackgroundRunnerTheStoreGroupsOnItsOwnQueue) {
    AppStore::Environment environment = rig.environment();
    std::thread::id groupedOn;
    const ShotGrouping inTwos = runsOf(2);
    // Writes to a local by reference from the other thread; the test reads it only after the
    // regroup is reported as finished.
    environment.regrouping.grouping = [&](std::vector<AssetRecord>& assets, const RegroupOptions& options) {
        groupedOn = std::this_thread::get_id();
        return inTwos(assets, options);
    };
    environment.regrouping.runInBackground = nullptr;
    AppStore store(environment);
    const ProjectRecord opened = project();
    // The second store starts empty, so it is given the rig's project with newly made companion
    // records.
    store.opening().finishOpen(opened, ProjectExtensionRecord::bootstrap(opened), ProjectV12Record::bootstrap(opened),
                     std::nullopt, std::nullopt, false, store.core().openRequest().scanRequest, nullptr);
    store.groups().regroup();
    // Waits for the queue's result to come back through the main loop.
    for (int turn = 0; turn < 2000 && store.groups().state().isRegrouping; ++turn) {
        rig.loop.runUntilIdle();
        // Looks again after the loop has run, to skip the pause once the result has arrived.
        if (store.groups().state().isRegrouping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(store.groups().state().isRegrouping);
    // A grouping that never ran would leave the default id, which also differs; the five groups
    // below rule that out.
    EXPECT_NE(groupedOn, std::this_thread::get_id());
    EXPECT_EQ(store.core().project()->groups.size(), 5u);
    EXPECT_EQ(store.core().save().activity, kRegrouped);
}

}  // namespace
}  // namespace selvarin
