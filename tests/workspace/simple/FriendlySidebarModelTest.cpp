// The friendly sidebar over a real store: its texts without and with a
// project, the group list's rows, the restart targets and the scroll target,
// and the slider's editing callbacks.
#include "workspace/simple/FriendlySidebarModel.h"

#include "store/decisions/ReviewDecisions.h"
#include "store/inspection/InspectionRig.h"
#include "support/ProjectEdits.h"
#include "workspace/simple/SimpleWorkspaceRig.h"
#include "workspace/comparison/ResettableSliderModel.h"
#include "workspace/comparison/SidebarCatalog.h"

#include <gtest/gtest.h>

#include <vector>

#include <functional>
#include <optional>
#include <ostream>
#include <unordered_set>

namespace selvarin {
namespace {

using testing::SimpleWorkspaceRig;

// content().project is an optional that stays empty until a project is open, so a reader must
// check it before looking inside.
TEST(FriendlySidebar, withoutAProjectShowsTheWelcomeOnly) {
    SimpleWorkspaceRig r;
    FriendlySidebarModel sidebar(FriendlySidebarSlices::of(r.slices), r.context);
    const FriendlySidebarContent content = sidebar.content();
    EXPECT_EQ(content.projectTitle, "写真を開く");
    EXPECT_EQ(content.project, std::nullopt);
}

TEST(FriendlySidebar, listsTheFirstSixRecentProjectsMarkingThoseToGrantAgain) {
    SimpleWorkspaceRig r;
    // Eight entries, two more than the list shows, dated from 1000 down to 993 seconds so that the
    // newest comes first. Entry 1 alone has no identifier, and that is what marks it as waiting to
    // be granted again.
    std::vector<RecentProjectEntry> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back(RecentProjectEntry{"/photos/" + std::to_string(i), "案件" + std::to_string(i),
                                             platform::Date::fromSecondsSince1970(1000 - i),
                                             i == 1 ? std::nullopt : std::optional(platform::Uuid::random()),
                                             std::nullopt});
    r.rig.store.opening().setRecentProjects(entries);
    FriendlySidebarModel sidebar(FriendlySidebarSlices::of(r.slices), r.context);
    // The list is copied out of the temporary content, so its entries can still be used after the
    // model has changed.
    const auto recents = sidebar.content().recents;
    ASSERT_EQ(recents.size(), 6u);
    EXPECT_EQ(recents[0].title, "案件0");
    EXPECT_EQ(recents[1].title, "案件1（再許可待ち）");
    // The store's own reopening: the stored access of this entry is not there, so it asks again.
    sidebar.openRecent(recents[2].entry);
    // The alert is read only after the background work has run, since the reopening is not
    // finished when openRecent returns.
    r.rig.runBackground();
    const auto& alert = r.rig.store.opening().state().recentProjectAlert;
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(alert->entry, recents[2].entry);
}

TEST(FriendlySidebar, anEmptyProjectCountsZeroAndOffersTheFinishedList) {
    SimpleWorkspaceRig r;
    r.openProject(0);
    // The block is copied out of a model that lives only for this statement; a reference into it
    // would dangle.
    const auto block = *FriendlySidebarModel(FriendlySidebarSlices::of(r.slices), r.context).content().project;
    EXPECT_EQ(block.ratio, "0 / 0 ショット");
    // The maximum is 1 and not 0 although there are no shots, so the progress range is never
    // empty.
    EXPECT_EQ(block.progressMaximum, 1);
    // With nothing left to decide, the button leads to the finished list instead of offering to go
    // on culling.
    EXPECT_EQ(block.resumeTitle, "一覧で仕上がりを確認");
    EXPECT_EQ(block.keptTitle, "採用 0");
    EXPECT_EQ(block.rejectedTitle, "不採用 0");
    EXPECT_EQ(block.unreviewedTitle, "未確認 0");
    EXPECT_EQ(block.exportNote, "全 0ファイル · 元写真はそのまま");
}

TEST(FriendlySidebar, fortyFilesMidReview) {
    SimpleWorkspaceRig r;
    r.openProject(40);
    // Files 0 to 11 are kept, 12 to 21 rejected and 22 to 24 held, which leaves 25 to 39
    // untouched: 12, 10, 3 and 15 of the 40.
    std::map<int, ReviewState> decided;
    for (int i = 0; i < 12; ++i) decided[i] = ReviewState::keep;
    for (int i = 12; i < 22; ++i) decided[i] = ReviewState::reject;
    for (int i = 22; i < 25; ++i) decided[i] = ReviewState::hold;
    r.decide(decided);
    FriendlySidebarModel sidebar(FriendlySidebarSlices::of(r.slices), r.context);
    const auto block = *sidebar.content().project;
    EXPECT_EQ(block.ratio, "22 / 40 ショット");
    // Only kept and rejected shots count as decided, 12 + 10. The three held ones appear neither
    // here nor among the 15 unreviewed, so the three titles add up to 37 and not to 40.
    EXPECT_EQ(block.decided, 22);
    EXPECT_EQ(block.progressMaximum, 40);
    EXPECT_EQ(block.resumeTitle, "残りの選別を続ける");
    EXPECT_EQ(block.resumeSymbol, "play.circle");
    EXPECT_TRUE(block.resumeEnabled);
    EXPECT_EQ(block.keptTitle, "採用 12");
    EXPECT_EQ(block.rejectedTitle, "不採用 10");
    EXPECT_EQ(block.unreviewedTitle, "未確認 15");
    EXPECT_EQ(block.sectionTitle, "比較する候補");
    EXPECT_EQ(block.searchPlaceholder, "候補・写真を探す");
    EXPECT_EQ(block.filterTitle, "すべて");
    ASSERT_EQ(block.groups.size(), r.rig.store.navigation().filteredGroups().size());
    // The group list's rows share the detailed sidebar's catalog: the kept and
    // rejected groups are done, the sixth has its two held photos left.
    EXPECT_EQ(block.groups[0].countLine, "4枚 · 確認済み");
    EXPECT_TRUE(block.groups[0].done);
    // Groups hold four files, so index 5 covers files 20 to 23: two rejected and two held. A held
    // photo counts as remaining in a row, although the unreviewed title leaves it out.
    EXPECT_EQ(block.groups[5].countLine, "4枚 · 残り 2");
    EXPECT_FALSE(block.groups[5].done);
    EXPECT_EQ(block.groups[0].thumbnail, std::nullopt) << "no open-folder context";
    // Counts the marks over all rows, so that a second current row fails as surely as a missing
    // one.
    int current = 0;
    for (const auto& row : block.groups) current += row.current ? 1 : 0;
    EXPECT_EQ(current, 1);

    sidebar.showKept();
    // The buttons set the review filter of the overview, and the second press replaces the first
    // choice instead of adding to it.
    EXPECT_EQ(r.rig.store.browse().state().overviewBrowse.metadata.review, BrowseReview::keep);
    sidebar.showUnreviewed();
    EXPECT_EQ(r.rig.store.browse().state().overviewBrowse.metadata.review, BrowseReview::unreviewed);
}

TEST(FriendlySidebar, countsShotsNotFilesWhenRawAndJpegArePaired) {
    SimpleWorkspaceRig r;
    // Four shots of two files each (a RAW and its JPEG), in groups of four files.
    ProjectRecord project = r.rig.makeProject("夏の撮影", 8);
    // Each odd file joins the shot of the file before it, so files 0 to 7 become the pairs 0-1,
    // 2-3, 4-5 and 6-7. This has to happen before the project is opened, as the model reads the
    // store's project.
    for (std::size_t i = 1; i < project.assets.size(); i += 2) {
        project.assets[i].shotID = project.assets[i - 1].shotID;
        project.assets[i].ext = "JPG";
    }
    r.rig.open(project);
    r.rig.loop.runUntilIdle();
    // Shot A kept, shot B rejected, shot C half kept and half unreviewed, shot D untouched.
    r.decide({{0, ReviewState::keep}, {1, ReviewState::keep}, {2, ReviewState::reject}, {3, ReviewState::reject},
              {4, ReviewState::keep}});
    const auto block = *FriendlySidebarModel(FriendlySidebarSlices::of(r.slices), r.context).content().project;
    EXPECT_EQ(block.ratio, "2 / 4 ショット");
    EXPECT_EQ(block.total, 4);
    // A shot is decided only when both of its files are. The half kept shot C is therefore left
    // out, and only A and B count.
    EXPECT_EQ(block.decided, 2);
    EXPECT_EQ(block.progressMaximum, 4);
    // A and C count as kept, because one kept file is enough. C is also unreviewed through its
    // other file, so the three titles add up to 5 for 4 shots.
    EXPECT_EQ(block.keptTitle, "採用 2");
    EXPECT_EQ(block.rejectedTitle, "不採用 1");
    EXPECT_EQ(block.unreviewedTitle, "未確認 2");
    // The export note counts files, not shots, so the pairs do not shorten it.
    EXPECT_EQ(block.exportNote, "全 8ファイル · 元写真はそのまま");
}

// Each obstacle is removed before the next is set up, so every disabled state below has a single
// cause. A new check should keep to this, or it could pass for the wrong reason.
TEST(FriendlySidebar, theResumeButtonWaitsForStagedChoicesSheetsAndAnalyses) {
    SimpleWorkspaceRig r;
    r.openProject();
    FriendlySidebarModel sidebar(FriendlySidebarSlices::of(r.slices), r.context);
    r.stage({0}, {});
    EXPECT_FALSE(sidebar.content().project->resumeEnabled);
    // Emptying the staged keeps directly lifts the block without deciding anything, so the project
    // itself stays as it was.
    AppStoreTestAccess::setViewPendingKeepIDs(r.rig.store.core(), {});
    EXPECT_TRUE(sidebar.content().project->resumeEnabled);
    r.rig.store.navigation().setShowingOverviewBoard(true);
    EXPECT_FALSE(sidebar.content().project->resumeEnabled);
    r.rig.store.navigation().setShowingOverviewBoard(false);
    // This flag comes from the rig's hooks, not from the navigation state, so the button has to
    // ask for it each time the content is made.
    r.rig.hooks.faceReviewBusy = true;
    EXPECT_FALSE(sidebar.content().project->resumeEnabled);
}

TEST(FriendlySidebar, inTheCheckTheTextsAndMenuChange) {
    SimpleWorkspaceRig r;
    r.openProject();
    r.singleShot();
    FriendlySidebarModel sidebar(FriendlySidebarSlices::of(r.slices), r.context);
    const auto block = *sidebar.content().project;
    EXPECT_TRUE(block.singleShotReview);
    // The check works through batches, so there are no group rows, and the restart targets asked
    // for at the end are empty even for an existing group.
    EXPECT_TRUE(block.groups.empty());
    EXPECT_EQ(block.searchPlaceholder, "バッチ・写真を探す");
    EXPECT_EQ(block.sectionTitle, "1枚ずつ確認");
    EXPECT_EQ(block.filterMenu[0].title, "未完了のバッチだけ");
    // Every entry is compared, since joining groups and analysing again must be gone from the
    // whole menu, wherever they would stand.
    for (const auto& item : block.filterMenu) {
        EXPECT_NE(item.title, "次の候補と結合");
        EXPECT_NE(item.title, "現在の設定で再解析");
    }
    EXPECT_TRUE(sidebar.restartTargets(r.group(0).id).empty());
}

TEST(FriendlySidebar, nextPendingInTheCheckStepsTheStoresCheck) {
    testing::InspectionRig r;
    // InspectionRig brings a store with a check but no shell, so the session and the context are
    // built here by hand. The order matters: the context uses the session, and the sidebar uses
    // the context.
    ShellSession session{r.store().core(), r.store().commands(), r.store().keepCopyControls(),
                         r.rig.persistence.defaults.get(), r.rig.loop};
    const WorkspaceSlices slices = WorkspaceSlices::of(r.store());
    SimpleWorkspaceContext context{SimpleWorkspaceContextSlices::of(slices), session, SimpleWorkspaceSeams{}};
    ASSERT_TRUE(r.inspection().startInspection(true, std::nullopt));
    FriendlySidebarModel sidebar(FriendlySidebarSlices::of(slices), context);
    // A copy taken before the step, to compare with afterwards. r.session() is the check's own
    // session, not the ShellSession declared above.
    const auto first = r.session().currentBatchID;
    sidebar.activateFilter("filter.nextPending");
    EXPECT_NE(r.session().currentBatchID, first) << "the check's next page still to decide";
    // Moving on must not end the check, which would also change what the batch is compared with.
    EXPECT_TRUE(r.inspection().inspecting());
}

// A row inside the selection stands for the whole selection, while a row outside it stands for
// itself alone, so acting on group 3 does not touch the three selected groups.
TEST(FriendlySidebar, restartTargetsTheSelectionWhenTheRowIsInIt) {
    SimpleWorkspaceRig r;
    r.openProject(16);
    FriendlySidebarModel sidebar(FriendlySidebarSlices::of(r.slices), r.context);
    r.rig.store.navigation().setSidebarSelectedGroupIDs({r.group(0).id, r.group(1).id, r.group(2).id});
    EXPECT_EQ(sidebar.restartTargets(r.group(1).id), (std::set{r.group(0).id, r.group(1).id, r.group(2).id}));
    EXPECT_EQ(sidebar.restartTargets(r.group(3).id), (std::set{r.group(3).id}));
    r.rig.store.navigation().setShowingAutoKeptSingletonGroups(true);
    // Group 1 is still selected here; showing the automatically kept single photos empties the
    // targets regardless of the selection.
    EXPECT_TRUE(sidebar.restartTargets(r.group(1).id).empty());
}

TEST(FriendlySidebar, followsTheCurrentGroupOnlyWhileItIsListed) {
    SimpleWorkspaceRig r;
    r.openProject(16);
    FriendlySidebarModel sidebar(FriendlySidebarSlices::of(r.slices), r.context);
    const auto current = r.rig.store.navigation().sidebarCurrentGroupID();
    ASSERT_TRUE(current);
    EXPECT_EQ(sidebar.followTarget(), current);
    // A search text that matches no group, so the current group remains in the list only because
    // it is current.
    sidebar.setSearch("該当なしの名前");
    // The current group always stays listed.
    EXPECT_EQ(sidebar.followTarget(), current);
    sidebar.activateFilter("filter.onlyPending");
    EXPECT_TRUE(r.rig.store.navigation().state().onlyPendingGroups);
    EXPECT_EQ(sidebar.content().project->filterTitle, "未確認");
}

// One model kept across the steps of culling shows after each what a model
// made afresh shows: the rows it keeps between refreshes follow the current
// group, the selection, the decisions and the list's filter.
TEST(FriendlySidebar, aModelKeptAcrossStepsShowsWhatAFreshOneShows) {
    SimpleWorkspaceRig r;
    r.openProject(24);
    // Built once, before any step, so that it carries its rows from one refresh to the next.
    FriendlySidebarModel kept(FriendlySidebarSlices::of(r.slices), r.context);
    // Builds a new model at each call, over the same slices and context. Such a model has no
    // earlier rows to reuse, which makes it the measure for the kept one.
    const auto afresh = [&r] { return FriendlySidebarModel(FriendlySidebarSlices::of(r.slices), r.context).content(); };
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The steps build on each other and their order counts. The pending filter is a toggle: it
    // goes on in the fifth step and off in the ninth, so the search in between runs on a filtered
    // list.
    const std::vector<Step> steps = {
        {"the next group", [&r] { r.rig.store.navigation().moveGroup(1); }},
        {"the group after", [&r] { r.rig.store.navigation().moveGroup(1); }},
        {"a wider selection", [&r] { r.rig.store.navigation().selectSidebarGroups({r.group(0).id, r.group(1).id}); }},
        {"decisions", [&r] { r.decide({{0, ReviewState::keep}, {1, ReviewState::reject}, {5, ReviewState::keep}}); }},
        {"only the pending groups", [&kept] { kept.activateFilter("filter.onlyPending"); }},
        {"the next group, filtered", [&r] { r.rig.store.navigation().moveGroup(1); }},
        {"a search", [&kept] { kept.setSearch("該当なしの名前"); }},
        {"the search cleared", [&kept] { kept.setSearch(""); }},
        {"the filter off", [&kept] { kept.activateFilter("filter.onlyPending"); }},
        {"back a group", [&r] { r.rig.store.navigation().moveGroup(-1); }},
    };
    // This first read also makes the kept model fill its rows; without it, the first step would
    // not test rows made earlier.
    ASSERT_EQ(kept.content(), afresh());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        // Lets queued notifications reach the kept model before it is read, as it would otherwise
        // answer from the state before the step.
        r.rig.loop.runUntilIdle();
        const FriendlySidebarContent shown = kept.content();
        EXPECT_EQ(shown, afresh());
        ASSERT_TRUE(shown.project);
        // Two empty lists would be equal too, so this makes sure that the comparison had rows to
        // compare.
        EXPECT_FALSE(shown.project->groups.empty());
    }
}

}  // namespace

