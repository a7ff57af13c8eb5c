/*
 * Checks how a project's groups are cut into comparison pages, and the page buttons offered for
 * them. AssetIndex looks up a group's files and picks one representative per shot, ordered by
 * date, then path, then ID; WorkflowQueue::pages deals those representatives into pages, with a
 * reference photo heading each page of its group. The expected values are written out as worked
 * examples. The tests also cover reusing an index for an edited copy of a record, and
 * sameComparisonPageInputs, which tells whether an edit can leave the pages as they were.
 */
#include "store/core/ComparisonPageInputs.h"
#include "store/ReviewFixtures.h"
#include "store/core/WorkflowQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

using platform::Uuid;

// A group of `shots` single-JPEG shots; R1 … Rn are its representatives in order.
struct Shoot {
    ProjectRecord project;
    std::vector<Uuid> representatives;

    explicit Shoot(int shots) {
        testing::GroupShots files(static_cast<std::size_t>(shots), testing::ShotFiles{"jpg"});
        project = testing::projectOf({files});
        // With one file per shot every asset is its shot's representative, so the list can be
        // taken straight from the assets.
        for (const auto& asset : project.assets) representatives.push_back(asset.id);
    }
    // Counts from 1 as the tables do, so n must lie between 1 and the number of shots.
    Uuid r(int n) const { return representatives[static_cast<std::size_t>(n - 1)]; }
};

struct PageCase {
    std::string name;
    friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
    int shots;
    // Photos per page, with the reference counted in. Twelve is the most a page takes, and zero or
    // less works like 1.
    std::int64_t limit;
    int reference;  // the representative that is the reference, 0 for none, -1 for another group's photo
    std::vector<std::vector<int>> pages;  // representative numbers
};

class ComparisonPageCutting : public ::testing::TestWithParam<PageCase> {};

TEST_P(ComparisonPageCutting, cutsTheGroupAsTheWorkedExamplesShow) {
    const PageCase& c = GetParam();
    const Shoot shoot(c.shots);
    std::optional<Uuid> reference;
    if (c.reference > 0) reference = shoot.r(c.reference);
    // A random ID belongs to no photo of the group, so the pages must come out as if there were no
    // reference.
    if (c.reference < 0) reference = Uuid::random();
    const auto pages = WorkflowQueue::pages(shoot.project, shoot.project.groups, c.limit, reference);
    std::vector<WorkflowQueue::Page> expected;
    for (const auto& numbers : c.pages) {
        // The shoot has a single group, so every expected page carries its ID.
        WorkflowQueue::Page page{shoot.project.groups[0].id, {}};
        for (const int n : numbers) page.assetIDs.push_back(shoot.r(n));
        expected.push_back(page);
    }
    EXPECT_EQ(pages, expected);
}

// Both ends are included: run(25, 30) gives six numbers.
std::vector<int> run(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

// In the first case the reference takes one of four places on every page, so the nine other shots
// fill three pages of three. Thirty shots at a limit of 20 are cut at 12, 12 and 6. With a limit
// of 1 a reference still gets one other photo beside it, which gives pairs, and a reference that
// is the only shot still makes a page.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ComparisonPageCutting,
    ::testing::Values(
        PageCase{"tenShotsLimitFourReferenceFive", 10, 4, 5, {{5, 1, 2, 3}, {5, 4, 6, 7}, {5, 8, 9, 10}}},
        PageCase{"tenShotsLimitFourNoReference", 10, 4, 0, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}},
        PageCase{"tenShotsReferenceFromAnotherGroup", 10, 4, -1, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}},
        PageCase{"thirtyShotsLimitTwentyCapsAtTwelve", 30, 20, 0, {run(1, 12), run(13, 24), run(25, 30)}},
        PageCase{"threeShotsLimitOneReferenceTwo", 3, 1, 2, {{2, 1}, {2, 3}}},
        PageCase{"onlyShotIsTheReference", 1, 4, 1, {{1}}},
        PageCase{"limitZeroGivesSinglePhotoPages", 3, 0, 0, {{1}, {2}, {3}}},
        PageCase{"negativeLimitWithReferenceGivesPairs", 3, -2, 3, {{3, 1}, {3, 2}}}),
    [](const auto& info) { return info.param.name; });

