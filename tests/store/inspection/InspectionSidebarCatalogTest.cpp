/*
 * Checks the sidebar rows that InspectionSidebarCatalog derives from a project, an inspection
 * session and an optional review catalog. The tests share one fixture: each fills its states,
 * calls review() to stamp them onto the project's files, then wraps its batches in a session and
 * builds the catalog from these. Expected values cover row counts, Japanese status texts,
 * filtering and the current row. One parameterized test builds the catalog twice, with and without
 * file names, and requires equal rows otherwise.
 */
#include "store/inspection/InspectionSidebarCatalog.h"

#include "store/core/ProjectReviewCatalog.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;

// The extension is passed separately, not cut from the name, so callers must keep the two in step.
// The review state is left alone here; review() sets it later.
AssetRecord file(const Uuid& shot, const std::string& name, const std::string& ext) {
    AssetRecord asset;
    asset.id = Uuid::random();
    asset.shotID = shot;
    asset.originalName = name;
    asset.ext = ext;
    return asset;
}

// Twelve shots: shots[0] holds a JPG and an ARW, shots[1] a PNG and a TIF, and shots[2] to
// shots[11] one ARW each, named after their index, so shots[5] owns IMG_5.ARW.
struct SidebarFixture {
    std::vector<Uuid> shots;
    ProjectRecord project;
    std::unordered_map<Uuid, ReviewState> states;
    SidebarFixture() {
        for (int i = 0; i < 12; ++i) shots.push_back(Uuid::random());
        project.assets = {file(shots[0], "a.jpg", "jpg"), file(shots[0], "A.ARW", "ARW"),
                          file(shots[1], "b.png", "png"), file(shots[1], "b.tif", "tif")};
        for (int i = 2; i < 12; ++i) project.assets.push_back(file(shots[i], "IMG_" + std::to_string(i) + ".ARW", "ARW"));
    }
    // The project's review catalog once every file of a shot carries the
    // shot's state in `states` (the others unreviewed).
    ProjectReviewCatalog review() {
        // This writes into project itself, so states must be filled before the call; a later
        // change to states reaches the files only through another call.
        for (AssetRecord& asset : project.assets) {
            const auto state = states.find(asset.shotID);
            asset.review = state == states.end() ? ReviewState::unreviewed : state->second;
        }
        return ProjectReviewCatalog(project);
    }
    // Makes the first batch and its first shot the current ones. Both lists must be non-empty,
    // since front() on an empty vector is undefined.
    InspectionSession sessionOf(std::vector<InspectionBatch> batches) const {
        return InspectionSession{Uuid::random(), batches, batches.front().id, batches.front().shotIDs.front(), false};
    }
};