// Lets gtest print a row readably when lists differ. It stands outside the unnamed namespace
// because argument-dependent lookup searches the namespace of the row type and would not look into
// an unnamed one within it.
void PrintTo(const FriendlyGroupRow& row, std::ostream* os) {
    *os << row.title << " " << row.countLine << (row.current ? " current" : "") << (row.selected ? " selected" : "")
        << " " << (row.thumbnail ? row.thumbnail->string() : "no picture");
}

namespace {

// The group rows and the unreviewed count as a pass over every file of the
// project (the SidebarCatalog) makes them, with this moment's marks.
struct ScratchRows {
    std::vector<FriendlyGroupRow> rows;
    std::string unreviewedTitle;
};

// Works out the expected rows from the store's present state and keeps nothing between calls, so
// it cannot share a stale row with the model under test. The root is the folder that picture paths
// are joined to.
ScratchRows scratchRows(SimpleWorkspaceRig& r, const std::filesystem::path& root) {
    ReviewNavigation& navigation = r.rig.store.navigation();
    const std::vector<GroupRecord> groups = navigation.filteredGroups();
    const SidebarCatalog catalog(r.rig.store.core().project(), groups);
    ScratchRows scratch;
    for (const GroupRecord& group : groups) {
        // at() throws for a group the catalog does not know, so a mismatch between the two ends
        // the test instead of adding an empty row.
        const SidebarGroupRow& counted = catalog.rows.at(group.id);
        // The reference holds only for this pass of the loop, since the next emplace_back may move
        // the rows.
        FriendlyGroupRow& row = scratch.rows.emplace_back();
        row.groupID = group.id;
        row.title = group.title;
        row.current = navigation.sidebarCurrentGroupID() == group.id;
        row.selected = navigation.state().sidebarSelectedGroupIDs.count(group.id) > 0;
        // Pending includes held photos, so a group of four with two held reads as 4 with 2
        // remaining and is not done.
        row.done = counted.pending == 0;
        row.countLine = std::to_string(counted.total) + "枚 · " +
                        (row.done ? std::string("確認済み") : "残り " + std::to_string(counted.pending));
        // Without a representative the thumbnail stays empty instead of pointing at the bare
        // folder.
        if (counted.representative) row.thumbnail = root / counted.representative->currentRelativePath;
    }
    // Collects shots, not files: a shot with two unreviewed files counts once, and one unreviewed
    // file is enough. It goes over the whole project, so unlike the rows this count does not
    // shrink when the list is filtered.
    std::unordered_set<platform::Uuid> unreviewed;
    for (const AssetRecord& asset : r.project().assets)
        if (asset.review == ReviewState::unreviewed) unreviewed.insert(asset.shotID);
    scratch.unreviewedTitle = "未確認 " + std::to_string(unreviewed.size());
    return scratch;
}

// Six groups of four photos opened with their folder, and one sidebar model kept across a test.
struct KeptSidebar {
    // Declared before the model, which uses its slices and context, and so destroyed after it.
    SimpleWorkspaceRig r;
    std::filesystem::path root;
    // Optional because the model can be made only after the constructor has opened the project and
    // set the folder.
    std::optional<FriendlySidebarModel> model;
    KeptSidebar() {
        r.openProject(24);
        // Read after opening, since the path belongs to the open project.
        root = r.project().projectRootPath;
        // Gives the store an open folder; the rows have no pictures without one, and picture
        // changes could not be seen.
        AppStoreTestAccess::setActiveContext(r.rig.store.core(), r.rig.contextAt(root));
        model.emplace(FriendlySidebarSlices::of(r.slices), r.context);
    }
};

// A model kept across decisions, undos and edits of the files and groups
// shows after each the rows a pass over every file makes: a row the model
// kept from before the step and should have made again fails here.
TEST(FriendlySidebar, theKeptRowsEqualAPassOverEveryFileAfterEachStep) {
    KeptSidebar sidebar;
    SimpleWorkspaceRig& r = sidebar.r;
    const std::filesystem::path& root = sidebar.root;
    FriendlySidebarModel& kept = *sidebar.model;
    ReviewDecisions& decisions = r.rig.store.decisions();
    // Commits the open project as `change` edits it, as an edit of the files or groups would.
    const auto edit = [&r](const std::function<void(ProjectRecord&)>& change) {
        // ASSERT_TRUE needs a function returning void and leaves only this lambda, so after a
        // failed commit the step's comparison still runs.
        ASSERT_TRUE(testing::commitProjectEdit(r.rig.store.core(), change));
    };
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // Each step starts from what the one before left. The two undos take back the hold and then
    // the group's rejection, so photo 0 is still kept when other files join its shot. The last
    // steps decide and undo files 16 to 19 while the pending filter is on, so a row may have to
    // leave the list and come back.
    const std::vector<Step> steps = {
        {"a photo kept", [&] { decisions.setReview(ReviewState::keep, r.ids({0})); }},
        {"a whole group decided", [&] { decisions.setReview(ReviewState::reject, r.ids({4, 5, 6, 7})); }},
        {"a photo held", [&] { decisions.setReview(ReviewState::hold, r.ids({8})); }},
        {"the hold undone", [&] { decisions.undoReview(); }},
        {"the group's decision undone", [&] { decisions.undoReview(); }},
        {"a file moved to a kept shot", [&] { edit([](ProjectRecord& p) { p.assets[9].shotID = p.assets[0].shotID; }); }},
        {"a RAW beside the first JPEG", [&] {
             edit([](ProjectRecord& p) {
                 // File 1 takes both the shot of file 0 and another extension, so the pair becomes
                 // one shot with two kinds of file.
                 p.assets[1].shotID = p.assets[0].shotID;
                 p.assets[1].ext = "ARW";
             });
         }},
        {"a file moved to another group", [&] { edit([](ProjectRecord& p) { testing::moveFileToGroup(p, 12, 3, 1); }); }},
        {"a RAW of a new shot added", [&] {
             edit([](ProjectRecord& p) { testing::addRawOfNewShot(p, 2, 0, "DSC0002.ARW"); });
         }},
        {"a file renamed so that it comes first in its group", [&] {
             // Only the original name changes, not the path, so a row remade on path changes alone
             // would keep its old picture.
             edit([](ProjectRecord& p) { p.assets[23].originalName = "A0023.ARW"; });
         }},
        {"a file in the kept shot decided", [&] { decisions.setReview(ReviewState::hold, r.ids({9})); }},
        {"every file moved into a subfolder", [&] {
             edit([](ProjectRecord& p) {
                 // Every picture path changes while decisions and groups stay the same, so rows
                 // reused because their counts match would show old paths.
                 for (AssetRecord& asset : p.assets) asset.currentRelativePath = "改名/" + asset.currentRelativePath;
             });
         }},
        {"the kept shot rejected", [&] { decisions.setReview(ReviewState::reject, r.ids({0})); }},
        {"only the pending groups", [&] { kept.activateFilter("filter.onlyPending"); }},
        {"a pending group decided while filtered", [&] { decisions.setReview(ReviewState::keep, r.ids({16, 17, 18, 19})); }},
        {"that decision undone while filtered", [&] { decisions.undoReview(); }},
    };
    // Fills the kept rows before the first step and shows that both ways agree at the start.
    ASSERT_EQ(kept.content().project->groups, scratchRows(r, root).rows);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        r.rig.loop.runUntilIdle();
        const FriendlyProjectContent shown = *kept.content().project;
        // Made after the loop has run and from the same store state as the content above, so a
        // difference can only come from the kept model.
        const ScratchRows scratch = scratchRows(r, root);
        EXPECT_EQ(shown.groups, scratch.rows);
        // Also checked while the filter is on, where the count must still cover files of groups
        // that are not listed.
        EXPECT_EQ(shown.unreviewedTitle, scratch.unreviewedTitle);
        EXPECT_FALSE(shown.groups.empty());
    }
}

