/*
 * Drives the sidebar and the status bar against a real test store and compares what they would
 * show. A test changes the store or presses a model's button, lets the loop run idle where work
 * may be queued, then asks for content() again. Group rows and shot counts are kept between
 * refreshes, so several tests run a chain of changes and compare the kept result after each one
 * with a result computed afresh: rows from a second model, counts from a pass over every file. The
 * remaining tests check single texts, targets and flags.
 */
#include "output/store/FileOperations.h"
#include "workspace/comparison/DetailedSidebarModel.h"

#include "store/StoreTestRig.h"
#include "store/inspection/InspectionRig.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/core/WorkflowQueue.h"
#include "store/decisions/ReviewDecisions.h"
#include "support/IdleKeepCopyControls.h"
#include "support/ProjectEdits.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/comparison/StatusBarModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>
#include <ostream>
#include <string>
#include <unordered_set>

namespace selvarin {
namespace {

namespace fs = std::filesystem;

// The members are built in the order they are declared: the session and the model take parts of
// the rig, and the model also takes the session and the output. Moving one above what it is built
// from would hand it an object that doesn't exist yet.
class SidebarRig {
public:
    testing::StoreRig rig;
    testing::IdleKeepCopyControls output;
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(),
                         rig.persistence.defaults.get(), rig.loop};
    DetailedSidebarModel model{rig.store.core(), rig.store.opening(), rig.store.navigation(), rig.store.decisions(),
                               rig.store.groups(), session, output, rig.store.inspection()};
    // The record as it was made. Edits committed to the store later don't show here, so tests use
    // it for the original paths and IDs.
    ProjectRecord project;