struct ButtonCase {
    std::string name;
    friend void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }
    // Counted from 0, as are the buttons, so the last of 20 pages is 19.
    std::int64_t current;
    std::int64_t total;
    std::vector<std::int64_t> buttons;
};

class PageButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(PageButtons, offerTheFirstTheLastAndTheNeighbours) {
    const ButtonCase& c = GetParam();
    EXPECT_EQ(WorkflowQueue::pageButtonIndices(c.current, c.total), c.buttons);
}

// Up to seven pages are all listed. Beyond that come the first, the last and up to two on each
// side of the current page: 10 of 20 gives 8 to 12 with 0 and 19, and 3 of 8 gives 0 to 5 and 7,
// leaving out 6. A current page outside the range is first moved to the nearest end, so 50 of 20
// is treated as 19.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PageButtons,
    ::testing::Values(ButtonCase{"twentyPagesCurrentTen", 10, 20, {0, 8, 9, 10, 11, 12, 19}},
                      ButtonCase{"twentyPagesCurrentFirst", 0, 20, {0, 1, 2, 19}},
                      ButtonCase{"twentyPagesCurrentLast", 19, 20, {0, 17, 18, 19}},
                      ButtonCase{"twentyPagesCurrentOne", 1, 20, {0, 1, 2, 3, 19}},
                      ButtonCase{"currentAboveTheRangeCountsAsLast", 50, 20, {0, 17, 18, 19}},
                      ButtonCase{"currentBelowTheRangeCountsAsFirst", -3, 20, {0, 1, 2, 19}},
                      ButtonCase{"eightPagesCurrentThree", 3, 8, {0, 1, 2, 3, 4, 5, 7}},
                      ButtonCase{"sevenPagesListsAll", 6, 7, {0, 1, 2, 3, 4, 5, 6}},
                      ButtonCase{"fivePagesListsAllWhateverTheCurrent", 40, 5, {0, 1, 2, 3, 4}},
                      ButtonCase{"noPagesNoButtons", 0, 0, {}},
                      ButtonCase{"negativeTotalNoButtons", 0, -4, {}}),
    [](const auto& info) { return info.param.name; });

TEST(WorkflowQueue, aShotIsRepresentedByItsRawThenItsJpegThenItsFirstFile) {
    // The files are numbered across the shots: 0 and 1, 2 and 3, 4 and 5, then 6. The raw file
    // wins although it comes second, the extension's case does not matter, and a shot with neither
    // raw nor JPEG falls back to its first file.
    ProjectRecord project =
        testing::projectOf({{{"JPG", "ARW"}, {"Jpeg", "png"}, {"tif", "tiff"}, {"png"}}});
    const auto& a = project.assets;
    const WorkflowQueue::AssetIndex index(project);
    EXPECT_EQ(index.representatives(project.groups[0]), (std::vector<Uuid>{a[1].id, a[2].id, a[4].id, a[6].id}));
}

TEST(WorkflowQueue, representativesEqualInDateAndPathAreOrderedByTheirID) {
    ProjectRecord project = testing::projectOf({{{"jpg"}, {"jpg"}, {"jpg"}, {"jpg"}}});
    // Takes away date and path as ways to tell the photos apart, so the ID has to decide.
    for (auto& asset : project.assets) {
        asset.captureTime.parsed.reset();
        asset.currentRelativePath = "same.jpg";
    }
    project.assets[3].captureTime.parsed = platform::Date::fromSecondsSince1970(1000);  // dated photos come first
    std::vector<Uuid> undated{project.assets[0].id, project.assets[1].id, project.assets[2].id};
    // The order is that of the ID's text form, so the expectation sorts by the same text.
    std::sort(undated.begin(), undated.end(), [](const Uuid& x, const Uuid& y) { return x.text() < y.text(); });
    const std::vector<Uuid> expected{project.assets[3].id, undated[0], undated[1], undated[2]};
    EXPECT_EQ(WorkflowQueue::AssetIndex(project).representatives(project.groups[0]), expected);
    // The group's listing order does not change it.
    std::reverse(project.groups[0].assetIDs.begin(), project.groups[0].assetIDs.end());
    EXPECT_EQ(WorkflowQueue::AssetIndex(project).representatives(project.groups[0]), expected);
}