TEST(InspectionSidebarRows, countEachShotOnceAndPickTheRawAsRepresentative) {
    SidebarFixture f;
    f.states = {{f.shots[0], ReviewState::keep}, {f.shots[1], ReviewState::reject}, {f.shots[2], ReviewState::hold}};
    // An id that no file in the project carries, which is how a shot comes to count as 所在不明.
    const Uuid removed = Uuid::random();
    const InspectionBatch page{Uuid::random(), {f.shots[0], f.shots[0], f.shots[1], f.shots[2], f.shots[3], removed},
                               false, {}};
    const InspectionBatch gone{Uuid::random(), {removed, f.shots[4]}, false, {}};
    const InspectionBatch pngs{Uuid::random(), {f.shots[1]}, true, {}};
    const ProjectReviewCatalog review = f.review();
    const InspectionSidebarCatalog catalog(&f.project, f.sessionOf({page, gone, pngs}), &review);
    // Stops the test here on a wrong count, because the lines below index the rows.
    ASSERT_EQ(catalog.rows.size(), 3u);
    const auto& row = catalog.rows[0];
    EXPECT_EQ(row.number, 1);
    // Six ids go in, but shots[0] appears twice, so five remain; the removed shot still counts.
    EXPECT_EQ(row.shotIDs.size(), 5u);
    EXPECT_EQ(row.representative->originalName, "A.ARW");
    // Every file of a shot is listed, in project order: two, two, one and one make six. The
    // removed shot adds no name.
    EXPECT_EQ(row.names, (std::vector<std::string>{"a.jpg", "A.ARW", "b.png", "b.tif", "IMG_2.ARW", "IMG_3.ARW"}));
    EXPECT_EQ(row.decisions(), "採用 1 · 不採用 1 · 未確認 1 · 保留 1 · 所在不明 1");
    EXPECT_EQ(row.state(), "未確認 1枚・保留 1枚・所在不明 1枚");
    EXPECT_FALSE(catalog.rows[1].representative);  // later shots are not tried
    EXPECT_EQ(catalog.rows[1].unavailable, 1);
    EXPECT_EQ(catalog.rows[2].representative->originalName, "b.png");
    EXPECT_TRUE(catalog.rows[2].confirmed);
    EXPECT_EQ(catalog.rows[2].state(), "確認済み");
    EXPECT_EQ(catalog.completed(), 1);
    // Only the confirmed third row is left out: five distinct shots in the first row plus two in
    // the second, missing ones included, give 7.
    EXPECT_EQ(catalog.remainingShots(), 7);
    // Compares addresses, so current() must point into rows rather than at a copy.
    EXPECT_EQ(catalog.current(), &catalog.rows[0]);
}

TEST(InspectionSidebarRows, aCommittedPageWithAHoldIsNotConfirmedAndADecidedOneWaitsForEnter) {
    SidebarFixture f;
    f.states = {{f.shots[0], ReviewState::hold}, {f.shots[1], ReviewState::keep}, {f.shots[2], ReviewState::reject}};
    const InspectionBatch held{Uuid::random(), {f.shots[0]}, true, {}};
    const InspectionBatch decided{Uuid::random(), {f.shots[1], f.shots[2]}, false, {}};
    const ProjectReviewCatalog review = f.review();
    const InspectionSidebarCatalog catalog(&f.project, f.sessionOf({held, decided}), &review);
    // The batch is committed, yet its one shot is on hold, and that alone keeps the row
    // unconfirmed.
    EXPECT_FALSE(catalog.rows[0].confirmed);
    EXPECT_EQ(catalog.rows[0].state(), "未確認 0枚・保留 1枚");
    EXPECT_EQ(catalog.rows[1].state(), "判定済み・Enterで確認");
    EXPECT_EQ(catalog.rows[1].decisions(), "採用 1 · 不採用 1 · 未確認 0");
}

TEST(InspectionSidebarRows, theListKeepsTheCurrentRowAndFindsBatchNumbersAndNamesIgnoringCase) {
    SidebarFixture f;
    std::vector<InspectionBatch> batches;
    // One shot per batch, so the row number is the shot index plus one. Only the first batch is
    // committed, and it is also the current one.
    for (int i = 0; i < 12; ++i) batches.push_back(InspectionBatch{Uuid::random(), {f.shots[i]}, i == 0, {}});
    for (const auto& shot : f.shots) f.states[shot] = ReviewState::keep;
    const ProjectReviewCatalog review = f.review();
    const InspectionSidebarCatalog catalog(&f.project, f.sessionOf(batches), &review);
    const auto numbers = [](const std::vector<const InspectionSidebarCatalog::Row*>& rows) {
        std::vector<std::int64_t> out;
        for (const auto* row : rows) out.push_back(row->number);
        return out;
    };
    EXPECT_EQ(numbers(catalog.visible("", true)).size(), 12u);  // the confirmed current row stays
    // The text matches as a substring of the batch label, so "バッチ 1" also finds 10, 11 and 12.
    EXPECT_EQ(numbers(catalog.visible("バッチ 1", false)), (std::vector<std::int64_t>{1, 10, 11, 12}));
    // Lower case finds IMG_5.ARW of shots[5], which is row 6; row 1 appears only because it is
    // current.
    EXPECT_EQ(numbers(catalog.visible("img_5", false)), (std::vector<std::int64_t>{1, 6}));
    EXPECT_EQ(numbers(catalog.visible("nothing", false)), (std::vector<std::int64_t>{1}));
}