    // Photos are grouped by four, so the default six give a group of four and a group of two, and
    // 24 give six full groups.
    void openProject(int photos = 6) {
        project = rig.makeProject("夏の撮影", photos);
        rig.open(project);
    }
    // Entry 0 is the newest and each later one is a second older. With granted false the entries
    // carry no stored access, which is what makes the sidebar mark them as waiting for permission.
    void recentProjects(int count, bool granted = true) {
        std::vector<RecentProjectEntry> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back(RecentProjectEntry{"/photos/案件" + std::to_string(i), "案件" + std::to_string(i),
                                                 platform::Date::fromSecondsSince1970(1000 - i),
                                                 granted ? std::optional(platform::Uuid::random()) : std::nullopt,
                                                 std::nullopt});
        rig.store.opening().setRecentProjects(entries);
    }
};

// One text of the sidebar in a situation a setup makes.
struct SidebarTextCase {
    std::string name;
    friend void PrintTo(const SidebarTextCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(SidebarRig&)> setup;
    // Picks the one text to compare out of the whole content. An expected nullopt means that the
    // sidebar leaves the text out, which is not the same as an empty text.
    std::function<std::optional<std::string>(const SidebarContent&)> read;
    std::optional<std::string> expected;
};

class SidebarTexts : public ::testing::TestWithParam<SidebarTextCase> {};

TEST_P(SidebarTexts, readTheStore) {
    SidebarRig r;
    // The model already exists when the setup runs, so each case also shows that content() reads
    // the store at the time of the call and not at construction.
    GetParam().setup(r);
    EXPECT_EQ(GetParam().read(r.model.content()), GetParam().expected);
}

std::optional<std::string> recentsTitle(const SidebarContent& c) { return c.recentsTitle; }
std::optional<std::string> overflow(const SidebarContent& c) { return c.recentsOverflow; }
std::optional<std::string> firstRecent(const SidebarContent& c) {
    return c.recents.empty() ? std::nullopt : std::optional(c.recents[0].title);
}
// Wraps a reader of the project block as a reader of the whole content. Without a project it
// returns a text instead of nullopt; otherwise a case that expects nullopt would also pass when
// the block itself is absent.
auto block(std::function<std::optional<std::string>(const SidebarProjectBlock&)> read) {
    return [read](const SidebarContent& c) -> std::optional<std::string> {
        if (!c.project) return std::string("no project");
        return read(*c.project);
    };
}
// The project has to be open before its workflow record can be edited, so the order of these two
// steps matters.
const auto singleShot = [](SidebarRig& r) {
    r.openProject();
    r.rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
};

// Up to four recent projects are listed, so five leave 5 - 4 = 1 for the overflow line and four
// leave no line at all. An empty project still reports a progress maximum of 1, so the bar never
// gets a range from 0 to 0.
INSTANTIATE_TEST_SUITE_P(
    DetailedSidebarModel, SidebarTexts,
    ::testing::Values(
        SidebarTextCase{"noRecentProjectsNoGroup", [](SidebarRig&) {}, recentsTitle, std::nullopt},
        SidebarTextCase{"fiveRecentProjectsTitle", [](SidebarRig& r) { r.recentProjects(5); }, recentsTitle,
                        "最近読み込んだ案件（5）"},
        SidebarTextCase{"fiveRecentProjectsOverflow", [](SidebarRig& r) { r.recentProjects(5); }, overflow,
                        "ほか 1 件はこのコンピュータ内に保存済み"},
        SidebarTextCase{"fourRecentProjectsNoOverflow", [](SidebarRig& r) { r.recentProjects(4); }, overflow,
                        std::nullopt},
        SidebarTextCase{"anEntryWithoutGrant", [](SidebarRig& r) { r.recentProjects(1, false); }, firstRecent,
                        "案件0（再許可待ち）"},
        SidebarTextCase{"noProjectNoBlock", [](SidebarRig&) {}, block([](auto&) { return std::string("block"); }),
                        "no project"},
        SidebarTextCase{"noAutomaticKeeps", [](SidebarRig& r) { r.openProject(); },
                        block([](auto& b) { return b.autoKeptLine; }), "重複なし・自動採用 0ショット（コピーなし）"},
        SidebarTextCase{"aKeptPairCountsOnce",
                        [](SidebarRig& r) {
                            // Two files share one shot and both are kept automatically. The line
                            // counts shots, so the expected number is 1 and not 2.
                            ProjectRecord p = r.rig.makeProject("単独", 2);
                            p.assets[1].shotID = p.assets[0].shotID;
                            for (auto& a : p.assets) {
                                a.review = ReviewState::keep;
                                a.decisionOrigin = DecisionOrigin::singleton;
                            }
                            r.rig.open(p);
                        },
                        block([](auto& b) { return b.autoKeptLine; }), "重複なし・自動採用 1ショット（コピーなし）"},
        SidebarTextCase{"duplicateSessionIsCurrent", [](SidebarRig& r) { r.openProject(); },
                        block([](auto& b) { return b.duplicateSessionTitle; }), "重複写真選別セッション　現在"},
        SidebarTextCase{"singleSessionCountsSingleGroups", [](SidebarRig& r) { r.openProject(); },
                        block([](auto& b) { return b.singleSessionTitle; }), "1枚の写真選別セッション（0）"},
        SidebarTextCase{"singleSessionIsCurrent", singleShot, block([](auto& b) { return b.singleSessionTitle; }),
                        "1枚の写真選別セッション　現在"},
        SidebarTextCase{"searchPlaceholder", [](SidebarRig& r) { r.openProject(); },
                        block([](auto& b) { return b.searchPlaceholder; }), "候補・ファイル名を検索"},
        SidebarTextCase{"searchPlaceholderOfBatches", singleShot, block([](auto& b) { return b.searchPlaceholder; }),
                        "バッチ・ファイル名を検索"},
        SidebarTextCase{"onlyPendingTitle", singleShot, block([](auto& b) { return b.onlyPendingTitle; }),
                        "未完了のバッチだけ"},
        SidebarTextCase{"sessionCaption", [](SidebarRig& r) { r.openProject(); },
                        block([](auto& b) { return b.sessionCaption; }), "重複写真選別セッション（候補から採用を選ぶ）"},
        SidebarTextCase{"hintLineOfTheDuplicateSession", [](SidebarRig& r) { r.openProject(); },
                        block([](auto& b) { return b.hintLine; }), "Ctrl+／Shiftで複数選択 → 右クリックで選別をやり直す"},
        SidebarTextCase{"hintLineOfTheSingleShotSession", singleShot, block([](auto& b) { return b.hintLine; }),
                        "Ctrl+クリックで複数選択 → P / Z 採用／X 不採用 → Enterで確定"},
        SidebarTextCase{"noHintLineWithTheKeyGuideOff",
                        [](SidebarRig& r) {
                            r.openProject();
                            // The hint line follows the session's setting, not the store's
                            // project, so the project stays open and only this line disappears.
                            r.session.setShowsShortcutHints(false);
                        },
                        block([](auto& b) { return b.hintLine; }), std::nullopt},
        SidebarTextCase{"progressOfAnEmptyProject", [](SidebarRig& r) { r.openProject(0); },
                        block([](auto& b) { return b.ratio + " max " + std::to_string(b.progressMaximum); }),
                        "0 / 0 ファイル max 1"},
        SidebarTextCase{"countsLine",
                        [](SidebarRig& r) {
                            // One commit decides one of the six single-file shots, which leaves 6
                            // - 1 = 5 to decide.
                            r.openProject();
                            r.rig.commit(ReviewState::keep);
                        },
                        block([](auto& b) { return b.countsLine; }), "全 6 ファイル ・ 採用 1 ・ 不採用 0 ・ 残り 5"},
        SidebarTextCase{"noSingleGroupsButtonWithoutSingleGroups", [](SidebarRig& r) { r.openProject(); },
                        block([](auto& b) { return b.singleGroupsButton; }), std::nullopt}),
    [](const ::testing::TestParamInfo<SidebarTextCase>& info) { return info.param.name; });

// A RAW and its JPEG are two files and one shot: the sidebar counts files,
// the status bar beside it shots, and each count says which.
TEST(DetailedSidebarModel, eachCountNamesWhatItCountsWhereFilesAndShotsDiffer) {
    SidebarRig r;
    r.project = r.rig.makeProject("夏の撮影", 6);
    // Files 0 and 1 become one shot: six files, five shots. This has to happen before the project
    // is opened, as the store works from the record it is given.
    r.project.assets[1].shotID = r.project.assets[0].shotID;
    r.rig.open(r.project);
    const SidebarContent content = r.model.content();
    ASSERT_TRUE(content.project.has_value());
    EXPECT_EQ(content.project->ratio, "0 / 6 ファイル");
    EXPECT_EQ(content.project->countsLine, "全 6 ファイル ・ 採用 0 ・ 不採用 0 ・ 残り 6");
    const StatusBarModel status(r.rig.store.core(), r.rig.store.decisions());
    EXPECT_EQ(status.content().counts, "採用 0 / 全 5 ショット");
}

TEST(DetailedSidebarModel, theGroupListMarksTheCurrentGroupAndCountsItsShots) {
    SidebarRig r;
    r.openProject();
    // Puts one keep into the first group, so its four shots split into 1 kept and 3 left, while
    // the second group keeps both of its shots undecided.
    r.rig.commit(ReviewState::keep);
    const SidebarContent content = r.model.content();
    ASSERT_TRUE(content.project);
    const auto& rows = content.project->rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "グループ1");
    EXPECT_EQ(rows[0].countsLine, "採用 1 · 不採用 0 · 残り 3");
    EXPECT_EQ(rows[0].total, 4);
    EXPECT_FALSE(rows[0].done);
    // Compares the mark with what navigation reports instead of fixing which group is current, so
    // the test holds wherever the commit leaves the selection.
    EXPECT_EQ(rows[0].current, r.rig.store.navigation().sidebarCurrentGroupID() == rows[0].groupID);
    EXPECT_EQ(rows[1].countsLine, "採用 0 · 不採用 0 · 残り 2");
    EXPECT_TRUE(content.project->showsGroupEdits);
    EXPECT_TRUE(content.project->exportEnabled);
}

TEST(DetailedSidebarModel, theRowsPicturesAreFoundWithoutWalkingTheProjectPerGroup) {
    SidebarRig r;
    r.openProject(40);
    // Gives the store a folder for the project, so that the expected pictures below can be written
    // as the project's root joined with each file's relative path.
    AppStoreTestAccess::setActiveContext(r.rig.store.core(), r.rig.contextAt(r.project.projectRootPath));
    r.rig.commit(ReviewState::keep);
    // The counter is shared by everything that builds such an index, so only its change matters.
    // It is read after the first decision and before the first content(), which puts both the
    // first making of the rows and the refresh after a decision inside the measured span.
    const std::int64_t built = WorkflowQueue::AssetIndex::built();
    const SidebarContent content = r.model.content();
    r.rig.commit(ReviewState::reject);
    const SidebarContent again = r.model.content();
    EXPECT_EQ(WorkflowQueue::AssetIndex::built(), built) << "an index of every file was built for the rows";
    ASSERT_TRUE(content.project && again.project);
    ASSERT_EQ(again.project->rows.size(), 10u);
    // Forty photos in groups of four give ten rows, and row i is represented by file i * 4: row 3
    // by file 12.
    for (std::size_t i = 0; i < again.project->rows.size(); ++i) {
        // Each group's first photo stands for it (the photos carry no dates; the names order them).
        const AssetRecord& first = r.project.assets[i * 4];
        EXPECT_EQ(again.project->rows[i].thumbnail, fs::path(r.project.projectRootPath) / first.currentRelativePath) << i;
    }
}

// The group rows are kept between refreshes and never stale: after each
// change of what they show they equal the rows a new model makes, and a
// change of nothing they read (a sheet opened over the window) gives the
// same rows.
TEST(DetailedSidebarModel, theKeptRowsEqualFreshOnesAfterEachChangeOfWhatTheyShow) {
    SidebarRig r;
    r.openProject(40);
    auto& navigation = r.rig.store.navigation();
    // The second model shares the store and the session with the first but has no kept rows, so it
    // must make all of its own. Any difference between the two is a row that the first model
    // failed to renew.
    const auto freshRows = [&r] {
        DetailedSidebarModel other{r.rig.store.core(), r.rig.store.opening(), r.rig.store.navigation(),
                                   r.rig.store.decisions(), r.rig.store.groups(), r.session, r.output,
                                   r.rig.store.inspection()};
        return other.content().project->rows;
    };
    // Looks the group up in the store at the moment of the call, so it gives the ID the store's
    // project holds at that step.
    const auto groupID = [&r](std::size_t index) { return r.rig.store.core().project()->groups.at(index).id; };
    // The changes run in this order on one rig and build on each other: the search is set and then
    // cleared, the filter turned on and then off, the list toggled and toggled back. Taking one
    // out changes the state that the later ones start from.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a decision", [&] { r.rig.commit(ReviewState::keep); }},
        {"a sheet opened over the window", [&] { r.session.setShowingSettings(true); }},
        {"another current group", [&] { navigation.select(groupID(3)); }},
        {"a search", [&] { navigation.setGroupSearch("グループ1"); }},
        {"the search cleared", [&] { navigation.setGroupSearch(""); }},
        {"only the groups with pending shots", [&] {
             // Adds a decision before the filter goes on, so one step changes both the counts in a
             // row and the choice of rows.
             r.rig.commit(ReviewState::reject);
             navigation.setOnlyPendingGroups(true);
         }},
        {"every group again", [&] { navigation.setOnlyPendingGroups(false); }},
        {"the single-shot groups listed", [&] { r.model.toggleSingleGroups(); }},
        {"the comparison groups listed", [&] { r.model.toggleSingleGroups(); }},
        {"a folder", [&] {
             AppStoreTestAccess::setActiveContext(r.rig.store.core(), r.rig.contextAt(r.project.projectRootPath));
         }},
    };
    // This first call fills the kept rows. Without it the first change would meet a model with
    // nothing kept, and its comparison would prove nothing.
    ASSERT_TRUE(r.model.content().project);
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        // Lets work queued by the change finish before the rows are read, so both models see the
        // same settled store.
        r.rig.loop.runUntilIdle();
        const SidebarContent kept = r.model.content();
        ASSERT_TRUE(kept.project);
        EXPECT_EQ(kept.project->rows, freshRows());
    }
}