TEST(WorkflowQueue, representativesWithEqualDatesAreOrderedByTheirPath) {
    ProjectRecord project = testing::projectOf({{{"jpg"}, {"jpg"}}});
    for (auto& asset : project.assets) asset.captureTime.parsed = platform::Date::fromSecondsSince1970(5);
    // The paths run against the project order, so an index that simply kept the files as listed
    // would fail.
    project.assets[0].currentRelativePath = "b.jpg";
    project.assets[1].currentRelativePath = "a.jpg";
    EXPECT_EQ(WorkflowQueue::AssetIndex(project).representatives(project.groups[0]),
              (std::vector<Uuid>{project.assets[1].id, project.assets[0].id}));
}

// An undated photo counts as taken at 4001-01-01 00:00:00 UTC: it ties with a
// photo of that very date, and the path decides between them.
TEST(WorkflowQueue, anUndatedPhotoTiesWithOneTakenAtTheDistantFuture) {
    ProjectRecord project = testing::projectOf({{{"jpg"}, {"jpg"}, {"jpg"}}});
    project.assets[0].captureTime.parsed = platform::Date::fromSecondsSince1970(64092211200);  // 4001-01-01
    project.assets[0].currentRelativePath = "b.jpg";
    project.assets[1].captureTime.parsed.reset();
    project.assets[1].currentRelativePath = "a.jpg";
    // The lowest path of the three still comes last, because the date is compared before the path.
    project.assets[2].captureTime.parsed = platform::Date::fromSecondsSince1970(64092211201);  // one second later
    project.assets[2].currentRelativePath = "0.jpg";
    EXPECT_EQ(WorkflowQueue::AssetIndex(project).representatives(project.groups[0]),
              (std::vector<Uuid>{project.assets[1].id, project.assets[0].id, project.assets[2].id}));
}

TEST(WorkflowQueue, membersComeOnceInProjectOrderAndUnknownIDsAreDropped) {
    ProjectRecord project = testing::projectOf({{{"jpg"}, {"jpg"}, {"jpg"}}});
    GroupRecord& group = project.groups[0];
    const auto& a = project.assets;
    // Lists the third photo twice and out of order, with an unknown ID between. The result must be
    // the first and the third, once each, as the project orders them.
    group.assetIDs = {a[2].id, Uuid::random(), a[0].id, a[2].id};
    const auto members = WorkflowQueue::AssetIndex(project).members(group);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->id, a[0].id);
    EXPECT_EQ(members[1]->id, a[2].id);
}

