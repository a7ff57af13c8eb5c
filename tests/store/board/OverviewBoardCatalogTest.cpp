// The overview board's entries of a project: the group that lists each
// photo, single-photo groups, the scope filter, the three sort orders and the
// project-wide decision counts.
#include "store/board/OverviewBoardCatalog.h"

#include "store/core/ReviewCounts.h"
#include "store/board/OverviewBoardFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvarin {
namespace {

using testing::BoardPhoto;
using testing::boardProject;

// Checks how project records become board entries and in which order they come out. Most tests
// build a small project with boardProject, adjust its records where a special case needs it, and
// pass it to OverviewBoardCatalog::entries with a scope filter and a sort order. This helper
// reduces the result to file names, so one comparison covers order, count and selection together.
// The sort orders run as a parameter table, while the stability check and the decision counts use
// sorted and GlobalDecisionSummary directly.
std::vector<std::string> names(const std::vector<OverviewBoardEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.originalName);
    return out;
}

TEST(OverviewBoardCatalog, withoutGroupsEveryPhotoIsUngroupedAndOnlyTheDuplicateScopeKeepsIt) {
    const ProjectRecord project = boardProject({{"A.JPG"}, {"B.JPG"}});
    const auto all = OverviewBoardCatalog::entries(project, OverviewBoardFilter::all, OverviewSortOrder::filename);
    ASSERT_EQ(all.size(), 2u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // With no group listing the photo, the entry keeps the group ID stored on the photo's own
        // record.
        EXPECT_EQ(all[i].groupID, project.assets[i].groupID);
        EXPECT_EQ(all[i].groupTitle, "グループ未設定");
        EXPECT_FALSE(all[i].isSinglePhoto);
        EXPECT_EQ(all[i].groupOrder, OverviewBoardEntry::kNoGroupOrder);
    }
    // Being ungrouped is not the same as being single: isSinglePhoto is false for both entries, so
    // the single scope is empty and the duplicate scope holds both.
    EXPECT_TRUE(OverviewBoardCatalog::entries(project, OverviewBoardFilter::single, OverviewSortOrder::filename).empty());
    EXPECT_EQ(OverviewBoardCatalog::entries(project, OverviewBoardFilter::duplicate, OverviewSortOrder::filename).size(),
              2u);
}

TEST(OverviewBoardCatalog, aRawAndJpegPairAloneInAGroupIsASinglePhoto) {
    // Both P files carry this shot ID, which makes them one photo although the group lists two
    // assets.
    const platform::Uuid shot = platform::Uuid::random();
    const ProjectRecord project =
        boardProject({{"P.ARW", {}, ReviewState::keep, shot}, {"P.JPG", {}, ReviewState::keep, shot}, {"Q.JPG"}, {"R.JPG"}},
                     {{0, 1}, {2, 3}});
    const auto single = OverviewBoardCatalog::entries(project, OverviewBoardFilter::single, OverviewSortOrder::filename);
    EXPECT_EQ(names(single), (std::vector<std::string>{"P.ARW", "P.JPG"}));
    for (const auto& entry : single) EXPECT_TRUE(entry.isSinglePhoto);
    const auto duplicate =
        OverviewBoardCatalog::entries(project, OverviewBoardFilter::duplicate, OverviewSortOrder::filename);
    EXPECT_EQ(names(duplicate), (std::vector<std::string>{"Q.JPG", "R.JPG"}));
    // Titles in this project count from 1 and groupOrder from 0, so the second group is 候補2 at
    // position 1.
    EXPECT_EQ(duplicate[0].groupTitle, "候補2");
    EXPECT_EQ(duplicate[0].groupOrder, 1);
}