// Decisions, their undos and edits of the files and groups each leave the
// kept rows equal to the rows a new model makes from nothing kept.
TEST(DetailedSidebarModel, theKeptRowsEqualANewModelsAfterDecisionsUndosAndFileEdits) {
    SidebarRig r;
    r.openProject(24);
    AppStoreTestAccess::setActiveContext(r.rig.store.core(), r.rig.contextAt(r.project.projectRootPath));
    ReviewDecisions& decisions = r.rig.store.decisions();
    // Turns positions in the store's project into file IDs when a step runs, not when the list is
    // built.
    const auto ids = [&r](std::initializer_list<std::size_t> files) { return testing::fileIDs(r.rig.store.core(), files); };
    const auto edit = [&r](const std::function<void(ProjectRecord&)>& change) {
        // A failed ASSERT leaves only this lambda, not the test. The step is then marked as failed
        // and the loop goes on to the next one.
        ASSERT_TRUE(testing::commitProjectEdit(r.rig.store.core(), change));
    };
    // Each step works on what the earlier ones left. An undo takes back the decision just before
    // it, so the pairs must stay together. Files 4 to 7 are the second group and 16 to 19 the
    // fifth, so those steps decide a whole group at once; the second of them runs under the
    // pending filter, where deciding a group can change which rows are listed.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"a photo kept", [&] { decisions.setReview(ReviewState::keep, ids({0})); }},
        {"a whole group rejected", [&] { decisions.setReview(ReviewState::reject, ids({4, 5, 6, 7})); }},
        {"the rejection undone", [&] { decisions.undoReview(); }},
        {"a photo held", [&] { decisions.setReview(ReviewState::hold, ids({8})); }},
        {"the hold undone", [&] { decisions.undoReview(); }},
        {"the next group", [&] { r.rig.store.navigation().moveGroup(1); }},
        {"a photo of the current group kept", [&] { decisions.setReview(ReviewState::keep, ids({5})); }},
        {"a file moved to the kept shot", [&] { edit([](ProjectRecord& p) { p.assets[9].shotID = p.assets[0].shotID; }); }},
        {"a file moved to another group", [&] { edit([](ProjectRecord& p) { testing::moveFileToGroup(p, 12, 3, 1); }); }},
        {"a RAW of a new shot added", [&] {
             // Adds a file, so the group's shot count changes and not only the decisions within
             // it.
             edit([](ProjectRecord& p) { testing::addRawOfNewShot(p, 2, 0, "DSC0002.ARW"); });
         }},
        {"a file renamed so that it comes first in its group", [&] {
             // Changes the name that orders the files but not the path, so the row's picture has
             // to change although no file has moved.
             edit([](ProjectRecord& p) { p.assets[23].originalName = "A0023.ARW"; });
         }},
        {"every file moved into a subfolder", [&] {
             // The opposite case: names and order stay, but every path changes, and with it the
             // picture of every row.
             edit([](ProjectRecord& p) {
                 for (AssetRecord& asset : p.assets) asset.currentRelativePath = "改名/" + asset.currentRelativePath;
             });
         }},
        {"the kept shot rejected", [&] { decisions.setReview(ReviewState::reject, ids({0})); }},
        {"only the pending groups", [&] { r.model.setOnlyPending(true); }},
        {"a pending group decided while filtered", [&] { decisions.setReview(ReviewState::keep, ids({16, 17, 18, 19})); }},
        {"that decision undone while filtered", [&] { decisions.undoReview(); }},
        {"the filter off", [&] { r.model.setOnlyPending(false); }},
    };
    // Returns a copy of the list, so the rows outlive the temporary model that made them.
    const auto freshRows = [&r] {
        DetailedSidebarModel other{r.rig.store.core(), r.rig.store.opening(), r.rig.store.navigation(),
                                   r.rig.store.decisions(), r.rig.store.groups(), r.session, r.output,
                                   r.rig.store.inspection()};
        return other.content().project->rows.list();
    };
    // Makes the rows once before the first step, so that every step below has kept rows to renew.
    ASSERT_TRUE(r.model.content().project);
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        r.rig.loop.runUntilIdle();
        const SidebarContent kept = r.model.content();
        ASSERT_TRUE(kept.project);
        // Compares the rows one by one by value. Whether the model made a row again or reused it
        // doesn't matter here, only that the result is the same.
        EXPECT_EQ(kept.project->rows.list(), freshRows());
    }
}

