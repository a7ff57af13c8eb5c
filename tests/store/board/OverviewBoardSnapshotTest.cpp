// The overview board's snapshot: the intake board lists every photo, the
// review board narrows by scope, photo filter and AI verdict and carries each
// shot's verdict and inspections; the lightbox steps without wrapping round.
#include "store/board/OverviewBoardSnapshot.h"

#include "store/board/OverviewBoardFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvarin {
namespace {

using testing::boardProject;

// Returns the file names in row order. A comparison with this list therefore checks which photos
// are shown, how often and in what order.
std::vector<std::string> names(const OverviewBoardSnapshot& snapshot) {
    std::vector<std::string> out;
    for (const auto& row : snapshot.rows) out.push_back(row.entry.originalName);
    return out;
}

// Two single-photo groups (a RAW+JPEG pair, and one JPEG) and a group of two shots.
struct Shoot {
    // Declared before project on purpose: members are initialised in declaration order, and the
    // initialiser of project reads this id. Moving it below would put an uninitialised id into the
    // two P files.
    platform::Uuid pair = platform::Uuid::random();
    // The tests address these photos by index: 0 P.ARW, 1 P.JPG, 2 S.JPG, 3 D1.JPG, 4 D2.JPG. The
    // first group holds two files but one shot id, so it counts as a single photo, while D1 and D2
    // get random shot ids of their own and make a real choice of two. Reordering the list changes
    // what the index-based verdicts below refer to.
    ProjectRecord project = boardProject({{"P.ARW", {}, ReviewState::keep, pair},
                                          {"P.JPG", {}, ReviewState::keep, pair},
                                          {"S.JPG", {}, ReviewState::reject},
                                          {"D1.JPG", {}, ReviewState::unreviewed},
                                          {"D2.JPG", {}, ReviewState::hold}},
                                         {{0, 1}, {2}, {3, 4}});
    // Copies the project with its ids, so a verdict built from shoot.project.assets[i].shotID
    // still matches the snapshot's photos. Sorting by file name keeps the expected lists fixed
    // although the ids are random on each run.
    OverviewBoardSnapshotInput input(bool intake = false) const {
        OverviewBoardSnapshotInput in;
        in.project = std::make_shared<const ProjectRecord>(project);
        in.order = OverviewSortOrder::filename;
        in.intake = intake;
        return in;
    }
};

// An input left at its defaults carries no project. The result has to equal a default snapshot in
// full, so neither a row nor a project id may appear.
TEST(OverviewBoardSnapshot, withoutAProjectItIsEmpty) {
    const OverviewBoardSnapshot snapshot = OverviewBoardSnapshot::make(OverviewBoardSnapshotInput{});
    EXPECT_EQ(snapshot, OverviewBoardSnapshot{});
    EXPECT_FALSE(snapshot.projectID.has_value());
}

// Each setting here would narrow a review board: the category drops D1 and D2, the keep filter
// leaves the two P files, and the reject verdict matches D1 alone. Together they would leave
// nothing, so the five expected names show that an intake board ignores all three.
TEST(OverviewBoardSnapshot, anIntakeBoardShowsEveryPhotoWhateverItsFilters) {
    const Shoot shoot;
    OverviewBoardSnapshotInput input = shoot.input(true);
    input.browse.category = "1枚選別";
    input.browse.metadata.review = BrowseReview::keep;
    input.aiFilter = VisualCullFilter::reject;
    OverviewCullSession session;
    // The verdict and the inspection below belong to D1, which is among the rows. The empty checks
    // at the end therefore show that an intake row leaves out data that does exist for its shot.
    session.groups = {{OverviewCullChoice{shoot.project.assets[3].shotID, "reject", 1, "ぶれ"}}};
    input.session = std::make_shared<const OverviewCullSession>(session);
    input.inspections = {OverviewInspectionEntry{shoot.project.assets[3].shotID, platform::Date{}, 3, "見た"}};
    const auto snapshot = OverviewBoardSnapshot::make(input);
    EXPECT_EQ(snapshot.projectID, shoot.project.projectID);
    EXPECT_EQ(names(snapshot), (std::vector<std::string>{"D1.JPG", "D2.JPG", "P.ARW", "P.JPG", "S.JPG"}));
    for (const auto& row : snapshot.rows) {
        EXPECT_FALSE(row.choice.has_value());
        EXPECT_TRUE(row.inspections.empty());
    }
}

// One category and review filter with the names they should leave, in file name order. The name
// also becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
struct ScopeCase {
    const char* name;
    std::string category;
    BrowseReview review;
    std::vector<std::string> expected;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name on
// failure instead of the raw bytes of the struct.
void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.name; }

class SnapshotScopes : public ::testing::TestWithParam<ScopeCase> {};

// The input has no cull session and leaves the AI filter at its default, so the category and the
// review state alone decide the rows.
TEST_P(SnapshotScopes, narrowTheReviewBoard) {
    const ScopeCase& c = GetParam();
    const Shoot shoot;
    OverviewBoardSnapshotInput input = shoot.input();
    input.browse.category = c.category;
    input.browse.metadata.review = c.review;
    EXPECT_EQ(names(OverviewBoardSnapshot::make(input)), c.expected);
}

// Category and review filter must both pass. For singlesKept the category leaves P.ARW, P.JPG and
// S.JPG, and the keep filter then drops S.JPG, which is rejected. The text of
// unknownCategoryMeansAll is only the beginning of the duplicates category, which shows that a
// category is matched whole and that an unmatched one narrows nothing.
INSTANTIATE_TEST_SUITE_P(
    OverviewBoardSnapshot, SnapshotScopes,
    ::testing::Values(
        ScopeCase{"all", "すべて", BrowseReview::all, {"D1.JPG", "D2.JPG", "P.ARW", "P.JPG", "S.JPG"}},
        ScopeCase{"emptyCategoryMeansAll", "", BrowseReview::all, {"D1.JPG", "D2.JPG", "P.ARW", "P.JPG", "S.JPG"}},
        ScopeCase{"unknownCategoryMeansAll", "重複", BrowseReview::all,
                  {"D1.JPG", "D2.JPG", "P.ARW", "P.JPG", "S.JPG"}},
        ScopeCase{"duplicates", "重複写真", BrowseReview::all, {"D1.JPG", "D2.JPG"}},
        ScopeCase{"singles", "1枚選別", BrowseReview::all, {"P.ARW", "P.JPG", "S.JPG"}},
        ScopeCase{"singlesKept", "1枚選別", BrowseReview::keep, {"P.ARW", "P.JPG"}},
        ScopeCase{"heldAmongAll", "すべて", BrowseReview::hold, {"D2.JPG"}}),
    [](const ::testing::TestParamInfo<ScopeCase>& info) { return std::string(info.param.name); });

// The range starts at second 2000 and ends at second 1000. Such a filter empties the board; it is
// not skipped as an unknown category is.
TEST(OverviewBoardSnapshot, anInvalidPhotoFilterShowsNothing) {
    const Shoot shoot;
    OverviewBoardSnapshotInput input = shoot.input();
    input.browse.metadata.from = platform::Date::fromSecondsSince1970(2000);
    input.browse.metadata.through = platform::Date::fromSecondsSince1970(1000);
    EXPECT_TRUE(OverviewBoardSnapshot::make(input).rows.empty());
}

// Without a session the input's session stays unset, which covers a board opened before any AI
// check.
struct AIFilterCase {
    const char* name;
    VisualCullFilter filter;
    bool withSession;
    std::vector<std::string> expected;
};
void PrintTo(const AIFilterCase& c, std::ostream* os) { *os << c.name; }

class SnapshotAIFilter : public ::testing::TestWithParam<AIFilterCase> {};

TEST_P(SnapshotAIFilter, keepsTheShotsItsVerdictNames) {
    const AIFilterCase& c = GetParam();
    const Shoot shoot;
    OverviewBoardSnapshotInput input = shoot.input();
    input.aiFilter = c.filter;
    if (c.withSession) {
        const auto& a = shoot.project.assets;
        // The verdicts come out as keep for the P pair, uncertain for S.JPG and preserve_existing
        // for D1.JPG, while D2.JPG gets none. The pair is first rejected in one group and then
        // kept in the next, so the order of these groups matters.
        OverviewCullSession session;
        // A later verdict for a shot replaces an earlier one.
        session.groups = {{OverviewCullChoice{a[0].shotID, "reject", 2, "暗い"}},
                          {OverviewCullChoice{a[0].shotID, "keep", 1, "目が開いている"},
                           OverviewCullChoice{a[2].shotID, "uncertain", 1, "要確認"}},
                          {OverviewCullChoice{a[3].shotID, "preserve_existing", 1, "既存"}}};
        // D2.JPG has a failure and no verdict, so both the failed and the unchecked filter must
        // list it.
        session.failures = {a[4].shotID};
        input.session = std::make_shared<const OverviewCullSession>(session);
    }
    EXPECT_EQ(names(OverviewBoardSnapshot::make(input)), c.expected);
}

// Verdicts belong to shots, not files: the one keep verdict names the pair's shot id and so brings
// in P.ARW and P.JPG. The reject filter finds nothing because the pair's only rejection was
// replaced. Without a session every photo counts as unchecked, and the filters that need a verdict
// or a failure stay empty.
INSTANTIATE_TEST_SUITE_P(
    OverviewBoardSnapshot, SnapshotAIFilter,
    ::testing::Values(
        AIFilterCase{"allWithoutSession", VisualCullFilter::all, false, {"D1.JPG", "D2.JPG", "P.ARW", "P.JPG", "S.JPG"}},
        AIFilterCase{"uncheckedWithoutSession", VisualCullFilter::unchecked, false,
                     {"D1.JPG", "D2.JPG", "P.ARW", "P.JPG", "S.JPG"}},
        AIFilterCase{"keepWithoutSession", VisualCullFilter::keep, false, {}},
        AIFilterCase{"failedWithoutSession", VisualCullFilter::failed, false, {}},
        AIFilterCase{"keepTakesBothFilesOfTheShot", VisualCullFilter::keep, true, {"P.ARW", "P.JPG"}},
        AIFilterCase{"rejectAfterAReplacedVerdict", VisualCullFilter::reject, true, {}},
        AIFilterCase{"uncertain", VisualCullFilter::uncertain, true, {"S.JPG"}},
        AIFilterCase{"protected", VisualCullFilter::protected_, true, {"D1.JPG"}},
        AIFilterCase{"failed", VisualCullFilter::failed, true, {"D2.JPG"}},
        AIFilterCase{"unchecked", VisualCullFilter::unchecked, true, {"D2.JPG"}}),
    [](const ::testing::TestParamInfo<AIFilterCase>& info) { return std::string(info.param.name); });

// The inspections go in with times 10, 30 and 10 and must come out as 30, 10, 10. The two at 10
// keep their input order, so the sort by time has to be stable.
TEST(OverviewBoardSnapshot, rowsCarryTheirShotsVerdictAndInspectionsNewestFirst) {
    const Shoot shoot;
    OverviewBoardSnapshotInput input = shoot.input();
    const platform::Uuid pair = shoot.pair;
    OverviewCullSession session;
    session.groups = {{OverviewCullChoice{pair, "keep", 1, "良い"}}};
    input.session = std::make_shared<const OverviewCullSession>(session);
    const auto at = [](double s) { return platform::Date::fromSecondsSince1970(s); };
    input.inspections = {OverviewInspectionEntry{pair, at(10), 3, "古い"},
                         OverviewInspectionEntry{pair, at(30), 3, "新しい"},
                         OverviewInspectionEntry{pair, at(10), 3, "同時刻"}};
    const auto snapshot = OverviewBoardSnapshot::make(input);
    // Both files of the pair must carry the same verdict and the same three inspections; the rows
    // of the other three shots must carry neither.
    for (const auto& row : snapshot.rows) {
        if (row.entry.shotID != pair) {
            EXPECT_FALSE(row.choice) << row.entry.originalName;
            EXPECT_TRUE(row.inspections.empty());
            continue;
        }
        // A fatal check, because the next line dereferences the choice. The size check further
        // down guards the indexing in the same way.
        ASSERT_TRUE(row.choice) << row.entry.originalName;
        EXPECT_EQ(row.choice->reason, "良い");
        ASSERT_EQ(row.inspections.size(), 3u);
        EXPECT_EQ(row.inspections[0].summary, "新しい");
        EXPECT_EQ(row.inspections[1].summary, "古い") << "equal times keep their order";
        EXPECT_EQ(row.inspections[2].summary, "同時刻");
    }
}

// --- The lightbox's steps --------------------------------------------------------

struct StepCase {
    const char* name;
    std::size_t rows;
    // An index into the rows, so it must be below the row count when set.
    std::optional<std::size_t> selected;  // none: a photo not among the rows
    // Signed, so that -1 can ask for the row before.
    std::int64_t step;
    std::optional<std::size_t> expected;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class LightboxSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(LightboxSteps, stopAtTheEnds) {
    const StepCase& c = GetParam();
    std::vector<OverviewBoardRow> rows(c.rows);
    // Gives each row its own id, so that the selection matches exactly one row.
    for (auto& row : rows) row.entry.assetID = platform::Uuid::random();
    // With no index given, a fresh random id stands for a photo that has left the rows. The rows
    // are not indexed in that case, which keeps the case with zero rows valid.
    const OverviewLightboxSelection selection{c.selected ? rows[*c.selected].entry.assetID : platform::Uuid::random()};
    const auto neighbor = selection.neighbor(c.step, rows);
    if (c.expected)
        EXPECT_EQ(neighbor, rows[*c.expected].entry.assetID);
    else
        EXPECT_EQ(neighbor, std::nullopt);
}

// With three rows, a step of 1 from index 2 would reach 3 and a step of -1 from index 0 would
// reach -1; both give no neighbour instead of wrapping round. A selection missing from the rows
// has no position to step from, so it gives none either.
INSTANTIATE_TEST_SUITE_P(OverviewLightboxSelection, LightboxSteps,
                         ::testing::Values(StepCase{"nextFromTheMiddle", 3, 1, 1, 2},
                                           StepCase{"previousFromTheMiddle", 3, 1, -1, 0},
                                           StepCase{"previousFromTheFirst", 3, 0, -1, std::nullopt},
                                           StepCase{"nextFromTheLast", 3, 2, 1, std::nullopt},
                                           StepCase{"aPhotoNoLongerAmongTheRows", 3, std::nullopt, 1, std::nullopt},
                                           StepCase{"noRows", 0, std::nullopt, 1, std::nullopt},
                                           StepCase{"aSingleRow", 1, 0, 1, std::nullopt}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