TEST(OverviewBoardCatalog, unknownMembersAreIgnoredAndTheFirstListingGroupWins) {
    // A is listed by both groups, B only by the second, and C by none until the last group is
    // added below.
    ProjectRecord project = boardProject({{"A.JPG"}, {"B.JPG"}, {"C.JPG"}}, {{0}, {0, 1}});
    // A group whose IDs name no photo is not a single photo; one that adds a stray ID to a photo still is.
    project.groups[0].assetIDs.push_back(platform::Uuid::random());
    project.groups.push_back(GroupRecord{platform::Uuid::random(), "空", {platform::Uuid::random()}});
    // A second group with the first group's ID: the first's position counts.
    project.groups.push_back(GroupRecord{project.groups[0].id, "複製", {project.assets[2].id}});
    const auto entries = OverviewBoardCatalog::entries(project, OverviewBoardFilter::all, OverviewSortOrder::filename);
    // One entry per photo: A's second listing and the stray IDs add none.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].groupID, project.groups[0].id);
    EXPECT_EQ(entries[0].groupTitle, "候補1");
    EXPECT_TRUE(entries[0].isSinglePhoto) << "listed by two groups: the first decides";
    EXPECT_EQ(entries[1].groupID, project.groups[1].id);
    // The second group resolves to two photos, A and B, so B is not single even though A's entry
    // belongs to the first group.
    EXPECT_FALSE(entries[1].isSinglePhoto);
    // The title comes from the group that lists C, while the position is looked up by group ID.
    // That ID occurs at index 0 and again at index 3, and the lower index is used.
    EXPECT_EQ(entries[2].groupTitle, "複製");
    EXPECT_EQ(entries[2].groupOrder, 0) << "the position of the first group with that ID";
}

TEST(OverviewBoardCatalog, aPhotoNamingAGroupThatDoesNotListItTakesItsPlaceButNotItsTitle) {
    ProjectRecord project = boardProject({{"A.JPG"}, {"B.JPG"}}, {{0}});
    // B now points to the first group, whose list still holds only A. The position follows from
    // the ID on the photo, but the title and the single-photo mark need a real listing.
    project.assets[1].groupID = project.groups[0].id;
    const auto entries = OverviewBoardCatalog::entries(project, OverviewBoardFilter::all, OverviewSortOrder::filename);
    EXPECT_EQ(entries[1].groupOrder, 0);
    EXPECT_EQ(entries[1].groupTitle, "グループ未設定");
    EXPECT_FALSE(entries[1].isSinglePhoto);
}

TEST(OverviewBoardCatalog, aRepeatedAssetIDGivesOneEntryFromItsFirstRecord) {
    ProjectRecord project = boardProject({{"A.JPG"}, {"B.JPG"}});
    // Both records now share one ID, so B.JPG drops out and the entry keeps the data of A.JPG.
    project.assets[1].id = project.assets[0].id;
    const auto entries = OverviewBoardCatalog::entries(project, OverviewBoardFilter::all, OverviewSortOrder::filename);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"A.JPG"}));
}

TEST(OverviewBoardCatalog, theCaptureDateIsTheParsedTimeElseTheCameraText) {
    ProjectRecord project = boardProject({{"A.JPG", "2024:06:15 10:30:00"}, {"B.JPG", "2024:02:30 10:30:00"}});
    // 100 seconds after the start of 1970 is far from the 2024 camera text, so the result shows
    // which of the two sources was used.
    project.assets[0].captureTime.parsed = platform::Date::fromSecondsSince1970(100);
    const auto entries = OverviewBoardCatalog::entries(project, OverviewBoardFilter::all, OverviewSortOrder::filename);
    EXPECT_EQ(entries[0].captureDate, platform::Date::fromSecondsSince1970(100));
    EXPECT_EQ(entries[1].captureDate, std::nullopt) << "an impossible date reads as none";
}

// --- Sort orders ---------------------------------------------------------------

struct SortCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the table and use
    // only characters GoogleTest accepts there.
    const char* name;
    std::vector<BoardPhoto> photos;
    // One inner list per group, holding indexes into photos; a photo in no list stays ungrouped.
    std::vector<std::vector<std::size_t>> groups;
    OverviewSortOrder order;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SortCase; failures then show the case name instead of raw bytes.
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class SortOrders : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortOrders, placeTheEntries) {
    const SortCase& c = GetParam();
    const ProjectRecord project = boardProject(c.photos, c.groups);
    // The all scope leaves nothing out, so a mismatch points to the ordering.
    EXPECT_EQ(names(OverviewBoardCatalog::entries(project, OverviewBoardFilter::all, c.order)), c.expected);
}

