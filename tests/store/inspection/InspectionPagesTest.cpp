/*
 * Checks how a list of shots is cut into inspection pages, which neighbouring pages are
 * prefetched, and how the progress of a page is counted and worded. The functions tested take
 * plain records and return values, so no store is opened here. Sessions are built from random shot
 * ids, then compared by position with the list they came from. Three tables drive the
 * parameterized tests, and single tests cover the opening page and the rejects a page starts with.
 */
#include "store/inspection/InspectionPages.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvarin {
namespace {

using platform::Uuid;

// The ids are random, so an expected order can come only from the position in the list and never
// from the values.
std::vector<Uuid> shots(int n) {
    std::vector<Uuid> out;
    for (int i = 0; i < n; ++i) out.push_back(Uuid::random());
    return out;
}

std::vector<std::size_t> sizes(const InspectionSession& session) {
    std::vector<std::size_t> out;
    for (const auto& batch : session.batches) out.push_back(batch.shotIDs.size());
    return out;
}

// `size` is the page size asked for and `pages` the number of shots expected on each page in turn.
// An unsupported size still has pages, those of the size used in its place.
struct CutCase {
    std::string name;
    int shots;
    std::int64_t size;
    std::vector<std::size_t> pages;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class InspectionPageCutting : public ::testing::TestWithParam<CutCase> {};

// Comparing sizes alone would miss a shot that was repeated or swapped, so the pages are also
// joined again and compared with the whole list.
TEST_P(InspectionPageCutting, cutsRunsOfTheAllowedSizeWithTheRemainderLast) {
    const CutCase& c = GetParam();
    const std::vector<Uuid> list = shots(c.shots);
    const InspectionSession session = inspectionSession(list, c.size, std::nullopt, ProjectRecord{});
    EXPECT_EQ(sizes(session), c.pages);
    std::vector<Uuid> joined;
    for (const auto& batch : session.batches) {
        EXPECT_FALSE(batch.completed);
        joined.insert(joined.end(), batch.shotIDs.begin(), batch.shotIDs.end());
    }
    EXPECT_EQ(joined, list);  // consecutive runs in the given order
    // A session without shots counts as completed from the start and names neither a page nor a
    // shot. With shots it is open and stands on the first shot of the first page.
    EXPECT_EQ(session.completed, c.pages.empty());
    if (c.pages.empty()) {
        EXPECT_FALSE(session.currentBatchID);
        EXPECT_FALSE(session.selectedShotID);
    } else {
        EXPECT_EQ(session.currentBatchID, session.batches.front().id);
        EXPECT_EQ(session.selectedShotID, list.front());
    }
}

// Sizes 2, 4 and 8 are used as given, while 0, 5 and 9 fall back to six. Thirteen shots asked for
// by 5 thus become 6, 6 and 1, and not 5, 5 and 3.
INSTANTIATE_TEST_SUITE_P(
    Sizes, InspectionPageCutting,
    ::testing::Values(CutCase{"none", 0, 6, {}}, CutCase{"thirteenBySix", 13, 6, {6, 6, 1}},
                      CutCase{"fiveCountsAsSix", 13, 5, {6, 6, 1}}, CutCase{"two", 5, 2, {2, 2, 1}},
                      CutCase{"four", 8, 4, {4, 4}}, CutCase{"eight", 9, 8, {8, 1}},
                      CutCase{"zeroCountsAsSix", 7, 0, {6, 1}}, CutCase{"nineCountsAsSix", 6, 9, {6}}),
    [](const auto& info) { return info.param.name; });

// In pages of four, shot 9 lies on page 9 / 4 = 2, which holds shots 8 to 11. A shot that is not
// in the list is no error: the session opens as if none had been asked for.
TEST(InspectionSessionBuilding, opensOnTheSelectedShotsPageOrOnTheFirstPage) {
    const std::vector<Uuid> list = shots(13);
    const InspectionSession third = inspectionSession(list, 4, list[9], ProjectRecord{});
    EXPECT_EQ(third.currentBatchID, third.batches[2].id);
    EXPECT_EQ(third.selectedShotID, list[9]);

    const InspectionSession stranger = inspectionSession(list, 4, Uuid::random(), ProjectRecord{});
    EXPECT_EQ(stranger.currentBatchID, stranger.batches[0].id);
    EXPECT_EQ(stranger.selectedShotID, list[0]);
}

// One rejected file is enough, although the other file of the same shot is a keep. With pages of
// two, shot 1 falls on the first page, so the second page must start without rejects.
TEST(InspectionSessionBuilding, aShotWithARejectedFileStartsAsADraftReject) {
    const std::vector<Uuid> list = shots(3);
    ProjectRecord project;
    AssetRecord raw;
    raw.shotID = list[1];
    raw.review = ReviewState::keep;
    // The copy keeps the shot id, which makes the two files one shot. It needs an id of its own on
    // the next line to be a second file.
    AssetRecord jpeg = raw;
    jpeg.id = Uuid::random();
    jpeg.review = ReviewState::reject;
    project.assets = {raw, jpeg};
    const InspectionSession session = inspectionSession(list, 2, std::nullopt, project);
    EXPECT_EQ(session.batches[0].draftReject, std::set<Uuid>{list[1]});
    EXPECT_TRUE(session.batches[1].draftReject.empty());
}

// `window` lists page numbers of the session, whereas `index` is the place of the current page
// within that window. For page 2 of five the window is 1, 2, 3 and the index is 1.
struct WindowCase {
    std::string name;
    int pages;
    std::int64_t current;
    std::vector<int> window;
    std::int64_t index;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class InspectionPrefetchWindowing : public ::testing::TestWithParam<WindowCase> {};

// With pages of two, the shot without a representative, number 1, is on page 0. The cases whose
// window reaches page 0 therefore expect one asset there and two on a full page.
TEST_P(InspectionPrefetchWindowing, takesThePagesBeforeAndAfterTheCurrentOne) {
    const WindowCase& c = GetParam();
    const std::vector<Uuid> list = shots(c.pages * 2);
    const InspectionSession session = inspectionSession(list, 2, std::nullopt, ProjectRecord{});
    std::map<Uuid, AssetRecord> representatives;
    for (const auto& shot : list) {
        if (shot == list[1]) continue;  // a shot without a representative is left out
        AssetRecord asset;
        asset.shotID = shot;
        representatives.emplace(shot, asset);
    }
    const InspectionPrefetchPages window = inspectionPrefetchWindow(session, c.current, &representatives);
    // The loop indexes `window.pages` by the expected length, so a shorter window has to end the
    // test here.
    ASSERT_EQ(window.pages.size(), c.window.size());
    for (std::size_t i = 0; i < c.window.size(); ++i) {
        const InspectionBatch& batch = session.batches[static_cast<std::size_t>(c.window[i])];
        EXPECT_EQ(window.pages[i].groupID, batch.id);
        std::vector<Uuid> expected;
        for (const auto& shot : batch.shotIDs)
            if (shot != list[1]) expected.push_back(representatives.at(shot).id);
        EXPECT_EQ(window.pages[i].assetIDs, expected);
    }
    EXPECT_EQ(window.current, c.index);
    // Without a map of representatives the pages are still allowed, but they must name no assets.
    const InspectionPrefetchPages bare = inspectionPrefetchWindow(session, c.current, nullptr);
    for (const auto& page : bare.pages) EXPECT_TRUE(page.assetIDs.empty());
}

// The window is cut at both ends and does not wrap: page 0 has no page before it, so its index is
// 0, and page 4 of five has none after it, so its index is 1. A single page is its own window.
INSTANTIATE_TEST_SUITE_P(Windows, InspectionPrefetchWindowing,
                         ::testing::Values(WindowCase{"first", 5, 0, {0, 1}, 0}, WindowCase{"middle", 5, 2, {1, 2, 3}, 1},
                                           WindowCase{"last", 5, 4, {3, 4}, 1}, WindowCase{"only", 1, 0, {0}, 0}),
                         [](const auto& info) { return info.param.name; });

// A page of six: the states given, shot 0 drawn.
struct ProgressCase {
    std::string name;
    // An empty entry puts no state for that shot into the map, which must count the same as an
    // unreviewed one.
    std::vector<std::optional<ReviewState>> states;
    bool loupe;
    std::int64_t completionRejects;
    bool advance;
    // Counts held, unreviewed and missing states together; `held` counts the holds among them once
    // more.
    std::int64_t undecided;
    // Keeps that have not been looked at in original size. Rejects need no look and are not
    // counted.
    std::size_t unchecked;
    std::int64_t held;
    std::string guidance;
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class InspectionProgressLines : public ::testing::TestWithParam<ProgressCase> {};

// Shot 0 is passed as the one drawn, so with the loupe on a keep in place 0 is checked and a keep
// in place 1 is not.
TEST_P(InspectionProgressLines, countsThePageAndSaysWhatIsLeft) {
    const ProgressCase& c = GetParam();
    const std::vector<Uuid> page = shots(static_cast<int>(c.states.size()));
    std::unordered_map<Uuid, ReviewState> states;
    for (std::size_t i = 0; i < page.size(); ++i)
        if (c.states[i]) states.emplace(page[i], *c.states[i]);
    const auto progress =
        InspectionPageProgress::shots(page, states, {page[0]}, c.loupe, c.completionRejects, c.advance);
    EXPECT_EQ(progress.total, static_cast<std::int64_t>(page.size()));
    EXPECT_EQ(progress.undecided, c.undecided);
    EXPECT_EQ(progress.uninspectedRetains.size(), c.unchecked);
    EXPECT_EQ(progress.held, c.held);
    EXPECT_EQ(progress.guidance(), c.guidance);
}

// One-letter names let each row of the table below be read as a page of six.
constexpr auto K = ReviewState::keep;
constexpr auto R = ReviewState::reject;
constexpr auto H = ReviewState::hold;
constexpr auto U = ReviewState::unreviewed;

// In the first row H, U and U give 3 undecided, of which 1 is held, and the keep in place 1 gives
// 1 unchecked. Rows with the same states differ in one input: 3 completion rejects change the line
// from "enterRejects" to "remainderOff", and `advance` the line from "keepLeftToCheck" to
// "afterEnter". With the loupe off the drawn mark on shot 0 does not count, so its keep stays
// unchecked.
INSTANTIATE_TEST_SUITE_P(
    Lines, InspectionProgressLines,
    ::testing::Values(
        ProgressCase{"heldBlocks", {K, K, R, H, U, U}, true, 0, false, 3, 1, 1, "保留1枚は変更しません。採否を決めてからEnter"},
        ProgressCase{"enterRejects", {K, K, R, U, U, U}, true, 3, false, 3, 1, 0,
                     "Enterで未判定3枚を不採用にして次へ · 既存の採否は保持"},
        ProgressCase{"remainderOff", {K, K, R, U, U, U}, true, 0, false, 3, 1, 0, "未判定・保留 3枚 · 採否は押すと保存"},
        ProgressCase{"noStateIsUndecided", {K, R, R, R, R, std::nullopt}, true, 0, false, 1, 0, 0,
                     "未判定・保留 1枚 · 採否は押すと保存"},
        ProgressCase{"keepLeftToCheck", {K, K, R, R, R, R}, true, 0, false, 0, 1, 0,
                     "採否は保存済み · 採用1枚の原寸確認が残っています"},
        ProgressCase{"afterEnter", {K, K, R, R, R, R}, true, 0, true, 0, 1, 0,
                     "採用1枚の原寸を準備・確認してからEnter。未判定はまだ変更していません"},
        ProgressCase{"allChecked", {K, R, R, R, R, R}, true, 0, false, 0, 0, 0, "表示中6枚の採否は保存済み · Enterで確認して次へ"},
        ProgressCase{"loupeOffChecksNothing", {K, R, R, R, R, R}, false, 0, false, 0, 1, 0,
                     "採否は保存済み · 採用1枚の原寸確認が残っています"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace selvarin