// An index over another record of the same files (an edit's copy) reads that
// record's fields without indexing again; over other files it indexes them.
TEST(WorkflowQueue, anIndexOverACopyOfItsFilesReadsTheCopyAndOverOtherFilesIndexesThem) {
    ProjectRecord project = testing::projectOf({{{"jpg"}, {"jpg"}, {"jpg"}}});
    project.assets.push_back(project.assets[1]);  // a repeated ID: its first place counts
    project.assets.back().originalName = "second.jpg";
    const WorkflowQueue::AssetIndex index(project);
    // A copy has its records at other addresses, so the pointers compared below show which of the
    // two records an index reads.
    ProjectRecord edited = project;
    edited.assets[1].review = ReviewState::keep;
    // The counter also holds what was built before this point, so the test compares differences
    // and not absolute values.
    const std::int64_t built = WorkflowQueue::AssetIndex::built();
    const WorkflowQueue::AssetIndex overEdited = index.over(edited);
    EXPECT_EQ(WorkflowQueue::AssetIndex::built(), built) << "the same files were indexed again";
    ASSERT_NE(overEdited.find(project.assets[1].id), nullptr);
    // The repeated ID stands at places 1 and 3; the lookup must give place 1 of the edited copy.
    EXPECT_EQ(overEdited.find(project.assets[1].id), &edited.assets[1]);
    EXPECT_EQ(overEdited.find(project.assets[1].id)->review, ReviewState::keep);
    EXPECT_EQ(overEdited.find(Uuid::random()), nullptr);

    ProjectRecord reordered = project;
    // The same files in another order count as other files, since an index remembers places;
    // reusing it would find the wrong photo at 0 and 2.
    std::swap(reordered.assets[0], reordered.assets[2]);
    const WorkflowQueue::AssetIndex overReordered = index.over(reordered);
    EXPECT_EQ(WorkflowQueue::AssetIndex::built(), built + 1);
    EXPECT_EQ(overReordered.find(project.assets[0].id), &reordered.assets[2]);
    const auto members = overReordered.members(reordered.groups[0]);
    // There are four records but three IDs, so the repeated one adds no member.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0], &reordered.assets[0]);
    EXPECT_EQ(members[2], &reordered.assets[2]);
}

TEST(WorkflowQueue, groupsGiveTheirPagesInTheGivenOrderAndEmptyGroupsGiveNone) {
    ProjectRecord project = testing::projectOf({{{"jpg"}, {"jpg"}}, {{"jpg"}}});
    // Its only ID is not in the project, so the group has no files to show.
    GroupRecord ghost{Uuid::random(), "ghost", {Uuid::random()}};
    const auto& g = project.groups;
    // The reference is that same unknown ID, so it must head no page. Of the four groups given,
    // ghost yields nothing and g[1] yields its page twice, which makes three.
    const auto pages = WorkflowQueue::pages(project, {g[1], ghost, g[0], g[1]}, 8, ghost.assetIDs[0]);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].groupID, g[1].id);
    EXPECT_EQ(pages[1].groupID, g[0].id);
    EXPECT_EQ(pages[1].assetIDs.size(), 2u);
    EXPECT_EQ(pages[2], pages[0]);
    EXPECT_TRUE(WorkflowQueue::pages(project, {}, 8, std::nullopt).empty());
}

TEST(WorkflowQueue, aJpegTwinDoesNotHeadThePagesAsReference) {
    ProjectRecord project = testing::projectOf({{{"arw", "jpg"}, {"jpg"}, {"jpg"}}});
    const Uuid twin = project.assets[1].id;
    const auto pages = WorkflowQueue::pages(project, project.groups, 2, twin);
    // The representatives are files 0, 2 and 3. At two per page they give 0 with 2 and then 3
    // alone, and the twin, file 1, appears nowhere.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].assetIDs, (std::vector<Uuid>{project.assets[0].id, project.assets[2].id}));
}

TEST(WorkflowQueue, visibleRecordsFindsTheFirstRecordOfEveryRequestedID) {
    ProjectRecord project = testing::projectOf({{{"jpg"}, {"jpg"}}});
    AssetRecord duplicate = project.assets[0];
    // The ID stays the same, so the name is what shows which of the two records was found.
    duplicate.originalName = "later.jpg";
    project.assets.push_back(duplicate);
    const Uuid missing = Uuid::random();
    // One ID is asked for twice and one does not exist, so a single entry remains.
    const auto found = WorkflowQueue::visibleRecords(project.assets, {project.assets[0].id, missing, project.assets[0].id});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at(project.assets[0].id)->originalName, project.assets[0].originalName);
    EXPECT_TRUE(WorkflowQueue::visibleRecords(project.assets, {}).empty());
}

// The store keeps its pages across a commit whose record has the same page
// inputs. An edit that changes the pages must never count as the same; a
// decision, which cannot change them, must.
struct PageInputEdit {
    std::string name;
    friend void PrintTo(const PageInputEdit& c, std::ostream* os) { *os << c.name; }
    // Runs on a copy of the record, so the unedited one stays available for comparison.
    std::function<void(ProjectRecord&)> edit;
    bool samePages;
};