// Of equally dated photos the one with the first original name stands for
// its group: renaming a file (its path left alone) gives the group's row
// another picture, though the files' pages stay as they were.
TEST(DetailedSidebarModel, aFileRenamedToComeFirstBecomesItsGroupsPicture) {
    SidebarRig r;
    r.openProject(24);
    AppStoreTestAccess::setActiveContext(r.rig.store.core(), r.rig.contextAt(r.project.projectRootPath));
    // Returns the path by value, since the content it is read from is gone when the lambda ends.
    const auto pictureOfTheLastGroup = [&r] { return r.model.content().project->rows.list().back().thumbnail; };
    const std::filesystem::path root = r.project.projectRootPath;
    // With 24 files in groups of four the last group holds files 20 to 23, and file 20 comes first
    // until the rename. This check makes sure that the picture really changes afterwards.
    ASSERT_EQ(pictureOfTheLastGroup(), root / r.project.assets[20].currentRelativePath);
    ASSERT_TRUE(testing::commitProjectEdit(r.rig.store.core(),
                                           [](ProjectRecord& p) { p.assets[23].originalName = "A0023.ARW"; }));
    r.rig.loop.runUntilIdle();
    // The path still comes from the record made at the start, which is right because the edit
    // changed only the original name.
    EXPECT_EQ(pictureOfTheLastGroup(), root / r.project.assets[23].currentRelativePath);
}