// Leaving the names (the catalog of every decision) counts exactly as
// walking the project's files does: the shots without files, the decisions,
// the representative and the confirmed mark of every row.
struct NamesLeftCase {
    const char* name;
    bool withReview;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NamesLeftCase; failures then print the name instead of raw bytes.
void PrintTo(const NamesLeftCase& c, std::ostream* os) { *os << c.name; }

class InspectionSidebarNamesLeft : public ::testing::TestWithParam<NamesLeftCase> {};

TEST_P(InspectionSidebarNamesLeft, countsTheRowsAsWalkingTheFilesDoes) {
    SidebarFixture f;
    f.states = {{f.shots[0], ReviewState::keep}, {f.shots[1], ReviewState::hold}, {f.shots[4], ReviewState::reject}};
    const Uuid removed = Uuid::random();
    // Repeats shots[0] and includes a missing shot, so both ways of counting must handle
    // duplicates and absent files alike.
    const InspectionBatch first{Uuid::random(), {f.shots[0], f.shots[1], removed, f.shots[0]}, true, {}};
    const InspectionBatch missingFirst{Uuid::random(), {removed, f.shots[2], f.shots[3]}, false, {}};
    const InspectionBatch decided{Uuid::random(), {f.shots[4], f.shots[5]}, true, {}};
    const ProjectReviewCatalog review = f.review();
    // review() has already run in either case, so the files carry the same states even when the
    // catalog gets a null pointer here.
    const ProjectReviewCatalog* catalogOf = GetParam().withReview ? &review : nullptr;
    const InspectionSession session = f.sessionOf({first, missingFirst, decided});
    const InspectionSidebarCatalog listed(&f.project, session, catalogOf, InspectionSidebarCatalog::Names::listed);
    const InspectionSidebarCatalog left(&f.project, session, catalogOf, InspectionSidebarCatalog::Names::left);
    EXPECT_TRUE(listed.namesListed);
    EXPECT_FALSE(left.namesListed);
    ASSERT_EQ(left.rows.size(), listed.rows.size());
    for (std::size_t i = 0; i < left.rows.size(); ++i) {
        EXPECT_TRUE(left.rows[i].names.empty()) << "row " << i;
        // Works on a copy and fills in the one field meant to differ, so a single comparison of
        // whole rows covers the rest.
        InspectionSidebarCatalog::Row named = left.rows[i];
        named.names = listed.rows[i].names;
        EXPECT_EQ(named, listed.rows[i]) << "row " << i;
    }
    EXPECT_EQ(left.rows[0].unavailable, 1);
    EXPECT_EQ(left.rows[1].unavailable, 1);
    EXPECT_EQ(left.completed(), listed.completed());
    EXPECT_EQ(left.remainingShots(), listed.remainingShots());
}

INSTANTIATE_TEST_SUITE_P(Catalogs, InspectionSidebarNamesLeft,
                         ::testing::Values(NamesLeftCase{"withTheReviewCatalog", true},
                                           NamesLeftCase{"withoutOne", false}),
                         [](const ::testing::TestParamInfo<NamesLeftCase>& info) {
                             // The result becomes part of the test's name, so it must be unique
                             // within the suite and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// With neither project nor session the catalog must still construct, and current() returns null,
// so callers have to check it before use.
TEST(InspectionSidebarRows, noSessionHasNoRows) {
    const InspectionSidebarCatalog catalog(nullptr, std::nullopt, {});
    EXPECT_TRUE(catalog.rows.empty());
    EXPECT_FALSE(catalog.currentID);
    EXPECT_FALSE(catalog.sessionCompleted);
    EXPECT_EQ(catalog.current(), nullptr);
}

}  // namespace
}  // namespace selvarin