// Of equally dated photos the one with the first original name stands for
// its group: renaming a file (its path left alone) gives the group another
// picture, though the files' pages stay as they were.
TEST(FriendlySidebar, aFileRenamedToComeFirstBecomesItsGroupsPicture) {
    KeptSidebar sidebar;
    SimpleWorkspaceRig& r = sidebar.r;
    // Asks the same kept model at each call and returns a copy of the path, so the values before
    // and after the rename are independent.
    const auto pictureOfTheLastGroup = [&sidebar] { return sidebar.model->content().project->groups.back().thumbnail; };
    // The last of the six groups holds files 20 to 23, and file 20 stands for it at first. After
    // the rename, A0023.ARW is the first name, and the picture becomes file 23 at its unchanged
    // path.
    ASSERT_EQ(pictureOfTheLastGroup(), sidebar.root / r.project().assets[20].currentRelativePath);
    ASSERT_TRUE(testing::commitProjectEdit(r.rig.store.core(),
                                           [](ProjectRecord& p) { p.assets[23].originalName = "A0023.ARW"; }));
    r.rig.loop.runUntilIdle();
    EXPECT_EQ(pictureOfTheLastGroup(), sidebar.root / r.project().assets[23].currentRelativePath);
}

TEST(FriendlySidebar, exportGoesToTheKeepCopy) {
    SimpleWorkspaceRig r;
    r.openProject();
    FriendlySidebarModel sidebar(FriendlySidebarSlices::of(r.slices), r.context);
    // Export is available although this test has marked no photo as kept.
    EXPECT_TRUE(sidebar.content().project->exportEnabled);
    sidebar.exportKept();
    // The rig's shell records the request by name, so this checks that the sidebar hands the
    // export on; no file is copied here.
    EXPECT_EQ(r.shell.calls.back(), "prepareOutput");
}