// A refresh that makes no row again hands on the same rows, not a copy; a
// decision gives new ones.
TEST(DetailedSidebarModel, refreshesShareTheRowsUntilADecision) {
    SidebarRig r;
    r.openProject(24);
    const SidebarContent first = r.model.content();
    const SidebarContent second = r.model.content();
    ASSERT_TRUE(first.project && second.project);
    // Makes sure the lists compared below have rows in them, as two empty lists would say nothing
    // about sharing.
    ASSERT_FALSE(first.project->rows.empty());
    // Compares addresses, not values: equal copies would fail here.
    EXPECT_EQ(&first.project->rows.list(), &second.project->rows.list());
    r.rig.commit(ReviewState::keep);
    const SidebarContent decided = r.model.content();
    // The first content is still held at this point, so its list is alive and its address can't
    // have been reused for the new one.
    EXPECT_NE(&decided.project->rows.list(), &first.project->rows.list());
    EXPECT_NE(decided.project->rows, first.project->rows);
    EXPECT_EQ(&first.project->rows.list(), &second.project->rows.list()) << "the rows handed out stay as they were";
}

TEST(DetailedSidebarModel, theSingleShotSessionHidesTheGroupListAndItsEdits) {
    SidebarRig r;
    singleShot(r);
    const SidebarContent content = r.model.content();
    ASSERT_TRUE(content.project);
    EXPECT_TRUE(content.project->singleShotSession);
    EXPECT_TRUE(content.project->rows.empty());
    EXPECT_FALSE(content.project->showsGroupEdits);
}