// Digit runs compare as numbers: 2 comes before 10, where a plain character comparison would put
// IMG_10 before IMG_2. In the group case, photos 2 and 3 form the first group and are ordered by
// date, May before June; g2 follows from the second group, and free.JPG comes last although its
// date equals that of g2. The lambda at the end takes each test's name from the case.
INSTANTIATE_TEST_SUITE_P(
    OverviewBoardCatalog, SortOrders,
    ::testing::Values(
        SortCase{"filenameComparesDigitRunsByValue", {{"IMG_10.JPG"}, {"IMG_2.JPG"}, {"IMG_1.JPG"}}, {},
                 OverviewSortOrder::filename, {"IMG_1.JPG", "IMG_2.JPG", "IMG_10.JPG"}},
        SortCase{"filenameIgnoresLetterCase", {{"b.jpg"}, {"A.JPG"}, {"C.jpg"}}, {}, OverviewSortOrder::filename,
                 {"A.JPG", "b.jpg", "C.jpg"}},
        SortCase{"chronologicalPutsUndatedPhotosLastByName",
                 {{"Z.JPG"}, {"late.JPG", "2024:06:15 12:00:00"}, {"A.JPG"}, {"early.JPG", "2024:06:15 09:00:00"}},
                 {},
                 OverviewSortOrder::chronological,
                 {"early.JPG", "late.JPG", "A.JPG", "Z.JPG"}},
        SortCase{"chronologicalOrdersTheSameInstantByName",
                 {{"B.JPG", "2024:06:15 09:00:00"}, {"A.JPG", "2024:06:15 09:00:00"}},
                 {},
                 OverviewSortOrder::chronological,
                 {"A.JPG", "B.JPG"}},
        SortCase{"groupOrdersByPositionThenDateUngroupedLast",
                 {{"free.JPG", "2024:01:01 00:00:00"},
                  {"g2.JPG", "2024:01:01 00:00:00"},
                  {"g1late.JPG", "2024:06:01 00:00:00"},
                  {"g1early.JPG", "2024:05:01 00:00:00"}},
                 {{2, 3}, {1}},
                 OverviewSortOrder::group,
                 {"g1early.JPG", "g1late.JPG", "g2.JPG", "free.JPG"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST(OverviewBoardCatalog, namesThatDifferOnlyInCaseAreOrderedByPathThenByID) {
    ProjectRecord project = boardProject({{"img_3.jpg"}, {"IMG_3.JPG"}});
    // The paths run against the record order, so keeping the input order would fail the check.
    project.assets[0].currentRelativePath = "b/img_3.jpg";
    project.assets[1].currentRelativePath = "a/IMG_3.JPG";
    auto entries = OverviewBoardCatalog::entries(project, OverviewBoardFilter::all, OverviewSortOrder::filename);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"IMG_3.JPG", "img_3.jpg"})) << "the paths decide";

    // With equal paths as well, only the ID is left to separate the two entries.
    project.assets[0].currentRelativePath = project.assets[1].currentRelativePath = "same";
    entries = OverviewBoardCatalog::entries(project, OverviewBoardFilter::all, OverviewSortOrder::filename);
    // The expected order is worked out from the IDs' text at run time, so the test does not depend
    // on particular ID values.
    const bool firstSmaller = project.assets[0].id.text() < project.assets[1].id.text();
    EXPECT_EQ(entries[0].assetID, firstSmaller ? project.assets[0].id : project.assets[1].id) << "then the IDs";
}

TEST(OverviewBoardCatalog, theSortIsStableForEqualEntries) {
    OverviewBoardEntry a;
    a.originalName = "X.JPG";
    // A full copy, so every field a sort order could compare is equal; review then serves only to
    // tell the two apart.
    OverviewBoardEntry b = a;
    b.review = ReviewState::keep;  // not compared by any order
    const auto out = sorted(OverviewSortOrder::filename, {a, b});
    EXPECT_EQ(out[0].review, ReviewState::unreviewed);
    EXPECT_EQ(out[1].review, ReviewState::keep);
}

TEST(GlobalDecisionSummary, countsEveryFileByItsDecision) {
    const ProjectRecord project = boardProject({{"K.JPG", {}, ReviewState::keep},
                                                {"R.JPG", {}, ReviewState::reject},
                                                {"H.JPG", {}, ReviewState::hold},
                                                {"U.JPG", {}, ReviewState::unreviewed}});
    const GlobalDecisionSummary summary(project.assets);
    EXPECT_EQ(summary.total, 4);
    EXPECT_EQ(summary.adopted, 1);
    EXPECT_EQ(summary.rejected, 1);
    // Hold and unreviewed both count as remaining, so 1 adopted, 1 rejected and 2 remaining add up
    // to the total of 4.
    EXPECT_EQ(summary.remaining, 2);
    // An empty list must give the same counts as a default-constructed summary.
    EXPECT_EQ(GlobalDecisionSummary(std::vector<AssetRecord>{}), GlobalDecisionSummary{});
}

}  // namespace
}  // namespace selvarin