// --- The resettable slider ---------------------------------------------------------------

class SliderRig {
public:
    double bound = 0;
    std::vector<std::string> events;
    // Returns new callbacks at each call, all writing into this rig, so a test can hand update() a
    // fresh binding, and the events still land in one list.
    ResettableSliderBinding binding() {
        return {[this](double v) {
                    bound = v;
                    // Tenths are written as whole numbers to keep the expected strings short: 0.5
                    // becomes "value:5".
                    events.push_back("value:" + std::to_string(static_cast<int>(v * 10)));
                },
                [this](bool on) { events.push_back(on ? "begin" : "end"); }};
    }
    // Declared after bound and events, which its callbacks write to. They hold this, so the rig
    // must not be copied or moved.
    ResettableSliderModel model{binding()};
};

TEST(ResettableSlider, aDragIsOneEditHoweverManyValuesItPasses) {
    SliderRig s;
    s.model.beginTracking();
    s.model.changed(0.1);
    s.model.changed(0.2);
    // The bound value is not pushed into the knob during the drag.
    EXPECT_EQ(s.model.update(s.binding(), 0.2, 0.9), std::nullopt);
    // The update before this offered 0.9 against a knob at 0.2, far beyond the tolerance, and was
    // still refused. The drag then goes on without a second begin.
    s.model.changed(0.3);
    s.model.endTracking();
    EXPECT_EQ(s.events, (std::vector<std::string>{"begin", "value:1", "value:2", "value:3", "end"}));
}