// The session buttons and the next-pending button reach the store's own
// navigation and inspection: the single-shot session opens the check, its
// next-pending button steps the check's pages, and the duplicate session leaves it.
TEST(DetailedSidebarModel, theSessionButtonsAndNextPendingDriveTheStoresCheck) {
    // Uses the rig with the inspection set up, because the session buttons act on the check and
    // not only on the workflow record.
    testing::InspectionRig r;
    testing::IdleKeepCopyControls output;
    ShellSession session{r.store().core(), r.store().commands(), r.store().keepCopyControls(),
                         r.rig.persistence.defaults.get(), r.rig.loop};
    DetailedSidebarModel model{r.store().core(), r.store().opening(), r.store().navigation(), r.store().decisions(),
                               r.store().groups(), session, output, r.inspection()};
    model.startSingleShotSession();
    // The check must be running before its current batch is read below, so the test stops here if
    // the session didn't open it.
    ASSERT_TRUE(r.inspection().inspecting());
    EXPECT_TRUE(r.workflow().singletonReview);
    // Kept as a copy, so it still holds the first page after nextPending() has moved the check on.
    const auto first = r.session().currentBatchID;
    model.nextPending();
    EXPECT_NE(r.session().currentBatchID, first) << "the check's next page still to decide";
    model.startDuplicateSession();
    EXPECT_FALSE(r.workflow().singletonReview);
}

TEST(DetailedSidebarModel, aForgottenRecentProjectLeavesTheStoresList) {
    // Neither entry carries stored access. The first is forgotten, and the second is then opened
    // to reach the alert.
    SidebarRig r;
    std::vector<RecentProjectEntry> entries;
    for (int i = 0; i < 2; ++i)
        entries.push_back(RecentProjectEntry{"/photos/" + std::to_string(i), "案件" + std::to_string(i),
                                             platform::Date::fromSecondsSince1970(1000 - i), std::nullopt,
                                             std::nullopt});
    r.rig.store.opening().setRecentProjects(entries);
    r.model.forgetRecent(entries[0]);
    EXPECT_EQ(r.rig.store.opening().state().recentProjects, std::vector<RecentProjectEntry>{entries[1]});
    r.model.openRecent(entries[1]);
    // The alert is read only after the background work has run, since opening a recent project
    // leaves work there.
    r.rig.runBackground();
    const auto& alert = r.rig.store.opening().state().recentProjectAlert;
    ASSERT_TRUE(alert.has_value()) << "no stored access: the store asks again";
    EXPECT_EQ(alert->entry, entries[1]);
}

TEST(DetailedSidebarModel, aRightClickRestartsTheSelectionOnlyWhenTheRowIsInIt) {
    SidebarRig r;
    r.openProject();
    const auto& groups = r.rig.store.core().project()->groups;
    // With both groups selected, a right-click on one of them targets the whole selection.
    r.rig.store.navigation().setSidebarSelectedGroupIDs({groups[0].id, groups[1].id});
    EXPECT_EQ(r.model.restartTargets(groups[0].id), (std::set<platform::Uuid>{groups[0].id, groups[1].id}));
    r.rig.store.navigation().setSidebarSelectedGroupIDs({groups[0].id});
    // The clicked group lies outside the selection, so it is the only target and the selected
    // group is left alone.
    EXPECT_EQ(r.model.restartTargets(groups[1].id), (std::set<platform::Uuid>{groups[1].id}));
    r.rig.store.navigation().setShowingAutoKeptSingletonGroups(true);
    // While the automatically kept single groups are listed there is nothing to restart, even for
    // a group that gave a target a moment ago.
    EXPECT_TRUE(r.model.restartTargets(groups[1].id).empty());
}

// The flags live in different parts of the store: settings with the commands, the finish check,
// search and filter with navigation, and the recovery sheet with the file operations. Each button
// is checked where its flag is kept.
TEST(DetailedSidebarModel, theButtonsSetTheirStoreFlags) {
    SidebarRig r;
    r.openProject();
    r.model.openSettings();
    EXPECT_TRUE(r.rig.store.commands().state().showingSettings);
    r.model.showFinishCheck();
    EXPECT_TRUE(r.rig.store.navigation().state().showingFinishCheck);
    r.model.checkLastExport();
    EXPECT_TRUE(r.rig.store.fileOperations().state().showingOperationRecovery);
    r.model.setSearch("DSC1001");
    EXPECT_EQ(r.rig.store.navigation().state().groupSearch, "DSC1001");
    r.model.setOnlyPending(true);
    EXPECT_TRUE(r.rig.store.navigation().state().onlyPendingGroups);
}