class ComparisonPageInputs : public ::testing::TestWithParam<PageInputEdit> {};

TEST_P(ComparisonPageInputs, tellWhetherAnEditCanChangeThePages) {
    const PageInputEdit& c = GetParam();
    // The first group takes files 0 to 5, raw and JPEG in turn, and the second takes 6 and 7. The
    // edits below rely on these places.
    testing::GroupShots first(3, testing::ShotFiles{"arw", "jpg"});
    testing::GroupShots second(2, testing::ShotFiles{"jpg"});
    const ProjectRecord before = testing::projectOf({first, second});
    ProjectRecord after = before;
    c.edit(after);
    EXPECT_EQ(sameComparisonPageInputs(before, after), c.samePages);
    // A differing answer is not checked against real pages, because it may be merely cautious:
    // renaming the JPEG of a shot that its raw file represents leaves the pages alone, yet counts
    // as a change. A wrong claim of sameness would keep outdated pages, so that one is checked.
    if (!c.samePages) return;
    // File 2 is the raw file of the second shot and so a representative, which lets it head pages
    // as the reference. The limits cover single photos, a cut within a group and whole groups on
    // one page.
    for (const std::int64_t limit : {1, 2, 8})
        for (const auto& reference : {std::optional<Uuid>(), std::optional<Uuid>(before.assets[2].id)})
            EXPECT_EQ(WorkflowQueue::pages(before, before.groups, limit, reference),
                      WorkflowQueue::pages(after, after.groups, limit, reference))
                << "limit " << limit;
}

// Reviews, titles and settings leave the page inputs alone. Paths, dates, extensions, shot IDs,
// group members and the order of files or groups all count, since the representatives or their
// order are derived from them.
INSTANTIATE_TEST_SUITE_P(
    Edits, ComparisonPageInputs,
    ::testing::Values(
        PageInputEdit{"aDecision", [](ProjectRecord& p) { p.assets[0].review = ReviewState::keep; }, true},
        PageInputEdit{"theLastGroupSetting", [](ProjectRecord& p) { p.settings.lastGroupID = p.groups[1].id; }, true},
        PageInputEdit{"aGroupTitle", [](ProjectRecord& p) { p.groups[0].title = "別名"; }, true},
        PageInputEdit{"aRename", [](ProjectRecord& p) { p.assets[1].currentRelativePath = "b/renamed.JPG"; }, false},
        PageInputEdit{"aCaptureTime",
                      [](ProjectRecord& p) { p.assets[0].captureTime.parsed = platform::Date::fromSecondsSince1970(5); },
                      false},
        PageInputEdit{"anExtension", [](ProjectRecord& p) { p.assets[0].ext = "tif"; }, false},
        PageInputEdit{"aShotSplit", [](ProjectRecord& p) { p.assets[1].shotID = Uuid::random(); }, false},
        PageInputEdit{"theFileOrder", [](ProjectRecord& p) { std::swap(p.assets[0], p.assets[2]); }, false},
        PageInputEdit{"aRemovedFile", [](ProjectRecord& p) { p.assets.pop_back(); }, false},
        PageInputEdit{"aGroupMove",
                      [](ProjectRecord& p) {
                          // The ID is copied before pop_back removes it; the other way round, a
                          // different file would move and the removed one would be in no group.
                          p.groups[1].assetIDs.push_back(p.groups[0].assetIDs.back());
                          p.groups[0].assetIDs.pop_back();
                      },
                      false},
        PageInputEdit{"theGroupOrder", [](ProjectRecord& p) { std::swap(p.groups[0], p.groups[1]); }, false},
        PageInputEdit{"aRemovedGroup", [](ProjectRecord& p) { p.groups.pop_back(); }, false}),
    [](const ::testing::TestParamInfo<PageInputEdit>& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