// Outside a drag no begin has been reported yet, so changed() and reset() each add their own begin
// and end. A listener that groups values by these pairs sees two separate edits.
TEST(ResettableSlider, aKeyStepAndAResetEachReportBeginValueEnd) {
    SliderRig s;
    s.model.changed(0.5);
    s.model.reset(0.0);
    EXPECT_EQ(s.events, (std::vector<std::string>{"begin", "value:5", "end", "begin", "value:0", "end"}));
    EXPECT_EQ(s.bound, 0.0);
}

// The pair is reported even though no value lies between, so a listener must accept an edit that
// changes nothing.
TEST(ResettableSlider, aClickWithoutMovementBeginsAndEnds) {
    SliderRig s;
    s.model.beginTracking();
    s.model.endTracking();
    s.model.endTracking();  // no end without a begin
    EXPECT_EQ(s.events, (std::vector<std::string>{"begin", "end"}));
}

// update() takes the knob's position and then the bound value, and returns where to move the knob,
// or nothing. A gap of 0.0000001 is ignored, while 1.0 against 1.5 returns 1.5.
TEST(ResettableSlider, onlyADifferenceBeyondTheToleranceMovesTheKnob) {
    SliderRig s;
    EXPECT_EQ(s.model.update(s.binding(), 1.0, 1.0 + 1e-7), std::nullopt);
    EXPECT_EQ(s.model.update(s.binding(), 1.0, 1.5), 1.5);
}

}  // namespace
}  // namespace selvarin