// Describes a project by numbers: pairs of a RAW and a JPEG that share a shot, and JPEGs that are
// shots of their own. The expected counts are the kept shots, then all shots.
struct ShotCountCase {
    std::string name;
    friend void PrintTo(const ShotCountCase& c, std::ostream* os) { *os << c.name; }
    int pairs;
    int jpegs;
    // The first so many pairs have only their RAW kept. It must not be larger than the number of
    // pairs, or the expected kept count can't be reached.
    int keptPairsByRaw;
    ShotCounts expected;
};

class StatusShotCounts : public ::testing::TestWithParam<ShotCountCase> {};

TEST_P(StatusShotCounts, countEachShotOnce) {
    const auto& c = GetParam();
    ProjectRecord project;
    for (int i = 0; i < c.pairs; ++i) {
        const platform::Uuid shot = platform::Uuid::random();
        AssetRecord raw;
        raw.id = platform::Uuid::random();
        raw.shotID = shot;
        raw.ext = "ARW";
        raw.review = i < c.keptPairsByRaw ? ReviewState::keep : ReviewState::unreviewed;
        // The copy carries over the shot ID, which is what makes the two files one shot, so it
        // must come after the ID is set. The file ID, extension and decision are then replaced.
        AssetRecord jpeg = raw;
        jpeg.id = platform::Uuid::random();
        jpeg.ext = "JPG";
        // Undoes the copied decision, so a kept pair has one kept file and one undecided file and
        // still has to count as kept.
        jpeg.review = ReviewState::unreviewed;
        project.assets.push_back(raw);
        project.assets.push_back(jpeg);
    }
    for (int i = 0; i < c.jpegs; ++i) {
        AssetRecord jpeg;
        jpeg.id = platform::Uuid::random();
        jpeg.shotID = platform::Uuid::random();
        jpeg.ext = "JPG";
        project.assets.push_back(jpeg);
    }
    EXPECT_EQ(shotCounts(ProjectReviewCatalog(project)), c.expected);
}

// Three pairs and two JPEGs are eight files but 3 + 2 = 5 shots. With both RAWs of two pairs kept
// the result is 2 of 2, although half of the files are undecided.
INSTANTIATE_TEST_SUITE_P(StatusBarModel, StatusShotCounts,
                         ::testing::Values(ShotCountCase{"threePairsTwoJpegsOneKeptByRaw", 3, 2, 1, {1, 5}},
                                           ShotCountCase{"empty", 0, 0, 0, {0, 0}},
                                           ShotCountCase{"allPairsKept", 2, 0, 2, {2, 2}}),
                         [](const ::testing::TestParamInfo<ShotCountCase>& info) { return info.param.name; });

TEST(StatusBarModel, showsCountsAndPreparationOnlyWithAProject) {
    testing::StoreRig rig;
    StatusBarModel model(rig.store.core(), rig.store.decisions());
    StatusBarContent content = model.content();
    EXPECT_FALSE(content.showsPreparation);
    EXPECT_EQ(content.counts, std::nullopt);
    // The save line and the undo hint are taken from the store as they are and don't need a
    // project, unlike the counts and the preparation.
    EXPECT_EQ(content.saveLine, rig.store.core().saveStatus());
    EXPECT_EQ(content.undoHint, rig.store.decisions().undoHint());

    rig.open(rig.makeProject("案件"));
    // Set after the project is opened, so this is the latest activity when the content is read.
    rig.store.core().setActivity("判定を保存しました");
    content = model.content();
    EXPECT_TRUE(content.showsPreparation);
    EXPECT_EQ(content.counts, "採用 0 / 全 6 ショット");
    EXPECT_EQ(content.activity, "判定を保存しました");

    // The counts are kept between refreshes and follow each change of the project.
    rig.commit(ReviewState::keep);
    EXPECT_EQ(model.content().counts, "採用 1 / 全 6 ショット");
    // The reject takes back the only keep, so the kept number falls from 1 to 0: the count must be
    // able to go down as well as up.
    rig.commit(ReviewState::reject);
    EXPECT_EQ(model.content().counts, "採用 0 / 全 6 ショット");
    // The same model now sees another project. The kept number is 0 before and after, so only the
    // total, 4 instead of 6, shows that the old counts were dropped.
    rig.open(rig.makeProject("別の案件", 4));
    EXPECT_EQ(model.content().counts, "採用 0 / 全 4 ショット");
}

// The distinct shots of the project, and those with a kept file, by a pass
// over every file.
ShotCounts shotsByAPassOverEveryFile(const ProjectRecord& project) {
    // Sets drop repeated shot IDs, so a shot counts once however many files it has.
    std::unordered_set<platform::Uuid> all;
    std::unordered_set<platform::Uuid> kept;
    for (const AssetRecord& asset : project.assets) {
        all.insert(asset.shotID);
        // One kept file is enough to make the shot kept, whatever the decision on its other files.
        if (asset.review == ReviewState::keep) kept.insert(asset.shotID);
    }
    // The casts are needed because braces don't allow size() to be narrowed to a signed type
    // without one.
    return ShotCounts{static_cast<std::int64_t>(kept.size()), static_cast<std::int64_t>(all.size())};
}

// The counts the model keeps (from the store's review catalog) equal a pass
// over every file after each decision, undo and edit of the files.
TEST(StatusBarModel, theKeptCountsEqualAPassOverEveryFileAfterEachStep) {
    testing::StoreRig rig;
    rig.open(rig.makeProject("案件", 12));
    StatusBarModel model(rig.store.core(), rig.store.decisions());
    ReviewDecisions& decisions = rig.store.decisions();
    const auto ids = [&rig](std::initializer_list<std::size_t> files) { return testing::fileIDs(rig.store.core(), files); };
    const auto edit = [&rig](const std::function<void(ProjectRecord&)>& change) {
        ASSERT_TRUE(testing::commitProjectEdit(rig.store.core(), change));
    };
    // The steps move the two numbers separately. Keeping a photo changes the kept count alone,
    // while moving file 9 into the shot of file 0 takes the distinct shots from 12 to 11 without a
    // new decision. The added RAW changes both. The last step rejects files 0 and 9 together
    // because they share a shot by then.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"a photo kept", [&] { decisions.setReview(ReviewState::keep, ids({0})); }},
        {"a whole group kept", [&] { decisions.setReview(ReviewState::keep, ids({4, 5, 6, 7})); }},
        {"one of them held", [&] { decisions.setReview(ReviewState::hold, ids({5})); }},
        {"the hold undone", [&] { decisions.undoReview(); }},
        {"a file moved to the kept shot", [&] { edit([](ProjectRecord& p) { p.assets[9].shotID = p.assets[0].shotID; }); }},
        {"a kept RAW of a new shot added", [&] {
             edit([](ProjectRecord& p) {
                 testing::addRawOfNewShot(p, 2, 0, "DSC0002.ARW");
                 // Relies on the helper putting the new file at the end of the list.
                 p.assets.back().review = ReviewState::keep;
             });
         }},
        {"the kept shot rejected", [&] { decisions.setReview(ReviewState::reject, ids({0, 9})); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        rig.loop.runUntilIdle();
        // Counted from the store's project after the step, so the expected numbers come from the
        // current files and not from the model or its catalog.
        const ShotCounts counted = shotsByAPassOverEveryFile(*rig.store.core().project());
        EXPECT_EQ(model.content().counts,
                  "採用 " + std::to_string(counted.kept) + " / 全 " + std::to_string(counted.all) + " ショット");
    }
}

TEST(StatusBarModel, theLoupeLockLocksOnTheLivePointAndChangesNothingElse) {
    testing::StoreRig rig;
    rig.open(rig.makeProject("案件"));
    StatusBarModel model(rig.store.core(), rig.store.decisions());
    // A copy taken before anything changes. The expected settings are built from it, so comparing
    // the whole record also shows that no other setting was touched.
    const ProjectSettings before = rig.store.core().displaySettings();
    EXPECT_FALSE(model.loupeLocked());
    // The hover has to be set before the lock, because locking stores the point the loupe is on at
    // that moment, here 0.3, 0.6.
    rig.store.loupe().setDirectLoupeHover({0.3, 0.6});
    rig.store.display().setLoupeLocked(true);
    EXPECT_TRUE(model.loupeLocked());
    ProjectSettings expected = before;
    expected.loupeLocked = true;
    expected.loupePoint = NormalizedPoint{0.3, 0.6};
    EXPECT_EQ(rig.store.core().displaySettings(), expected);
    // Unlocking keeps the point it was locked on.
    rig.store.loupe().setDirectLoupeHover({0.8, 0.1});
    // The pointer has moved to 0.8, 0.1 in the meantime. The expected record changes only its lock
    // flag, so the stored point must still be 0.3, 0.6.
    rig.store.display().setLoupeLocked(false);
    expected.loupeLocked = false;
    EXPECT_EQ(rig.store.core().displaySettings(), expected);
    EXPECT_FALSE(model.loupeLocked());
}

}  // namespace
}  // namespace selvarin
